// The analysis-settings library: found in the control library's folder, loaded
// with the first instance, one object per instance, unloaded with the last one;
// and the module's own exported wrappers around the library's two functions.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "analysis/AnalysisSettings.h"
#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/PluginTest.h"

namespace {

// WINAPI must match the exports: the @4 in the names looked up below is the stdcall mark for four
// bytes of arguments, which the called function takes off the stack itself.
typedef void* (WINAPI* CreateFunc)(int slot);
typedef void(WINAPI* ReleaseFunc)(void* settings);

class AnalysisLibraryTest : public PluginTest {
protected:
    // The base set-up runs first because host() is used right after it. The folder must be set
    // before a test embeds its first instance, since that is when the library is loaded.
    void SetUp() override {
        PluginTest::SetUp();
        useFolder(host().programFolder());
        // A library without its release function keeps its objects for good.
        analysisBaseline_ = KvsLiveAnalysis();
    }

    // Counts objects made since SetUp, so objects left over from an earlier test do not show. If 1
    // was left over and 3 live now, the answer is 2.
    int liveAnalysis() const { return KvsLiveAnalysis() - analysisBaseline_; }

    // Points the control library's install folder at `folder`.
    void useFolder(const std::string& folder) {
        // Remembered as well as passed on, because libraryPath() and loadedLibrary() look in the
        // folder set last.
        folder_ = folder;
        KvsSetInstallPath(folder.c_str());
    }
    std::string libraryPath() const { return folder_ + "\\Quorvane.dll"; }
    // GetModuleHandleA adds no reference, so asking does not keep the library loaded. The full
    // path matters because several folders hold a library of the same file name.
    HMODULE loadedLibrary() const { return GetModuleHandleA(libraryPath().c_str()); }

    // Matches whole lines only; a line that merely contains the text is not counted.
    int count(const std::vector<std::string>& lines, const std::string& line) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // Goes through the debug lines the host holds and keeps those whose first eight characters are
    // the failure mark, in their order.
    std::vector<std::string> failureLines() {
        std::vector<std::string> found;
        for (const std::string& line : host().debugLines()) {
            if (line.compare(0, 8, "[FAILED]") == 0) found.push_back(line);
        }
        return found;
    }
    // Gives upper-case digits without prefix or padding, the form the failure lines use: a handle
    // of 0x6AB0000 becomes 6AB0000.
    static std::string hex(HMODULE handle) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
        return text;
    }

    // Gives null when the module has no export of that exact name, so callers assert the result
    // before calling through it.
    template <typename Function>
    Function moduleExport(const char* name) {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(host().module(), name)));
    }

    // The folder last given to useFolder, which the control library need not have been told: one
    // case below clears the told path afterwards.
    std::string folder_;
    int analysisBaseline_ = 0;
};

TEST_F(AnalysisLibraryTest, FirstInstanceLoadsTheLibraryFromTheControlFolder) {
    char controlLibrary[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameA(GetModuleHandleA("Korvessa.dll"), controlLibrary, MAX_PATH));
    const std::string controlPath = controlLibrary;
    // Cuts before the last backslash, because libraryPath() adds its own: C:\app\Korvessa.dll
    // gives C:\app.
    const std::string controlFolder = controlPath.substr(0, controlPath.find_last_of('\\'));

    struct Case {
        const char* what;
        std::string folder;
        bool named;  // told to the control library; else it answers its own folder
    };
    const Case cases[] = {
        {"the control library's own folder", controlFolder, false},
        {"a folder the control library was told", host().programFolder() + "\\quorvane-null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder(c.folder);
        // Has to follow useFolder: that call sets the folder to compare with, and the null then
        // clears the told path so that the control library answers its own folder.
        if (!c.named) KvsSetInstallPath(nullptr);
        // The counts below are per case, so calls noted in the previous round have to go first.
        host().clearWin32Calls();
        // Also shows that destroying both instances in the previous round unloaded the library;
        // otherwise the next load would prove nothing.
        ASSERT_EQ(nullptr, loadedLibrary());
        testhost::Instance& first = host().embed();
        testhost::Instance& second = host().embed();

        const std::vector<testhost::Win32Call> loads = host().win32Calls("LoadLibraryExA");
        // Stops the test unless there is exactly one call, as the lines below index into the list.
        ASSERT_EQ(1u, loads.size()) << "one load for both instances";
        EXPECT_EQ(libraryPath(), loads[0].text);
        EXPECT_EQ(0u, loads[0].args[1]) << "no file handle";
        // With this flag Windows looks for the library's own dependencies in the library's folder
        // instead of the program's.
        EXPECT_EQ(static_cast<uintptr_t>(LOAD_WITH_ALTERED_SEARCH_PATH), loads[0].args[2]);
        EXPECT_NE(nullptr, loadedLibrary());
        EXPECT_TRUE(failureLines().empty());
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(first));
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(second));
    }
}

