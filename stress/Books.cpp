// The books a long run checks: what must hold after every step, and what must balance once no instance is left.
#include "stress/Books.h"

#include <windows.h>

#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/PageNames.h"
#include "testhost/ControlLibrary.h"

namespace stress {

namespace {

std::string countText(const char* what, long now, long expected) {
    return std::string(what) + ": " + std::to_string(now) + " where " + std::to_string(expected) + " was expected";
}

}  // namespace

Books::Books(testhost::Host& host)
    : host_(host),
      allocations_(host.liveAllocations()),
      references_(host.liveObjectReferences()),
      moduleBlocks_(host.liveModuleBlocks()),
      misuses_(host.misuses().size()) {}

// What the module makes once for its life is made here, before the books of
// its heap take their baseline: an instance started, a listener registered,
// a text converted to the code page, a notification delivered.
void Books::warmUpModule() {
    // One pass through the paths that make lasting blocks. The listener and page reference taken
    // here are temporary, and the reset below clears the scene.
    testhost::Instance& instance = host_.embed();
    if (NPObject* page = host_.scriptObject(instance)) {
        testhost::Listener& listener = host_.makeListener();
        host_.call(page, "AddEventListener",
                   {testhost::stringValue(kEventNames[0]), testhost::objectValue(listener.object)});
        host_.call(page, "SetConfigPath", {testhost::stringValue("C:\\Config")});
        testhost::postNotify(host_, instance, 0, std::vector<uint8_t>(kStatusRecordSize, 0));
        host_.pump();
        host_.release(page);
    }
    host_.reset();
    KvsReset();
    host_.keepWin32Calls(false);
    // Only this baseline moves: what is still held after the reset counts as the module's lasting
    // share. The other baselines stay as the constructor took them.
    moduleBlocks_ = host_.liveModuleBlocks();
}

std::string Books::afterStep(bool recordsSettled) {
    const std::vector<std::string>& misuses = host_.misuses();
    if (misuses.size() != misuses_) {
        const std::string first = misuses[misuses_];
        // Moving the mark on reports a misuse once. With a mark of 2 and 5 misuses listed, the
        // text names the one at index 2, and the next step starts from 5.
        misuses_ = misuses.size();
        return "host function misused: " + first;
    }
    if (host_.untrackedFreesOfTrackedRecords() != 0) return "a notification record was freed more than once";
    // Before the messages have been served, a record may rightly still be waiting to be freed, so
    // the caller says when this check applies. Settled records are then forgotten, so the next
    // step starts afresh.
    if (recordsSettled) {
        if (!host_.allRecordsFreedOnce()) return "a notification record was not freed after its message";
        host_.forgetRecords();
    }
    if (host_.liveAllocations() != allocations_) {
        return countText("host memory blocks held between calls", host_.liveAllocations(), allocations_);
    }
    return std::string();
}

std::string Books::balanced() {
    std::string wrong = afterStep(true);
    if (!wrong.empty()) return wrong;
    if (host_.liveObjectReferences() != references_) {
        return countText("object references held", host_.liveObjectReferences(), references_);
    }
    if (host_.liveModuleBlocks() != moduleBlocks_) {
        return countText("blocks of the module's own heap held", host_.liveModuleBlocks(), moduleBlocks_);
    }
    if (KvsLiveControls() != 0) return countText("control objects alive", KvsLiveControls(), 0);
    if (KvsLivePlaybacks() != 0) return countText("playback objects alive", KvsLivePlaybacks(), 0);
    if (KvsLiveAnalysis() != 0) return countText("analysis objects alive", KvsLiveAnalysis(), 0);
    if (GetModuleHandleA("Quorvane.dll")) return "the analysis library is still loaded with no instance alive";
    return std::string();
}

namespace {

// Walks the address space region by region from address zero until VirtualQuery fails, adding up
// committed private memory. Mapped files and loaded images are not counted.
size_t committedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        // Stops if the address wraps round at the top, which would otherwise start the walk again.
        if (next <= address) break;
        address = next;
    }
    return total;
}

unsigned long openHandles() {
    DWORD counted = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &counted) && counted > 0) return counted;
    unsigned long open = 0;
    // Used when the system call fails or answers zero. Handle values are multiples of four, so it
    // probes 4, 8 and so on up to 65532 and counts those that are open.
    for (uintptr_t value = 4; value < 65536; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
    }
    return open;
}

BOOL CALLBACK countWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

// EnumChildWindows visits every descendant.
BOOL CALLBACK countWindowAndDescendants(HWND window, LPARAM count) {
    // Counts the top-level window itself, because EnumChildWindows leaves out the window it starts
    // from.
    countWindow(window, count);
    EnumChildWindows(window, countWindow, count);
    return TRUE;
}

}  // namespace

ProcessFigures processFigures() {
    ProcessFigures figures{committedPrivateBytes(), openHandles(), 0};
    // Only windows of the calling thread are counted, so this must run on the thread that owns
    // them. The count is passed by address, and the callbacks write to it as an unsigned long.
    EnumThreadWindows(GetCurrentThreadId(), countWindowAndDescendants, reinterpret_cast<LPARAM>(&figures.windows));
    return figures;
}

}  // namespace stress
