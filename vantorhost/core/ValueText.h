// Values as a log line or a test's message shows them: Int32(5), Double(2.5),
// String("ab\x00"), with every byte outside printable ASCII escaped.
#pragma once

#include <string>

namespace vantorhost {

// The bytes in double quotes; quotes, backslashes and bytes outside 0x20..0x7E as \xNN.
std::string escapedBytes(const std::string& bytes);
// The shortest form that reads back as the same double ("nan", "inf" as printf writes them).
std::string shortestNumber(double number);

}  // namespace vantorhost
