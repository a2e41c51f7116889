// The notification storm: a flood of notifications through the message queue to one instance that listens to all.
#include "stress/Storm.h"

#include <windows.h>

#include <sstream>
#include <vector>

#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/Books.h"
#include "stress/PageNames.h"
#include "stress/Random.h"
#include "stress/RandomValues.h"
#include "testhost/ControlLibrary.h"

namespace stress {

namespace {

// Floods one instance, whose page has a listener for every event name, with notifications drawn
// from a fixed pool of records. Each round posts a batch, pumps it through the message queue,
// checks the books and empties the listeners' call lists. Process figures sampled after the
// warm-up are compared with those at the end to expose slow growth. The first problem found is
// kept in a text that stops the loop and skips later checks, while the cleanup still runs.
constexpr uint64_t kBatch = 500;          // well within a message queue's limit
// Must stay a multiple of kBatch, because the sample is taken when the count equals it exactly: 40
// batches of 500 make 20000.
constexpr uint64_t kWarmUp = 20000;       // notifications before the first figures
constexpr int kNotificationKinds = 64;    // records made once and posted again and again

std::string fail(StormOutcome& outcome, uint64_t seed, const std::string& what) {
    std::ostringstream report;
    report << "storm: seed " << seed << " failed after " << outcome.notifications << " notifications: " << what;
    return report.str();
}

}  // namespace

StormOutcome stormNotifications(testhost::Host& host, uint64_t count, uint64_t seed) {
    StormOutcome outcome;
    Books books(host);
    books.warmUpModule();
    Random random(seed);
    KvsSetJournalEnabled(0);

    testhost::Instance& instance = host.embed();
    const int control = testhost::controlOf(instance);
    NPObject* page = host.scriptObject(instance);
    std::vector<testhost::Listener*> listeners;
    for (const char* event : kEventNames) {
        testhost::Listener& listener = host.makeListener();
        host.call(page, "AddEventListener", {testhost::stringValue(event), testhost::objectValue(listener.object)});
        listeners.push_back(&listener);
    }
    // Recorded calls would pile up with every message and look like growth in private bytes;
    // reset() turns recording on again.
    host.keepWin32Calls(false);
    // Copied by the stand-in into a new heap block at every post, as the control library does.
    std::vector<Notification> kinds;
    for (int i = 0; i < kNotificationKinds; ++i) kinds.push_back(randomNotification(random));

    std::string wrong = control ? std::string() : "the instance did not start";
    const DWORD started = GetTickCount();
    while (wrong.empty() && outcome.notifications < count) {
        // The last batch takes what is left: a count of 1200 runs as 500, 500 and 200.
        const uint64_t batch = count - outcome.notifications < kBatch ? count - outcome.notifications : kBatch;
        for (uint64_t i = 0; i < batch && wrong.empty(); ++i) {
            const Notification& notification = kinds[random.below(kNotificationKinds)];
            const std::vector<uint8_t>& bytes = notification.record;
            void* record = KvsPostNotify(control, notification.code, bytes.empty() ? nullptr : bytes.data(),
                                         static_cast<int>(bytes.size()));
            // A null result is a refusal only when there were bytes to copy, since an empty record
            // has no copy to return.
            if (!record && !bytes.empty()) wrong = "the message queue refused a notification";
            // Tracked before the pump, so that a free during delivery is counted.
            host.trackRecord(record);
            ++outcome.notifications;
        }
        host.pump();
        host.clearWindowMessages();
        if (wrong.empty()) wrong = books.afterStep(true);
        // The calls are added up and dropped after each batch, or the lists themselves would grow
        // for the whole run.
        for (testhost::Listener* listener : listeners) {
            outcome.listenerCalls += listener->calls.size();
            listener->calls.clear();
        }
        // A run shorter than the warm-up takes its first figures after its first batch instead.
        if (outcome.notifications == kWarmUp || (count < kWarmUp && outcome.privateBytesBefore == 0)) {
            const ProcessFigures figures = processFigures();
            outcome.privateBytesBefore = figures.privateBytes;
            outcome.handlesBefore = figures.handles;
            outcome.windowsBefore = figures.windows;
        }
    }
    outcome.seconds = (GetTickCount() - started) / 1000.0;
    // Taken while the instance is still alive, as the first figures were, so its own windows and
    // handles appear on both sides.
    const ProcessFigures figures = processFigures();
    outcome.privateBytesAfter = figures.privateBytes;
    outcome.handlesAfter = figures.handles;
    outcome.windowsAfter = figures.windows;

    host.release(page);
    host.reset();
    if (wrong.empty()) wrong = books.balanced();
    if (wrong.empty() && outcome.privateBytesAfter > outcome.privateBytesBefore + kStormPrivateBytesBound) {
        wrong = "private bytes grew from " + std::to_string(outcome.privateBytesBefore) + " to " +
                std::to_string(outcome.privateBytesAfter);
    }
    // Handles get no allowance for growth but may drop; the window count below must match exactly.
    if (wrong.empty() && outcome.handlesAfter > outcome.handlesBefore) {
        wrong = "handles grew from " + std::to_string(outcome.handlesBefore) + " to " +
                std::to_string(outcome.handlesAfter);
    }
    if (wrong.empty() && outcome.windowsAfter != outcome.windowsBefore) {
        wrong = "windows went from " + std::to_string(outcome.windowsBefore) + " to " +
                std::to_string(outcome.windowsAfter);
    }
    KvsReset();
    outcome.passed = wrong.empty();
    if (!outcome.passed) outcome.report = fail(outcome, seed, wrong);
    return outcome;
}

}  // namespace stress
