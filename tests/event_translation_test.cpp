// Control-library notifications reaching the page's listeners: the arguments
// of every event read byte by byte from its record, the records freed once,
// the failure guard, and listeners that destroy or replace what called them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

using testhost::Dbl;
using testhost::Int;
using testhost::Listener;
using testhost::Str;
using testhost::Value;

// The window message that carries a notification: wParam holds the event code and lParam the
// address of its record, or 0 when there is none.
constexpr UINT kNotifyMessage = WM_USER + 1;
// The last field the cases fill is the 32-bit value at offset 2148, which ends exactly at 2152.
constexpr size_t kStatusRecordSize = 2152;
// The one sub-code in these tests whose record is answered with a call to the control instead of a
// listener.
constexpr int32_t kPlayStatusSubCode = 20;

// Starts a status record with its sub-code at offset 76; callers chain the other fields onto it.
// Fields left unset read as 0, which several expectations below rely on.
RecordBuilder status(int32_t subCode) {
    return RecordBuilder(kStatusRecordSize).i32(76, subCode);
}

// One notification and what it must turn into. An empty record means that the code is sent without
// one, and the arguments stand in the order the listener receives them, which is not always the
// order of the offsets.
struct EventCase {
    const char* event;
    unsigned code;
    std::vector<uint8_t> record;
    std::vector<Value> arguments;
};

// One notification per event. Texts in code page 1252 arrive as UTF-8 when the
// event converts them, and as their own bytes when it passes them as stored.
std::vector<EventCase> eventCases() {
    // These two texts fill their fields to the last byte and leave no room for a terminator: 64
    // bytes at offset 0, and 2048 bytes at offset 80, which end at 2128. The cases put 0x42424242
    // or 0x43434343 right behind them, so a read that runs past the field would show up as extra
    // letters B or C.
    const std::string fullFieldA(64, 'A');
    const std::string fullFieldB(2048, 'B');
    // Some rows pin down traps in the layout. VideoMouseEvent hands over the value at offset 4
    // before the one at offset 0. ReturnWindInfo takes its last argument from a signed 16-bit
    // field at 2140: -1 must stay -1 although 0x7777 follows at 2142, where a 32-bit read would
    // mix the two. The byte 0x80 becomes the three UTF-8 bytes of the euro sign where the event
    // converts its text, while 2039 and the status texts keep a byte such as 0xE9 as it is.
    return {
        {"OutPutShapeRect", 2028, RecordBuilder(32).text(0, "1,2;3,4 \x80"), {Str("1,2;3,4 \xE2\x82\xAC")}},
        {"OutPutModuleRect", 2029, RecordBuilder(32).text(0, "m\xE9"), {Str("m\xC3\xA9")}},
        {"OutPutFilterRect", 2030, RecordBuilder(16).f32(0, 1.25f).f32(4, -2.0f).f32(8, 0.5f).f32(12, 1e6f),
         {Dbl(1.25), Dbl(-2.0), Dbl(0.5), Dbl(1e6)}},
        {"OutPutGlobalRect", 2031, RecordBuilder(8).text(0, "g"), {Str("g")}},
        {"ResolutionChange", 2033, RecordBuilder(8).i32(0, 1920).i32(4, -1080), {Int(1920), Int(-1080)}},
        {"PlaybackRecordfileFailed", 2034, {}, {}},
        {"RecordDiskFull", 2035, {}, {}},
        {"FileDialogInfo", 2036, RecordBuilder(1300).text(0, "C:\\r\xE9").text(260, "*.dav").text(1284, "\xFC"),
         {Str("C:\\r\xC3\xA9"), Str("*.dav"), Str("\xC3\xBC")}},
        {"VideoMouseEvent", 2038,
         RecordBuilder(28).i32(0, 1).i32(4, 2).i32(8, 3).i32(12, 4).i32(16, 5).i32(20, 6).i32(24, -7),
         {Int(2), Int(1), Int(3), Int(4), Int(5), Int(6), Int(-7)}},
        {"OutPutStringInfo", 2039, RecordBuilder(40).text(0, "k\xE9y").text(32, "v"), {Str("k\xE9y"), Str("v")}},
        {"DeviceDisconnected", 0, status(0).text(0, "192.0.2.7 \xE9").i32(64, -5), {Str("192.0.2.7 \xE9"), Int(-5)}},
        {"DeviceDisconnected", 0, status(0).text(0, fullFieldA).i32(64, 0x42424242),
         {Str(fullFieldA), Int(0x42424242)}},
        {"StateChanged", 0, status(1).i32(68, 1).i32(72, -2).i32(2136, 3), {Int(1), Int(-2), Int(3)}},
        {"ReturnWindInfo", 0, status(2).i32(2136, 4).i32(68, 5).i32(2132, 6).i16(2140, -1).i16(2142, 0x7777),
         {Int(4), Int(5), Int(6), Int(-1)}},
        {"ReturnWindInfo", 0, status(2).i16(2140, 0x7FFF), {Int(0), Int(0), Int(0), Int(0x7FFF)}},
        {"ReturnDevInfo", 0, status(3).text(80, "dev \xE9"), {Str("dev \xE9")}},
        {"ReturnDevInfo", 0, status(3).text(80, fullFieldB).i32(2128, 0x43434343), {Str(fullFieldB)}},
        {"ReturnPlayState", 0, status(4).i32(2128, 9), {Int(9)}},
        {"Talk", 0, status(5).i32(2144, 1).i32(2148, -2), {Int(1), Int(-2)}},
        {"RButtonDown", 0, status(11).i32(72, 77), {Int(77)}},
        {"DeviceReconnected", 0, status(125).text(0, "a").text(80, "b\xE9"), {Str("a"), Str("b\xE9")}},
    };
}

