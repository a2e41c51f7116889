// How the console's transcript shows values, and which arguments it hides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testhost/Host.h"
#include "vantorhost/console/Transcript.h"

namespace {

// Checks two pure functions behind the transcript with tables of cases: value turns an NPVariant
// into text, and isSecret decides by method name and argument index whether an argument is hidden.
TEST(ConsoleTranscriptTest, ValuesShowTheirTypeReadably) {
    struct Case {
        NPVariant value;
        const char* shown;
    };
    // Whole doubles keep a .0 so that they can't be taken for integers: 3 gives 3.0. The lowest
    // int is written as a subtraction because 2147483648 doesn't fit an int. In strings a control
    // byte is escaped, while UTF-8 letters pass unchanged.
    const Case cases[] = {
        {testhost::intValue(5), "5"},
        {testhost::intValue(-2147483647 - 1), "-2147483648"},
        {testhost::doubleValue(3), "3.0"},
        {testhost::doubleValue(2.5), "2.5"},
        {testhost::doubleValue(-0.0), "-0.0"},
        {testhost::doubleValue(2147483648.0), "2147483648.0"},
        {testhost::doubleValue(1e21), "1e+21"},
        {testhost::doubleValue(NAN), "NaN"},
        {testhost::doubleValue(-INFINITY), "-Infinity"},
        {testhost::stringValue("a\"b\\\n"), "\"a\\\"b\\\\\\n\""},
        {testhost::stringValue(std::string("\xC3\xA9\x01", 3)), "\"\xC3\xA9\\x01\""},
        {testhost::boolValue(true), "true"},
        {testhost::nullValue(), "null"},
        {testhost::voidValue(), "undefined"},
    };
    for (const Case& c : cases) EXPECT_EQ(console::transcript::value(c.value), c.shown);
}

TEST(ConsoleTranscriptTest, OnlyThePasswordOfTheLoginCallsIsHidden) {
    struct Case {
        const char* method;
        uint32_t index;
        bool secret;
    };
    // Indexes count from 0, so 3 is the fourth argument. The name must match in case too.
    const Case cases[] = {
        {"LoginDevice", 3, true},     {"LoginDeviceEx", 3, true},  {"LoginDeviceSSL", 3, true},
        {"LoginDevice", 2, false},    {"LoginDeviceEx", 4, false}, {"ConnectRealVideo", 3, false},
        {"logindevice", 3, false},    {"AddEventListener", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::transcript::isSecret(c.method, c.index), c.secret) << c.method << " " << c.index;
    }
}

}  // namespace
