// The display and image-processing methods and properties as a page uses them:
// what reaches the live-view control, what the page gets back, and what is
// refused before anything is copied or called.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ScriptCallTest.h"
#include "tests/support/ScriptValues.h"

namespace {

using testhost::Bool;
using testhost::Int;
using testhost::Str;
using testhost::Value;

typedef std::vector<std::string> Lines;

// One row per scripted method: its name, a letter string for its parameters, the arguments passed,
// the exact journal line and the value the script gets back. Both tests below run the same rows,
// once with a control and once without. Doubles lose their fraction toward zero, so 3.9 arrives as
// 3 and -5.5 as -5. Parameters cut to sixteen bits wrap: 70000 - 65536 = 4464 and 40000 - 65536 =
// -25536.
std::vector<CallCase> displayMethods() {
    return {
        {"SetColor", "nnnnn", {I(1), I(2), D(3.9), I(-4), I(5)}, "ctrl#1 SetColor(1, 2, 3, -4, 5)", Bool(true), 7},
        {"SetColor", "nnnnn", {I(0), I(0), I(0), I(0), I(0)}, "ctrl#1 SetColor(0, 0, 0, 0, 0)", Bool(false), 0},
        {"GetColor", "", {}, "ctrl#1 GetColor()", Str("64,50,\xC3\xA9"), 0, L"64,50,\u00e9"},
        {"SetAFEnable", "b", {B(true)}, "ctrl#1 SetAFEnable(1)", Bool(false)},
        {"SetAFEnable", "b", {B(false), I(9)}, "ctrl#1 SetAFEnable(0)", Bool(false)},
        {"GetObjectIndex", "", {}, "ctrl#1 GetObjectIndex()", Int(-2), -2},
        {"SwitchOSDMenu", "b", {B(true)}, "ctrl#1 SwitchOSDMenu(1)", Bool(false)},
        {"ControlOSDMenu", "n", {D(7.5)}, "ctrl#1 ControlOSDMenu(7)", Bool(false)},
        {"ControlPtzFisheye", "nnnn", {I(1), I(2), I(3), I(4)}, "ctrl#1 ControlPtzFisheye(1, 2, 3, 4)", Bool(true)},
        {"SetFisheyeParams", "nnnnn", {I(9), I(8), I(7), I(6), D(-5.5)}, "ctrl#1 SetFisheyeParams(9, 8, 7, 6, -5)",
         Bool(false), 0},
        {"ControlFisheye", "x", {I(257)}, "ctrl#1 ControlFisheye(1)", Bool(true)},
        {"SetDeNoiseParams", "nn", {I(3), I(70000)}, "ctrl#1 SetDeNoiseParams(3, 70000)", Bool(true)},
        {"ControlDeNoise", "b", {B(true)}, "ctrl#1 ControlDeNoise(1)", Bool(false), 0},
        {"OnFullScreenClk", "", {S("ignored")}, "ctrl#1 OnFullScreenClk()", Bool(false)},
        {"GetPicSize", "", {}, "ctrl#1 GetPicSize()", Str("704*576"), 0, L"704*576"},
        {"SetRegionNum", "n", {I(70000)}, "ctrl#1 SetRegionNum(4464)", Bool(false)},
        // The control accepts the region, yet the script receives false.
        {"SetSelRegionByIndex", "nnnnn", {I(65537), I(70000), I(2), I(3), I(4)},
         "ctrl#1 SetSelRegionByIndex(1, 70000, 2, 3, 4)", Bool(false), 1},
        {"DelSelReg", "n", {I(40000)}, "ctrl#1 DelSelReg(-25536)", Bool(false)},
        {"SetWindowText", "a", {S("Gate 1")}, "ctrl#1 SetWindowTextA(\"Gate 1\")", Bool(true)},
        {"SetRegionAttributeByIndex", "nacccc", {I(1), S("name"), I(40000), I(10), I(20), I(30)},
         "ctrl#1 SetRegionAttributeByIndex(1, \"name\", -25536, 10, 20, 30)", Bool(true)},
        {"EnableRenderBkColor", "b", {B(true)}, "ctrl#1 EnableRenderBkColor(1)", Bool(false)},
        {"SetGridNum", "nn", {I(2), I(3)}, "ctrl#1 SetGridNum(2, 3)", Bool(true)},
        {"SetCurrentDrawId", "n", {I(5)}, "ctrl#1 SetCurrentDrawId(5)", Bool(false), 0},
    };
}

class DisplayImageTest : public ScriptCallTest {};

TEST_F(DisplayImageTest, EachMethodCallsTheControlOnceWithWhatTheRulesGive) {
    attach();
    expectFamily(displayMethods());
}

TEST_F(DisplayImageTest, WithoutAControlEveryMethodAndPropertyAnswersFalse) {
    createWithoutWindow();
    expectRefusedWithoutTarget(displayMethods());
    // 4 is a value that lVideoWindNum accepts once a control is attached, so a refusal here comes
    // from the missing control and not from the value.
    for (const char* property : {"lVideoWindNum", "IsShowPreviewBtn"}) EXPECT_FALSE(assign(property, I(4)));
    for (const char* property : {"VideoWindBarColor", "VideoWindTextColor"}) EXPECT_FALSE(assign(property, S("red")));
    // Checked last, so it covers the method calls and the four assignments together: nothing may
    // have reached a control.
    EXPECT_EQ(Lines{}, journal());
}

TEST_F(DisplayImageTest, FisheyeTakesABoolAsZeroOrOneAndANumberByItsLowByte) {
    attach();
    struct Case {
        NPVariant value;
        const char* passed;
    };
    // The fraction is dropped first and the low byte taken afterwards. So 0.5 gives 0, 256 (0x100)
    // gives 0, 257.9 becomes 257 (0x101) and gives 1, and -1 gives 255. 4294967298.0 is 2^32 + 2
    // and must give 2, which a conversion that saturates at 32 bits would not.
    const Case cases[] = {
        {B(true), "1"},   {B(false), "0"},   {I(2), "2"},        {I(256), "0"},       {I(257), "1"},
        {I(-1), "255"},   {D(1.0), "1"},     {D(2.0), "2"},      {D(257.9), "1"},     {D(-1.0), "255"},
        {D(0.5), "0"},    {D(4294967298.0), "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        // The comparison below takes the whole journal, so the lines of attach() and of earlier
        // rounds have to go first.
        KvsClearCalls();
        bool served = false;
        call("ControlFisheye", {c.value}, &served);
        EXPECT_TRUE(served);
        EXPECT_EQ(Lines{std::string("ctrl#1 ControlFisheye(") + c.passed + ")"}, journal());
    }
}

TEST_F(DisplayImageTest, RegionAttributesCutEveryNumberToSixteenBits) {
    attach();
    bool served = false;
    // Each number wraps at 65536 and is then read as signed: 70000 gives 4464, 65535 gives -1,
    // -32769 gives 32767 and 32768 gives -32768. The double 65543.9 is truncated to 65543 before
    // the cut and gives 7.
    call("SetRegionAttributeByIndex", {I(70000), S("r"), I(65535), I(-32769), I(32768), D(65536.0 + 7.9)}, &served);
    EXPECT_TRUE(served);
    EXPECT_EQ(Lines{"ctrl#1 SetRegionAttributeByIndex(4464, \"r\", -1, 32767, -32768, 7)"}, journal());
}

TEST_F(DisplayImageTest, TextResultsAreTheControlsTextOrTheEmptyString) {
    attach();
    struct Case {
        const wchar_t* text;  // null: the control answers no text at all
        Value result;
    };
    // An empty text and no text at all must look the same to the page. The third row has two
    // characters of three UTF-8 bytes each; the second is not in code page 1252, so a detour
    // through that page would lose it.
    const Case cases[] = {
        {L"", Str("")},
        {nullptr, Str("")},
        {L"\u20ac\u4e2d", Str("\xE2\x82\xAC\xE4\xB8\xAD")},
    };
    for (const char* method : {"GetColor", "GetPicSize"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(method) + " " + c.result.describe());
            KvsSetTextAnswer(method, c.text);
            // Checked apart from the result, because an empty string alone would not tell a served
            // call from a refused one.
            bool served = false;
            EXPECT_EQ(c.result, call(method, {}, &served));
            EXPECT_TRUE(served);
        }
    }

    // No host memory for the text: still a String, with no characters.
    KvsSetTextAnswer("GetColor", L"abc");
    // The control does have "abc" to give at this point, so an empty result can only come from the
    // failed allocation.
    host().failAllocation(1);
    bool served = false;
    EXPECT_EQ(Str(""), call("GetColor", {}, &served));
    // Switched off before the remaining check, so that no later host allocation in this test is
    // made to fail.
    host().failAllocation(0);
    EXPECT_TRUE(served);
}

TEST_F(DisplayImageTest, NumberPropertiesTakeAnyValueAndColourPropertiesOnlyText) {
    attach();
    // A row with nullptr in place of a journal line is an assignment that must be refused. Numbers
    // are truncated toward zero, 4.7 to 4 and -2.5 to -2. Colour texts reach the control as their
    // UTF-8 bytes, and the journal writes the two bytes of the last character as \x escapes.
    expectAssignments(
        {
            {"lVideoWindNum", I(4), "ctrl#1 SetVideoWindNum(4)"},
            {"lVideoWindNum", D(4.7), "ctrl#1 SetVideoWindNum(4)"},
            // Not type-checked: these values' bytes, read as a Double, truncate to 0.
            {"lVideoWindNum", B(true), "ctrl#1 SetVideoWindNum(0)"},
            {"lVideoWindNum", testhost::nullValue(), "ctrl#1 SetVideoWindNum(0)"},
            {"IsShowPreviewBtn", I(1), "ctrl#1 SetShowPreviewState(1)"},
            {"IsShowPreviewBtn", D(-2.5), "ctrl#1 SetShowPreviewState(-2)"},
            {"VideoWindBarColor", S("#ff0000"), "ctrl#1 SetVideoWindBarColor(\"#ff0000\")"},
            {"VideoWindTextColor", S("wei\xC3\x9F"), "ctrl#1 SetVideoWindTextColor(\"wei\\xC3\\x9F\")"},
            {"VideoWindBarColor", I(255), nullptr},
            {"VideoWindTextColor", testhost::nullValue(), nullptr},
        },
        "VideoWindBarColor");

    // Properties are only ever assigned.
    EXPECT_FALSE(host().getProperty(script_, "lVideoWindNum", nullptr));
    // Starts as true, so the false expected below must have been written by the call itself.
    bool served = true;
    call("lVideoWindNum", {I(4)}, &served);
    EXPECT_FALSE(served);
}

}  // namespace
