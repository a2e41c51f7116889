// The device-session and live-view methods as a page calls them, seen through
// the stand-in control's journal: what reaches the control, what the page gets
// back, and what is refused before anything is copied or called.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ScriptCallTest.h"
#include "tests/support/ScriptValues.h"

namespace {

using testhost::Bool;
using testhost::Int;
using testhost::Value;

typedef std::vector<std::string> Lines;

// Writes a window handle the way the journal prints it, so that expected lines can be put together
// as text. The cast to unsigned long is what the %lx format requires.
std::string handleText(HWND handle) {
    char text[32];
    std::snprintf(text, sizeof text, "HWND(0x%lx)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}

class DeviceSessionTest : public ScriptCallTest {};

// ---- Calls that reach the control -------------------------------------------------

struct ForwardCase {
    const char* method;
    std::vector<NPVariant> args;
    // Set under the method's name before the call; the expected result below is derived from it.
    long answer;  // what the control answers
    // The one journal line expected, with the password shown as ***. It also serves as the trace
    // label.
    std::string line;
    Value result;
};

TEST_F(DeviceSessionTest, EachMethodPassesItsArgumentsAndReturnsTheControlsAnswer) {
    attach();
    // A parameter cut to 16 bits keeps the low half with its sign: 70000 - 65536 is 4464, and
    // 40000 - 65536 is -25536. Methods that answer a Bool turn a nonzero answer into true, even
    // -1, while LoginDevice, GetVolume, GetLoginID and GetDecodePort hand the number through, so
    // their 0 stays Int 0.
    const ForwardCase cases[] = {
        {"LoginDevice", {S("10.0.0.1"), I(37777), S("admin"), S("secret")}, 42,
         "ctrl#1 LoginDevice(\"10.0.0.1\", 37777, \"admin\", ***)", Int(42)},
        {"LoginDeviceSSL", {S("10.0.0.2"), D(443.0), S("u"), S("p"), I(70000)}, 0,
         "ctrl#1 LoginDeviceSSL(\"10.0.0.2\", 443, \"u\", ***, 4464)", Bool(false)},
        {"LoginDeviceSSL", {S("h"), I(1), S("u"), S("p"), I(40000)}, 9,
         "ctrl#1 LoginDeviceSSL(\"h\", 1, \"u\", ***, -25536)", Bool(true)},
        {"LogoutDevice", {}, 1, "ctrl#1 LogoutDevice()", Bool(true)},
        {"ConnectRealVideo", {I(1), D(2.9)}, 5, "ctrl#1 ConnectRealVideo(1, 2)", Bool(true)},
        // Arguments beyond those needed are ignored, whatever their type.
        {"DisConnectRealVideo", {I(1), S("x")}, 0, "ctrl#1 DisConnectRealVideo(1)", Bool(false)},
        {"ControlPtz", {I(1), I(-2), D(3.5), I(4), I(5)}, 1, "ctrl#1 ControlPtz(1, -2, 3, 4, 5)", Bool(true)},
        // The handler itself cuts the number to 16 bits for a 32-bit parameter.
        {"ControlTalking", {I(40000)}, 1, "ctrl#1 ControlTalking(-25536)", Bool(true)},
        {"ControlTalking", {I(65537)}, 1, "ctrl#1 ControlTalking(1)", Bool(true)},
        {"ControlTalking", {I(-1)}, 0, "ctrl#1 ControlTalking(-1)", Bool(false)},
        {"ConnectAllChannle", {}, 2, "ctrl#1 ConnectAllChannle()", Bool(true)},
        {"DisConnectAllChannel", {I(9)}, 0, "ctrl#1 DisConnectAllChannel()", Bool(false)},
        {"SetDeviceMode", {I(2), D(-1.9)}, -1, "ctrl#1 SetDeviceMode(2, -1)", Bool(true)},
        {"ConnectAllChannelEx", {I(3)}, 1, "ctrl#1 ConnectAllChannelEx(3)", Bool(true)},
        {"SetVolume", {D(50.9)}, 1, "ctrl#1 SetVolume(50)", Bool(true)},
        {"GetVolume", {}, 0, "ctrl#1 GetVolume()", Int(0)},
        {"GetLoginID", {I(5)}, -5, "ctrl#1 GetLoginID()", Int(-5)},
        {"SubVideoWndCtrl", {I(1), I(65537)}, 1, "ctrl#1 SubVideoWndCtrl(1, 1)", Bool(true)},
        {"SubVideoWndCtrl", {I(70000), I(40000)}, 1, "ctrl#1 SubVideoWndCtrl(70000, -25536)", Bool(true)},
        {"SetDelayTime", {I(70000)}, 1, "ctrl#1 SetDelayTime(4464)", Bool(true)},
        {"SetDelayTimeEx", {I(70000), I(2)}, 0, "ctrl#1 SetDelayTimeEx(70000, 2)", Bool(false)},
        {"GetDecodePort", {I(2)}, 0, "ctrl#1 GetDecodePort(2)", Int(0)},
        {"GetDecodePort", {D(1.5)}, 123456, "ctrl#1 GetDecodePort(1)", Int(123456)},
        {"OpenAudioFile", {S("a.wav")}, 3, "ctrl#1 OpenAudioFile(\"a.wav\")", Bool(true)},
    };
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this the journal would still hold the previous case's line and the comparison
        // below would fail.
        KvsClearCalls();
        KvsSetAnswer(c.method, c.answer);
        // Starts with the value the test does not want, so the check proves that the call set it.
        bool served = false;
        const Value result = call(c.method, c.args, &served);
        EXPECT_TRUE(served);
        EXPECT_EQ(c.result, result);
        // Comparing the whole journal also rules out additional calls, not just a wrong one.
        EXPECT_EQ(Lines{c.line}, journal());
    }
}

TEST_F(DeviceSessionTest, NumbersAreTruncatedAndWrappedToThirtyTwoBits) {
    attach();
    struct Case {
        NPVariant value;
        const char* passed;
    };
    // SetVolume takes one number and passes all 32 bits on, so the journal shows the bare
    // conversion: 4294967301 is 2^32 + 5 and leaves 5, 2147483648 sets only the sign bit and turns
    // negative, and NaN, the infinity and 1e300 become 0.
    const Case cases[] = {
        {D(2.9), "2"},
        {D(-2.9), "-2"},
        {D(4294967296.0 + 5), "5"},
        {D(2147483648.0), "-2147483648"},
        {D(std::numeric_limits<double>::quiet_NaN()), "0"},
        {D(1e300), "0"},
        {D(-std::numeric_limits<double>::infinity()), "0"},
        {I(-7), "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        KvsClearCalls();
        bool served = false;
        call("SetVolume", {c.value}, &served);
        EXPECT_TRUE(served);
        EXPECT_EQ(Lines{std::string("ctrl#1 SetVolume(") + c.passed + ")"}, journal());
    }
}

// ---- Calls refused before anything is copied or called ---------------------------

struct RefusedCase {
    // Only names the case in the trace; the method's name is put in front of it.
    const char* what;
    const char* method;
    std::vector<NPVariant> args;
};

TEST_F(DeviceSessionTest, WrongCountTypeOrPortIsRefusedBeforeAnythingIsCopied) {
    attach();
    const std::vector<NPVariant> noArgs;
    // Apart from the argument lists that are too short, each case has one argument of the wrong
    // type or a port out of range, so a refusal can be put down to that argument. Ports are tested
    // at both edges, -1 and 65536, and also as the Double 65536.0.
    const RefusedCase cases[] = {
        {"text for a number", "DisConnectRealVideo", {S("1")}},
        {"no argument", "DisConnectRealVideo", noArgs},
        {"one of two", "ConnectRealVideo", {I(1)}},
        {"Bool for a number", "ConnectRealVideo", {I(1), testhost::boolValue(true)}},
        {"Null for a number", "ConnectRealVideo", {I(1), testhost::nullValue()}},
        {"Void for a number", "SetVolume", {testhost::voidValue()}},
        {"four of five", "ControlPtz", {I(1), I(2), I(3), I(4)}},
        {"number for the user name", "LoginDevice", {S("h"), I(80), I(5), S("p")}},
        {"number for the password", "LoginDevice", {S("h"), I(80), S("u"), D(1.0)}},
        {"text for the port", "LoginDevice", {S("h"), S("80"), S("u"), S("p")}},
        {"three of four", "LoginDevice", {S("h"), I(80), S("u")}},
        {"port 65536", "LoginDevice", {S("h"), I(65536), S("u"), S("p")}},
        {"port -1", "LoginDevice", {S("h"), I(-1), S("u"), S("p")}},
        {"port 65536.0", "LoginDevice", {S("h"), D(65536.0), S("u"), S("p")}},
        {"four of five", "LoginDeviceSSL", {S("h"), I(80), S("u"), S("p")}},
        {"text for the mode", "LoginDeviceSSL", {S("h"), I(80), S("u"), S("p"), S("0")}},
        {"port 65536", "LoginDeviceSSL", {S("h"), I(65536), S("u"), S("p"), I(0)}},
        {"four of five", "LoginDeviceEx", {S("h"), I(80), S("u"), S("p")}},
        {"port 70000", "LoginDeviceEx", {S("h"), I(70000), S("u"), S("p"), I(0)}},
        {"number for the file", "OpenAudioFile", {I(1)}},
        {"text for the channel", "GetDecodePort", {S("0")}},
        {"text for the value", "SubVideoWndCtrl", {I(1), S("2")}},
        {"object for a number", "SetDelayTime", {testhost::objectValue(script_)}},
        {"no mode", "SetModuleMode", noArgs},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.method) + ", " + c.what);
        KvsClearCalls();
        // Armed for the first copy: a refused call must leave it for the next one.
        host().failAllocation(1);
        // Starts as true here, so a refusal has to clear it.
        bool served = true;
        const Value result = call(c.method, c.args, &served);
        EXPECT_FALSE(served);
        EXPECT_EQ(Bool(false), result);
        EXPECT_EQ(Lines{}, journal());

        // This login has valid arguments and can fail only by meeting the armed allocation
        // failure. Had the refused call allocated anything, it would have used up that failure and
        // this login would be served.
        call("LoginDevice", {S("h"), I(80), S("u"), S("p")}, &served);
        EXPECT_FALSE(served) << "the refused call allocated host memory";
        // Disarms a failure that may still be waiting, so it cannot strike the next round.
        host().failAllocation(0);
    }
}

TEST_F(DeviceSessionTest, PortsFromZeroTo65535AreAcceptedAfterTruncation) {
    attach();
    struct Case {
        NPVariant port;
        const char* passed;
    };
    // The range is tested on the truncated number: -0.5 becomes 0 and 65535.9 becomes 65535, so
    // both pass, although as Doubles they lie outside the range.
    const Case cases[] = {{I(65535), "65535"}, {I(0), "0"}, {D(80.9), "80"}, {D(-0.5), "0"}, {D(65535.9), "65535"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passed);
        KvsClearCalls();
        bool served = false;
        call("LoginDevice", {S("h"), c.port, S("u"), S("p")}, &served);
        EXPECT_TRUE(served);
        EXPECT_EQ(Lines{std::string("ctrl#1 LoginDevice(\"h\", ") + c.passed + ", \"u\", ***)"}, journal());
    }
}

// ---- Texts --------------------------------------------------------------------------

TEST_F(DeviceSessionTest, LoginTextsReachTheControlAsTheScriptsBytesUpToAZeroByte) {
    attach();
    bool served = false;
    // Three things in one call: a host name with a zero inside, an empty user name, which is
    // accepted, and a password in UTF-8, whose two bytes for the accented letter must arrive
    // unchanged.
    call("LoginDevice", {S(std::string("ab\0cd", 5)), I(80), S(""), S("p\xC3\xA9")}, &served);
    ASSERT_TRUE(served);
    // Nothing clears the journal in this test, so the count also relies on attach() leaving it
    // empty. It is an ASSERT because the lines below read call 0.
    ASSERT_EQ(1, KvsCallCount());
    // The second index is the parameter's position with the port counted, so 2 is the user name
    // and 3 the password. The password has to be read this way because the journal line masks it.
    EXPECT_EQ("ab", textArgument(0, 0));
    EXPECT_EQ("", textArgument(0, 2));
    EXPECT_EQ("p\xC3\xA9", textArgument(0, 3));
}

TEST_F(DeviceSessionTest, AnAudioFileNameReachesTheControlInTheAnsiCodePage) {
    ASSERT_EQ(1252u, GetACP()) << "the cases assume Windows-1252";
    attach();
    struct Case {
        std::string script;
        std::string passed;
    };
    // Unlike the login texts, a file name is converted: the two bytes C3 A9 become the single byte
    // E9, and the three bytes of the euro sign become 80. An empty name is passed on, and a zero
    // byte ends the name.
    const Case cases[] = {
        {"caf\xC3\xA9.wav", "caf\xE9.wav"},
        {"\xE2\x82\xAC", "\x80"},
        {"", ""},
        // Not in the code page: its default character.
        {"\xE4\xB8\xAD.wav", "?.wav"},
        {std::string("a\0b", 3), "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        KvsClearCalls();
        bool served = false;
        call("OpenAudioFile", {S(c.script)}, &served);
        ASSERT_TRUE(served);
        ASSERT_EQ(1, KvsCallCount());
        EXPECT_EQ(c.passed, textArgument(0, 0));
    }
}

TEST_F(DeviceSessionTest, AFailedCopyReleasesTheOthersAndCallsNothing) {
    attach();
    // The login copies three texts; the fourth allocation from now is never asked for.
    for (int nth : {1, 2, 3}) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        KvsClearCalls();
        // Counted before the failure is armed, so the comparison at the end of the round covers
        // just this call.
        const int before = host().liveAllocations();
        host().failAllocation(nth);
        bool served = true;
        const Value result = call("LoginDevice", {S("h"), I(80), S("u"), S("p")}, &served);
        host().failAllocation(0);
        EXPECT_FALSE(served);
        EXPECT_EQ(Bool(false), result);
        EXPECT_EQ(Lines{}, journal());
        // With the third allocation failing, two copies already exist and must have been freed
        // again; with the first failing there is nothing to free.
        EXPECT_EQ(before, host().liveAllocations());
    }

    KvsClearCalls();
    // The counterpart to the loop: a failure set one allocation later no longer touches the login,
    // so three is exactly the number of allocations it depends on.
    host().failAllocation(4);
    bool served = false;
    call("LoginDevice", {S("h"), I(80), S("u"), S("p")}, &served);
    host().failAllocation(0);
    EXPECT_TRUE(served);
    EXPECT_EQ(1, KvsCallCount());

    KvsClearCalls();
    // The second allocation belongs to the login texts, so the method gives up before it reaches
    // the control.
    host().failAllocation(2);
    served = true;
    call("LoginDeviceEx", {S("h"), I(80), S("u"), S("p"), I(0)}, &served);
    host().failAllocation(0);
    EXPECT_FALSE(served);
    EXPECT_EQ(Lines{}, journal()) << "no login, so no wiring either";

    KvsClearCalls();
    // The file name needs a host copy too, and when that fails the control is not called.
    host().failAllocation(1);
    served = true;
    call("OpenAudioFile", {S("a.wav")}, &served);
    host().failAllocation(0);
    EXPECT_FALSE(served);
    EXPECT_EQ(Lines{}, journal());
}

// ---- LoginDeviceEx and the login wiring ---------------------------------------------

TEST_F(DeviceSessionTest, LoginDeviceExWithoutAControlAnswersMinusThreeWhateverTheArguments) {
    createWithoutWindow();
    // The missing control is noticed before the arguments are looked at: an empty list and a
    // single number get the same -3 as a complete login, and the call counts as served.
    const std::vector<std::vector<NPVariant>> argumentSets = {
        {},
        {I(1)},
        {S("h"), I(80), S("u"), S("p"), I(0)},
    };
    for (const std::vector<NPVariant>& args : argumentSets) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        bool served = false;
        EXPECT_EQ(Int(-3), call("LoginDeviceEx", args, &served));
        EXPECT_TRUE(served);
    }

