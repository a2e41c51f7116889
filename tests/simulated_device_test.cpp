// The stand-in's simulated device as a page meets it: logins, live video,
// playback, downloads and a lost connection, each checked as the record the
// module received and as what the page's listener got.
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/KorvessaCtrl.h"
#include "gtest/gtest.h"
#include "host/Plugin.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

using testhost::Bool;
using testhost::Int;
using testhost::Str;
using testhost::Value;

NPVariant I(int32_t value) { return testhost::intValue(value); }
NPVariant S(const std::string& bytes) { return testhost::stringValue(bytes); }

// The password is spliced into kDevice below, but the address is written out there a second time,
// so kAddress and the device text have to be changed together.
const char kPassword[] = "s3cret-pass";
const char kAddress[] = "198.51.100.7";

// Channels 0, 1 and 3; reports every 10 ms.
const std::string kDevice = std::string(R"({
  "name": "Test recorder",
  "address": "198.51.100.7",
  "port": 37777,
  "users": [{"name": "admin", "password": ")") + kPassword + R"("}, {"name": "guest", "password": ""}],
  "channels": [0, 1, 3],
  "recordings": [
    {"file": "front.dav", "channel": 0, "start": "2026-12-22 10:00:00", "end": "2026-12-22 10:10:00", "size": 1000},
    {"file": "yard.dav", "channel": 3, "start": "2026-12-22 11:00:00", "end": "2026-12-22 11:01:40"}
  ],
  "tickMs": 10
})";

// Compared as one exact string, so the order of the keys and the missing spaces matter. It names
// admin as the user, so it fits logins made with login(), not one made as guest.
const char kDeviceInfo[] =
    R"({"name":"Test recorder","address":"198.51.100.7","port":37777,"channels":[0,1,3],"user":"admin"})";

// SetUp listens for each of these. An event missing here would still show up in posted_ but never
// in heard_, and a comparison expecting it would wait out the full 20 s before failing.
const char* const kEvents[] = {
    "StateChanged",     "DeviceDisconnected", "ReturnWindInfo", "ReturnPlayState", "ReturnDevInfo",
    "Talk",             "DeviceReconnected",  "RecordDiskFull", "ResolutionChange", "OutPutStringInfo",
    "PlaybackRecordfileFailed",
};

// One report: the notification as posted and what the page's listener got.
struct Report {
    // Expected reports fill all four fields. An entry in posted_ has only code and record, and an
    // entry in heard_ has only event and arguments, so the two halves are compared separately.
    unsigned code;
    std::vector<uint8_t> record;
    std::string event;
    std::vector<Value> arguments;
};

// The status notifications share one record layout of 2152 bytes, posted with code 0, and the
// number at offset 76 tells them apart. Records are compared whole, so bytes a builder leaves
// unset count as much as those it sets.
RecordBuilder status(int32_t subCode) { return RecordBuilder(2152).i32(76, subCode); }

Report stateChanged(int32_t loginId, int32_t state, int32_t value) {
    return {0, status(1).i32(68, loginId).i32(72, state).i32(2136, value), "StateChanged",
            {Int(loginId), Int(state), Int(value)}};
}
Report deviceInfo(const std::string& text) { return {0, status(3).text(80, text), "ReturnDevInfo", {Str(text)}}; }
// The listener's arguments come in a different order from the fields in the record: window is at
// 2136, loginId at 68, channel at 2132. The open flag is 16 bits wide in the record, yet the page
// gets it as an ordinary integer.
Report windowInfo(int32_t window, int32_t loginId, int32_t channel, int16_t open) {
    return {0, status(2).i32(2136, window).i32(68, loginId).i32(2132, channel).i16(2140, open), "ReturnWindInfo",
            {Int(window), Int(loginId), Int(channel), Int(open)}};
}
Report playState(int32_t state) { return {0, status(4).i32(2128, state), "ReturnPlayState", {Int(state)}}; }
Report stringInfo(const std::string& key, const std::string& value) {
    return {2039, RecordBuilder(96).text(0, key).text(32, value), "OutPutStringInfo", {Str(key), Str(value)}};
}
Report disconnected(int32_t loginId) {
    return {0, status(0).text(0, kAddress).i32(64, loginId), "DeviceDisconnected", {Str(kAddress), Int(loginId)}};
}
Report reconnected(const std::string& detail) {
    return {0, status(125).text(0, kAddress).text(80, detail), "DeviceReconnected", {Str(kAddress), Str(detail)}};
}
// For notifications that carry no data: watch() is then given size 0 and stores an empty vector,
// which equals the empty record here.
Report withoutRecord(unsigned code, const char* event) { return {code, {}, event, {}}; }

// The first group is the state in a StateChanged report. The second is the value sent along with
// kRefused, and the third is the state in ReturnPlayState.
const int kLoggedOut = 0, kLoggedIn = 1, kRefused = 2;
const int kWrongUser = 1, kUnknownDevice = 2;
const int kStopped = 0, kPlaying = 1, kPaused = 2, kFinished = 3;

