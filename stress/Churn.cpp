// Instance churn: instances created, attached and destroyed at random, up to one more than there are slots.
#include "stress/Churn.h"

#include <windows.h>

#include <sstream>
#include <vector>

#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/Books.h"
#include "stress/Random.h"
#include "testhost/ControlLibrary.h"

namespace stress {

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Listener;

constexpr int kSlots = 16;
constexpr int kMostLive = kSlots + 1;

// A refused instance stays in the list with started false and is not attached again, even when a
// slot becomes free. From 16 started and 1 refused, removing a started one leaves 15 started, so
// the next add() must succeed.
struct Live {
    Instance* instance;
    bool started;             // had a free slot when attached
    Listener* listener;       // registered on it, or null
};

// books_ takes its baseline while this object is constructed, so no instance may exist at that
// moment.
class Churn {
public:
    Churn(Host& host, uint64_t seed) : host_(host), random_(seed), seed_(seed), books_(host) {}
    ChurnOutcome run(uint64_t cycles);

private:
    void add();
    void remove();
    std::string checkNow();
    void countLibraryCalls();
    bool fail(const std::string& wrong) {
        if (failure_.empty()) failure_ = wrong;
        return false;
    }

    Host& host_;
    Random random_;
    uint64_t seed_;
    Books books_;
    ChurnOutcome outcome_;
    std::vector<Live> live_;
    std::string failure_;
};

ChurnOutcome Churn::run(uint64_t cycles) {
    books_.warmUpModule();
    // Keeping calls starts after the warm-up, which leaves it switched off. Clearing then makes
    // the load and unload counts start from nothing.
    host_.keepWin32Calls(true);
    host_.clearWin32Calls();
    KvsSetJournalEnabled(0);
    // Only remove() advances the cycle count, so turns that add an instance come on top of the
    // requested number.
    while (outcome_.cycles < cycles && failure_.empty()) {
        // Grows towards the limit and shrinks back, now and then all the way.
        const bool grow = live_.empty() || (static_cast<int>(live_.size()) < kMostLive && random_.below(100) < 55);
        grow ? add() : remove();
        countLibraryCalls();
        const std::string wrong = checkNow();
        if (!wrong.empty()) fail(wrong);
    }
    const uint64_t counted = outcome_.cycles;
    while (!live_.empty() && failure_.empty()) {
        remove();
        countLibraryCalls();
    }
    outcome_.cycles = counted;  // the last instances' teardown is no cycle of its own
    // The host lets go of its listeners and other objects first, because balanced() expects the
    // object references back at their baseline.
    host_.reset();
    if (failure_.empty()) {
        const std::string wrong = books_.balanced();
        if (!wrong.empty()) fail(wrong);
    }
    if (failure_.empty() && outcome_.libraryLoads != outcome_.libraryUnloads) {
        fail("analysis library loaded " + std::to_string(outcome_.libraryLoads) + " times, unloaded " +
             std::to_string(outcome_.libraryUnloads) + " times");
    }
    KvsReset();
    outcome_.passed = failure_.empty();
    if (!outcome_.passed) {
        std::ostringstream report;
        report << "churn: seed " << seed_ << " failed at cycle " << outcome_.cycles << " with " << live_.size()
               << " instances alive: " << failure_;
        outcome_.report = report.str();
    }
    return outcome_;
}

void Churn::add() {
    int started = 0;
    for (const Live& live : live_) started += live.started ? 1 : 0;
    Instance& instance = host_.create();
    if (instance.newResult != NPERR_NO_ERROR) {
        fail("NPP_New answered " + std::to_string(instance.newResult));
        return;
    }
    Live live{&instance, false, nullptr};
    if (host_.attach(instance) != NPERR_NO_ERROR) {
        fail("NPP_SetWindow failed");
        return;
    }
    live.started = testhost::controlOf(instance) != 0;
    if (started < kSlots && !live.started) fail("an instance found no slot with " + std::to_string(started) + " taken");
    if (started == kSlots) {
        if (live.started) fail("a 17th instance was given a slot");
        ++outcome_.refused;
    }
    // Half of them get a listener, whose reference the instance must give back.
    if (random_.oneIn(2)) {
        NPObject* page = host_.scriptObject(instance);
        Listener& listener = host_.makeListener();
        host_.call(page, "AddEventListener",
                   {testhost::stringValue("StateChanged"), testhost::objectValue(listener.object)});
        host_.release(page);
        // One reference is the host's own from makeListener(), the other the module's. After the
        // instance is destroyed remove() expects 1, the host's alone.
        if (host_.objectReferences(listener.object) != 2) fail("a registered listener is not held once");
        live.listener = &listener;
    }
    live_.push_back(live);
    if (static_cast<int>(live_.size()) > outcome_.mostLive) outcome_.mostLive = static_cast<int>(live_.size());
}

void Churn::remove() {
    const size_t index = random_.below(static_cast<uint32_t>(live_.size()));
    // Copied, because erasing shifts the later elements over this place.
    Live live = live_[index];
    live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(index));
    host_.destroy(*live.instance);
    ++outcome_.cycles;
    if (live.listener && host_.objectReferences(live.listener->object) != 1) {
        fail("a destroyed instance did not give its listener back");
    }
}

void Churn::countLibraryCalls() {
    for (const testhost::Win32Call& call : host_.win32Calls()) {
        if (call.function == "LoadLibraryExA" && call.text.find("Quorvane") != std::string::npos) {
            ++outcome_.libraryLoads;
        } else if (call.function == "FreeLibrary") {
            ++outcome_.libraryUnloads;
        }
    }
    // Cleared after each count, so that no call is counted twice.
    host_.clearWin32Calls();
}

std::string Churn::checkNow() {
    std::string wrong = books_.afterStep(true);
    if (!wrong.empty()) return wrong;
    int started = 0;
    for (const Live& live : live_) started += live.started ? 1 : 0;
    if (KvsLiveControls() != started || KvsLivePlaybacks() != started) {
        return std::to_string(KvsLiveControls()) + " controls and " + std::to_string(KvsLivePlaybacks()) +
               " playbacks alive for " + std::to_string(started) + " started instances";
    }
    // Together with the control count above, this shows that each control has a slot of its own.
    int slotsInUse = 0;
    for (int slot = 0; slot < kSlots; ++slot) slotsInUse += KvsControlForSlot(slot) ? 1 : 0;
    if (slotsInUse != started) return std::to_string(slotsInUse) + " slots in use for " + std::to_string(started);
    // Unsigned on purpose of the check below: 3 loads and 4 unloads wrap round to a huge number,
    // which the test for more than 1 catches as well.
    const uint64_t loaded = outcome_.libraryLoads - outcome_.libraryUnloads;
    const bool shouldBeLoaded = started > 0;
    if (loaded > 1) return "the analysis library is loaded more than once";
    if (shouldBeLoaded && (loaded != 1 || !GetModuleHandleA("Quorvane.dll"))) {
        return "the analysis library is not loaded while an instance is started";
    }
    // Asks for live_.empty() rather than for no started instance: while only a refused instance is
    // alive, the library may be in either state.
    if (live_.empty() && (loaded != 0 || GetModuleHandleA("Quorvane.dll"))) {
        return "the analysis library stayed loaded after the last instance";
    }
    return std::string();
}

}  // namespace

ChurnOutcome churnInstances(Host& host, uint64_t cycles, uint64_t seed) {
    Churn churn(host, seed);
    return churn.run(cycles);
}

}  // namespace stress
