// The life of a plug-in instance: its slot among the sixteen, the colour
// parameters, a control that does not start, and teardown.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

// Drives the plug-in through a test host that plays the browser, then reads back what reached the
// control library. Each library call is a journal line such as "ctrl#2 CKorvessaCtrlCtrl(1)": the
// number after # counts the objects built so far, while the argument is the slot. Creating an
// instance reaches no library; giving it a window does, so an answer set with KvsSetAnswer must be
// in place before the attach it is meant for. Tests note the journal's size as a mark, take a
// step, and check only the lines from that mark on.
typedef std::vector<std::pair<std::string, std::string>> Params;

// A non-zero answer from initSuveillanceDll, which the plug-in takes as a failed start. Tests put
// the answer back to 0 when the next start is to succeed.
constexpr long kStartFailed = 5;

// The helpers fetch the journal or the debug lines afresh on each call, so a result reflects the
// moment of the call. Positions are indexes into the whole journal and can be compared with each
// other.
class InstanceLifeTest : public PluginTest {
protected:
    // Counts lines equal to the whole text, not lines containing it. The count starts again after
    // host().clearWin32Calls(), which drops the earlier debug lines too.
    int countDebugLines(const std::string& text) {
        const std::vector<std::string> lines = host().debugLines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

    // Lines of the journal from `first` on that start with `prefix`.
    std::vector<std::string> linesStartingWith(const std::string& prefix, size_t first = 0) {
        std::vector<std::string> found;
        const std::vector<std::string> lines = journal();
        for (size_t index = first; index < lines.size(); ++index) {
            // A line shorter than the prefix compares unequal, so it is passed over without a
            // length check.
            if (lines[index].compare(0, prefix.size(), prefix) == 0) found.push_back(lines[index]);
        }
        return found;
    }

    // Position of the first line equal to `line`, or -1.
    int positionOf(const std::string& line) {
        const std::vector<std::string> lines = journal();
        auto found = std::find(lines.begin(), lines.end(), line);
        // The -1 for a missing line sorts before every real position. A missing line on the right
        // of EXPECT_LT therefore fails the check, but one on the left would pass it, so its
        // presence has to be checked separately.
        return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    }

    // Every slot a control was built with, in order.
    std::vector<std::string> controlsBuilt(size_t first = 0) {
        std::vector<std::string> built;
        for (const std::string& line : linesStartingWith("ctrl#", first)) {
            // The space before the name keeps destructor lines out: in "ctrl#1
            // ~CKorvessaCtrlCtrl()" a tilde stands between the space and the name.
            if (line.find(" CKorvessaCtrlCtrl(") != std::string::npos) built.push_back(line);
        }
        return built;
    }

    // Hands the instance the window it already has. An instance that is not yet attached takes
    // this as a new attempt to start; an attached one ignores it.
    NPError retry(testhost::Instance& instance) { return host().setWindow(instance, &instance.window); }
};

// ---- Attaching ------------------------------------------------------------------

TEST_F(InstanceLifeTest, AttachingBuildsConfiguresStartsAndHooksInThatOrder) {
    // A recognisable answer, so that the 77 in SetTranslateFunc(77) below shows the value was
    // passed on from the control to the analysis object.
    KvsSetAnswer("GetTranslateFunc", 77);
    testhost::Instance& instance =
        host().create({{"videowindtextcolor", "#E0E0E0"}, {"videowindbarcolor", "#203040"}});
    ASSERT_TRUE(journal().empty()) << "NPP_New alone reaches no library";
    ASSERT_EQ(NPERR_NO_ERROR, host().attach(instance));

    char window[32];
    std::snprintf(window, sizeof window, "HWND(0x%lx)",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(instance.hwnd)));
    std::vector<std::string> lines = journal();
    ASSERT_FALSE(lines.empty());
    // The registration line holds addresses that differ from run to run, so it is taken off the
    // list and checked piece by piece. Being the last line also shows that the hooks come after
    // the start.
    const std::string registration = lines.back();
    lines.pop_back();
    // The bar colour comes before the text colour although the page gave them the other way round,
    // and both come before initSuveillanceDll.
    EXPECT_EQ(std::vector<std::string>({
                  "ctrl#1 CKorvessaCtrlCtrl(0)",
                  "play#1 CPlayBackCtrlCtrl()",
                  "ctrl#1 GetInstallPath()",
                  "ivs#1 CreateIVSSetting(0)",
                  "ctrl#1 GetTranslateFunc()",
                  "ivs#1 SetTranslateFunc(77)",
                  "ctrl#1 SetVideoWindBarColor(\"#203040\")",
                  "ctrl#1 SetVideoWindTextColor(\"#E0E0E0\")",
                  std::string("ctrl#1 initSuveillanceDll(") + window + ")",
              }),
              lines);

