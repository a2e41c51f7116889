// The device's times: "YYYY-MM-DD HH:MM:SS", without a time zone.
#pragma once

#include <string>

namespace kvs {

// The time as seconds since 1970-01-01 00:00:00; false when the text is not such a time.
bool parseTime(const std::string& text, long long* seconds);
std::string formatTime(long long seconds);

}  // namespace kvs
