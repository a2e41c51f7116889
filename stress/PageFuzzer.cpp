// The fuzzer: seeded random page traffic through the test host, the books checked after every step.
#include "stress/PageFuzzer.h"

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <sstream>
#include <vector>

#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/Books.h"
#include "stress/PageNames.h"
#include "stress/Random.h"
#include "stress/RandomValues.h"
#include "testhost/ControlLibrary.h"

#include "host/ModuleState.h"

namespace stress {

namespace {

using testhost::Host;
using testhost::Instance;
using testhost::Listener;

constexpr size_t kStepsShown = 24;
// Four more than there are slots, so that attaches with every slot taken occur in the middle of an
// epoch too.
constexpr int kMostInstances = kInstanceSlots + 4;
constexpr size_t kListenersAsArguments = 32;

// registerListener() casts a random number from 0 to 6 to this type and uses the same number to
// pick the text for the log. A new value needs a new text at the same position and a larger range
// there.
enum class Behaviour { Plain, Raises, DestroysItsInstance, DestroysAnother, Replaces, CallsBack, Embeds };

// books_ takes its baseline during construction, so no instance may be alive then. All choices
// come from random_, including those made inside listeners: adding, removing or reordering a
// single draw makes an old seed play a different run.
class PageFuzzer {
public:
    PageFuzzer(Host& host, uint64_t seed) : host_(host), random_(seed), seed_(seed), books_(host) {}

    FuzzOutcome run(uint64_t steps);
    std::string lastSteps() const;
    uint64_t seed() const { return seed_; }
    uint64_t step() const { return outcome_.figures.steps; }

private:
    // The entry stays after its instance is destroyed, and so does the page if it was handed out.
    // Script calls therefore also reach objects whose instance is gone. The page holds a reference
    // that releasePage() gives back, or the host's reset at the end of the epoch.
    struct Embedded {
        Instance* instance;
        NPObject* page;  // handed out by the host, or null
    };

    void oneStep();
    void note(const std::string& line);
    bool check(const std::string& wrong);
    void startEpoch();
    void endEpoch();
    void checkSlots();

    // Steps
    void scriptCall();
    void notify();
    void fireRegionChanged();
    void registerListener();
    void registerAgain();
    void create();
    void attach(bool failingStart);
    void destroy();
    void handOutPage();
    void releasePage();
    void armAllocationFailure();
    void resize();

    // Helpers
    int liveInstance();                 // index of a random live instance, or -1
    int destroyable();                  // the same, but never the epoch's first instance
    int liveCount() const;
    int startedInstance();              // one with a control, or -1
    int anyPage();                      // index of a random embedded object with a page, or -1
    std::vector<NPObject*> argumentObjects();
    std::vector<NPVariant> randomArguments(const char* name, bool listenerCall);
    const char* randomName(std::string* storage);
    Listener& newListener(Behaviour behaviour, int owner, int event);
    std::string callLine(const char* form, int index, const char* name, const std::vector<NPVariant>& args);

