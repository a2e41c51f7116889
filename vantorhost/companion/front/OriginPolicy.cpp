// The allowlist of origins and the check of a handshake's Origin and Host.
#include "vantorhost/companion/front/OriginPolicy.h"

#include <algorithm>

namespace companion {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

namespace {

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool isAddressCharacter(char c) {  // inside [ ] of an IPv6 address
    return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

bool validPort(const std::string& digits) {
    if (digits.empty() || digits.size() > 5) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const long value = std::stol(digits);
    return value >= 1 && value <= 65535;
}

const char kForm[] = "an allowed origin is scheme://host[:port] with scheme http or https, as browsers send it";

}  // namespace

std::string OriginPolicy::normalise(const std::string& origin, std::string* reason) {
    const std::string entry = lowerAscii(origin);
    if (entry == "null") return entry;  // sandboxed frames and local files; an operator may still want it
    const size_t separator = entry.find("://");
    const std::string scheme = separator == std::string::npos ? std::string() : entry.substr(0, separator);
    if (scheme != "http" && scheme != "https") {
        *reason = kForm;
        return std::string();
    }
    const std::string rest = entry.substr(separator + 3);
    if (rest.find_first_of("/?#") != std::string::npos) {
        *reason = "an allowed origin ends with its host or port: no path, no trailing slash, no query or fragment";
        return std::string();
    }
    if (rest.find('@') != std::string::npos) {
        *reason = "an allowed origin has no user name or password";
        return std::string();
    }
    std::string host;
    std::string afterHost;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        host = close == std::string::npos ? std::string() : rest.substr(0, close + 1);
        if (host.size() < 3 || !std::all_of(host.begin() + 1, host.end() - 1, isAddressCharacter)) host.clear();
        afterHost = close == std::string::npos ? std::string() : rest.substr(close + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
        if (!std::all_of(host.begin(), host.end(), isNameCharacter)) host.clear();
        afterHost = rest.substr(host.size());
    }
    if (host.empty()) {
        *reason = "the host of an allowed origin is a name of letters, digits, '-' and '.' (a name in another "
                  "script in its xn-- form), an IPv4 address or an IPv6 address in brackets";
        return std::string();
    }
    std::string port;
    if (!afterHost.empty()) {
        if (afterHost.front() != ':' || !validPort(afterHost.substr(1))) {
            *reason = "the port of an allowed origin is a number from 1 to 65535";
            return std::string();
        }
        port = std::to_string(std::stol(afterHost.substr(1)));
        if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port.clear();
    }
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

bool OriginPolicy::allow(const std::string& origin, std::string* reason) {
    const std::string entry = normalise(origin, reason);
    if (entry.empty()) return false;
    if (std::find(allowed_.begin(), allowed_.end(), entry) == allowed_.end()) allowed_.push_back(entry);
    return true;
}

bool OriginPolicy::originAllowed(const std::string& origin) const {
    if (origin.empty()) return false;
    const std::string asked = lowerAscii(origin);
    return std::find(allowed_.begin(), allowed_.end(), asked) != allowed_.end();
}

bool OriginPolicy::hostIsLoopback(const std::string& host, unsigned short port) {
    std::string name = lowerAscii(host);
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        const std::string digits = name.substr(colon + 1);
        if (!validPort(digits) || std::stol(digits) != port) return false;
        name = name.substr(0, colon);
    }
    // Pages use 127.0.0.1 only: "localhost" may resolve to [::1] first, where another program could listen.
    return name == "127.0.0.1";
}

}  // namespace companion