// Each report is observed twice. watch() stores it in posted_ at the moment the device posts it,
// inside the call or trigger that caused it, and the page's listeners store it in heard_ once the
// message loop has run. expectReports() pumps, compares both sides with one expected list and
// empties them, so each comparison covers just what happened since the one before.
class SimulatedDeviceTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would go on with a host that may not be ready.
        if (HasFatalFailure()) return;
        char error[200] = "";
        ASSERT_EQ(1, KvsDeviceLoad(kDevice.c_str(), error, sizeof error)) << error;
        // Set before the control is embedded, so that a report posted while it is being created
        // would be recorded too.
        KvsDeviceWatch(&SimulatedDeviceTest::watch, this);
        instance_ = &host().embed();
        ASSERT_NE(0, controlOf(*instance_));
        script_ = host().scriptObject(*instance_);
        ASSERT_NE(nullptr, script_);
        for (const char* event : kEvents) listen(event);
    }

    void TearDown() override {
        KvsDeviceUnload();
        // The watcher holds a bare pointer to this fixture, so it is taken away before the fixture
        // ends. Reports delivered by the pump below were recorded when they were posted.
        KvsDeviceWatch(nullptr, nullptr);
        host().pump();  // what was posted last reaches the module and is freed
        // Null when SetUp stopped early or when the test has already released the object itself.
        // The base TearDown runs last because the steps above still need the host.
        if (script_) host().release(script_);
        PluginTest::TearDown();
    }

    static void CALLBACK watch(int control, unsigned code, const void* record, int size, void* user) {
        SimulatedDeviceTest& test = *static_cast<SimulatedDeviceTest*>(user);
        test.host().trackRecord(const_cast<void*>(record));
        const uint8_t* bytes = static_cast<const uint8_t*>(record);
        // The bytes are copied because the module frees the record once the message reaches it,
        // while the comparison happens after that. Nothing may keep the record pointer itself.
        test.posted_.push_back({code, std::vector<uint8_t>(bytes, bytes + size), "", {}});
        test.postedTo_.push_back(control);
    }

    // Listens on `page` (by default the instance's) and keeps what it hears in `heard` (by default heard_).
    void listen(const char* event, NPObject* page = nullptr, std::vector<Report>* heard = nullptr) {
        testhost::Listener& listener = host().makeListener();
        std::vector<Report>& sink = heard ? *heard : heard_;
        // The lambda keeps a reference to the vector and the bare event pointer, so both must
        // outlive the listener's last call. The callers pass string literals and either heard_ or
        // a vector of the test.
        listener.onCall = [&sink, event](const std::vector<Value>& arguments) {
            sink.push_back({0, {}, event, arguments});
        };
        bool served = false;
        host().call(page ? page : script_, "AddEventListener", {S(event), testhost::objectValue(listener.object)},
                    &served);
        ASSERT_TRUE(served) << event;
    }

    // A method the object does not serve is a failure but not a fatal one: the test goes on with
    // whatever value came back, so look for the method name first when several expectations fail
    // together.
    Value call(const char* method, const std::vector<NPVariant>& args = {}) {
        bool served = false;
        const Value result = host().call(script_, method, args, &served);
        EXPECT_TRUE(served) << method;
        return result;
    }

    // Playback goes straight to the instance's playback object, as the module's
    // playback methods hand their calls over.
    CPlayBackCtrlCtrl& playback() { return *static_cast<Plugin*>(instance_->npp.pdata)->playback; }
    std::string playTime() {
        // Each wide character is narrowed on its own, which is enough for the ASCII digits of a
        // time. A null pointer becomes "<null>", which keeps it apart from the empty text that a
        // stopped playback answers.
        const wchar_t* time = playback().GetPlayTime();
        return time ? std::string(time, time + wcslen(time)) : "<null>";
    }

    Value login(const char* method = "LoginDevice", const char* password = kPassword) {
        std::vector<NPVariant> args = {S(kAddress), I(37777), S("admin"), S(password)};
        // The other login methods are given a fifth argument, 0, after the four they share with
        // LoginDevice.
        if (std::string(method) != "LoginDevice") args.push_back(I(0));
        return call(method, args);
    }

    // Runs the message loop until `count` reports have reached the page; the 20 s only end the wait
    // for reports that never come (a case may run 30 s under Wine).
    void pumpFor(size_t count) {
        // The unsigned subtraction below stays right when the tick count wraps. Running out of
        // time is not reported here; the caller's comparison then fails on the missing reports.
        // With a count of 0 the loop is skipped and the messages are pumped just once.
        const DWORD start = GetTickCount();
        host().pump();
        while (heard_.size() < count && GetTickCount() - start < 20000) {
            Sleep(2);
            host().pump();
        }
    }

    // The reports since the last look, as posted and as heard, in order. Calls
    // post without running the message loop, so no tick comes between them.
    void expectReports(const std::vector<Report>& expected) { expectReportsFrom(expected, false); }
    // The same for the first reports only, when a running job goes on reporting.
    void expectFirstReports(const std::vector<Report>& expected) { expectReportsFrom(expected, true); }

    void expectReportsFrom(const std::vector<Report>& expected, bool firstOnly) {
        pumpFor(expected.size());
        // A running job may already have reported more than was asked for, so both lists are cut
        // to the expected length. std::min keeps a list that is too short as it is, so that
        // missing reports still fail instead of being padded with empty ones.
        if (firstOnly) {
            posted_.resize(std::min(posted_.size(), expected.size()));
            heard_.resize(std::min(heard_.size(), expected.size()));
        }
        // Split into one list per field because neither posted_ nor heard_ holds complete reports.
        // Four separate comparisons also show whether the code, the record bytes, the event or the
        // arguments differ.
        std::vector<unsigned> codes, expectedCodes;
        std::vector<std::vector<uint8_t>> records, expectedRecords;
        std::vector<std::string> events, expectedEvents;
        std::vector<std::vector<Value>> arguments, expectedArguments;
        for (const Report& report : posted_) {
            codes.push_back(report.code);
            records.push_back(report.record);
        }
        for (const Report& report : heard_) {
            events.push_back(report.event);
            arguments.push_back(report.arguments);
        }
        for (const Report& report : expected) {
            expectedCodes.push_back(report.code);
            expectedRecords.push_back(report.record);
            expectedEvents.push_back(report.event);
            expectedArguments.push_back(report.arguments);
        }
        EXPECT_EQ(expectedCodes, codes);
        EXPECT_EQ(expectedRecords, records);
        EXPECT_EQ(expectedEvents, events);
        EXPECT_EQ(expectedArguments, arguments);
        // This also drops surplus reports that were cut off above. A report posted but not yet
        // delivered would later appear in heard_ without its posted half, so after
        // expectFirstReports() on a running job an exact comparison is unreliable.
        posted_.clear();
        postedTo_.clear();
        heard_.clear();
    }

    testhost::Instance* instance_ = nullptr;
    NPObject* script_ = nullptr;
    // Filled by watch() without any pumping, so a test may look at it directly after a call.
    // heard_ lags behind until the message loop runs.
    std::vector<Report> posted_;
    std::vector<int> postedTo_;  // the control of each posted report
    std::vector<Report> heard_;
};

