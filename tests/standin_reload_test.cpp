// Each of our DLLs loads and unloads again and again in one process, as a
// browser does with a plug-in and the plug-in with the analysis library, and
// leaves nothing of the process's behind: no thread-local storage index (a
// process has 1,088), no handle, next to nothing in the C runtime's heap. This
// test links none of them, so that each really leaves the process when it is
// freed.
#include <windows.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Nine times the TLS indexes a process has: a DLL that kept one per load fails here.
// VANTOR_RELOAD_CYCLES sets another count.
constexpr int kDefaultCycles = 10000;
constexpr int kWarmUpCycles = 3;
constexpr int kCheckEvery = 100;
// What one load may leave in the C runtime's heap: the static thread runtime keeps its record of
// the unloading thread in a pool of the unloaded image (224 bytes). Its emergency pool for
// exceptions alone would be 19 kB.
constexpr size_t kMostHeapBytesPerLoad = 256;

int cycles() {
    const char* text = std::getenv("VANTOR_RELOAD_CYCLES");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : kDefaultCycles;
}

std::string binFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// What the process has left: how many more indexes can be taken, and the one taken next.
struct TlsUse {
    int free = 0;
    DWORD next = TLS_OUT_OF_INDEXES;
};

TlsUse tlsUse() {
    std::vector<DWORD> taken;
    for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
    TlsUse use;
    use.free = static_cast<int>(taken.size());
    if (!taken.empty()) use.next = taken.front();
    for (DWORD index : taken) TlsFree(index);
    return use;
}

// Wine's heap checking (tools/heapcheck.sh) keeps freed blocks to catch late writes, so the heap
// grows by design there.
bool heapChecking() {
    const char* channels = std::getenv("WINEDEBUG");
    return channels && std::strstr(channels, "heap");
}

// Bytes in use in the C runtime's heap, which every DLL of ours allocates from.
size_t heapInUse() {
    _HEAPINFO entry{};
    size_t total = 0;
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) total += entry._size;
    }
    return total;
}

// The value the next handle of the process gets. Wine gives the lowest free slot of the process's
// handle table (its handle count is not kept), so a handle kept by a DLL moves it up.
uintptr_t nextHandle() {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(event);
    return reinterpret_cast<uintptr_t>(event);
}

struct ReloadCase {
    const char* name;
    const char* file;  // under bin/
    // The control library stays loaded meanwhile, as the plug-in keeps it for the analysis library
    // (its own loads are the first case).
    bool controlLibraryHeld;
};

void PrintTo(const ReloadCase& reloadCase, std::ostream* out) {
    *out << reloadCase.file;
}

class StandInReloadTest : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(StandInReloadTest, LoadsAndUnloadsBeyondTheProcessTlsLimitAndKeepsNothing) {
    const ReloadCase& reloadCase = GetParam();
    const std::string path = binFolder() + reloadCase.file;
    HMODULE control = nullptr;
    if (reloadCase.controlLibraryHeld) {
        control = LoadLibraryExA((binFolder() + "Korvessa.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(nullptr, control) << "the control library did not load: " << GetLastError();
    }
    // Loads and unloads; stops early at the first failure, and, once `lowestFree` is known, at
    // the first check that finds an index kept (a clear message instead of the runtime's abort
    // when the indexes run out).
    DWORD lowestFree = TLS_OUT_OF_INDEXES;
    auto cycle = [&path, &lowestFree](int count) {
        for (int i = 0; i < count; ++i) {
            HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!module || !FreeLibrary(module)) return i;
            if (GetModuleHandleA(path.c_str())) return i;  // still there: it was not unloaded
            if (lowestFree != TLS_OUT_OF_INDEXES && i % kCheckEvery == 0 && tlsUse().next != lowestFree) return i + 1;
        }
        return count;
    };
    // What Wine or Windows sets up once, on a first load, is not the DLL's to give back.
    ASSERT_EQ(kWarmUpCycles, cycle(kWarmUpCycles)) << path << " did not load: " << GetLastError();
    const TlsUse before = tlsUse();
    const uintptr_t handleBefore = nextHandle();
    const size_t heapBefore = heapInUse();
    lowestFree = before.next;

    const int count = cycles();
    const DWORD start = GetTickCount();
    const int done = cycle(count);
    const DWORD elapsed = GetTickCount() - start;

    const size_t heapAfter = heapInUse();
    const TlsUse after = tlsUse();
    EXPECT_GT(after.free, 0) << "no TLS index can be taken any more";
    EXPECT_EQ(before.free, after.free) << done << " loads of " << reloadCase.file << " kept "
                                       << before.free - after.free << " TLS indexes";
    EXPECT_EQ(before.next, after.next);
    EXPECT_EQ(count, done) << "stopped after " << done << " loads of " << path << ": " << GetLastError();
    EXPECT_EQ(handleBefore, nextHandle()) << done << " loads of " << reloadCase.file << " kept handles";
    if (!heapChecking()) {
        EXPECT_LE(heapAfter, heapBefore + kMostHeapBytesPerLoad * done)
            << done << " loads of " << reloadCase.file << " kept " << (heapAfter - heapBefore) / (done ? done : 1)
            << " bytes each in the heap";
    }
    RecordProperty("cycles", done);
    RecordProperty("milliseconds", static_cast<int>(elapsed));
    if (control) FreeLibrary(control);
}

INSTANTIATE_TEST_SUITE_P(OurDlls, StandInReloadTest,
                         ::testing::Values(ReloadCase{"ControlLibrary", "Korvessa.dll", false},
                                           ReloadCase{"AnalysisLibrary", "Quorvane.dll", true},
                                           ReloadCase{"AnalysisLibraryWithoutRelease",
                                                      "quorvane-no-release\\Quorvane.dll", true},
                                           ReloadCase{"AnalysisLibraryAnsweringNull", "quorvane-null\\Quorvane.dll",
                                                      true},
                                           ReloadCase{"PlugInModule", "vantorplug.dll", true}),
                         [](const ::testing::TestParamInfo<ReloadCase>& info) { return info.param.name; });

}  // namespace