// Each event name used in eventCases() has to be listed here, because the tests look listeners up
// with operator[] and dereference the result, and a missing name would give a null pointer.
// ConfigJScript and RegionChanged have no case of their own; their listeners are there to stay
// silent.
const char* const kEventNames[] = {
    "StateChanged",     "DeviceDisconnected", "ReturnWindInfo",  "ReturnPlayState",
    "ReturnDevInfo",    "Talk",               "DeviceReconnected", "RButtonDown",
    "ConfigJScript",    "RegionChanged",      "OutPutShapeRect", "OutPutModuleRect",
    "OutPutFilterRect", "OutPutGlobalRect",   "ResolutionChange", "PlaybackRecordfileFailed",
    "RecordDiskFull",   "FileDialogInfo",     "VideoMouseEvent", "OutPutStringInfo",
};

// One inner vector per call, holding that call's arguments. Calls{} therefore means that the
// listener was not called, and Calls{{}} that it was called once with no arguments.
typedef std::vector<std::vector<Value>> Calls;

class EventTranslationTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so this one has to stop
        // by itself before it uses a host that may not be ready.
        if (HasFatalFailure()) return;
        instance = &host().embed();
        control = controlOf(*instance);
        ASSERT_NE(control, 0) << "the instance did not attach";
        page = host().scriptObject(*instance);
        ASSERT_NE(page, nullptr);
    }

    // Registers a new listener the way a page does, through AddEventListener on the script object.
    // Registering again for the same event replaces the earlier listener, so a test should call
    // this once per event unless it wants that.
    Listener& listen(const std::string& event) {
        Listener& listener = host().makeListener();
        bool served = false;
        host().call(page, "AddEventListener",
                    {testhost::stringValue(event), testhost::objectValue(listener.object)}, &served);
        EXPECT_TRUE(served) << event;
        return listener;
    }

    // Puts a separate listener on each known event, so that a test can also see a notification
    // that arrives at the wrong one.
    std::map<std::string, Listener*> listenToAll() {
        std::map<std::string, Listener*> all;
        for (const char* name : kEventNames) all[name] = &listen(name);
        return all;
    }

    // Sends the notification directly, as the window would get it, and answers
    // the window procedure's result.
    LRESULT send(unsigned code, LPARAM lParam) {
        // SendMessage returns only after the window procedure has finished, so a listener has
        // already run when the caller looks at the result.
        return SendMessageA(instance->hwnd, kNotifyMessage, code, lParam);
    }

    // A heap record as the control library hands it over, tracked by the host.
    void* newRecord(const std::vector<uint8_t>& bytes) {
        // The memory comes from the process heap and belongs to the receiver of the notification,
        // which frees it; the test must not. HeapAlloc does not clear the block here, but the copy
        // below fills all of it. Tracking starts before the record is sent, so that its frees can
        // be counted.
        void* record = HeapAlloc(GetProcessHeap(), 0, bytes.size());
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(record));
        host().trackRecord(record);
        return record;
    }

    // A heap record handed over with SendMessage, so that the answer is seen too.
    LRESULT sendRecord(unsigned code, const std::vector<uint8_t>& bytes) {
        return send(code, reinterpret_cast<LPARAM>(newRecord(bytes)));
    }

    // Records go over with SendMessage; the two codes that carry none get lParam 0.
    LRESULT deliver(const EventCase& event) {
        return event.record.empty() ? send(event.code, 0) : sendRecord(event.code, event.record);
    }

    // Counts the lines equal to the whole text, including its newline, over everything the host
    // has collected so far. A test that expects a new line must compare with a count taken
    // beforehand.
    int countDebugLines(const std::string& text) {
        const std::vector<std::string> lines = host().debugLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

    testhost::Instance* instance = nullptr;
    // The number behind "ctrl#" in the journal lines of this instance's control.
    int control = 0;
    NPObject* page = nullptr;
};