    // Its two siblings, and the other methods, just fail.
    bool served = true;
    EXPECT_EQ(Bool(false), call("LoginDevice", {S("h"), I(80), S("u"), S("p")}, &served));
    EXPECT_FALSE(served);
    // The call before left the flag false, so it is raised again or the next check would prove
    // nothing.
    served = true;
    call("LoginDeviceSSL", {S("h"), I(80), S("u"), S("p"), I(0)}, &served);
    EXPECT_FALSE(served);
    served = true;
    call("GetLoginID", {}, &served);
    EXPECT_FALSE(served);
    served = true;
    call("SetModuleMode", {I(3)}, &served);
    EXPECT_FALSE(served);
    EXPECT_EQ(Lines{}, journal());
}

TEST_F(DeviceSessionTest, LoginDeviceExWiresPlaybackAndAnalysisEvenWhenTheLoginFails) {
    attach();
    // Read once before the loop; the journal lines name this window twice, for playback and for
    // the analysis object.
    const std::string video = handleText(KvsVideoWindow(controlOf(*instance_)));
    KvsSetAnswer("GetLoginID", 77);
    KvsSetAnswer("GetDecodePort", 9);
    // The answers all differ, so a value handed to the wrong place shows up in the journal.
    KvsSetAnswer("GetDrawFunc.drawFunc", 1111);
    KvsSetAnswer("GetDrawFunc.drawUser", 2222);
    KvsSetAnswer("GetEventHandleFunc", 3333);

    // The wiring does not depend on the login's answer: -1 and 5 must give the same eleven lines,
    // and the answer itself comes back as an Int.
    for (long login : {-1L, 5L}) {
        SCOPED_TRACE("login answers " + std::to_string(login));
        KvsClearCalls();
        KvsSetAnswer("LoginDeviceEx", login);
        bool served = false;
        const Value result = call("LoginDeviceEx", {S("10.0.0.1"), I(37777), S("admin"), S("pw"), I(70000)}, &served);
        EXPECT_TRUE(served);
        EXPECT_EQ(Int(static_cast<int32_t>(login)), result);
        // The order matters. The window, the login ID and the decode port of channel 0 are
        // collected first and passed to playback. Then the analysis object's drawing function and
        // user value go to the control, with the window handed to the analysis object in between,
        // and its event function follows last.
        const Lines expected = {
            "ctrl#1 LoginDeviceEx(\"10.0.0.1\", 37777, \"admin\", ***, 4464)",
            "ctrl#1 GetVideoWndHandle()",
            "ctrl#1 GetLoginID()",
            "ctrl#1 GetDecodePort(0)",
            "play#1 SetPlayWndParam(" + video + ", 77, 0, 9)",
            "ivs#1 GetDrawFunc()",
            "ctrl#1 GetVideoWndHandle()",
            "ivs#1 SetVideoWnd(" + video + ", 0)",
            "ctrl#1 SetIVSSettingDrawFunc(1111, 2222)",
            "ivs#1 GetEventHandleFunc()",
            "ctrl#1 SetIVSEventHandleFunc(3333)",
        };
        EXPECT_EQ(expected, journal());
        EXPECT_EQ("pw", textArgument(0, 3));
    }
}

