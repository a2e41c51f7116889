// The device's times as "YYYY-MM-DD HH:MM:SS" text and seconds since 1970.
#include "standins/korvessa/DeviceTime.h"

#include <cctype>
#include <cstdio>

namespace kvs {
namespace {

// days since 1970-01-01 of a proleptic Gregorian date
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year
    // 306 and day of era 135080; 4 * 146097 + 135080 - 719468 gives 0.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; parseTime tests it before it calls this.
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

}  // namespace

bool parseTime(const std::string& text, long long* seconds) {
    static const char pattern[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof pattern - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        // Digits are demanded place by place, so the sscanf below meets no signs or extra spaces.
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i]) return false;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    // The output is written only once every range has passed, so a refused text leaves it
    // untouched.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    *seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL + hour * 3600LL +
               minute * 60LL + second;
    return true;
}

std::string formatTime(long long seconds) {
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Moves times before 1970 to the day they belong to: -1 gives day 0 and rest -1, which become
    // day -1 and rest 86399, or 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // civil date of a day count (inverse of daysFromCivil)
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Index 0 is March, so 10 and 11 are January and February, and the next line moves these two
    // into the following calendar year.
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld", year, month, day, rest / 3600,
                  rest % 3600 / 60, rest % 60);
    return buffer;
}

}  // namespace kvs
