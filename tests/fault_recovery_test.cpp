// Paths that only a failure reaches: the module's own heap running out while an
// instance is made or started on its first window, and faults inside a listener's call that the failure guard
// recovers from. After each the module goes on as if the failed step had never
// begun: nothing left allocated, counted, held or locked.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

using testhost::Int;
using testhost::intValue;
using testhost::Listener;
using testhost::objectValue;
using testhost::stringValue;
using testhost::Value;

typedef std::vector<std::pair<std::string, std::string>> Params;

constexpr size_t kStatusRecordSize = 2152;
constexpr int32_t kStateChangedSubCode = 1;
const char kStateChangedFailure[] = "Event : StateChanged fail\n";
// The instance itself at least; its listener registry lives inside it.
constexpr int kLeastAllocationsOfAnInstance = 1;
constexpr int kLeastAllocationsOfAStart = 2;

class FaultRecoveryTest : public PluginTest {
protected:
    int countDebugLines(const std::string& text) {
        int count = 0;
        for (const std::string& line : host().debugLines()) count += line == text ? 1 : 0;
        return count;
    }

    // Slots of the controls built since journal entry `first`, in order.
    std::vector<std::string> controlsBuilt(size_t first) {
        std::vector<std::string> built;
        for (const std::string& line : journalSince(first)) {
            if (line.find(" CKorvessaCtrlCtrl(") != std::string::npos) built.push_back(line.substr(line.find(' ') + 1));
        }
        return built;
    }

    // A sole instance loads the analysis library when attached and unloads it when destroyed.
    void expectSoleInstanceLoadsAndUnloadsTheLibrary() {
        host().clearWin32Calls();
        testhost::Instance& sole = host().embed();
        EXPECT_EQ(1u, host().win32Calls("LoadLibraryExA").size()) << "the analysis library was not loaded";
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(sole));
        EXPECT_EQ(1u, host().win32Calls("FreeLibrary").size()) << "the analysis library was not unloaded";
    }

    Listener& listenForStateChanged(NPObject* script) {
        Listener& listener = host().makeListener();
        bool served = false;
        host().call(script, "AddEventListener", {stringValue("StateChanged"), objectValue(listener.object)}, &served);
        EXPECT_TRUE(served);
        return listener;
    }

    void reportStateChange(const testhost::Instance& instance) {
        postNotify(instance, 0, RecordBuilder(kStatusRecordSize).i32(76, kStateChangedSubCode));
    }
};

// ---- The module's heap running out in NPP_New ----------------------------------------

TEST_F(FaultRecoveryTest, RunningOutOfMemoryAtAnyAllocationOfNppNewLeavesNothingBehind) {
    const struct {
        const char* what;
        Params params;
    } cases[] = {
        {"no parameters", {}},
        {"two parameters", {{"videowindbarcolor", "#203040"}, {"width", "400"}}},
        {"a repeated name", {{"videowindtextcolor", "#111111"}, {"type", "x"}, {"videowindtextcolor", "#222222"}}},
    };
    // The runtime's blocks for a first failure on this thread were made by the fixture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
            const int blocks = host().liveModuleBlocks();
            host().failModuleAllocation(nth);
            testhost::Instance& instance = host().create(c.params);
            const NPError answer = instance.newResult;
            const bool failed = host().moduleAllocationFailurePending() == 0;
            host().failModuleAllocation(0);
            if (!failed) {
                EXPECT_EQ(NPERR_NO_ERROR, answer);
                EXPECT_EQ(NPERR_NO_ERROR, host().destroy(instance));
                EXPECT_EQ(blocks, host().liveModuleBlocks());
                break;
            }
            ++failures;
            EXPECT_EQ(NPERR_OUT_OF_MEMORY_ERROR, answer);
            EXPECT_EQ(blocks, host().liveModuleBlocks()) << "blocks of the failed instance left behind";
            expectSoleInstanceLoadsAndUnloadsTheLibrary();
            if (testing::Test::HasFailure()) return;
        }
        // Each pair needs at least its value's copy.
        EXPECT_GE(failures, kLeastAllocationsOfAnInstance + static_cast<int>(c.params.size()));
    }
}