TEST_F(DeviceSessionTest, LoginDeviceExWithoutAnAnalysisObjectOnlyWiresPlayback) {
    const std::string folder = host().programFolder() + "\\quorvane-null";
    // The path has to be set before attach(), which then creates no analysis object; the assertion
    // below makes sure of that, as the rest of the test would otherwise check the wrong case.
    KvsSetInstallPath(folder.c_str());
    attach();
    ASSERT_EQ(0, KvsLiveAnalysis());
    const std::string video = handleText(KvsVideoWindow(controlOf(*instance_)));
    // Zero stays Int 0 for this method, where LoginDeviceSSL turns the same answer into Bool
    // false.
    KvsSetAnswer("LoginDeviceEx", 0);
    KvsSetAnswer("GetLoginID", 4);
    KvsSetAnswer("GetDecodePort", 0);

    bool served = false;
    EXPECT_EQ(Int(0), call("LoginDeviceEx", {S("h"), I(80), S("u"), S("p"), I(1)}, &served));
    EXPECT_TRUE(served);
    // The list ends with the playback call. Neither the drawing function nor the event function of
    // the control is set, since there is no object to take them from.
    const Lines expected = {
        "ctrl#1 LoginDeviceEx(\"h\", 80, \"u\", ***, 1)",
        "ctrl#1 GetVideoWndHandle()",
        "ctrl#1 GetLoginID()",
        "ctrl#1 GetDecodePort(0)",
        "play#1 SetPlayWndParam(" + video + ", 4, 0, 0)",
    };
    EXPECT_EQ(expected, journal());

    // With neither object the login is all that happens.
    WithoutPlayback noPlayback(*instance_);
    // Makes sure playback was really taken away, so that the short journal below is due to its
    // absence.
    ASSERT_TRUE(noPlayback.tookIt());
    KvsClearCalls();
    served = false;
    EXPECT_EQ(Int(0), call("LoginDeviceEx", {S("h"), I(80), S("u"), S("p"), I(1)}, &served));
    EXPECT_TRUE(served);
    // The window, login ID and decode port are not even asked for when no object needs them.
    EXPECT_EQ(Lines{"ctrl#1 LoginDeviceEx(\"h\", 80, \"u\", ***, 1)"}, journal());
}