// ---- Logins -------------------------------------------------------------------------------

TEST_F(SimulatedDeviceTest, ALoginThatMatchesAnswersALoginIdAndReportsTheDevice) {
    struct Case {
        const char* method;
        Value answer;
    };
    const Case cases[] = {{"LoginDevice", Int(1)}, {"LoginDeviceEx", Int(2)}, {"LoginDeviceSSL", Bool(true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // Login ids count up from 1 and the rows run in one session, so the position in the table
        // gives the id: the third row, at index 2, expects 3. LoginDeviceSSL answers just true,
        // which is why the id is read through GetLoginID as well. A new login without a logout
        // reports no logged-out state.
        const int loginId = static_cast<int>(&c - cases) + 1;
        EXPECT_EQ(c.answer, login(c.method));
        EXPECT_EQ(Value(Int(loginId)), call("GetLoginID"));
        expectReports({stateChanged(loginId, kLoggedIn, 3), deviceInfo(kDeviceInfo)});
    }
}

TEST_F(SimulatedDeviceTest, ALoginThatDoesNotMatchAnswersZeroAndReportsWhy) {
    struct Case {
        const char* what;
        std::vector<NPVariant> args;
        int reason;
    };
    // Address and port must both match before the user is looked at; if either differs, the reason
    // is kUnknownDevice. An unknown user and a wrong password give the same reason, so the report
    // does not tell which of them was wrong.
    const Case cases[] = {
        {"wrong password", {S(kAddress), I(37777), S("admin"), S("s3cret")}, kWrongUser},
        {"password of another user", {S(kAddress), I(37777), S("guest"), S(kPassword)}, kWrongUser},
        {"unknown user", {S(kAddress), I(37777), S("root"), S("")}, kWrongUser},
        {"unknown address", {S("198.51.100.8"), I(37777), S("admin"), S(kPassword)}, kUnknownDevice},
        {"wrong port", {S(kAddress), I(37778), S("admin"), S(kPassword)}, kUnknownDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused login uses up no id: after these five refusals the guest login at the end
        // still gets 1.
        EXPECT_EQ(Value(Int(0)), call("LoginDevice", c.args));
        EXPECT_EQ(Value(Int(0)), call("GetLoginID"));
        EXPECT_EQ(Value(Bool(false)), call("ConnectRealVideo", {I(0), I(0)}));
        expectReports({stateChanged(0, kRefused, c.reason)});
    }
    // A user with an empty password is a user like any other.
    EXPECT_EQ(Value(Int(1)), call("LoginDevice", {S(kAddress), I(37777), S("guest"), S("")}));
}

TEST_F(SimulatedDeviceTest, NoPasswordIsShownInTheJournalOrTheDescription) {
    // Drops what SetUp left in the journal, so the two logins below are the only lines compared.
    KvsClearCalls();
    login();
    login("LoginDevice", "wrong-password");
    const std::string line = "ctrl#1 LoginDevice(\"198.51.100.7\", 37777, \"admin\", ***)";
    // The two passwords differ but the lines are the same, so neither the text of a password nor
    // its length shows.
    EXPECT_EQ((std::vector<std::string>{line, line}), journal());
    char described[2048];
    const int length = KvsDeviceDescribe(described, sizeof described);
    ASSERT_GT(length, 0);
    // The description must fit the buffer, otherwise the search below would look through a cut
    // text and could miss a password further on. The user names are then checked to be present, so
    // the password is not absent merely because the users were left out.
    ASSERT_LT(length, static_cast<int>(sizeof described));
    EXPECT_EQ(std::string::npos, std::string(described).find(kPassword)) << described;
    EXPECT_NE(std::string::npos, std::string(described).find("\"users\":[\"admin\",\"guest\"]")) << described;
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), stateChanged(0, kRefused, kWrongUser)});
}

