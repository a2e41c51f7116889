// Who may open a connection: the page's Origin must be on the allowlist and
// the Host header must name this machine's loopback address, so that neither
// another site nor a DNS-rebound name reaches the plug-in.
#pragma once

#include <string>
#include <vector>

namespace companion {

class OriginPolicy {
public:
    // An entry is "scheme://host[:port]" (scheme http or https) or "null", and is kept as
    // browsers send origins: scheme and host in lower case, the scheme's default port (80 for
    // http, 443 for https) dropped, a port without leading zeros. An entry with anything after
    // the host and port (a path, even a lone slash, a query, a fragment) or with a user is
    // refused: false with a reason.
    bool allow(const std::string& origin, std::string* reason);
    // The entry as it is compared with a page's Origin; empty with a reason when refused.
    static std::string normalise(const std::string& origin, std::string* reason);
    const std::vector<std::string>& allowed() const { return allowed_; }
    bool empty() const { return allowed_.empty(); }

    bool originAllowed(const std::string& origin) const;
    // "127.0.0.1" or "localhost", with the listening port if a port is given.
    static bool hostIsLoopback(const std::string& host, unsigned short port);

private:
    std::vector<std::string> allowed_;
};

std::string lowerAscii(std::string text);

}  // namespace companion