    // The region callback, the window procedure and the user data all lead
    // back to this instance.
    const std::string prefix = "ctrl#1 RegisterRegionChangedHandleFunc(0x";
    ASSERT_EQ(0u, registration.compare(0, prefix.size(), prefix)) << registration;
    const size_t comma = registration.rfind(", ");
    ASSERT_NE(std::string::npos, comma);
    // Skips the comma and the space, and stops at the closing bracket. Reading 64 bits and then
    // cutting to 32 gives the same pointer whether it was printed signed or unsigned: -2147479552
    // and 2147487744 both become 0x80001000.
    const uint32_t user = static_cast<uint32_t>(std::strtoll(registration.c_str() + comma + 2, nullptr, 10));
    const uint32_t plugin = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance.npp.pdata));
    EXPECT_EQ(plugin, user);
    EXPECT_EQ(plugin, static_cast<uint32_t>(GetWindowLongA(instance.hwnd, GWL_USERDATA)));

    HMODULE procedureModule = nullptr;
    const LONG procedure = GetWindowLongA(instance.hwnd, GWL_WNDPROC);
    // With the from-address flag the second argument is an address inside a module, not a name.
    // The unchanged-refcount flag means there is no handle to release afterwards.
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(procedure)), &procedureModule));
    EXPECT_EQ(host().module(), procedureModule) << "the window's procedure is not the module's";
    EXPECT_EQ(1, countDebugLines("Plugin::init()"));
}

// ---- Slots --------------------------------------------------------------------

TEST_F(InstanceLifeTest, InstancesTakeTheFirstFreeSlot) {
    testhost::Instance& first = host().embed();
    host().embed();
    EXPECT_EQ(std::vector<std::string>({"ctrl#1 CKorvessaCtrlCtrl(0)", "ctrl#2 CKorvessaCtrlCtrl(1)"}),
              controlsBuilt());

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(first));
    const size_t mark = journal().size();
    host().embed();
    // Object numbers go on rising while slots are reused: the third control built gets slot 0,
    // which the first instance gave up.
    EXPECT_EQ(std::vector<std::string>({"ctrl#3 CKorvessaCtrlCtrl(0)"}), controlsBuilt(mark));
}

// Having no free slot is not reported to the browser: both window calls answer NPERR_NO_ERROR and
// the instance keeps its data, so a later window can still attach it.
TEST_F(InstanceLifeTest, SeventeenthInstanceWaitsUntilASlotIsFree) {
    std::vector<testhost::Instance*> attached;
    for (int index = 0; index < 16; ++index) attached.push_back(&host().embed());
    ASSERT_EQ(16, KvsLiveControls());
    // Also drops the sixteen "Plugin::init()" lines written so far, which is why the count below
    // is 2, one for the attach and one for the retry.
    host().clearWin32Calls();
    const size_t mark = journal().size();

    testhost::Instance& seventeenth = host().create();
    EXPECT_EQ(NPERR_NO_ERROR, host().attach(seventeenth));
    EXPECT_EQ(NPERR_NO_ERROR, retry(seventeenth));
    EXPECT_EQ(2, countDebugLines("Plugin::init()"));
    EXPECT_EQ(mark, journal().size()) << "no control objects for an instance without a slot";
    EXPECT_EQ(16, KvsLiveControls());
    EXPECT_NE(nullptr, seventeenth.npp.pdata);
    // Not attached: the host's window keeps its own procedure.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(host().hostProcedure(0)), GetWindowLongA(seventeenth.hwnd, GWL_WNDPROC));

    // Once an instance goes, the next window given to it takes the freed slot.
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(*attached[4]));
    const size_t freed = journal().size();
    EXPECT_EQ(NPERR_NO_ERROR, retry(seventeenth));
    // The object number is 17 because the two attempts without a slot built nothing. The slot is
    // 4, the one attached[4] held.
    EXPECT_EQ(std::vector<std::string>({"ctrl#17 CKorvessaCtrlCtrl(4)"}), controlsBuilt(freed));
    // KvsControlWindow takes the object number, 17 here, not the slot.
    EXPECT_EQ(seventeenth.hwnd, KvsControlWindow(17));
    EXPECT_EQ(16, KvsLiveControls());
}