TEST_F(AnalysisLibraryTest, EachInstanceGetsAnObjectForItsSlotTranslatedRightAway) {
    // The journal writes this answer in decimal: 0x1234 is 4660, the number expected below.
    KvsSetAnswer("GetTranslateFunc", 0x1234);
    host().embed();
    host().embed();

    for (const std::string object : {"ivs#1", "ivs#2"}) {
        SCOPED_TRACE(object);
        // Slots count from 0 and journal objects from 1, so ivs#1 belongs to slot 0 and ivs#2 to
        // slot 1.
        const std::string slot = object == "ivs#1" ? "0" : "1";
        const std::vector<std::string> calls = journalOf(object);
        // Guards calls[0] and calls[1]; the exact count further down then rules out a second
        // translation call.
        ASSERT_LE(2u, calls.size());
        EXPECT_EQ(object + " CreateIVSSetting(" + slot + ")", calls[0]);
        EXPECT_EQ(object + " SetTranslateFunc(4660)", calls[1]);
        EXPECT_EQ(1, count(calls, object + " SetTranslateFunc(4660)"));
    }
    EXPECT_EQ(2, liveAnalysis());
}

TEST_F(AnalysisLibraryTest, LastInstanceUnloadsTheLibraryAndTheNextLoadsItAgain) {
    testhost::Instance& first = host().embed();
    testhost::Instance& second = host().embed();
    const HMODULE library = loadedLibrary();
    ASSERT_NE(nullptr, library);

    // Marks the end of the journal so that only lines written by the first destroy are searched.
    size_t mark = journal().size();
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(first));
    EXPECT_TRUE(host().win32Calls("FreeLibrary").empty());
    EXPECT_EQ(library, loadedLibrary());
    // Collects release lines of whatever object, so releasing the second instance's object too
    // early would show up here as well.
    std::vector<std::string> given;
    const std::vector<std::string> lines = journal();
    for (size_t index = mark; index < lines.size(); ++index) {
        if (lines[index].find("ReleaseIVSSting") != std::string::npos) given.push_back(lines[index]);
    }
    EXPECT_EQ(std::vector<std::string>({"ivs#1 ReleaseIVSSting()"}), given);
    EXPECT_EQ(1, liveAnalysis());

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(second));
    const std::vector<testhost::Win32Call> frees = host().win32Calls("FreeLibrary");
    ASSERT_EQ(1u, frees.size());
    // The handle was saved while the library was loaded; the one argument of FreeLibrary must be
    // that same handle.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(library), frees[0].args[0]);
    EXPECT_EQ(nullptr, loadedLibrary());
    EXPECT_EQ(0, liveAnalysis());

    // Without this the first load would still be in the list and the count below would be 2.
    host().clearWin32Calls();
    host().embed();
    EXPECT_EQ(1u, host().win32Calls("LoadLibraryExA").size());
    EXPECT_NE(nullptr, loadedLibrary());
    EXPECT_EQ(1, liveAnalysis());
}