// ---- Arguments ------------------------------------------------------------------

TEST_F(EventTranslationTest, EveryEventReachesOnlyItsListenerWithItsArguments) {
    std::map<std::string, Listener*> listeners = listenToAll();
    for (const EventCase& event : eventCases()) {
        SCOPED_TRACE(event.event);
        // Several cases share one event name, so the calls of the previous round must not count in
        // this one.
        for (auto& entry : listeners) entry.second->calls.clear();
        const int released = host().releaseVariantCalls();

        postNotify(*instance, event.code, event.record);

        for (auto& entry : listeners) {
            // Each listener is compared in each round, not just the one addressed, so a
            // notification delivered to a second listener fails as well.
            const Calls expected = entry.first == event.event ? Calls{event.arguments} : Calls{};
            EXPECT_EQ(entry.second->calls, expected) << "listener of " << entry.first;
        }
        // Exactly one release per notification: none would leak the result of the call, and two
        // would release it twice.
        EXPECT_EQ(host().releaseVariantCalls(), released + 1) << "the call's result is released";
    }
}

TEST_F(EventTranslationTest, EveryCodeWithoutALayoutOfItsOwnCarriesAStatusRecord) {
    Listener& listener = listen("StateChanged");
    // 2027 and 2040 lie just outside the codes with a layout of their own, 2032 and 2037 are gaps
    // between them, and 70000 does not fit into sixteen bits.
    const unsigned codes[] = {0, 4, 1000, 2027, 2032, 2037, 2040, 70000};
    for (unsigned code : codes) {
        SCOPED_TRACE(code);
        listener.calls.clear();
        // The code itself is stored at offset 2136 and comes back as the third argument, so each
        // round expects different values.
        postNotify(*instance, code, status(1).i32(68, 11).i32(72, 12).i32(2136, static_cast<int32_t>(code)));
        EXPECT_EQ(listener.calls, (Calls{{Int(11), Int(12), Int(static_cast<int32_t>(code))}}));
    }
}

// Only the mouse event reads its few bytes before the call; every other
// record, the stored texts of 2039 included, lives until the call is over.
TEST_F(EventTranslationTest, OnlyTheMouseEventsRecordIsFreedBeforeItsListenerRuns) {
    std::map<std::string, Listener*> listeners = listenToAll();
    for (const EventCase& event : eventCases()) {
        if (event.record.empty()) continue;
        SCOPED_TRACE(event.event);
        void* record = newRecord(event.record);
        // -1 is a count that recordFrees is not expected to give, so a listener that did not run
        // cannot be mistaken for one that saw no free.
        int freesDuringCall = -1;
        Listener& listener = *listeners[event.event];
        // The lambda refers to variables of this round, so it has to be taken off the listener
        // before the round ends. Listeners outlive the round, and some serve more than one case.
        listener.onCall = [&](const std::vector<Value>&) { freesDuringCall = host().recordFrees(record); };

        EXPECT_EQ(send(event.code, reinterpret_cast<LPARAM>(record)), 1);

        listener.onCall = nullptr;
        // Looks at the moment of the call: the mouse record has already been freed once by then,
        // all others not yet.
        EXPECT_EQ(freesDuringCall, event.code == 2038 ? 1 : 0);
        // After the notification each record has been freed exactly once, whether that happened
        // before or after the listener ran.
        EXPECT_EQ(host().recordFrees(record), 1);
    }
}