// ---- Colour parameters ----------------------------------------------------------

TEST_F(InstanceLifeTest, ColourParametersAreAppliedInNameOrderBeforeTheStart) {
    // Each row gives the page's parameters and the colour calls expected from them, in journal
    // order. Names must match exactly, case included, so the first row expects no calls at all.
    struct Case {
        const char* what;
        Params params;
        std::vector<std::string> applied;
    };
    // The rows also fix the edge cases: the last of two equal names wins, a longer name such as
    // "videowindbarcolorx" does not count, and an empty value is still applied. Bytes outside
    // ASCII appear in the journal as written-out escapes, hence the doubled backslashes in the
    // expected text.
    const Case cases[] = {
        {"a name in another case", {{"VideoWindBarColor", "#101010"}, {"VIDEOWINDTEXTCOLOR", "#F0F0F0"}}, {}},
        {"the bar colour", {{"videowindbarcolor", "#202020"}}, {"SetVideoWindBarColor(\"#202020\")"}},
        {"the text colour", {{"videowindtextcolor", "#E0E0E0"}}, {"SetVideoWindTextColor(\"#E0E0E0\")"}},
        {"both, text first on the page",
         {{"videowindtextcolor", "#E0E0E0"}, {"videowindbarcolor", "#203040"}},
         {"SetVideoWindBarColor(\"#203040\")", "SetVideoWindTextColor(\"#E0E0E0\")"}},
        {"a repeated name", {{"videowindbarcolor", "#111111"}, {"videowindbarcolor", "#222222"}},
         {"SetVideoWindBarColor(\"#222222\")"}},
        {"other parameters around it",
         {{"width", "400"}, {"videowindbarcolorx", "#1"}, {"videowindbarcolor", "#333333"}, {"type", "x"}},
         {"SetVideoWindBarColor(\"#333333\")"}},
        {"the value's bytes as the page gave them", {{"videowindbarcolor", "\xC3\xA9 red"}, {"videowindtextcolor", ""}},
         {"SetVideoWindBarColor(\"\\xC3\\xA9 red\")", "SetVideoWindTextColor(\"\")"}},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row builds exactly one control and the journal is kept between rows, so row number
        // and object number agree. The trailing space ends the number, so that "ctrl#1 " could not
        // match "ctrl#10 ".
        const std::string control = "ctrl#" + std::to_string(++serial) + " ";
        testhost::Instance& instance = host().embed(c.params);

        std::vector<std::string> applied;
        for (const std::string& line : linesStartingWith(control + "SetVideoWind")) {
            applied.push_back(line.substr(control.size()));
        }
        EXPECT_EQ(c.applied, applied);
        const std::vector<std::string> start = linesStartingWith(control + "initSuveillanceDll(");
        ASSERT_EQ(1u, start.size());
        // The row without calls has no last element to take. For the others it is enough to place
        // the last colour before the start, since the applied list is already in journal order.
        if (!c.applied.empty()) {
            EXPECT_LT(positionOf(control + c.applied.back()), positionOf(start.front()));
        }
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    }
}

// ---- A control that does not start --------------------------------------------------