// Windows counts one reference for each successful load. Both cases load twice, yet destroying the
// last instance must leave none, so a reference kept from the first load would leave the library
// in memory.
TEST_F(AnalysisLibraryTest, ReloadForASoleInstanceLeavesNoExtraReference) {
    struct Case {
        const char* what;
        bool failFirstStart;
    };
    for (const Case& c : {Case{"a retry after a failed start", true}, Case{"an instance attaching alone later", false}}) {
        SCOPED_TRACE(c.what);
        host().clearWin32Calls();
        testhost::Instance* last = nullptr;
        if (c.failFirstStart) {
            // With the answer 5 the first start fails although the library is already loaded.
            // Setting it back to 0 lets the second setWindow succeed, and that retry makes the
            // second load.
            KvsSetAnswer("initSuveillanceDll", 5);
            last = &host().embed();
            KvsSetAnswer("initSuveillanceDll", 0);
            ASSERT_EQ(NPERR_NO_ERROR, host().setWindow(*last, &last->window));
        } else {
            testhost::Instance& first = host().embed();
            // Created but not attached, this instance keeps the library loaded when the first one
            // goes. Its later attach, now as the only instance, loads the library again.
            last = &host().create();
            ASSERT_EQ(NPERR_NO_ERROR, host().destroy(first));
            ASSERT_EQ(NPERR_NO_ERROR, host().attach(*last));
        }
        EXPECT_EQ(2u, host().win32Calls("LoadLibraryExA").size());
        ASSERT_NE(nullptr, loadedLibrary());

        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(*last));
        EXPECT_EQ(nullptr, loadedLibrary()) << "the library is still loaded after its last instance went";
        EXPECT_EQ(0, liveAnalysis());
    }
}

// A sole instance loads the library again; when that load gives another handle
// (or none), the module must not lose the reference it already held.
TEST_F(AnalysisLibraryTest, ReloadFindingAnotherOrNoLibraryGivesUpTheEarlierOne) {
    // Copied because useFolder overwrites folder_, and both the next round and the final check
    // need the first folder.
    const std::string firstFolder = host().programFolder();
    // The first folder yields no library at all, the second a different library with a different
    // handle.
    for (const char* other : {"\\no-analysis-library-here", "\\quorvane-null"}) {
        SCOPED_TRACE(other);
        useFolder(firstFolder);
        testhost::Instance& first = host().embed();
        const HMODULE earlier = loadedLibrary();
        ASSERT_NE(nullptr, earlier);
        testhost::Instance& second = host().create();
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(first));
        ASSERT_EQ(earlier, loadedLibrary()) << "kept while an instance lives";

        // The switch must fall between the destroy and the attach, because the attach is what
        // loads from the new folder.
        useFolder(firstFolder + other);
        ASSERT_EQ(NPERR_NO_ERROR, host().attach(second));
        ASSERT_EQ(NPERR_NO_ERROR, host().destroy(second));

        // loadedLibrary() now looks in the other folder, so the first library needs the separate
        // check that follows.
        EXPECT_EQ(nullptr, loadedLibrary());
        const HMODULE left = GetModuleHandleA((firstFolder + "\\Quorvane.dll").c_str());
        EXPECT_EQ(nullptr, left) << "the first library is still loaded after the last instance went";
        // Later cases and tests start without it.
        if (left) FreeLibrary(left);
    }
}

// A failed load is not reported by itself; the one failure line comes from looking up the create
// function with a null handle.
TEST_F(AnalysisLibraryTest, MissingLibraryIsReportedOnceAndLeavesTheInstanceWithoutObject) {
    useFolder(host().programFolder() + "\\no-analysis-library-here");
    testhost::Instance& instance = host().embed();

    const std::vector<std::string> failures = failureLines();
    ASSERT_EQ(1u, failures.size());
    // The handle must read 0x0, while the error code may be any hexadecimal number. The text ends
    // with two line feeds.
    EXPECT_TRUE(std::regex_match(failures[0], std::regex(R"(\[FAILED\]GetProcAddress\(g_hIVSSetting = 0x0, )"
                                                         R"(szName = CreateIVSSetting\), err = 0x[0-9A-F]+\n\n)")))
        << failures[0];
    EXPECT_EQ(0, liveAnalysis());
    EXPECT_NE(0, KvsControlForSlot(0)) << "the instance attaches all the same";

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    EXPECT_EQ(1u, failureLines().size()) << "nothing to give back";
    // With a null handle there is nothing to free, so destroying the instance must not call
    // FreeLibrary.
    EXPECT_TRUE(host().win32Calls("FreeLibrary").empty());
}

