// Who may open a connection: the page's Origin must be on the allowlist and
// the Host header must name this machine's loopback address, so that neither
// another site nor a DNS-rebound name reaches the plug-in.
#pragma once

#include <string>
#include <vector>

namespace companion {

class OriginPolicy {
public:
    // Entries are "scheme://host[:port]"; a trailing slash is dropped and the
    // entry is compared without regard to ASCII case, as browsers send origins
    // in lower case. Answers false with a reason for an entry of another form.
    bool allow(const std::string& origin, std::string* reason);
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