TEST_F(SimulatedDeviceTest, LogoutEndsTheSessionAndClosesEveryChannelStillOpen) {
    EXPECT_EQ(Value(Bool(false)), call("LogoutDevice"));
    login();
    call("ConnectRealVideo", {I(1), I(0)});
    call("ConnectRealVideo", {I(3), I(0)});
    call("DisConnectRealVideo", {I(1)});
    // Channel 1 had window 0 and channel 3 has window 1. Closing channel 1 freed window 0, so
    // channel 0 gets it, and the logout then closes window 0 before window 1.
    call("ConnectRealVideo", {I(0), I(0)});
    EXPECT_EQ(Value(Bool(true)), call("LogoutDevice"));
    EXPECT_EQ(Value(Int(0)), call("GetLoginID"));
    EXPECT_EQ(Value(Bool(false)), call("ConnectRealVideo", {I(1), I(0)}));
    EXPECT_EQ(Value(Bool(false)), call("LogoutDevice"));
    // The windows of channels 0 and 3, still open, close before the logout is reported; channel 1's was closed.
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), windowInfo(0, 1, 1, 1), windowInfo(1, 1, 3, 1),
                   windowInfo(0, 1, 1, 0), windowInfo(0, 1, 0, 1), windowInfo(0, 1, 0, 0), windowInfo(1, 1, 3, 0),
                   stateChanged(1, kLoggedOut, 0)});
}

// ---- Live video ---------------------------------------------------------------------------

TEST_F(SimulatedDeviceTest, LiveVideoOfAChannelOfTheDeviceReportsItsWindow) {
    login();
    // Takes the login's own reports out of the way, so that each row below is compared with its
    // reports alone.
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});
    struct Case {
        const char* method;
        std::vector<NPVariant> args;
        Value answer;
        std::vector<Report> reports;
    };
    // The rows share one session, and each starts from the windows the earlier ones left open.
    // When ConnectAllChannle runs, only channel 0 is open, on window 1, so channel 1 gets window 0
    // and channel 3 gets window 2. Reports come in the order of the channels, not of the windows.
    // Moving or adding a row changes the windows expected after it.
    const std::vector<Case> cases = {
        {"ConnectRealVideo", {I(3), I(0)}, Bool(true), {windowInfo(0, 1, 3, 1)}},
        {"ConnectRealVideo", {I(0), I(1)}, Bool(true), {windowInfo(1, 1, 0, 1)}},
        {"ConnectRealVideo", {I(3), I(1)}, Bool(true), {windowInfo(0, 1, 3, 1)}},  // already open: same window
        {"ConnectRealVideo", {I(2), I(0)}, Bool(false), {}},                         // no such channel
        {"ConnectRealVideo", {I(-1), I(0)}, Bool(false), {}},
        {"DisConnectRealVideo", {I(3)}, Bool(true), {windowInfo(0, 1, 3, 0)}},
        {"DisConnectRealVideo", {I(3)}, Bool(false), {}},  // not open
        // Channel 0 keeps its window; the others take the lowest free ones.
        {"ConnectAllChannle", {}, Bool(true), {windowInfo(1, 1, 0, 1), windowInfo(0, 1, 1, 1), windowInfo(2, 1, 3, 1)}},
        {"DisConnectAllChannel", {}, Bool(true), {windowInfo(1, 1, 0, 0), windowInfo(0, 1, 1, 0), windowInfo(2, 1, 3, 0)}},
        {"ControlTalking", {I(1)}, Bool(true), {{0, status(5).i32(2144, 1).i32(2148, 1), "Talk", {Int(1), Int(1)}}}},
        {"ControlPtz", {I(1), I(2), I(3), I(4), I(0)}, Bool(true), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(c.answer, call(c.method, c.args));
        expectReports(c.reports);
    }
}

