/*
 * Keeps a list of allowed page origins and answers whether a connection's Origin and Host headers
 * are acceptable. Entries are brought to lower case and checked for form when added, so a lookup
 * is a plain comparison of whole strings. The Host check uses no stored state, only the port it is
 * given.
 */
#include "vantorhost/companion/OriginPolicy.h"

#include <algorithm>

namespace companion {

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

namespace {

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '[' || c == ']' ||
           c == ':';
}

bool validPort(const std::string& digits) {
    if (digits.empty() || digits.size() > 5) return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // At most five digits get this far, so stol can neither throw nor overflow.
    const long value = std::stol(digits);
    return value >= 1 && value <= 65535;
}

}  // namespace

bool OriginPolicy::allow(const std::string& origin, std::string* reason) {
    std::string entry = lowerAscii(origin);
    if (!entry.empty() && entry.back() == '/') entry.pop_back();
    if (entry == "null") {
        // Sandboxed frames and local files all share this origin; an operator may still want it.
        allowed_.push_back(entry);
        return true;
    }
    const size_t separator = entry.find("://");
    const std::string scheme = separator == std::string::npos ? std::string() : entry.substr(0, separator);
    if (scheme != "http" && scheme != "https") {
        *reason = "an allowed origin is scheme://host[:port] with scheme http or https";
        return false;
    }
    // The scheme test has already refused an entry without "://", so separator is a real position
    // here.
    const std::string rest = entry.substr(separator + 3);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isHostCharacter) || rest.front() == ':') {
        *reason = "an allowed origin has a host name and no path, user or query";
        return false;
    }
    const size_t colon = rest.rfind(':');
    const size_t bracket = rest.rfind(']');
    // A colon inside brackets belongs to an IPv6 address: "[::1]" has no port to check, while in
    // "[::1]:8080" the last colon follows the bracket and 8080 is checked. A colon with nothing
    // after it is refused.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
        !validPort(rest.substr(colon + 1))) {
        *reason = "the port of an allowed origin is a number from 1 to 65535";
        return false;
    }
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
        // With port 9000, "localhost:9000" passes and "localhost:9001" does not. A bracketed IPv6
        // host is cut at its first colon and fails here, as the rest is not a number.
        if (!validPort(digits) || std::stol(digits) != port) return false;
        name = name.substr(0, colon);
    }
    return name == "127.0.0.1" || name == "localhost";
}

}  // namespace companion
