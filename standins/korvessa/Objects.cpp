// The stand-in's state behind each control and playback object, and the registry of the live ones.
#include "standins/korvessa/Objects.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "standins/korvessa/Answers.h"
#include "standins/korvessa/Device.h"
#include "standins/korvessa/DeviceReports.h"
#include "standins/korvessa/Faults.h"
#include "standins/korvessa/Stalls.h"
#include "standins/korvessa/InstallPath.h"
#include "standins/korvessa/Journal.h"
#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {
namespace {

struct Serials {
    int controls = 0;
    int playbacks = 0;
    int analysis = 0;
};

// Recursive because KvsControlWindow, KvsDisplayDialog and KvsVideoWindow hold it while they call
// findControl, which locks it again on the same thread.
std::recursive_mutex objectsMutex;
Serials serials;
std::vector<ControlState*> liveControls;  // in order of construction
int livePlaybacks = 0;
int liveAnalysis = 0;

}  // namespace

ControlState* newControl(int slot) {
    ControlState* control = new ControlState;
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    control->serial = ++serials.controls;
    control->slot = slot;
    control->name = "ctrl#" + std::to_string(control->serial);
    liveControls.push_back(control);
    return control;
}

// Takes the control off the list under the lock before deleting it, so no later lookup can find
// freed state. Pointers from findControl end their life here.
void dropControl(ControlState* control) {
    {
        std::lock_guard<std::recursive_mutex> lock(objectsMutex);
        liveControls.erase(std::remove(liveControls.begin(), liveControls.end(), control), liveControls.end());
    }
    delete control;
}

ControlState* findControl(int serial) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    // Newest first, because KvsReset restarts the serials without emptying the list. If ctrl#1
    // outlives a reset, the next control is ctrl#1 too, and serial 1 then means the newer one.
    for (auto it = liveControls.rbegin(); it != liveControls.rend(); ++it)
        if ((*it)->serial == serial) return *it;
    return nullptr;
}

RecordedObject* newPlayback() {
    RecordedObject* playback = new RecordedObject;
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    playback->name = "play#" + std::to_string(++serials.playbacks);
    ++livePlaybacks;
    return playback;
}

void dropPlayback(RecordedObject* playback) {
    {
        std::lock_guard<std::recursive_mutex> lock(objectsMutex);
        --livePlaybacks;
    }
    delete playback;
}

}  // namespace kvs

using namespace kvs;

KVS_TEST_API void KvsReset() {
    device::unload();
    clearReportWatcher();
    clearJournal();
    setJournalEnabled(true);
    clearAnswers();
    clearFaults();
    clearStalls();
    resetInstallPath();
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    serials = Serials{};
}

KVS_TEST_API int KvsLiveControls() {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    return static_cast<int>(liveControls.size());
}

KVS_TEST_API int KvsLivePlaybacks() {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    return livePlaybacks;
}

KVS_TEST_API int KvsLiveAnalysis() {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    return liveAnalysis;
}

// Counts the object as alive and answers its serial, which starts at 1 after a reset.
KVS_TEST_API int KvsAnalysisMade() {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    ++liveAnalysis;
    return ++serials.analysis;
}

KVS_TEST_API void KvsAnalysisGivenBack() {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    --liveAnalysis;
}

KVS_TEST_API int KvsControlForSlot(int slot) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    for (auto it = liveControls.rbegin(); it != liveControls.rend(); ++it)
        if ((*it)->slot == slot) return (*it)->serial;
    // Serials start at 1, so 0 can mean that no control has this slot.
    return 0;
}

KVS_TEST_API HWND KvsControlWindow(int control) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    ControlState* found = findControl(control);
    return found ? found->window : nullptr;
}

KVS_TEST_API int KvsControlOfWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    // A control has a null window until one is set, so a null argument would otherwise match it.
    if (!window) return 0;
    for (auto it = liveControls.rbegin(); it != liveControls.rend(); ++it)
        if ((*it)->window == window) return (*it)->serial;
    return 0;
}

KVS_TEST_API HWND KvsDisplayDialog(int control) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    ControlState* found = findControl(control);
    return found ? found->dialog : nullptr;
}

KVS_TEST_API HWND KvsVideoWindow(int control) {
    std::lock_guard<std::recursive_mutex> lock(objectsMutex);
    ControlState* found = findControl(control);
    return found ? found->video : nullptr;
}
