// The conversions between script values and what the control takes and gives,
// called directly with the host's memory functions.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "host/HostFuncs.h"
#include "script/Conversion.h"
#include "tests/support/PluginTest.h"

namespace {

// Checks the value conversions one by one: script numbers to 32-bit integers, script texts to
// zero-terminated copies, wide text to string results, and ANSI to UTF-8 and back. SetUp passes
// the host's function table to copyHostFuncs, so the tests can count host allocations and make a
// chosen one fail. Two kinds of memory come back: text copies and string results are released with
// NPN_MemFree, while the code page conversions return arrays that taken() deletes.
class ConversionTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        copyHostFuncs(&host().hostTable());
    }

    // Takes ownership of a new[] array and returns its bytes up to the first zero. EXPECT_NE
    // records a failure but does not leave the function, so null must be turned away before it
    // reaches std::string.
    static std::string taken(char* text) {
        EXPECT_NE(nullptr, text);
        if (!text) return "<null>";
        std::string bytes(text);
        delete[] text;
        return bytes;
    }
};

TEST_F(ConversionTest, NumbersAreTruncatedTowardZeroAndKeepTheirLowThirtyTwoBits) {
    struct Case {
        double number;
        int32_t expected;
    };
    // The number is cut to a 64-bit integer and its low half kept: -2147483649 ends in 0x7FFFFFFF,
    // which is INT32_MAX, and 2^63 - 2048 ends in 0xFFFFF800, which is -2048. A value outside 64
    // bits, or NaN, gives 0.
    const Case cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {4294967296.0 + 5, 5},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MAX},
        {1099511627776.0 + 3, 3},
        // The last doubles inside the 64-bit range, then the first outside it.
        {9223372036854773760.0, -2048},
        {-9223372036854773760.0, 2048},
        {9223372036854775808.0, 0},
        {1e300, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.expected, variantToInt(testhost::doubleValue(c.number)));
    }
    EXPECT_EQ(-7, variantToInt(testhost::intValue(-7)));
    EXPECT_EQ(INT32_MIN, variantToInt(testhost::intValue(INT32_MIN)));
}

TEST_F(ConversionTest, AStringCopyIsZeroTerminatedInHostMemory) {
    const int before = host().liveAllocations();

    char* empty = copyStringArg(testhost::stringValue(""));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ('\0', empty[0]);
    // Even an empty text costs one allocation, for its terminator.
    EXPECT_EQ(before + 1, host().liveAllocations());
    NPN_MemFree(empty);

    // The explicit length keeps the inner zero, so the copy holds six bytes: the five given and a
    // terminator.
    char* inner = copyStringArg(testhost::stringValue(std::string("ab\0cd", 5)));
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(0, std::memcmp(inner, "ab\0cd\0", 6));
    EXPECT_STREQ("ab", inner);
    NPN_MemFree(inner);

    host().failAllocation(1);
    EXPECT_EQ(nullptr, copyStringArg(testhost::stringValue("abc")));
    // Back at the first count: both copies were freed and the failed one left nothing behind.
    EXPECT_EQ(before, host().liveAllocations());
}

TEST_F(ConversionTest, WideTextBecomesAStringResultInHostMemory) {
    struct Case {
        const wchar_t* text;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {nullptr, ""},
        {L"abc", "abc"},
        {L"\u00e9", "\xC3\xA9"},
        {L"a\u4e2d\u20ac", "a\xE4\xB8\xAD\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Starting from an integer shows that the type is really overwritten.
        NPVariant result = testhost::intValue(77);
        wideToStringResult(c.text, &result);
        ASSERT_EQ(NPVariantType_String, result.type);
        const NPString& text = result.value.stringValue;
        ASSERT_NE(nullptr, text.UTF8Characters);
        EXPECT_EQ(c.utf8.size(), text.UTF8Length);
        EXPECT_EQ(c.utf8, std::string(text.UTF8Characters, text.UTF8Length));
        EXPECT_EQ('\0', text.UTF8Characters[text.UTF8Length]);
        NPN_MemFree(const_cast<NPUTF8*>(text.UTF8Characters));
    }
}

TEST_F(ConversionTest, WithoutHostMemoryTheStringResultIsEmpty) {
    NPVariant result = testhost::intValue(77);
    host().failAllocation(1);
    wideToStringResult(L"abc", &result);
    EXPECT_EQ(NPVariantType_String, result.type);
    EXPECT_EQ(nullptr, result.value.stringValue.UTF8Characters);
    EXPECT_EQ(0u, result.value.stringValue.UTF8Length);
}

TEST_F(ConversionTest, AnsiAndUtf8ConvertBothWays) {
    ASSERT_EQ(1252u, GetACP()) << "the cases assume Windows-1252";
    struct Case {
        std::string ansi;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 \xFF", "\xE2\x82\xAC \xC3\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(c.utf8, taken(ansiToUtf8(c.ansi.c_str())));
        EXPECT_EQ(c.ansi, taken(utf8ToAnsi(c.utf8.c_str())));
        // The inner temporary string lives until the whole expression ends, so its c_str() stays
        // valid during the outer conversion.
        EXPECT_EQ(c.ansi, taken(utf8ToAnsi(taken(ansiToUtf8(c.ansi.c_str())).c_str())));
    }
    // Characters the code page lacks become its default character.
    EXPECT_EQ("a?b", taken(utf8ToAnsi("a\xE4\xB8\xAD" "b")));
    // Null yields an empty array to delete, not a null pointer.
    EXPECT_EQ("", taken(utf8ToAnsi(nullptr)));
    EXPECT_EQ("", taken(ansiToUtf8(nullptr)));
}

}  // namespace