TEST_F(DeviceSessionTest, LoginDeviceExWithoutPlaybackStillWiresTheAnalysisObject) {
    attach();
    // This guard must stay in scope until the journal is compared, since playback is meant to be
    // missing during the login.
    WithoutPlayback noPlayback(*instance_);
    ASSERT_TRUE(noPlayback.tookIt());
    const std::string video = handleText(KvsVideoWindow(controlOf(*instance_)));
    KvsSetAnswer("LoginDeviceEx", 8);
    KvsSetAnswer("GetDrawFunc.drawFunc", 11);
    KvsSetAnswer("GetDrawFunc.drawUser", 22);
    KvsSetAnswer("GetEventHandleFunc", 33);

    bool served = false;
    EXPECT_EQ(Int(8), call("LoginDeviceEx", {S("h"), I(80), S("u"), S("p"), I(0)}, &served));
    EXPECT_TRUE(served);
    // The login ID and decode port serve playback alone and are not asked for here. The window
    // handle still is, once, for the analysis object.
    const Lines expected = {
        "ctrl#1 LoginDeviceEx(\"h\", 80, \"u\", ***, 0)",
        "ivs#1 GetDrawFunc()",
        "ctrl#1 GetVideoWndHandle()",
        "ivs#1 SetVideoWnd(" + video + ", 0)",
        "ctrl#1 SetIVSSettingDrawFunc(11, 22)",
        "ivs#1 GetEventHandleFunc()",
        "ctrl#1 SetIVSEventHandleFunc(33)",
    };
    EXPECT_EQ(expected, journal());
}