    Host& host_;
    Random random_;
    uint64_t seed_;
    Books books_;
    FuzzOutcome outcome_;
    // Only grows until endEpoch() clears it, so an index means the same instance for the whole
    // epoch. A deque keeps references to its elements valid when a listener embeds another
    // instance in the middle of a call; a vector could move them.
    std::deque<Embedded> embedded_;
    // Borrowed pointers: the host owns the listeners, and its reset ends them, after which
    // endEpoch() empties this list.
    std::vector<Listener*> plainListeners_;  // the ones a page may pass as arguments
    std::deque<std::string> recent_;
    std::string failure_;
    // The step number at which the current epoch closes, not its length.
    uint64_t epochEnd_ = 0;
    // Is 1 while a listener carries out its behaviour, else 0.
    int callbackDepth_ = 0;
};

// The crash and abort handlers get no argument of ours, so they find the fuzzer here. run() sets
// it and clears it again, which allows one run at a time in the process; while it is null the
// handlers print nothing.
PageFuzzer* running = nullptr;

// A crash inside the module must still say how to reach it again.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* pointers) {
    if (running) {
        // The step count comes first and the seed second: a crash at step 812 with seed 7 gives
        // "812 7". That run draws the same numbers and ends at the crashing step.
        std::fprintf(stderr, "fuzz: seed %llu crashed at step %llu with exception 0x%08lx\n"
                             "reproduce: bash tools/fuzz.sh %llu %llu\nlast steps:\n%s",
                     static_cast<unsigned long long>(running->seed()),
                     static_cast<unsigned long long>(running->step()),
                     static_cast<unsigned long>(pointers->ExceptionRecord->ExceptionCode),
                     static_cast<unsigned long long>(running->step()),
                     static_cast<unsigned long long>(running->seed()), running->lastSteps().c_str());
        std::fflush(stderr);
    }
    // Leaves the exception unhandled, so the process still ends as a crash after the report.
    return EXCEPTION_CONTINUE_SEARCH;
}

// Only adds the report: when a SIGABRT handler returns, abort() ends the process all the same.
void reportAbort(int) {
    if (running) {
        const ProcessFigures figures = processFigures();
        std::fprintf(stderr, "fuzz: %zu private bytes, %lu handles, %lu windows\n", figures.privateBytes,
                     figures.handles, figures.windows);
        std::fprintf(stderr, "fuzz: seed %llu aborted at step %llu\nreproduce: bash tools/fuzz.sh %llu %llu\n"
                             "last steps:\n%s",
                     static_cast<unsigned long long>(running->seed()),
                     static_cast<unsigned long long>(running->step()),
                     static_cast<unsigned long long>(running->step()),
                     static_cast<unsigned long long>(running->seed()), running->lastSteps().c_str());
        std::fflush(stderr);
    }
}

FuzzOutcome PageFuzzer::run(uint64_t steps) {
    running = this;
    // Both former handlers are kept and put back below, so that a crash after the run is not
    // reported as one of the fuzzer's.
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(reportCrash);
    void (*previousAbort)(int) = std::signal(SIGABRT, reportAbort);
    books_.warmUpModule();
    KvsSetJournalEnabled(1);
    startEpoch();
    while (outcome_.figures.steps < steps && failure_.empty()) {
        // Counted before the step is done, so that notes and crash reports carry the number of the
        // step under way, starting at 1.
        ++outcome_.figures.steps;
        oneStep();
        // A failure found by the step itself comes first; the books are then not asked.
        if (failure_.empty()) check(books_.afterStep(true));
        // The last step closes its epoch early, so that a short run is balanced too: with 1000
        // steps the earliest regular end, step 1500, is never reached.
        if (failure_.empty() && (outcome_.figures.steps >= epochEnd_ || outcome_.figures.steps == steps)) {
            endEpoch();
            // Without steps left no epoch is begun, as its first instance would stay alive after
            // the run.
            if (outcome_.figures.steps < steps) startEpoch();
        }
    }
    if (!failure_.empty()) {
        // Whatever is still alive goes, so that the process ends cleanly.
        host_.reset();
        KvsReset();
    }
    SetUnhandledExceptionFilter(previous);
    std::signal(SIGABRT, previousAbort);
    running = nullptr;
    outcome_.passed = failure_.empty();
    if (!outcome_.passed) {
        std::ostringstream report;
        report << "fuzz: seed " << seed_ << " failed at step " << outcome_.figures.steps << ": " << failure_
               << "\nreproduce: bash tools/fuzz.sh " << outcome_.figures.steps << " " << seed_
               << "\nlast steps:\n"
               << lastSteps();
        outcome_.report = report.str();
    }
    return outcome_;
}

std::string PageFuzzer::lastSteps() const {
    std::string lines;
    for (const std::string& line : recent_) lines += "  " + line + "\n";
    return lines;
}

void PageFuzzer::note(const std::string& line) {
    // Drops the oldest line once 24 are held, which bounds the memory of a long run and the length
    // of a report.
    if (recent_.size() == kStepsShown) recent_.pop_front();
    recent_.push_back("#" + std::to_string(outcome_.figures.steps) + " " + line);
}

// Answers whether all was well, so that a caller can stop at once. An earlier failure is not
// overwritten, since later ones are often its consequences.
bool PageFuzzer::check(const std::string& wrong) {
    if (!wrong.empty() && failure_.empty()) failure_ = wrong;
    return wrong.empty();
}

// Each epoch's first instance stays until the epoch ends, as a page keeps its
// main view: the analysis library is then loaded and unloaded once per epoch.
// (Each load of the stand-in analysis library costs the process a thread-local
// slot that its runtime never gives back, and a process has about a thousand.)
void PageFuzzer::startEpoch() {
    // An epoch lasts 1500 to 4499 steps. One begun after step 3500 with a draw of 2000 ends at
    // step 7000.
    epochEnd_ = outcome_.figures.steps + 1500 + random_.below(3000);
    note("embed instance0, which stays for the epoch");
    Instance& instance = host_.embed();
    // Becomes index 0, the one that destroyable() leaves out and that a listener does not destroy
    // even as its own instance.
    embedded_.push_back({&instance, host_.scriptObject(instance)});
    ++outcome_.figures.instancesMade;
}

void PageFuzzer::endEpoch() {
    note("every instance destroyed, the page's objects released");
    host_.reset();
    embedded_.clear();
    plainListeners_.clear();
    check(books_.balanced());
    KvsReset();
    host_.keepWin32Calls(false);
    // Left out after a failure, where further instances would only be built on a state known to be
    // wrong.
    if (failure_.empty()) checkSlots();
    ++outcome_.figures.epochs;
}

// After an epoch's churn every slot is free again: as many instances as the
// module has slots all start, and the next one is refused a control.
void PageFuzzer::checkSlots() {
    note("embed " + std::to_string(kInstanceSlots + 1) + " instances: all but the last start");
    // Runs one time more than there are slots. These instances are not entered in embedded_; the
    // host's reset below takes them down.
    for (int i = 0; i <= kInstanceSlots && failure_.empty(); ++i) {
        const bool started = testhost::controlOf(host_.embed()) != 0;
        if (i < kInstanceSlots && !started) {
            check("instance " + std::to_string(i + 1) + " of " + std::to_string(kInstanceSlots) +
                  " found no free slot after the epoch: a slot was not given back");
        }
        if (i == kInstanceSlots && started) {
            check("instance " + std::to_string(kInstanceSlots + 1) + " started with every slot taken");
        }
    }
    host_.reset();
    KvsReset();
    host_.keepWin32Calls(false);
    check(books_.balanced());
}

void PageFuzzer::oneStep() {
    // liveInstance() draws a number although only its sign matters here, so this test is part of
    // the seed's sequence.
    if (liveInstance() < 0) {
        create();
        return;
    }
    // The bounds are cumulative, in thousandths: 540 for script calls, then 750 - 540 = 210 for
    // notifications, and only 5 for an attach with a failing start. The real shares differ
    // somewhat, since an action without a suitable target does another one or nothing.
    const uint32_t roll = random_.below(1000);
    if (roll < 540) return scriptCall();
    if (roll < 750) return notify();
    if (roll < 770) return fireRegionChanged();
    if (roll < 815) return registerListener();
    if (roll < 830) return registerAgain();
    if (roll < 860) return create();
    if (roll < 885) return attach(false);
    if (roll < 890) return attach(true);
    if (roll < 920) return destroy();
    if (roll < 940) return handOutPage();
    if (roll < 950) return releasePage();
    if (roll < 975) return armAllocationFailure();
    return resize();
}

// ---- Script calls ----------------------------------------------------------

const char* PageFuzzer::randomName(std::string* storage) {
    // Eleven names out of twelve come straight from the table and leave storage untouched. For the
    // others the answer points into storage, which the caller must keep for as long as it uses the
    // name.
    if (!random_.oneIn(12)) return kPageNames[random_.below(kPageNameCount)].name;
    std::string name = kPageNames[random_.below(kPageNameCount)].name;
    switch (random_.below(5)) {
    // Flips the case bit of an ASCII letter: 'A' (0x41) becomes 'a' (0x61) and the other way
    // round.
    case 0: name[0] = static_cast<char>(name[0] ^ 0x20); break;  // case changed
    case 1: name += "x"; break;
    case 2: name.pop_back(); break;
    case 3: name = kEventNames[random_.below(kEventNameCount)]; break;
    // At most 64 bytes, and the assignment from c_str() ends the name at the first zero byte. It
    // may come out empty.
    default: name = randomText(random_).substr(0, 64).c_str(); break;
    }
    *storage = name;
    return storage->c_str();
}

// The objects are borrowed without a reference of their own, so the list is made afresh for each
// use. Pages of destroyed instances are in it as well.
std::vector<NPObject*> PageFuzzer::argumentObjects() {
    std::vector<NPObject*> objects;
    for (Listener* listener : plainListeners_) objects.push_back(listener->object);
    for (const Embedded& object : embedded_) {
        if (object.page) objects.push_back(object.page);
    }
    return objects;
}

std::vector<NPVariant> PageFuzzer::randomArguments(const char* name, bool listenerCall) {
    std::vector<NPVariant> args;
    const std::vector<NPObject*> objects = argumentObjects();
    // Two thirds of the listener calls begin with an event name and a listener; the rest are
    // random from the first argument on.
    if (listenerCall && !random_.oneIn(3)) {
        // A well-formed registration, now and then with a name that is not quite an event's.
        std::string event = kEventNames[random_.below(kEventNameCount)];
        if (random_.oneIn(6)) event = randomText(random_);
        args.push_back(testhost::stringValue(event));
        if (plainListeners_.empty() || random_.oneIn(5)) {
            args.push_back(randomValue(random_, objects));
        } else {
            args.push_back(testhost::objectValue(plainListeners_[random_.below(
                static_cast<uint32_t>(plainListeners_.size()))]->object));
        }
    }
    (void)name;
    // From 0 to 8 arguments, but the loop below only fills up. After a registration's two
    // arguments a count of 5 adds three more, and a count of 1 adds none and removes none.
    const uint32_t count = random_.below(9);
    // Half the calls are made of the kinds handlers take, so that more of them pass their checks.
    const bool plausible = random_.oneIn(2);
    while (args.size() < count) {
        args.push_back(plausible ? plausibleValue(random_) : randomValue(random_, objects));
    }
    return args;
}

// A null name stands for calling the object itself: "call" with index 2 gives "call page2(...)",
// with a name "call page2.name(...)".
std::string PageFuzzer::callLine(const char* form, int index, const char* name, const std::vector<NPVariant>& args) {
    std::string line = std::string(form) + " page" + std::to_string(index) + (name ? std::string(".") + name : "") + "(";
    for (size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + shortDescription(args[i]);
    return line + ")";
}

void PageFuzzer::scriptCall() {
    const int index = anyPage();
    if (index < 0) return handOutPage();
    // Stays valid through the call, whatever a listener does meanwhile: listeners may destroy the
    // instance, but none of them releases a page.
    NPObject* page = embedded_[index].page;
    std::string storage;
    const char* name = randomName(&storage);
    const bool listenerName = std::string(name) == "AddEventListener";
    const uint32_t form = random_.below(100);
    ++outcome_.figures.scriptCalls;
    bool served = false;
    if (form < 50) {
        std::vector<NPVariant> args = randomArguments(name, listenerName);
        note(callLine("call", index, name, args));
        host_.call(page, name, args, &served);
    } else if (form < 60) {
        // Straight to invoke, as a host may call it without asking hasMethod first.
        std::vector<NPVariant> args = randomArguments(name, listenerName);
        note(callLine("invoke", index, name, args));
        // Starts as an integer, which owns nothing: if the module serves the call without setting
        // a result, the release below has nothing to free. An unserved call has no result to
        // release.
        NPVariant result = testhost::intValue(77);
        served = page->_class->invoke(page, host_.identifier(name), args.data(),
                                      static_cast<uint32_t>(args.size()), &result);
        if (served) host_.hostTable().releasevariantvalue(&result);
    } else if (form < 75) {
        const NPVariant value = randomValue(random_, argumentObjects());
        note(callLine("assign", index, name, {value}));
        served = host_.setProperty(page, name, value);
    } else if (form < 80) {
        const NPVariant value = randomValue(random_, argumentObjects());
        note(callLine("setProperty", index, name, {value}));
        // Calls the object's class directly, past host_.setProperty(), as the invoke form above
        // does for methods.
        served = page->_class->setProperty(page, host_.identifier(name), &value);
    } else if (form < 88) {
        note(callLine("read", index, name, {}));
        testhost::Value ignored;
        served = host_.getProperty(page, name, &ignored);
    } else {
        // The object itself is called with arguments shaped mostly like a registration, although
        // no name is involved.
        std::vector<NPVariant> args = randomArguments(nullptr, true);
        note(callLine("call", index, nullptr, args));
        host_.callDefault(page, args, &served);
    }
    if (served) ++outcome_.figures.servedCalls;
}

// ---- Listeners -------------------------------------------------------------

Listener& PageFuzzer::newListener(Behaviour behaviour, int owner, int event) {
    Listener& listener = host_.makeListener();
    if (behaviour == Behaviour::Plain) {
        // The newest ones serve as arguments; the host keeps every listener until the epoch ends.
        if (plainListeners_.size() == kListenersAsArguments) plainListeners_.erase(plainListeners_.begin());
        plainListeners_.push_back(&listener);
    }
    listener.raiseStructuredException = behaviour == Behaviour::Raises;
    // Captures the owner's index rather than a pointer or reference to its entry. The call may
    // come much later, even during the reset that ends the epoch, and the index still holds then.
    listener.onCall = [this, behaviour, owner, event](const std::vector<testhost::Value>&) {
        // Counted ahead of the depth test, so calls that arrive inside another listener's
        // behaviour are in the figure too.
        ++outcome_.figures.listenerCalls;
        // Only the outermost listener acts. Otherwise a listener that calls back could set off
        // itself or others again and again, until the stack ran out.
        if (callbackDepth_ > 0) return;
        ++callbackDepth_;
        Embedded& mine = embedded_[owner];
        switch (behaviour) {
        case Behaviour::DestroysItsInstance:
            // The same listener may be called again after it has destroyed its instance, hence the
            // look at destroyed before a second destroy.
            if (owner != 0 && !mine.instance->destroyed) host_.destroy(*mine.instance);
            break;
        case Behaviour::DestroysAnother: {
            const int other = destroyable();
            if (other >= 0) host_.destroy(*embedded_[other].instance);
            break;
        }
        case Behaviour::Replaces:
            if (mine.page) {
                // The new listener is a plain one, so a replacement does not replace itself in
                // turn. The old one is being replaced while its own call is still running, which
                // is the point of this behaviour.
                Listener& next = newListener(Behaviour::Plain, owner, event);
                host_.call(mine.page, "AddEventListener",
                           {testhost::stringValue(kEventNames[event]), testhost::objectValue(next.object)});
            }
            break;
        case Behaviour::CallsBack:
            if (mine.page) {
                // Lives until the end of this block, because name may point into it during the
                // call.
                std::string storage;
                const char* name = randomName(&storage);
                host_.call(mine.page, name, randomArguments(name, false));
            }
            break;
        case Behaviour::Embeds:
            if (liveCount() < kMostInstances) {
                // The page is left null; a later step may hand one out.
                embedded_.push_back({&host_.embed(), nullptr});
                ++outcome_.figures.instancesMade;
            }
            break;
        default:
            break;
        }
        --callbackDepth_;
    };
    return listener;
}

void PageFuzzer::registerListener() {
    const int index = anyPage();
    if (index < 0) return handOutPage();
    int event = static_cast<int>(random_.below(kEventNameCount));
    Behaviour behaviour = static_cast<Behaviour>(random_.below(7));
    // The region-changed callback runs unguarded, as the control library calls
    // it directly: a listener that raises is not given to it.
    if (behaviour == Behaviour::Raises && event == kRegionChangedEvent) event = 0;
    static const char* const behaviours[] = {"plain", "raising", "destroying its instance", "destroying another",
                                             "replacing itself", "calling back", "embedding"};
    note(std::string("page") + std::to_string(index) + ".AddEventListener(\"" + kEventNames[event] + "\", " +
         behaviours[static_cast<int>(behaviour)] + " listener)");
    Listener& listener = newListener(behaviour, index, event);
    host_.call(embedded_[index].page, "AddEventListener",
               {testhost::stringValue(kEventNames[event]), testhost::objectValue(listener.object)});
}

// The same object registered twice for an event while the module holds the
// only reference to it (as a page's function that nothing else keeps), then
// replaced by another: the module keeps it alive across the second
// registration, holds one reference to each listener it keeps, and gives the
// replaced one back exactly once.
void PageFuzzer::registerAgain() {
    int index = anyPage();
    if (index < 0 || embedded_[index].instance->destroyed) return handOutPage();
    NPObject* page = embedded_[index].page;
    const int event = static_cast<int>(random_.below(kEventNameCount));
    const NPVariant name = testhost::stringValue(kEventNames[event]);
    note("page" + std::to_string(index) + ".AddEventListener(\"" + kEventNames[event] +
         "\", held by the module alone) twice, then replaced");
    // Zero takes back a failure armed by an earlier step.
    host_.failAllocation(0);  // a refused registration would hold nothing to check
    Listener& alone = host_.makeListener();
    NPObject* object = alone.object;
    host_.call(page, "AddEventListener", {name, testhost::objectValue(object)});
    // Two references are expected, the host's and the module's, so the message subtracts the
    // host's one.
    if (!check(host_.objectReferences(object) == 2 ? "" : "a registered listener holds " +
               std::to_string(host_.objectReferences(object) - 1) + " references of the module, not 1")) {
        return;
    }
    // The count through this method goes from 2 to 1 here, stays 1 after the second registration,
    // and reaches 0 when another listener takes the place.
    host_.release(object);
    alone.object = nullptr;  // the page's reference is given back: reset() must not give it again
    host_.call(page, "AddEventListener", {name, testhost::objectValue(object)});
    // Whether the object is alive is asked first, and its references are only counted if it is. A
    // module that released the old listener before retaining the new one would have freed this
    // object, as both are the same.
    if (!check(host_.isLiveObject(object) && host_.objectReferences(object) == 1
                   ? "" : "a listener registered again lost its reference: it was released before it was retained")) {
        return;
    }
    // This one may join the argument list. The one held by the module alone was made without
    // newListener(), as its object is about to go and must not be passed again.
    Listener& next = newListener(Behaviour::Plain, index, event);
    host_.call(page, "AddEventListener", {name, testhost::objectValue(next.object)});
    if (!check(host_.objectReferences(next.object) == 2 ? "" : "a replacing listener holds " +
               std::to_string(host_.objectReferences(next.object) - 1) + " references of the module, not 1")) {
        return;
    }
    check(host_.isLiveObject(object) ? "a replaced listener was not given back" : "");
}

// ---- Notifications ---------------------------------------------------------

void PageFuzzer::notify() {
    const int index = startedInstance();
    if (index < 0) return create();
    const Notification notification = randomNotification(random_);
    note("notify instance" + std::to_string(index) + " code " + std::to_string(notification.code) + " (" +
         notification.what + ")");
    ++outcome_.figures.notifications;
    // startedInstance() has just seen a control on this instance, so a refusal counts as a failure
    // and not as bad luck.
    if (!testhost::postNotify(host_, *embedded_[index].instance, notification.code, notification.record)) {
        check("the stand-in could not post a notification to a started instance");
    }
}

void PageFuzzer::fireRegionChanged() {
    const int index = startedInstance();
    if (index < 0) return create();
    const int control = testhost::controlOf(*embedded_[index].instance);
    note("region changed on instance" + std::to_string(index));
    ++outcome_.figures.notifications;
    // Draws from the full range, negative values included. The short takes the low 16 bits of its
    // draw.
    KvsFireRegionChanged(control, static_cast<short>(random_.bits32()), static_cast<long>(random_.bits32()),
                         static_cast<long>(random_.bits32()), static_cast<long>(random_.bits32()),
                         static_cast<long>(random_.bits32()));
}

// ---- Instances -------------------------------------------------------------

void PageFuzzer::create() {
    // Mostly a handful of instances, now and then more than the module has slots for:
    // each window made or destroyed costs the window manager a repaint of every
    // window beneath it, so a page of twenty for long would only make the run slow.
    const int live = liveCount();
    // Up to 6 live instances one is always made. With 7 it is every second time, with 10 every
    // fifth, and at the limit not at all; otherwise an instance is destroyed instead.
    if (live >= kMostInstances || (live > 6 && !random_.oneIn(static_cast<uint32_t>(live - 5)))) return destroy();
    std::vector<std::pair<std::string, std::string>> params;
    // Besides two lower-case names the list has one in mixed case, one unknown and one empty. Each
    // parameter picks anew, so the same name can occur twice with different values.
    const char* names[] = {"videowindbarcolor", "videowindtextcolor", "VideoWindBarColor", "other", ""};
    for (uint32_t count = random_.below(4); count > 0; --count) {
        params.emplace_back(random_.pick(names), randomText(random_).substr(0, 300).c_str());
    }
    note("create instance" + std::to_string(embedded_.size()) + " with " + std::to_string(params.size()) +
         " parameters");
    Instance& instance = host_.create(params);
    // Entered before the attach, which searches embedded_ for an instance without a window.
    embedded_.push_back({&instance, nullptr});
    ++outcome_.figures.instancesMade;
    if (random_.oneIn(2)) attach(false);
    // A page mostly asks for the object at once and listens to a few events.
    if (instance.destroyed || random_.oneIn(8)) return;
    const int index = static_cast<int>(embedded_.size()) - 1;
    embedded_[index].page = host_.scriptObject(instance);
    // The events are drawn independently, so one may come up twice, and the later listener then
    // replaces the earlier. The loop ends early if there is no page.
    for (uint32_t count = random_.below(kEventNameCount + 1); count > 0 && embedded_[index].page; --count) {
        const int event = static_cast<int>(random_.below(kEventNameCount));
        Listener& listener = newListener(Behaviour::Plain, index, event);
        host_.call(embedded_[index].page, "AddEventListener",
                   {testhost::stringValue(kEventNames[event]), testhost::objectValue(listener.object)});
    }
}

void PageFuzzer::attach(bool failingStart) {
    // Mostly one without a window yet, now and then one again: every attach gives
    // the instance another window of the host, and windows that pile up on the
    // frame slow everything the window manager does.
    int index = -1;
    for (size_t i = 0; i < embedded_.size() && index < 0; ++i) {
        if (!embedded_[i].instance->destroyed && !embedded_[i].instance->hwnd) index = static_cast<int>(i);
    }
    if (index < 0) {
        // With no instance waiting for a window, seven times out of eight a new one is made; the
        // eighth time a live one is attached again.
        if (!random_.oneIn(8)) return create();
        index = liveInstance();
        if (index < 0) return create();
    }
    note(std::string("attach instance") + std::to_string(index) + (failingStart ? " with a failing start" : ""));
    // Set for this one attach and put back right after it, so that later starts are not affected.
    if (failingStart) KvsSetAnswer("initSuveillanceDll", 1);
    // The answer is not looked at, since a full set of slots or a failed allocation may rightly
    // refuse the start. What counts is that the books hold afterwards.
    host_.attach(*embedded_[index].instance, 100 + random_.below(800), 100 + random_.below(600),
                 static_cast<int>(random_.below(2)));
    if (failingStart) KvsSetAnswer("initSuveillanceDll", 0);
}

void PageFuzzer::destroy() {
    const int index = destroyable();
    if (index < 0) return;
    note("destroy instance" + std::to_string(index));
    host_.destroy(*embedded_[index].instance);
    // Covers only destruction as a step of its own, not instances that a listener destroys or the
    // end of an epoch takes down.
    ++outcome_.figures.instancesDestroyed;
}

void PageFuzzer::handOutPage() {
    const int index = liveInstance();
    if (index < 0) return create();
    // An entry holds one page at most: asking again would overwrite the pointer and lose the
    // reference it stands for.
    if (embedded_[index].page) return;
    note("script object of instance" + std::to_string(index));
    embedded_[index].page = host_.scriptObject(*embedded_[index].instance);
}

void PageFuzzer::releasePage() {
    const int index = anyPage();
    if (index < 0) return;
    note("release the script object of instance" + std::to_string(index));
    host_.release(embedded_[index].page);
    // Null keeps the page from being used or released again, and lets handOutPage() ask for a new
    // one.
    embedded_[index].page = nullptr;
}

// The failure meets whichever later step makes the drawn allocation, the first to the sixth from
// now, unless registerAgain() disarms it before.
void PageFuzzer::armAllocationFailure() {
    const int nth = 1 + static_cast<int>(random_.below(6));
    note("allocation " + std::to_string(nth) + " from now fails");
    host_.failAllocation(nth);
    ++outcome_.figures.allocationFailuresArmed;
}

void PageFuzzer::resize() {
    const int index = startedInstance();
    if (index < 0) return;
    note("resize instance" + std::to_string(index));
    host_.resize(*embedded_[index].instance, 50 + random_.below(1200), 50 + random_.below(900));
    // Pumped here so that what the resize has queued is handled before the books are checked for
    // this step.
    host_.pump();
}

// Each live instance is equally likely. Without any, no number is drawn.
int PageFuzzer::liveInstance() {
    std::vector<int> live;
    for (size_t i = 0; i < embedded_.size(); ++i) {
        if (!embedded_[i].instance->destroyed) live.push_back(static_cast<int>(i));
    }
    return live.empty() ? -1 : live[random_.below(static_cast<uint32_t>(live.size()))];
}

int PageFuzzer::destroyable() {
    std::vector<int> live;
    // Starts at 1 to leave out the epoch's first instance, so -1 can also mean that this one is
    // the only one left.
    for (size_t i = 1; i < embedded_.size(); ++i) {
        if (!embedded_[i].instance->destroyed) live.push_back(static_cast<int>(i));
    }
    return live.empty() ? -1 : live[random_.below(static_cast<uint32_t>(live.size()))];
}

int PageFuzzer::liveCount() const {
    int live = 0;
    for (const Embedded& object : embedded_) live += object.instance->destroyed ? 0 : 1;
    return live;
}

// Asking the stand-in which instance has a control is slow: a few live
// instances are tried at random instead of all being asked.
int PageFuzzer::startedInstance() {
    std::vector<int> live;
    for (size_t i = 0; i < embedded_.size(); ++i) {
        if (!embedded_[i].instance->destroyed) live.push_back(static_cast<int>(i));
    }
    // An instance without a control leaves the list, so none is asked twice. An answer of -1 does
    // not prove that none is started: with one control among five live instances, four tries miss
    // it one time in five. Callers must treat it as not found.
    for (int tries = 0; tries < 4 && !live.empty(); ++tries) {
        const uint32_t pick = random_.below(static_cast<uint32_t>(live.size()));
        if (testhost::controlOf(*embedded_[live[pick]].instance)) return live[pick];
        live.erase(live.begin() + pick);
    }
    return -1;
}

// Looks only for a page and not at destroyed, so a caller that needs a live instance must check
// that itself, as registerAgain() does.
int PageFuzzer::anyPage() {
    std::vector<int> pages;
    for (size_t i = 0; i < embedded_.size(); ++i) {
        if (embedded_[i].page) pages.push_back(static_cast<int>(i));
    }
    return pages.empty() ? -1 : pages[random_.below(static_cast<uint32_t>(pages.size()))];
}

}  // namespace

// The host must have no instance alive, as the books take their baseline here. The same seed draws
// the same steps again as long as the module behaves the same.
FuzzOutcome fuzzPage(Host& host, uint64_t steps, uint64_t seed) {
    PageFuzzer fuzzer(host, seed);
    return fuzzer.run(steps);
}

// Served calls are a part of the script calls: 1000 calls with 400 served means that 600 were
// turned down. Calls that listeners make back into a page are in neither figure.
std::string describe(const FuzzFigures& figures) {
    std::ostringstream text;
    text << figures.steps << " steps: " << figures.scriptCalls << " script calls (" << figures.servedCalls
         << " served), " << figures.notifications << " notifications, " << figures.listenerCalls
         << " listener calls, " << figures.instancesMade << " instances made, " << figures.instancesDestroyed
         << " destroyed, " << figures.allocationFailuresArmed << " allocation failures armed, " << figures.epochs
         << " times all balanced";
    return text.str();
}

}  // namespace stress