TEST_F(SimulatedDeviceTest, WithoutALoginThereIsNoLiveVideo) {
    EXPECT_EQ(Value(Bool(false)), call("ConnectRealVideo", {I(0), I(0)}));
    EXPECT_EQ(Value(Bool(false)), call("ConnectAllChannle"));
    EXPECT_EQ(Value(Bool(false)), call("ControlTalking", {I(1)}));
    expectReports({});
}

// ---- Disconnection ------------------------------------------------------------------------

TEST_F(SimulatedDeviceTest, ADisconnectedDeviceRefusesLiveVideoUntilItReconnects) {
    login();
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});

    // The answer tells whether the trigger was understood, not whether anything changed: the
    // second disconnect below answers 1 as well but posts nothing.
    EXPECT_EQ(1, KvsDeviceTrigger("disconnect", nullptr));
    expectReports({disconnected(1)});
    EXPECT_EQ(Value(Bool(false)), call("ConnectRealVideo", {I(0), I(0)}));
    EXPECT_EQ(1, KvsDeviceTrigger("disconnect", "{}"));  // already offline: nothing more to say
    expectReports({});

    EXPECT_EQ(1, KvsDeviceTrigger("reconnect", nullptr));
    expectReports({reconnected("1")});
    // No new login is made: the session outlives the lost connection, and the window report still
    // carries login id 1.
    EXPECT_EQ(Value(Bool(true)), call("ConnectRealVideo", {I(0), I(0)}));
    expectReports({windowInfo(0, 1, 0, 1)});
}

TEST_F(SimulatedDeviceTest, TriggersReachTheControlsLoggedInOrTheOneNamed) {
    const int control = controlOf(*instance_);
    struct Case {
        const char* event;
        std::string arguments;
        int answer;
        std::vector<Report> reports;
    };
    // Accepted with answer 1, yet nobody is told, because no control is logged in so far.
    const std::vector<Case> beforeLogin = {{"diskFull", "", 1, {}}};
    // An answer of 1 with no reports means the trigger was valid but concerned no control, as with
    // a control number that is not in use. An answer of 0 means the trigger was refused. Without a
    // size, resolutionChange reports 1920 by 1080.
    const std::vector<Case> cases = {
        {"diskFull", "", 1, {withoutRecord(2035, "RecordDiskFull")}},
        {"diskFull", "{\"control\":" + std::to_string(control) + "}", 1, {withoutRecord(2035, "RecordDiskFull")}},
        {"diskFull", "{\"control\":" + std::to_string(control + 1) + "}", 1, {}},
        {"resolutionChange", "null", 1,
         {{2033, RecordBuilder(8).i32(0, 1920).i32(4, 1080), "ResolutionChange", {Int(1920), Int(1080)}}}},
        {"resolutionChange", R"({"width":704,"height":576,"channel":3})", 1,
         {{2033, RecordBuilder(8).i32(0, 704).i32(4, 576), "ResolutionChange", {Int(704), Int(576)}}}},
        {"resolutionChange", R"({"channel":1})", 1, {}},  // not shown live
        {"resolutionChange", R"({"channel":2})", 0, {}},  // not a channel of the device
        {"talk", R"({"talking":0})", 1, {{0, status(5).i32(2144, 1), "Talk", {Int(1), Int(0)}}}},
        {"deviceInfo", "", 1, {deviceInfo(kDeviceInfo)}},
        {"playbackFailed", "", 1, {withoutRecord(2034, "PlaybackRecordfileFailed")}},
        // Refused: nothing happens.
        {"alarm", "", 0, {}},
        {"diskFull", "[1]", 0, {}},
        {"diskFull", "{\"contrl\":1}", 0, {}},
        {"talk", R"({"talking":2})", 0, {}},
        {"resolutionChange", R"({"width":"704"})", 0, {}},
        {"reconnect", "{", 0, {}},
        {"reconnect", std::string(100, '[') + std::string(100, ']'), 0, {}},
    };
    for (const Case& c : beforeLogin) {
        EXPECT_EQ(c.answer, KvsDeviceTrigger(c.event, c.arguments.c_str()));
        expectReports(c.reports);
    }
    login();
    // Channel 3 is opened so that the resolutionChange row naming it has a live window to report
    // for. Channel 1 belongs to the device but stays closed, so its row is accepted without a
    // report.
    call("ConnectRealVideo", {I(3), I(0)});
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), windowInfo(0, 1, 3, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + c.arguments);
        EXPECT_EQ(c.answer, KvsDeviceTrigger(c.event, c.arguments.c_str()));
        expectReports(c.reports);
    }
    KvsDeviceUnload();
    EXPECT_EQ(0, KvsDeviceTrigger("diskFull", nullptr)) << "no device, no event";
}