TEST_F(InstanceLifeTest, FailedStartGivesEverythingBackButTheSlot) {
    KvsSetAnswer("initSuveillanceDll", kStartFailed);
    testhost::Instance& failing = host().create({{"videowindbarcolor", "#203040"}});
    EXPECT_EQ(NPERR_NO_ERROR, host().attach(failing));

    EXPECT_NE(nullptr, failing.npp.pdata);
    EXPECT_EQ(0, KvsLiveControls());
    EXPECT_EQ(0, KvsLivePlaybacks());
    EXPECT_EQ(0, KvsLiveAnalysis());
    EXPECT_NE(-1, positionOf("ctrl#1 ~CKorvessaCtrlCtrl()"));
    EXPECT_NE(-1, positionOf("play#1 ~CPlayBackCtrlCtrl()"));
    EXPECT_NE(-1, positionOf("ivs#1 ReleaseIVSSting()"));
    // The hooks are set only after a successful start, so the host's window keeps its own
    // procedure and its user data stays 0.
    EXPECT_TRUE(linesStartingWith("ctrl#1 RegisterRegionChangedHandleFunc").empty());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(host().hostProcedure(0)), GetWindowLongA(failing.hwnd, GWL_WNDPROC));
    EXPECT_EQ(0, GetWindowLongA(failing.hwnd, GWL_USERDATA));

    // The slot stays with the failed instance.
    KvsSetAnswer("initSuveillanceDll", 0);
    const size_t mark = journal().size();
    host().embed();
    // The new control gets slot 1, which shows that slot 0 is still taken although no control
    // lives in it.
    EXPECT_EQ(std::vector<std::string>({"ctrl#2 CKorvessaCtrlCtrl(1)"}), controlsBuilt(mark));
}

// Every attempt builds a new control in the same slot, but the colours go only to the first.
// Controls 2 to 4 are started without them.
TEST_F(InstanceLifeTest, RetriesAfterFailedStartsKeepTheSlotAndApplyNoParameterAgain) {
    KvsSetAnswer("initSuveillanceDll", kStartFailed);
    testhost::Instance& instance =
        host().create({{"videowindbarcolor", "#203040"}, {"videowindtextcolor", "#E0E0E0"}});
    EXPECT_EQ(NPERR_NO_ERROR, host().attach(instance));
    const size_t afterFirst = journal().size();
    EXPECT_EQ(NPERR_NO_ERROR, retry(instance));
    EXPECT_EQ(NPERR_NO_ERROR, retry(instance));
    KvsSetAnswer("initSuveillanceDll", 0);
    EXPECT_EQ(NPERR_NO_ERROR, retry(instance));

    EXPECT_EQ(std::vector<std::string>({"ctrl#1 CKorvessaCtrlCtrl(0)", "ctrl#2 CKorvessaCtrlCtrl(0)",
                                        "ctrl#3 CKorvessaCtrlCtrl(0)", "ctrl#4 CKorvessaCtrlCtrl(0)"}),
              controlsBuilt());
    EXPECT_EQ(4, countDebugLines("Plugin::init()"));
    EXPECT_EQ(2u, linesStartingWith("ctrl#1 SetVideoWind").size());
    EXPECT_TRUE(linesStartingWith("ctrl#2 SetVideoWind", afterFirst).empty());
    EXPECT_TRUE(linesStartingWith("ctrl#4 SetVideoWind", afterFirst).empty());
    EXPECT_EQ(1, KvsLiveControls());
    // Only the fourth control started, so it is the one that holds the window.
    EXPECT_EQ(instance.hwnd, KvsControlWindow(4));

    // Attached now: more windows change nothing.
    EXPECT_EQ(NPERR_NO_ERROR, retry(instance));
    EXPECT_EQ(4, countDebugLines("Plugin::init()"));

    // Only slot 0 was ever held, and teardown frees it.
    size_t mark = journal().size();
    testhost::Instance& second = host().embed();
    // Slot 1 is the next free one after four attempts; had each retry taken a slot of its own,
    // this control would have come in with 4.
    EXPECT_EQ(std::vector<std::string>({"ctrl#5 CKorvessaCtrlCtrl(1)"}), controlsBuilt(mark));
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(second));
    mark = journal().size();
    host().embed();
    EXPECT_EQ(std::vector<std::string>({"ctrl#6 CKorvessaCtrlCtrl(0)"}), controlsBuilt(mark));
}