// A notification without its record reads nothing; the mouse event reads its
// zeroed block, and the two codes that never carry one are delivered as ever.
TEST_F(EventTranslationTest, ANotificationWithoutRecordIsAnsweredAndReadsNothing) {
    std::map<std::string, Listener*> listeners = listenToAll();
    // The codes that still reach a listener when lParam is 0, with the event and arguments
    // expected. The mouse event gives seven zeros; a code not listed here must call nobody.
    const std::map<unsigned, std::pair<std::string, std::vector<Value>>> delivered = {
        {2034, {"PlaybackRecordfileFailed", {}}},
        {2035, {"RecordDiskFull", {}}},
        {2038, {"VideoMouseEvent", std::vector<Value>(7, Int(0))}},
    };
    // 0 and 4 stand for the codes that carry a status record. Without the record there is no
    // sub-code to choose an event by, so they stay silent.
    for (unsigned code : {0u, 4u, 2028u, 2029u, 2030u, 2031u, 2033u, 2034u, 2035u, 2036u, 2038u, 2039u}) {
        SCOPED_TRACE(code);
        for (auto& entry : listeners) entry.second->calls.clear();

        EXPECT_EQ(send(code, 0), 1);

        const auto expected = delivered.find(code);
        for (auto& entry : listeners) {
            const bool called = expected != delivered.end() && expected->second.first == entry.first;
            EXPECT_EQ(entry.second->calls, called ? Calls{expected->second.second} : Calls{})
                << "listener of " << entry.first;
        }
    }
}

// ---- Records and host calls without a listener ------------------------------------

TEST_F(EventTranslationTest, WithoutListenerNothingIsCalledAndEveryRecordIsFreed) {
    // The event table's listeners are all on another instance.
    testhost::Instance& other = host().embed();
    NPObject* otherPage = host().scriptObject(other);
    for (const char* name : kEventNames) {
        // With a listener for each name on the other instance, an unchanged call count also shows
        // that listeners belong to one instance and are not shared.
        host().call(otherPage, "AddEventListener",
                    {testhost::stringValue(name), testhost::objectValue(host().makeListener().object)});
    }

    // Taken after both instances are set up, so that only what the notifications cause is
    // compared.
    const size_t journalStart = journal().size();
    const int calls = host().invokeDefaultCalls();
    for (const EventCase& event : eventCases()) {
        SCOPED_TRACE(event.event);
        EXPECT_EQ(deliver(event), 1);
    }
    EXPECT_EQ(host().invokeDefaultCalls(), calls);
    // The cases include 2034, which does make this call when a listener is registered.
    EXPECT_EQ(journalSince(journalStart), std::vector<std::string>{}) << "no EnableRenderBkColor without listener";
}

TEST_F(EventTranslationTest, RecordlessCodesNeitherReadNorFreeTheirParameter) {
    Listener& failed = listen("PlaybackRecordfileFailed");
    Listener& full = listen("RecordDiskFull");
    // Not a record: reading or freeing it would show.
    const LPARAM notARecord = 1;
    EXPECT_EQ(send(2034, notARecord), 1);
    EXPECT_EQ(send(2035, notARecord), 1);
    EXPECT_EQ(failed.calls, (Calls{{}}));
    EXPECT_EQ(full.calls, (Calls{{}}));
    // HeapFree takes the heap, the flags and then the address, so args[2] is the block to be
    // freed. An entry of 1 would mean that the parameter had been treated as a record.
    for (const testhost::Win32Call& call : host().win32Calls("HeapFree")) EXPECT_NE(call.args[2], 1u);
}