TEST_F(AnalysisLibraryTest, LibraryWithoutReleaseIsReportedWithItsHandle) {
    useFolder(host().programFolder() + "\\quorvane-no-release");
    testhost::Instance& instance = host().embed();
    // Saved before the destroy, since the expected failure line contains the handle and the
    // library is gone by then.
    const HMODULE library = loadedLibrary();
    ASSERT_NE(nullptr, library);
    ASSERT_EQ(1, liveAnalysis());
    ASSERT_TRUE(failureLines().empty());

    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    // 0x7F is 127, the Windows error for a procedure that was not found. The missing release
    // function must not stop the library from being unloaded, which the last check shows.
    EXPECT_EQ(std::vector<std::string>({"[FAILED]GetProcAddress(g_hIVSSetting = 0x" + hex(library) +
                                        ", szName = ReleaseIVSSting), err = 0x7F\n\n"}),
              failureLines());
    EXPECT_EQ(nullptr, loadedLibrary());
}

TEST_F(AnalysisLibraryTest, LibraryAnsweringNoObjectLeavesNothingToGiveBack) {
    useFolder(host().programFolder() + "\\quorvane-null");
    testhost::Instance& instance = host().embed();
    EXPECT_EQ(1, count(journal(), "ivs#0 CreateIVSSetting(0)"));
    ASSERT_NE(nullptr, loadedLibrary());

    const size_t mark = journal().size();
    ASSERT_EQ(NPERR_NO_ERROR, host().destroy(instance));
    const std::vector<std::string> lines = journal();
    // No line after the mark may name an analysis object: a release call for the null answer would
    // appear here.
    for (size_t index = mark; index < lines.size(); ++index) {
        EXPECT_EQ(std::string::npos, lines[index].find("ivs#")) << lines[index];
    }
    EXPECT_TRUE(failureLines().empty());
    EXPECT_EQ(nullptr, loadedLibrary());
}

// The embedded instance is there to load the library, and it owns ivs#1. The object made through
// the wrapper is therefore ivs#2, two objects are live, and after the release only the instance's
// own remains.
TEST_F(AnalysisLibraryTest, ExportedWrappersReachTheLoadedLibrary) {
    const CreateFunc create = moduleExport<CreateFunc>("_CreateIVSSetting@4");
    const ReleaseFunc release = moduleExport<ReleaseFunc>("_ReleaseIVSSting@4");
    ASSERT_NE(nullptr, create);
    ASSERT_NE(nullptr, release);

    host().embed();
    void* settings = create(5);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ("ivs#2 CreateIVSSetting(5)", journal().back());
    EXPECT_EQ(2, liveAnalysis());

    release(settings);
    EXPECT_EQ("ivs#2 ReleaseIVSSting()", journal().back());
    EXPECT_EQ(1, liveAnalysis());
    EXPECT_TRUE(failureLines().empty());
}

TEST_F(AnalysisLibraryTest, ExportedWrapperWithoutALibraryReportsAndAnswersNull) {
    const CreateFunc create = moduleExport<CreateFunc>("_CreateIVSSetting@4");
    ASSERT_NE(nullptr, create);
    ASSERT_EQ(nullptr, loadedLibrary());

    EXPECT_EQ(nullptr, create(3));
    EXPECT_EQ(nullptr, create(3)) << "looked up anew, and again not found";
    // Two calls must give two lines, which shows that a failed lookup is not remembered.
    const std::vector<std::string> failures = failureLines();
    ASSERT_EQ(2u, failures.size());
    // Compares only the beginning of the line, up to the error code, which is left open.
    EXPECT_EQ(0u, failures[0].find("[FAILED]GetProcAddress(g_hIVSSetting = 0x0, szName = CreateIVSSetting), err = 0x"));
    EXPECT_TRUE(journal().empty());
}