// ---- The module's heap running out in NPP_SetWindow -------------------------------------

// A start that cannot get its memory ends the instance: the answer is an error
// and the record no longer leads to it, as a browser then calls nothing more.
TEST_F(FaultRecoveryTest, RunningOutOfMemoryAtAnyAllocationOfTheFirstWindowEndsTheInstance) {
    const struct {
        const char* what;
        Params params;
    } cases[] = {
        {"no parameters", {}},
        {"a colour waiting for the control", {{"videowindbarcolor", "#203040"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int failures = 0;
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
            const int blocks = host().liveModuleBlocks();
            const int hostBlocks = host().liveAllocations();
            testhost::Instance& instance = host().create(c.params);
            ASSERT_EQ(NPERR_NO_ERROR, instance.newResult);
            host().failModuleAllocation(nth);
            const NPError answer = host().attach(instance);
            const bool failed = host().moduleAllocationFailurePending() == 0;
            host().failModuleAllocation(0);
            if (!failed) {
                EXPECT_EQ(NPERR_NO_ERROR, answer);
                EXPECT_NE(0, controlOf(instance));
                EXPECT_EQ(NPERR_NO_ERROR, host().destroy(instance));
                EXPECT_EQ(blocks, host().liveModuleBlocks());
                break;
            }
            ++failures;
            EXPECT_NE(NPERR_NO_ERROR, answer);
            if (instance.npp.pdata) {
                ADD_FAILURE() << "the record still leads to the ended instance";
                instance.npp.pdata = nullptr;  // it was freed: the host must not destroy it again
            }
            EXPECT_EQ(blocks, host().liveModuleBlocks()) << "blocks of the ended instance left behind";
            EXPECT_EQ(hostBlocks, host().liveAllocations());
            EXPECT_EQ(0, KvsLiveControls());
            EXPECT_EQ(0, KvsLivePlaybacks());
            EXPECT_EQ(0, KvsLiveAnalysis());
            EXPECT_EQ(NPERR_NO_ERROR, host().destroy(instance));
            expectSoleInstanceLoadsAndUnloadsTheLibrary();
            if (testing::Test::HasFailure()) return;
        }
        // The control and the playback object at least.
        EXPECT_GE(failures, kLeastAllocationsOfAStart);
    }
}

// ---- A library fault inside a listener's script call ----------------------------------

TEST_F(FaultRecoveryTest, ALibraryFaultInAListenersThreeTextCallFreesTheCopies) {
    testhost::Instance& instance = host().embed();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    Listener& listener = listenForStateChanged(script);
    KvsSetFault("LoginDevice");

    const int hostBlocks = host().liveAllocations();
    const int moduleBlocks = host().liveModuleBlocks();
    const int references = host().liveObjectReferences();
    int blocksInCall = -1;
    bool callReturned = false;
    listener.onCall = [&](const std::vector<Value>&) {
        blocksInCall = host().liveAllocations();
        host().call(script, "LoginDevice",
                    {stringValue("192.0.2.8"), intValue(37777), stringValue("admin"), stringValue("s3cret")});
        callReturned = true;
    };
    const size_t mark = journal().size();
    reportStateChange(instance);
    listener.onCall = nullptr;

    EXPECT_EQ(1u, listener.calls.size());
    EXPECT_FALSE(callReturned) << "the fault did not end the listener's call";
    EXPECT_EQ(std::vector<std::string>({"ctrl#1 LoginDevice(\"192.0.2.8\", 37777, \"admin\", ***)"}),
              journalSince(mark)) << "the library was not called with the copies";
    EXPECT_EQ(1, countDebugLines(kStateChangedFailure));
    EXPECT_EQ(hostBlocks, blocksInCall);
    EXPECT_EQ(hostBlocks, host().liveAllocations()) << "the call's text copies were not freed";
    EXPECT_EQ(moduleBlocks, host().liveModuleBlocks());
    EXPECT_EQ(references, host().liveObjectReferences());

    // The instance goes on serving calls and events.
    EXPECT_EQ(Int(1001), host().call(script, "GetLoginID", {}));
    reportStateChange(instance);
    EXPECT_EQ(2u, listener.calls.size());
    EXPECT_EQ(1, countDebugLines(kStateChangedFailure));
}

// ---- A host fault while a listener destroys its own instance ----------------------------

// An instance made and destroyed on another thread: its constructor and its
// teardown both take ModuleLock.
struct OtherThreadInstance {
    const NPPluginFuncs* funcs;
    char mimeType[64];
    NPP_t npp;
    NPError created;
};

DWORD WINAPI makeAndDestroyInstance(void* context) {
    OtherThreadInstance& attempt = *static_cast<OtherThreadInstance*>(context);
    attempt.created = attempt.funcs->newp(attempt.mimeType, &attempt.npp, NP_EMBED, 0, nullptr, nullptr, nullptr);
    attempt.funcs->destroy(&attempt.npp, nullptr);
    return 0;
}

// True when another thread got ModuleLock within the time, twice. A lock left held never comes
// free: the deadline only ends the wait, and is long for a machine of two cores under heap checking.
bool moduleLockIsFreeForAnotherThread(testhost::Host& host) {
    // Static: a thread stuck on the lock keeps using it until the process ends.
    static OtherThreadInstance attempt;
    attempt = OtherThreadInstance{&host.pluginFuncs(), {}, NPP_t{}, NPERR_GENERIC_ERROR};
    std::snprintf(attempt.mimeType, sizeof attempt.mimeType, "%s", testhost::kMimeType);
    HANDLE thread = CreateThread(nullptr, 0, makeAndDestroyInstance, &attempt, 0, nullptr);
    if (!thread) return false;
    const bool done = WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done && attempt.created == NPERR_NO_ERROR;
}

TEST_F(FaultRecoveryTest, AHostFaultInTeardownInsideAListenerStillFinishesTheTeardown) {
    testhost::Instance& instance = host().embed();
    NPObject* script = host().scriptObject(instance);
    ASSERT_NE(nullptr, script);
    Listener& listener = listenForStateChanged(script);
    ASSERT_EQ(1, KvsLiveControls());
    ASSERT_EQ(1, KvsLiveAnalysis());
    host().clearWin32Calls();

    bool destroyReturned = false;
    listener.onCall = [&](const std::vector<Value>&) {
        // The script object is the first thing teardown gives back to the host.
        host().faultOnRelease(script);
        host().destroy(instance);
        destroyReturned = true;
    };
    reportStateChange(instance);
    listener.onCall = nullptr;

    EXPECT_FALSE(destroyReturned) << "the host's fault did not end the listener's call";
    EXPECT_EQ(1, countDebugLines(kStateChangedFailure));
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));
    EXPECT_EQ(nullptr, instance.npp.pdata);
    EXPECT_EQ(0, KvsLiveControls());
    EXPECT_EQ(0, KvsLivePlaybacks());
    EXPECT_EQ(0, KvsLiveAnalysis());
    EXPECT_EQ(1u, host().win32Calls("FreeLibrary").size()) << "the last instance left the analysis library loaded";
    EXPECT_EQ(1, host().objectReferences(listener.object)) << "the instance still holds its listener";
    EXPECT_EQ(0, GetWindowLongA(instance.hwnd, GWL_USERDATA)) << "the window still leads to the instance";
    EXPECT_TRUE(moduleLockIsFreeForAnotherThread(host())) << "ModuleLock is still held";

    const size_t mark = journal().size();
    host().embed();
    EXPECT_EQ(std::vector<std::string>({"CKorvessaCtrlCtrl(0)"}), controlsBuilt(mark)) << "slot 0 is still taken";
}

}  // namespace