TEST_F(DeviceSessionTest, LoginDeviceAndLoginDeviceSSLDoNoWiring) {
    attach();
    bool served = false;
    call("LoginDevice", {S("h"), I(80), S("u"), S("p")}, &served);
    EXPECT_TRUE(served);
    call("LoginDeviceSSL", {S("h"), I(80), S("u"), S("p"), I(0)}, &served);
    EXPECT_TRUE(served);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ((Lines{"ctrl#1 LoginDevice(\"h\", 80, \"u\", ***)", "ctrl#1 LoginDeviceSSL(\"h\", 80, \"u\", ***, 0)"}),
              journal());
}

// ---- SetModuleMode ------------------------------------------------------------------

TEST_F(DeviceSessionTest, SetModuleModeStopsLiveVideoOrPlaybackThenSwitchesAndAnswersFalse) {
    attach();
    // The control answers 1 to all three calls, so the false returned to the page cannot have come
    // from one of them.
    KvsSetAnswer("DisConnectAllChannel", 1);
    KvsSetAnswer("StopPlayBack", 1);
    KvsSetAnswer("SetModuleMode", 1);
    struct Case {
        NPVariant mode;
        Lines expected;
    };
    // The truncated mode picks what is stopped: 3 and 3.7 disconnect the live channels, while the
    // other modes tried, -3 among them, stop playback. Either way the stop comes before the
    // switch.
    const Case cases[] = {
        {I(3), {"ctrl#1 DisConnectAllChannel()", "ctrl#1 SetModuleMode(3)"}},
        {D(3.7), {"ctrl#1 DisConnectAllChannel()", "ctrl#1 SetModuleMode(3)"}},
        {I(2), {"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(2)"}},
        {I(0), {"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(0)"}},
        {D(-3.0), {"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(-3)"}},
        // The type is not tested: these bytes, read as a Double, truncate to 0.
        {testhost::boolValue(true), {"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(0)"}},
        {testhost::nullValue(), {"play#1 StopPlayBack()", "ctrl#1 SetModuleMode(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.back());
        KvsClearCalls();
        bool served = false;
        // The second argument shows that anything after the mode is ignored.
        EXPECT_EQ(Bool(false), call("SetModuleMode", {c.mode, S("ignored")}, &served));
        EXPECT_TRUE(served);
        EXPECT_EQ(c.expected, journal());
    }
}

TEST_F(DeviceSessionTest, SetModuleModeWithoutPlaybackDisconnectsAllChannelsWhateverTheMode) {
    attach();
    WithoutPlayback noPlayback(*instance_);
    ASSERT_TRUE(noPlayback.tookIt());
    // With playback present, 2 and 0 would stop playback; without it they take the same path as 3,
    // and the mode is still passed on.
    for (int32_t mode : {3, 2, 0}) {
        SCOPED_TRACE(mode);
        KvsClearCalls();
        bool served = false;
        EXPECT_EQ(Bool(false), call("SetModuleMode", {I(mode)}, &served));
        EXPECT_TRUE(served);
        EXPECT_EQ((Lines{"ctrl#1 DisConnectAllChannel()", "ctrl#1 SetModuleMode(" + std::to_string(mode) + ")"}),
                  journal());
    }
}

}  // namespace
