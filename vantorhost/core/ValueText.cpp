// Script values as a log line or a test's message shows them, bytes outside printable ASCII escaped.
#include "vantorhost/core/ValueText.h"

#include <cstdio>
#include <cstdlib>

namespace vantorhost {

std::string escapedBytes(const std::string& bytes) {
    std::string text = "\"";
    // Unsigned, so that byte 0xE9 prints as \xE9 and not as a sign-extended negative number.
    for (unsigned char c : bytes) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text + "\"";
}

std::string shortestNumber(double number) {
    char text[40];
    // 0.1 stops at one digit; 17 digits restore any finite double. NaN equals nothing, so it runs
    // through all 17.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    return text;
}

}  // namespace vantorhost