TEST_F(EventTranslationTest, PlaybackFailureTurnsTheBackgroundOnBeforeItsListenerRuns) {
    Listener& listener = listen("PlaybackRecordfileFailed");
    const std::string line = "ctrl#" + std::to_string(control) + " EnableRenderBkColor(1)";
    std::vector<std::string> journalAtCall;
    // Copies the journal while the listener is running. Read after the notification, it could not
    // tell whether the control was called before the listener or after it.
    listener.onCall = [&](const std::vector<Value>&) { journalAtCall = journal(); };

    postNotify(*instance, 2034);

    ASSERT_EQ(listener.calls.size(), 1u);
    ASSERT_FALSE(journalAtCall.empty());
    // The background call must be the newest entry when the listener starts, so nothing else is
    // sent to the control in between.
    EXPECT_EQ(journalAtCall.back(), line);
    EXPECT_EQ(std::count(journalAtCall.begin(), journalAtCall.end(), line), 1);
}

TEST_F(EventTranslationTest, PlayStatusGoesToTheControlAndToNoListener) {
    // Listeners on all names make the unchanged call count below meaningful: a status passed on to
    // any of them would raise it.
    listenToAll();
    const size_t journalStart = journal().size();
    const int calls = host().invokeDefaultCalls();

    // The state is the field at offset 72; its value 33 must reappear as the argument of the
    // control's call.
    EXPECT_EQ(sendRecord(0, status(kPlayStatusSubCode).i32(72, 33)), 1);

    EXPECT_EQ(host().invokeDefaultCalls(), calls);
    EXPECT_EQ(journalSince(journalStart),
              std::vector<std::string>{"ctrl#" + std::to_string(control) + " HandlePlayStatusChanged(33)"});
}

TEST_F(EventTranslationTest, UnknownSubCodesAreFreedSilently) {
    listenToAll();
    const size_t journalStart = journal().size();
    const int calls = host().invokeDefaultCalls();
    // 6 follows directly on the handled sub-codes 0 to 5, and 124 comes directly before 125. -1
    // checks that a negative sub-code is not taken for a known one.
    for (int32_t subCode : {6, 99, -1, 124}) {
        SCOPED_TRACE(subCode);
        EXPECT_EQ(sendRecord(0, status(subCode).i32(72, 5)), 1);
    }
    EXPECT_EQ(host().invokeDefaultCalls(), calls);
    EXPECT_EQ(journalSince(journalStart), std::vector<std::string>{});
}

// ---- The failure guard ------------------------------------------------------------

TEST_F(EventTranslationTest, AFailingListenerWritesItsEventsLineOnceAndCleansUp) {
    std::map<std::string, Listener*> listeners = listenToAll();
    for (const EventCase& event : eventCases()) {
        SCOPED_TRACE(event.event);
        const std::string message = std::string("Event : ") + event.event + " fail\n";
        Listener& listener = *listeners[event.event];
        listener.calls.clear();
        // The listener still records the call before it fails, which is why one entry is expected
        // in its calls below.
        listener.raiseStructuredException = true;
        // Events such as ReturnWindInfo occur in more than one case, so their line may already
        // have been written and only the increase counts.
        const int before = countDebugLines(message);
        const int released = host().releaseVariantCalls();

        EXPECT_EQ(deliver(event), 1);

        listener.raiseStructuredException = false;
        EXPECT_EQ(listener.calls.size(), 1u);
        EXPECT_EQ(countDebugLines(message), before + 1);
        // The result of the call has to be released on the failing path too, once, just as after a
        // normal call.
        EXPECT_EQ(host().releaseVariantCalls(), released + 1);
    }
}