TEST_F(SimulatedDeviceTest, EachControlLoggedInHearsTheDeviceOnItsOwnWindow) {
    testhost::Instance& other = host().embed();
    NPObject* otherPage = host().scriptObject(other);
    ASSERT_NE(nullptr, otherPage);
    std::vector<Report> otherHeard;
    listen("DeviceDisconnected", otherPage, &otherHeard);
    listen("RecordDiskFull", otherPage, &otherHeard);
    const int first = controlOf(*instance_);
    const int second = controlOf(other);
    login();
    bool served = false;
    // Login ids are counted across controls, so the second control gets 2 although this is its
    // first login.
    EXPECT_EQ(Value(Int(2)), host().call(otherPage, "LoginDevice",
                                         {S(kAddress), I(37777), S("admin"), S(kPassword)}, &served));
    // The second login posted two reports as well, but its page listens for neither event, so
    // heard_ gets two entries while posted_ gets four. Comparing only the first two leaves the
    // second control's records out.
    expectFirstReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});

    EXPECT_EQ(1, KvsDeviceTrigger("disconnect", ("{\"control\":" + std::to_string(second) + "}").c_str()));
    // Looked at before any pumping: the device posts inside the trigger call, and only the control
    // named may be among the receivers.
    EXPECT_EQ((std::vector<int>{second}), postedTo_);
    host().pump();
    EXPECT_EQ(1u, otherHeard.size());
    if (!otherHeard.empty()) {
        EXPECT_EQ("DeviceDisconnected", otherHeard[0].event);
        EXPECT_EQ((std::vector<Value>{Str(kAddress), Int(2)}), otherHeard[0].arguments);
    }
    // Cleared by hand because this report was heard by the other page: posted_ has an entry that
    // heard_ lacks, and the next expectReports() would fail on it.
    posted_.clear();
    postedTo_.clear();
    otherHeard.clear();

    EXPECT_EQ(1, KvsDeviceTrigger("diskFull", nullptr));
    // The connection is lost per control: the second one is offline, so the trigger without a
    // named control reaches the first one alone.
    EXPECT_EQ((std::vector<int>{first}), postedTo_) << "an offline device has no disk to fill";
    expectReports({withoutRecord(2035, "RecordDiskFull")});
    EXPECT_TRUE(otherHeard.empty());
    host().release(otherPage);
}

// ---- Playback and download ----------------------------------------------------------------

std::vector<Report> progress(const std::string& key, const std::string& prefix) {
    // Ten reports, from 10 to 100 in steps of 10. For a download the prefix carries its id, so
    // "1," gives "1,10" up to "1,100"; a playback uses an empty prefix and gives "10" up to "100".
    std::vector<Report> reports;
    for (int percent = 10; percent <= 100; percent += 10) reports.push_back(stringInfo(key, prefix + std::to_string(percent)));
    return reports;
}

TEST_F(SimulatedDeviceTest, APlaybackOfAListedRecordingReportsItsProgressToTheEnd) {
    // LoginDeviceEx rather than LoginDevice, because only a login handed to the playback object
    // lets it play or download.
    login("LoginDeviceEx");
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});

    EXPECT_EQ(0, playback().PlayBackByRecordFileEx("missing.dav", ""));
    expectReports({withoutRecord(2034, "PlaybackRecordfileFailed")});
    EXPECT_EQ(0, playback().PausePlayBack());

    // The recording lasts 100 seconds, from 11:00:00 to 11:01:40. The time is at the start until
    // the message loop runs, and at the end after the last step. Twelve reports are expected:
    // playing, ten steps of progress, finished.
    EXPECT_EQ(1, playback().PlayBackByRecordFileEx("yard.dav", ""));
    EXPECT_EQ("2026-12-22 11:00:00", playTime());
    std::vector<Report> expected = {playState(kPlaying)};
    const std::vector<Report> steps = progress("PlayProgress", "");
    expected.insert(expected.end(), steps.begin(), steps.end());
    expected.push_back(playState(kFinished));
    expectReports(expected);
    EXPECT_EQ("2026-12-22 11:01:40", playTime());
    EXPECT_EQ(100, playback().GetPlaybackMsg(0));
    // A finished playback can no longer be paused, but it can still be stopped, and stopping it is
    // what empties the play time.
    EXPECT_EQ(0, playback().PausePlayBack()) << "finished";
    EXPECT_EQ(1, playback().StopPlayBack());
    EXPECT_EQ("", playTime());
    expectReports({playState(kStopped)});
}

