// The table of argument kinds as the page sees it: which script types each kind
// takes. The family tests derive their refused values from this same table, so
// these cases pin the table itself.
#include <string>

#include "gtest/gtest.h"
#include "script/ArgKinds.h"

namespace {

NPVariant ofType(NPVariantType type) {
    NPVariant value;
    value.type = type;
    value.value.intValue = 0;
    return value;
}

TEST(ArgKindsTest, EachKindTakesExactlyItsScriptTypes) {
    struct Case {
        ArgKind kind;
        const char* taken;  // one letter per type 0..6: v null b i d s o
    };
    const Case cases[] = {
        {ArgKind::Number, "...id.."},     {ArgKind::AnyNumber, "vnbidso"}, {ArgKind::Port, "...id.."},
        {ArgKind::String, ".....s."},     {ArgKind::AnsiString, ".....s."}, {ArgKind::Boolean, "..b...."},
        {ArgKind::LowByte, "..bid.."},    {ArgKind::Low16, "...id.."},
    };
    ASSERT_EQ(kArgKindCount, static_cast<int>(sizeof cases / sizeof cases[0])) << "a kind without a case";
    for (const Case& c : cases) {
        std::string taken;
        for (int type = NPVariantType_Void; type <= NPVariantType_Object; ++type) {
            taken += acceptsValue(c.kind, ofType(static_cast<NPVariantType>(type))) ? "vnbidso"[type] : '.';
        }
        EXPECT_EQ(c.taken, taken) << "kind " << letterOf(c.kind);
    }
    // A type the interface does not know is taken only without a type check.
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind == ArgKind::AnyNumber, acceptsValue(c.kind, ofType(static_cast<NPVariantType>(9))))
            << "kind " << letterOf(c.kind);
    }
}

TEST(ArgKindsTest, TextsAndSixteenBitParametersAndLettersAreTheKindsOwn) {
    for (int index = 0; index < kArgKindCount; ++index) {
        const ArgKind kind = static_cast<ArgKind>(index);
        EXPECT_EQ(kind == ArgKind::String || kind == ArgKind::AnsiString, isTextKind(kind)) << index;
        EXPECT_EQ(kind == ArgKind::Number, fitsSixteenBits(kind)) << index;
        ArgKind found = ArgKind::Number;
        ASSERT_TRUE(kindOfLetter(letterOf(kind), &found)) << index;
        EXPECT_EQ(kind, found) << "two kinds share the letter " << letterOf(kind);
    }
}

}  // namespace