// Which entry of the object's table a member function is called through, as
// this compiler encodes a pointer to a virtual member: the entry's byte offset
// plus one. -1 for a member that is not virtual.
template <typename Member>
int tableEntryOf(Member member) {
    // The first word holds either a function address or the encoded table offset. The second is
    // the adjustment of the object pointer, which plays no part in finding the entry.
    struct Encoded {
        uintptr_t function;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Encoded), "a member pointer of two words");
    Encoded encoded;
    // Copies the bytes because the language allows no cast from a member pointer to an integer.
    std::memcpy(&encoded, &member, sizeof encoded);
    // An odd first word marks a virtual member, as table offsets are multiples of the pointer size
    // and have one added.
    if ((encoded.function & 1) == 0) return -1;
    // With four-byte pointers a first word of 9 means offset 8, and 8 / 4 is entry 2.
    return static_cast<int>((encoded.function - 1) / sizeof(void*));
}

// The analysis library calls back through the object's table by position, so
// every operation must sit at its own entry; a virtual destructor or a moved
// declaration would shift them.
TEST_F(AnalysisLibraryTest, EachOperationSitsAtItsEntryOfTheObjectsTable) {
#if defined(_MSC_VER)
    GTEST_SKIP() << "member pointers are encoded differently by this compiler";
#endif
    typedef AnalysisSettings A;
    // The order of the rows is the expectation: Reserved must be entry 0 and DelDetectRegionShape
    // entry 23. A new operation belongs here at the position it has in the table.
    const std::vector<std::pair<const char*, int>> entries = {
        {"Reserved", tableEntryOf(&A::Reserved)},
        {"SetVideoWnd", tableEntryOf(&A::SetVideoWnd)},
        {"GetDrawFunc", tableEntryOf(&A::GetDrawFunc)},
        {"GetEventHandleFunc", tableEntryOf(&A::GetEventHandleFunc)},
        {"SetVideoAnalyseInfo", tableEntryOf(&A::SetVideoAnalyseInfo)},
        {"ShowIVSDlg", tableEntryOf(&A::ShowIVSDlg)},
        {"SetMaxPntNum", tableEntryOf(&A::SetMaxPntNum)},
        {"SetFilterAndModeType", tableEntryOf(&A::SetFilterAndModeType)},
        {"SetIVSConfig", tableEntryOf(&A::SetIVSConfig)},
        {"SetTranslateFunc", tableEntryOf(&A::SetTranslateFunc)},
        {"SetCurDirection", tableEntryOf(&A::SetCurDirection)},
        {"SetCurName", tableEntryOf(&A::SetCurName)},
        {"ReDrawCurShape", tableEntryOf(&A::ReDrawCurShape)},
        {"DeleteShape", tableEntryOf(&A::DeleteShape)},
        {"SetCurShape", tableEntryOf(&A::SetCurShape)},
        {"SetCurPtzID", tableEntryOf(&A::SetCurPtzID)},
        {"SetCurEnable", tableEntryOf(&A::SetCurEnable)},
        {"AddShape", tableEntryOf(&A::AddShape)},
        {"SetModuleIndex", tableEntryOf(&A::SetModuleIndex)},
        {"AddExcludeRegion", tableEntryOf(&A::AddExcludeRegion)},
        {"DelExcludeRegion", tableEntryOf(&A::DelExcludeRegion)},
        {"SetCurModule", tableEntryOf(&A::SetCurModule)},
        {"AddDetectionRegion", tableEntryOf(&A::AddDetectionRegion)},
        {"DelDetectRegionShape", tableEntryOf(&A::DelDetectRegionShape)},
    };
    for (size_t slot = 0; slot < entries.size(); ++slot) {
        // Goes on after a mismatch, so one inserted declaration shows as a run of shifted names
        // starting at the place of the change.
        EXPECT_EQ(static_cast<int>(slot), entries[slot].second) << entries[slot].first;
    }
}

}  // namespace