TEST_F(SimulatedDeviceTest, APausedPlaybackStandsStill) {
    login("LoginDeviceEx");
    playback().PlayBackByRecordFileEx("front.dav", "");
    // Stepping a single frame leaves the playback paused. No message has been pumped since it
    // started, so no tick has moved it and the time is still the start of the recording.
    EXPECT_EQ(1, playback().SingleFramePlayBack());
    const std::string pausedAt = playTime();
    EXPECT_EQ("2026-12-22 10:00:00", pausedAt);
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), playState(kPlaying), playState(kPaused)});
    // Time for about five ticks of 10 ms. The comparison pumps first, so a tick that wrongly moved
    // the paused playback would show up.
    Sleep(50);
    expectReports({});
    EXPECT_EQ(pausedAt, playTime());
    EXPECT_EQ(1, playback().ResumePlayBack());
    expectFirstReports({playState(kPlaying), stringInfo("PlayProgress", "10")});
}

TEST_F(SimulatedDeviceTest, PlaybackNeedsTheLoginHandedToThePlaybackObject) {
    login("LoginDevice");  // hands nothing to the playback object
    // Unlike a missing file, a missing login is refused without a PlaybackRecordfileFailed report:
    // the list below holds the login's two reports and nothing else.
    EXPECT_EQ(0, playback().PlayBackByRecordFileEx("front.dav", ""));
    EXPECT_EQ(0, playback().DownloadByRecordFile("front.dav", "", "C:\\out.dav"));
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});
}

TEST_F(SimulatedDeviceTest, ADownloadReportsItsProgressUntilItIsDone) {
    login("LoginDeviceEx");
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});
    struct Refused {
        long channel;
        const char* start;
        const char* end;
    };
    // The end of a recording does not belong to it: front.dav ends at 10:10:00, and a range
    // starting at that very second finds nothing.
    const Refused refused[] = {
        {1, "2026-12-22 10:00:00", "2026-12-22 11:00:00"},  // nothing recorded on that channel
        {0, "2026-12-22 10:10:00", "2026-12-22 11:00:00"},  // after the recording
        {0, "2026-12-22 10:05:00", "2026-12-22 10:01:00"},  // ends before it starts
        {0, "yesterday", "2026-12-22 11:00:00"},
    };
    for (const Refused& r : refused) EXPECT_EQ(0, playback().DownloadByTime(r.channel, r.start, r.end, "x", "")) << r.start;
    EXPECT_EQ(0, playback().DownloadByRecordFile("missing.dav", "", "C:\\out.dav"));

    // The id is 1 although five downloads were refused before it, so refusals use up no id. They
    // post nothing either, or this comparison would fail on the extra reports.
    EXPECT_EQ(1, playback().DownloadByRecordFile("front.dav", "", "C:\\out.dav"));
    expectReports(progress("DownloadProgress", "1,"));
    EXPECT_EQ(0, playback().StopDownload(1)) << "done already";

    // The range starts an hour before the recording and ends halfway through it; overlapping is
    // enough. Id 3 below was never given out, and stopping id 2 before any tick has run means it
    // reports no progress at all.
    EXPECT_EQ(2, playback().DownloadByTime(0, "2026-12-22 09:00:00", "2026-12-22 10:05:00", "C:\\out.dav", ""));
    EXPECT_EQ(0, playback().StopDownload(3));
    EXPECT_EQ(1, playback().StopDownload(2));
    Sleep(50);
    expectReports({});
}

TEST_F(SimulatedDeviceTest, ADisconnectionHoldsAPlaybackUntilTheDeviceIsBack) {
    login("LoginDeviceEx");
    playback().PlayBackByRecordFileEx("front.dav", "");
    KvsDeviceTrigger("disconnect", nullptr);
    // No progress stands between playing and disconnected, because the calls above post without
    // pumping and so no tick could run.
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), playState(kPlaying), disconnected(1)});
    EXPECT_EQ(0, playback().PlayBackByRecordFileEx("front.dav", "")) << "offline";
    Sleep(50);
    expectReports({});
    KvsDeviceTrigger("reconnect", nullptr);
    // The playback held back goes on by itself: its first progress step follows the reconnection,
    // with no second report that it is playing.
    expectFirstReports({reconnected("1"), stringInfo("PlayProgress", "10")});
}

// ---- The device file ----------------------------------------------------------------------