TEST_F(InstanceLifeTest, WaitingInstanceFreesItsSlotWhenDestroyed) {
    KvsSetAnswer("initSuveillanceDll", kStartFailed);
    testhost::Instance& waiting = host().embed();
    ASSERT_EQ(0, KvsLiveControls());
    host().clearWin32Calls();

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(waiting));
    EXPECT_TRUE(host().win32Calls("SendMessageA").empty()) << "no control left, so no dialog to close";
    // The shut line is written even though the instance has no control to tear down.
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));

    KvsSetAnswer("initSuveillanceDll", 0);
    const size_t mark = journal().size();
    host().embed();
    EXPECT_EQ(std::vector<std::string>({"ctrl#2 CKorvessaCtrlCtrl(0)"}), controlsBuilt(mark));
}

// ---- Teardown ---------------------------------------------------------------------

TEST_F(InstanceLifeTest, TeardownClosesTheDisplayDialogThenDeletesTheControls) {
    testhost::Instance& instance = host().embed();
    // The dialog's handle has to be read now, because the control it belongs to is gone after the
    // destroy.
    const HWND dialog = KvsDisplayDialog(1);
    ASSERT_NE(nullptr, dialog);
    host().clearWin32Calls();

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));

    const std::vector<testhost::Win32Call> sent = host().win32Calls("SendMessageA");
    ASSERT_EQ(1u, sent.size());
    // The recorded arguments follow SendMessageA's own order: window, message, wParam, lParam.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dialog), sent[0].args[0]);
    EXPECT_EQ(static_cast<uintptr_t>(WM_CLOSE), sent[0].args[1]);
    EXPECT_EQ(0u, sent[0].args[2]);
    EXPECT_EQ(0u, sent[0].args[3]);

    // The journal shows that the dialog really received the message, and its place shows that this
    // happened while both controls still existed.
    const int closed = positionOf("ctrl#1 DisplayDialog.WM_CLOSE()");
    ASSERT_NE(-1, closed);
    EXPECT_LT(closed, positionOf("ctrl#1 ~CKorvessaCtrlCtrl()"));
    EXPECT_LT(closed, positionOf("play#1 ~CPlayBackCtrlCtrl()"));
    EXPECT_EQ(0, KvsLiveControls());
    EXPECT_EQ(0, KvsLivePlaybacks());
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));
    EXPECT_EQ(nullptr, instance.npp.pdata);
}

TEST_F(InstanceLifeTest, InstanceNeverGivenAWindowGoesQuietly) {
    host().embed();  // holds slot 0
    testhost::Instance& windowless = host().create({{"videowindbarcolor", "#203040"}});
    host().clearWin32Calls();
    // Taken after the first embed. The destroy adds no journal line, so the same mark serves for
    // the last check too.
    const size_t mark = journal().size();

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(windowless));
    EXPECT_TRUE(host().win32Calls("SendMessageA").empty());
    EXPECT_EQ(1, countDebugLines("Plugin::shut()"));
    EXPECT_EQ(0, countDebugLines("Plugin::init()"));
    EXPECT_EQ(mark, journal().size());

    // Slot 0 is still the first instance's.
    host().embed();
    EXPECT_EQ(std::vector<std::string>({"ctrl#2 CKorvessaCtrlCtrl(1)"}), controlsBuilt(mark));
}

// Covers the three states an instance can be destroyed in: attached, never given a window, and
// waiting after a failed start.
TEST_F(InstanceLifeTest, EachInstanceWritesItsShutLineOnce) {
    testhost::Instance& attached = host().embed();
    testhost::Instance& windowless = host().create();
    // Set only after the first embed, so that one starts and only the later one is left waiting.
    KvsSetAnswer("initSuveillanceDll", kStartFailed);
    testhost::Instance& waiting = host().embed();
    // The attached and the waiting instance each wrote one; the one without a window never tried
    // to start.
    EXPECT_EQ(2, countDebugLines("Plugin::init()"));

    for (testhost::Instance* instance : {&attached, &windowless, &waiting}) {
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(*instance));
    }
    EXPECT_EQ(3, countDebugLines("Plugin::shut()"));
    // Still 2: freeing the attached instance's slot does not make the waiting one try again by
    // itself.
    EXPECT_EQ(2, countDebugLines("Plugin::init()"));
}

}  // namespace