TEST_F(EventTranslationTest, AfterAFailureTheNextNotificationIsDeliveredNormally) {
    Listener& listener = listen("FileDialogInfo");
    const std::vector<uint8_t> record = RecordBuilder(1300).text(0, "a\xE9").text(260, "b").text(1284, "c");
    listener.raiseStructuredException = true;
    postNotify(*instance, 2036, record);
    listener.raiseStructuredException = false;
    postNotify(*instance, 2036, record);

    const std::vector<Value> arguments = {Str("a\xC3\xA9"), Str("b"), Str("c")};
    // Both notifications are recorded with the same converted texts, so the failure of the first
    // left nothing behind that changes the second.
    EXPECT_EQ(listener.calls, (Calls{arguments, arguments}));
    EXPECT_EQ(countDebugLines("Event : FileDialogInfo fail\n"), 1);
    // A second failure outside any guard would end the program: the guard's
    // frame is off the thread's chain again.
    EXPECT_EQ(send(2038, 0), 1);
}

TEST_F(EventTranslationTest, AListenerThatMerelyAnswersFalseIsNoFailure) {
    // The host's listener answers true; an object without invokeDefault answers false.
    static NPClass silentClass = {3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The host keeps a pointer to the class for as long as the object lives, which is why the
    // class is static. The reference returned here belongs to the test, which gives it back at the
    // end.
    NPObject* silent = host().hostTable().createobject(nullptr, &silentClass);
    ASSERT_NE(silent, nullptr);
    bool served = false;
    host().call(page, "AddEventListener", {testhost::stringValue("Talk"), testhost::objectValue(silent)}, &served);
    ASSERT_TRUE(served);
    const int released = host().releaseVariantCalls();

    postNotify(*instance, 0, status(5));

    // The result is released even though the call answered false.
    EXPECT_EQ(host().releaseVariantCalls(), released + 1);
    EXPECT_EQ(countDebugLines("Event : Talk fail\n"), 0);
    // The instance goes first and drops the reference it holds as the registered listener; the
    // test's own reference follows.
    host().destroy(*instance);
    host().release(silent);
}

// ---- Listeners that change what called them ----------------------------------------

TEST_F(EventTranslationTest, AListenerMayDestroyItsInstance) {
    // One case for each way a record is handled: a status record, texts that are converted, texts
    // passed as stored, and the mouse record that is freed before the call. The arguments stay
    // empty because this test only counts calls.
    const EventCase cases[] = {
        {"StateChanged", 0, status(1), {}},
        {"FileDialogInfo", 2036, RecordBuilder(1300).text(0, "\xE9"), {}},
        {"OutPutStringInfo", 2039, RecordBuilder(40).text(0, "k").text(32, "v"), {}},
        {"VideoMouseEvent", 2038, RecordBuilder(28), {}},
    };
    for (const EventCase& event : cases) {
        // A listener that fails after destroying its instance is cleaned up the same way.
        for (bool failsAfterwards : {false, true}) {
            SCOPED_TRACE(std::string(event.event) + (failsAfterwards ? ", then fails" : ""));
            // Each round destroys its instance, so each needs a new one; the fixture's own
            // instance is left alone.
            testhost::Instance& doomed = host().embed();
            NPObject* doomedPage = host().scriptObject(doomed);
            Listener& listener = host().makeListener();
            host().call(doomedPage, "AddEventListener",
                        {testhost::stringValue(event.event), testhost::objectValue(listener.object)});
            // Destroys the instance while its notification is still being handled. Whatever runs
            // after the listener, such as freeing the record and releasing the result, must no
            // longer depend on the instance.
            listener.onCall = [&](const std::vector<Value>&) { host().destroy(doomed); };
            listener.raiseStructuredException = failsAfterwards;
            const std::string message = std::string("Event : ") + event.event + " fail\n";
            const int failures = countDebugLines(message);

            postNotify(doomed, event.code, event.record);

            EXPECT_EQ(listener.calls.size(), 1u);
            EXPECT_TRUE(doomed.destroyed);
            EXPECT_EQ(countDebugLines(message), failures + (failsAfterwards ? 1 : 0));
            // Only the host's own reference is left. Both the registration and anything held for
            // the length of the call must have been given back, also when the listener failed.
            EXPECT_EQ(host().objectReferences(listener.object), 1);
            // The script object is held by the test beyond the life of its instance and is
            // released last.
            host().release(doomedPage);
        }
    }
}

TEST_F(EventTranslationTest, AListenerMayReplaceItself) {
    Listener& first = listen("Talk");
    Listener& second = host().makeListener();
    first.onCall = [&](const std::vector<Value>&) {
        host().call(page, "AddEventListener",
                    {testhost::stringValue("Talk"), testhost::objectValue(second.object)});
    };

    postNotify(*instance, 0, status(5).i32(2144, 1));
    // The replaced listener is back to the host's single reference once its call is over, while
    // the new one has that reference and the one from its registration.
    EXPECT_EQ(host().objectReferences(first.object), 1);
    EXPECT_EQ(host().objectReferences(second.object), 2);

    postNotify(*instance, 0, status(5).i32(2144, 2));
    // The first argument, 1 or 2, tells the notifications apart: the running call stays with the
    // old listener and the next goes to the new one alone. The second argument is the unset field
    // at 2148 and so 0.
    EXPECT_EQ(first.calls, (Calls{{Int(1), Int(0)}}));
    EXPECT_EQ(second.calls, (Calls{{Int(2), Int(0)}}));
}

TEST_F(EventTranslationTest, AListenerDroppedByThePageDuringItsCallIsHeldUntilTheCallEnds) {
    Listener& listener = listen("Talk");
    Listener& replacement = host().makeListener();
    // Kept as a separate pointer, because the object is still asked about after the last reference
    // to it has gone.
    NPObject* object = listener.object;
    bool aliveInCall = false;
    listener.onCall = [&](const std::vector<Value>&) {
        host().call(page, "AddEventListener",
                    {testhost::stringValue("Talk"), testhost::objectValue(replacement.object)});
        // The registration was replaced just above and this drops the host's reference, so only a
        // reference taken for the length of the call can keep the object alive.
        host().release(object);
        aliveInCall = host().isLiveObject(object);
    };
    postNotify(*instance, 0, status(5));
    EXPECT_TRUE(aliveInCall);
    // Once the call has ended that last reference must be gone as well, or the object would leak.
    EXPECT_FALSE(host().isLiveObject(object));
}

// ---- Region changes ---------------------------------------------------------------

TEST_F(EventTranslationTest, RegionChangedHandsTheRegistrationsUserValueLast) {
    Listener& listener = listen("RegionChanged");
    // The user value is chosen when the instance registers its callback, so the test reads it from
    // the journal instead of assuming one.
    const std::vector<std::string> registrations = journalOf("ctrl#" + std::to_string(control));
    auto registration = std::find_if(registrations.begin(), registrations.end(), [](const std::string& line) {
        return line.find(" RegisterRegionChangedHandleFunc(") != std::string::npos;
    });
    ASSERT_NE(registration, registrations.end());
    // The user value is the last argument of the line; adding 2 steps over the comma and the
    // space.
    const size_t comma = registration->rfind(", ");
    // Parsed with 64 bits and then narrowed, because long has 32 bits on Windows and strtol would
    // clamp a large unsigned value. For example, 4294967295 becomes -1 this way.
    const int32_t user = static_cast<int32_t>(std::strtoll(registration->c_str() + comma + 2, nullptr, 10));
    // strtoll answers 0 for text that is not a number, so this also catches a line that was cut in
    // the wrong place.
    ASSERT_NE(user, 0);

    EXPECT_NE(KvsFireRegionChanged(control, -3, 10, -20, 30, 40), 0);
    // 0x8000 as a short is -32768; it must arrive with its sign and not as 32768.
    EXPECT_NE(KvsFireRegionChanged(control, static_cast<short>(0x8000), 0, 0, 0, 0), 0);

    EXPECT_EQ(listener.calls, (Calls{{Int(-3), Int(10), Int(-20), Int(30), Int(40), Int(user)},
                                     {Int(-32768), Int(0), Int(0), Int(0), Int(0), Int(user)}}));
}

TEST_F(EventTranslationTest, RegionChangedWithoutListenerCallsNothing) {
    const int calls = host().invokeDefaultCalls();
    // The callback still answers with a nonzero value when there is no listener to call.
    EXPECT_NE(KvsFireRegionChanged(control, 1, 2, 3, 4, 5), 0);
    EXPECT_EQ(host().invokeDefaultCalls(), calls);
}

}  // namespace
