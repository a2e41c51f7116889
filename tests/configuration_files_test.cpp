// The configuration, language and file methods and properties as a page uses
// them: paths and the translation text reach the control in the ANSI code page,
// every other text as UTF-8; the configuration box is shown (the test host answers it at once).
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

typedef std::vector<std::string> Lines;

std::vector<CallCase> configurationMethods() {
    return {
        {"SetTranslateString", "a", {S("OK=Ja")}, "ctrl#1 SetTranslateString(\"OK=Ja\")", Bool(false)},
        {"SetFilter", "s", {S("*.dav")}, "ctrl#1 SetFilter(\"*.dav\")", Bool(false)},
        {"SetFilename", "s", {S("clip.dav"), I(1)}, "ctrl#1 SetFilename(\"clip.dav\")", Bool(false)},
        {"GetFilename", "", {}, "ctrl#1 GetFilename()", Str("C:\\rec\\clip.dav"), 0, L"C:\\rec\\clip.dav"},
        {"GetExportFileName", "", {}, "ctrl#1 GetExportFileName()", Str(""), 0, L""},
        {"SetConfigPath", "na", {D(2.9), S("C:\\cfg")}, "ctrl#1 SetConfigPath(2, \"C:\\x5Ccfg\")", Bool(true), 3},
        {"SetConfigPath", "na", {I(1), S("x")}, "ctrl#1 SetConfigPath(1, \"x\")", Bool(false), 0},
        {"GetConfigPath", "n", {I(4)}, "ctrl#1 GetConfigPath(4)", Str("D:\\\xC3\xA9"), 0, L"D:\\\u00e9"},
        {"SetCfgJScript", "ns", {I(7), S("cfg()")}, "ctrl#1 SetCfgJScript(7, \"cfg()\")", Bool(false)},
        {"GetFilter", "", {}, "ctrl#1 GetFilter()", Str("*.dav;*.mp4"), 0, L"*.dav;*.mp4"},
        {"WriteFile", "aas", {S("C:\\a"), S("b.txt"), S("text")}, "ctrl#1 WriteFile(\"C:\\x5Ca\", \"b.txt\", \"text\")",
         Int(-1), -1},
        {"ReadFile", "a", {S("C:\\a.txt")}, "ctrl#1 ReadFile(\"C:\\x5Ca.txt\")", Str("content"), 0, L"content"},
        {"SetFuntionInfo", "ss", {S("f"), S("i")}, "ctrl#1 SetFuntionInfo(\"f\", \"i\")", Bool(true), 2},
        // The control's bool reaches the script as a number.
        {"SetCommonCfg", "sss", {S("k"), S("n"), S("v")}, "ctrl#1 SetCommonCfg(\"k\", \"n\", \"v\")", Int(1), 1},
        {"SetCommonCfg", "sss", {S("k"), S("n"), S("v")}, "ctrl#1 SetCommonCfg(\"k\", \"n\", \"v\")", Int(0), 0},
        {"SetCommonCfg", "sss", {S("k"), S("n"), S("v")}, "ctrl#1 SetCommonCfg(\"k\", \"n\", \"v\")", Int(1), 7},
    };
}

class ConfigurationFilesTest : public ScriptCallTest {};

TEST_F(ConfigurationFilesTest, EachMethodCallsTheControlOnceWithWhatTheRulesGive) {
    attach();
    expectFamily(configurationMethods());
}

TEST_F(ConfigurationFilesTest, WithoutAControlEveryForwardingMethodAndPropertyAnswersFalse) {
    createWithoutWindow();
    expectRefusedWithoutTarget(configurationMethods());
    EXPECT_FALSE(assign("SetLanguage", S("en")));
    EXPECT_FALSE(assign("SetLangFromIP", S("10.0.0.1")));
    EXPECT_FALSE(assign("SetHostPort", I(80)));
    EXPECT_EQ(Lines{}, journal());
}

TEST_F(ConfigurationFilesTest, LanguagePropertiesTakeOnlyTextAndTheHostPortAnyValue) {
    attach();
    expectAssignments(
        {
            {"SetLanguage", S("fran\xC3\xA7" "ais"), "ctrl#1 SetLanguage(\"fran\\xC3\\xA7ais\")"},
            {"SetLangFromIP", S("10.0.0.9"), "ctrl#1 SetLangFromIP(\"10.0.0.9\")"},
            {"SetHostPort", D(80.7), "ctrl#1 SetHostPort(80)"},
            {"SetHostPort", I(70000), "ctrl#1 SetHostPort(70000)"},
            // Not type-checked: these bytes, read as a Double, truncate to 0.
            {"SetHostPort", B(true), "ctrl#1 SetHostPort(0)"},
            {"SetLanguage", I(1), nullptr},
            {"SetLangFromIP", testhost::nullValue(), nullptr},
        },
        "SetLangFromIP");
}

TEST_F(ConfigurationFilesTest, ShowConfigWndShowsItsBoxWithoutAControlAndTheScriptReceivesFalse) {
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached ? "attached" : "without a window");
        if (attached) {
            host().release(script_);
            attach();
        } else {
            createWithoutWindow();
        }
        host().clearWin32Calls();
        bool served = false;
        EXPECT_EQ(Bool(false), call("ShowConfigWnd", {S("ignored"), I(3)}, &served));
        EXPECT_TRUE(served);
        const std::vector<testhost::Win32Call> boxes = host().win32Calls("MessageBoxA");
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(0u, boxes[0].args[0]) << "the box has no owner";
        EXPECT_EQ("ShowConfigWnd", boxes[0].text);
        EXPECT_EQ("ShowConfigWnd", boxes[0].caption);
        EXPECT_EQ(static_cast<uintptr_t>(MB_OK), boxes[0].args[3]);
        EXPECT_EQ(Lines{}, journal());
    }
}

}  // namespace