TEST_F(SimulatedDeviceTest, ABadDeviceFileIsRefusedWithAReasonThatShowsNoValue) {
    struct Case {
        std::string text;
        const char* reason;
    };
    const std::string secret = "p\\u00e9ss-word";
    const Case cases[] = {
        {"", "not valid JSON at line 1, column 1"},
        {"{\"address\": \"a\",\n \"users\": [{\"name\": \"u\", \"password\": \"" + secret + "\\q\"}]}",
         "not valid JSON at line 2, column 54"},
        {"[]", "the device: a JSON object is needed"},
        {R"({"port": 1, "users": [], "channels": 1})", "address: missing"},
        {R"({"address": "a", "port": 0, "users": [], "channels": 1})", "port: must be from 1 to 65535"},
        {R"({"address": "a", "port": 1, "users": [], "channels": 1})", "users: a list of at least one user is needed"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u"}], "channels": 1})", "users[0].password: missing"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": 5}], "channels": 1})",
         "users[0].password: a text is needed"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": ""}], "channels": [1, 1]})",
         "channels[1]: listed twice"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": ""}], "channels": 1,
             "recordings": [{"file": "f", "channel": 2, "start": "2026-01-01 00:00:00", "end": "2026-01-01 00:00:01"}]})",
         "recordings[0].channel: not one of the device's channels"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": ""}], "channels": 1,
             "recordings": [{"file": "f", "channel": 0, "start": "2026-02-30 00:00:00", "end": "2026-03-01 00:00:01"}]})",
         "recordings[0].start: a time \"YYYY-MM-DD HH:MM:SS\" is needed"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": ""}], "channels": 1,
             "recordings": [{"file": "f", "channel": 0, "start": "2026-01-01 00:00:01", "end": "2026-01-01 00:00:01"}]})",
         "recordings[0]: ends before it starts"},
        {R"({"address": "a", "port": 1, "users": [{"name": "u", "password": ""}], "channels": 1, "chanels": 2})",
         "the device: unknown key \"chanels\""},
        {std::string(50, '[') + std::string(50, ']'), "the device: nested deeper than 8 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Starts as "x" so that a refusal which left the buffer untouched could not pass.
        char error[200] = "x";
        EXPECT_EQ(0, KvsDeviceLoad(c.text.c_str(), error, sizeof error));
        EXPECT_STREQ(c.reason, error);
    }
    // Eight bytes hold seven characters and the terminating zero, so the reason is cut to "the
    // dev" and still ends properly.
    char cut[8];
    EXPECT_EQ(0, KvsDeviceLoad("[]", cut, sizeof cut));
    EXPECT_STREQ("the dev", cut);
    // The device loaded before stays.
    EXPECT_EQ(Value(Int(1)), login());
    expectReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo)});
}

TEST_F(SimulatedDeviceTest, TheDefaultDeviceFileLoads) {
    std::ifstream file(VANTOR_SOURCE_DIR "/examples/devices/demo.json", std::ios::binary);
    ASSERT_TRUE(file) << "examples/devices/demo.json cannot be read";
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    char error[200] = "";
    ASSERT_EQ(1, KvsDeviceLoad(text.c_str(), error, sizeof error)) << error;
    std::string described(4096, '\0');
    const int length = KvsDeviceDescribe(&described[0], static_cast<int>(described.size()));
    // Must hold before the resize below: a negative length cast to size_t would become an enormous
    // size.
    ASSERT_GT(length, 0);
    described.resize(static_cast<size_t>(length));
    EXPECT_NE(std::string::npos, described.find(R"("address":"192.0.2.10","port":37777,"users":["admin","viewer"])"))
        << described;
    // Searches for the key itself, so no password may appear in any form, not even as an empty or
    // masked entry.
    EXPECT_EQ(std::string::npos, described.find("password")) << described;
}

TEST_F(SimulatedDeviceTest, WithoutADeviceTheControlAnswersFromItsTables) {
    KvsDeviceUnload();
    // No device is told apart from a failed description by -1, and no buffer is needed to ask.
    EXPECT_EQ(-1, KvsDeviceDescribe(nullptr, 0));
    // The control was embedded while a device was loaded, yet it switches over at once: the id is
    // 1001, channel 2 opens although the device had none, and no reports are posted.
    EXPECT_EQ(Value(Int(1001)), login());
    EXPECT_EQ(Value(Bool(true)), call("ConnectRealVideo", {I(2), I(0)}));
    EXPECT_EQ("2026-12-22 10:00:00", playTime());
    expectReports({});
}

TEST_F(SimulatedDeviceTest, AControlDestroyedWithASessionLeavesNothingRunning) {
    login("LoginDeviceEx");
    playback().PlayBackByRecordFileEx("front.dav", "");
    playback().DownloadByRecordFile("front.dav", "", "C:\\out.dav");
    expectFirstReports({stateChanged(1, kLoggedIn, 3), deviceInfo(kDeviceInfo), playState(kPlaying)});
    host().release(script_);
    // Keeps TearDown from releasing the object a second time.
    script_ = nullptr;
    host().destroy(*instance_);
    Sleep(50);
    host().pump();
    EXPECT_TRUE(posted_.empty()) << posted_.size() << " reports after the control was gone";
    EXPECT_EQ(1, KvsDeviceTrigger("disconnect", nullptr));
    // Needs no pump, since watch() would have recorded a report during the trigger itself. The
    // trigger still answers 1 because the device is loaded, even with no control left to tell.
    EXPECT_TRUE(posted_.empty());
}

}  // namespace
