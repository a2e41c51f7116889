// What a script call and a notification cost in the module, measured side by
// side with a common string-keyed dispatcher, with the rows called directly
// and with a bare window procedure; and what 10^6 of each leave behind.
// Prints every figure and ratio with its target; answers 1 when one is missed.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/StringKeyedDispatcher.h"
#include "bench/Timing.h"
#include "control/KorvessaCtrl.h"
#include "guard/FailureGuard.h"
#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"
#include "host/HostFuncs.h"
#include "host/Plugin.h"
#include "script/DataRows.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "stress/Books.h"
#include "testhost/Host.h"

namespace {

using bench::Measured;

// Many short rounds: the fastest of them is the one least disturbed by the rest of the machine.
constexpr int kPerRound = 5000;
constexpr int kRounds = 60;
constexpr int kNotifyPerRound = 1000;
constexpr int kNotifyRounds = 40;
constexpr int kGrowthCount = 1000000;
constexpr UINT kPluginNotify = WM_USER + 1;

// Counts missed targets over all sections, so one miss does not stop the later measurements; main
// turns it into the exit code.
int missed = 0;

// Prints and counts only. The caller makes the comparison and passes its outcome as `met`, so
// `relation` and `target` must be kept in step with that expression by hand.
void verdict(const char* what, double value, const char* relation, double target, bool met) {
    std::printf("  %-58s %8.2f  (target %s %.2f)  %s\n", what, value, relation, target, met ? "met" : "MISSED");
    if (!met) ++missed;
}

// ---- Script calls ------------------------------------------------------------

struct Page {
    // Borrowed: main holds the reference and releases it after the last use of the page.
    NPObject* object;
    NPClass* objectClass;

    // As a browser calls a method: hasMethod, then invoke, then the result taken over.
    bool call(NPIdentifier name, const NPVariant* args, uint32_t count) const {
        // An unknown name ends here without an invoke, so its measured call is the lookup and
        // little else.
        if (!objectClass->hasMethod(object, name)) return false;
        NPVariant result;
        // Set beforehand so that the check after the call reads a defined type even if the row
        // leaves the result untouched.
        result.type = NPVariantType_Void;
        const bool served = objectClass->invoke(object, name, args, count, &result);
        // Strings and objects are the variants that carry something to give back. Without the
        // release, such an answer would stay allocated after the call and show up in the growth
        // figures.
        if (served && (result.type == NPVariantType_String || result.type == NPVariantType_Object)) {
            testhost::Host::get().hostTable().releasevariantvalue(&result);
        }
        return served;
    }
    bool has(NPIdentifier name) const { return objectClass->hasMethod(object, name); }
};

// Volatile, so the compiler has to keep each write and cannot drop a measured call because its
// answer is unused.
volatile int sink = 0;

// Times all variants in one table, takes the empty operation's time off the others and then forms
// the ratios for the targets. The direct and library rows show how much of a script call is spent
// on the way to the library.
void scriptCalls(testhost::Host& host, testhost::Instance& instance, const Page& page) {
    // The identifiers are made before the timing starts, so creating them is not part of any
    // figure.
    const NPIdentifier showBurning = host.identifier("ShowBurning");
    const NPIdentifier setVolume = host.identifier("SetVolume");
    const NPIdentifier loginDevice = host.identifier("LoginDevice");
    // These three stand for the start, middle and end of the method table; if rows are moved, the
    // names must be chosen again or the lookup ratios lose their meaning.
    const NPIdentifier firstRow = host.identifier("AddEventListener");
    const NPIdentifier middleRow = host.identifier("SetFisheyeParams");
    const NPIdentifier lastRow = host.identifier("SetCommonCfg");
    const NPIdentifier unknown = host.identifier("NoSuchMethod");
    const NPVariant volume[] = {testhost::intValue(50)};
    const NPVariant login[] = {testhost::stringValue("192.168.1.108"), testhost::intValue(37777),
                               testhost::stringValue("admin"), testhost::stringValue("admin123")};
    // Gives the direct rows the same plug-in object that the page's calls reach, so both work on
    // the same control.
    Plugin* plugin = static_cast<Plugin*>(instance.npp.pdata);
    // The member pointers are fixed before the timing, so a direct call has no name lookup, no
    // hasMethod and no release of the result.
    const Plugin::Handler setVolumeHandler = &Plugin::forward<SetVolumeCall>;
    const Plugin::Handler loginHandler = &Plugin::forward<LoginDeviceCall>;
    const bench::StringKeyedDispatcher strings;

    // The labels are also keys: the ns lambda below finds a figure by the start of its label, so a
    // changed label needs a changed prefix there. The lambdas capture by reference and must not
    // outlive this function.
    std::vector<Measured> calls = {
        {"call: row without a library call (ShowBurning)", [&] { sink += page.call(showBurning, nullptr, 0); }},
        {"call: numeric row (SetVolume 50)", [&] { sink += page.call(setVolume, volume, 1); }},
        {"call: row with three texts (LoginDevice)", [&] { sink += page.call(loginDevice, login, 4); }},
        {"call: last row (SetCommonCfg)", [&] { sink += page.call(lastRow, nullptr, 0); }},
        {"call: unknown name", [&] { sink += page.call(unknown, nullptr, 0); }},
        {"direct: SetVolume through a pre-resolved handler",
         [&] {
             NPVariant result;
             sink += (plugin->*setVolumeHandler)(volume, 1, &result);
         }},
        {"direct: LoginDevice through a pre-resolved handler",
         [&] {
             NPVariant result;
             sink += (plugin->*loginHandler)(login, 4, &result);
         }},
        {"library call alone: SetVolume(50)", [&] { sink += plugin->control->SetVolume(50); }},
        {"part: runCall of the SetVolume row",
         [&] {
             NPVariant result;
             sink += plugin->runCall(SetVolumeCall, volume, 1, &result);
         }},
        {"string-keyed lookup alone: SetVolume", [&] { sink += strings.find(setVolume); }},
        {"string-keyed lookup alone: unknown name", [&] { sink += strings.find(unknown); }},
        {"string-keyed, text read in place: SetVolume", [&] { sink += strings.findInPlace(setVolume); }},
        {"lookup (hasMethod): first row", [&] { sink += page.has(firstRow); }},
        {"lookup (hasMethod): middle row", [&] { sink += page.has(middleRow); }},
        {"lookup (hasMethod): last row", [&] { sink += page.has(lastRow); }},
        {"lookup (hasMethod): unknown name", [&] { sink += page.has(unknown); }},
        {"nothing (the measurement's own cost)", [&] { sink += 1; }},  // last: taken off the others
    };
    bench::sideBySide(calls, kPerRound, kRounds);
    // Read before the subtraction and removed from the list afterwards, which is why the empty
    // operation has to be the last entry.
    const double harness = calls.back().ns;
    std::printf("Script calls, ns per call (fastest of %d rounds of %d, side by side), net of the measurement's\n"
                "own cost of %.1f ns:\n",
                kRounds, kPerRound, harness);
    calls.pop_back();
    for (Measured& call : calls) {
        // Every entry pays the same cost for the loop and the std::function call. With 2 ns for
        // the empty operation, a measured 62 ns is reported as 60 ns.
        call.ns -= harness;
        std::printf("  %-58s %8.1f\n", call.name.c_str(), call.ns);
    }

    // Returns the first entry whose label starts with `name`, already net of the harness cost. A
    // prefix that matches nothing gives 0, which would turn a ratio into 0 or a division by 0.
    auto ns = [&calls](const char* name) {
        for (const Measured& call : calls) {
            if (call.name.compare(0, std::strlen(name), name) == 0) return call.ns;
        }
        return 0.0;
    };
    const double numeric = ns("call: numeric row"), direct = ns("direct: SetVolume"),
                 keyed = ns("string-keyed lookup alone: SetVolume");
    std::printf("Targets:\n");
    // Compares the lookup alone with a whole script call: at 40 ns for the call, the string-keyed
    // lookup has to take at least 400 ns to meet the target.
    verdict("string-keyed lookup / script call of the numeric row", keyed / numeric, ">=", 10, keyed / numeric >= 10);
    verdict("script call / direct call (library call included), SetVolume", numeric / direct, "<=", 3,
            numeric / direct <= 3);
    const double texts = ns("call: row with three texts") / ns("direct: LoginDevice");
    verdict("script call / direct call, LoginDevice", texts, "<=", 3, texts <= 3);
    // The first row is the base of all three lookup ratios. At 20 ns for it, the others may take
    // up to 22 ns, so a search that slows down along the table would miss.
    const double first = ns("lookup (hasMethod): first row");
    const double lastRatio = ns("lookup (hasMethod): last row") / first,
                 middleRatio = ns("lookup (hasMethod): middle") / first,
                 unknownRatio = ns("lookup (hasMethod): unknown") / first;
    verdict("lookup: last row / first row", lastRatio, "<=", 1.10, lastRatio <= 1.10);
    verdict("lookup: unknown name / first row", unknownRatio, "<=", 1.10, unknownRatio <= 1.10);
    verdict("lookup: middle row / first row", middleRatio, "<=", 1.10, middleRatio <= 1.10);
    std::printf("  (string-keyed with the text read in place / numeric call: %.2f)\n",
                ns("string-keyed, text read in place") / numeric);
}

// ---- Notifications -------------------------------------------------------------

int listenerCalls = 0;

// Does as little as a listener can, so the notification figures are about the route to it. The
// void result leaves the caller nothing to release.
bool countCall(NPObject*, const NPVariant*, uint32_t, NPVariant* result) {
    ++listenerCalls;
    if (result) result->type = NPVariantType_Void;
    return true;
}

// Only the invokeDefault slot is filled, because a listener is called as a function and not
// through a named method. Structure version 3 covers the enumerate and construct slots at the end.
NPClass countingListenerClass = {3, nullptr, nullptr, nullptr, nullptr, nullptr, countCall,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The baseline for the module's window: it frees the record and does nothing else with it. The
// lParam must therefore be a block from the process heap, as StatusRecord::copy makes it, and is
// gone when the message returns.
LRESULT CALLBACK bareProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kPluginNotify) {
        HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(lParam));
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Makes a child window on the calling thread, so SendMessage to it is a direct call of the
// procedure and posted messages land in the queue that pumpAll empties.
HWND makeBareWindow(HWND parent) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = bareProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VantorBenchBare";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "VantorBenchBare", "", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

struct StatusRecord {
    unsigned char bytes[kStatusRecordSize] = {};
    StatusRecord() {
        const int32_t subCode = kStatusStateChanged;
        std::memcpy(bytes + kStatusSubCodeOffset, &subCode, sizeof subCode);
    }
    LPARAM copy() const {
        void* block = HeapAlloc(GetProcessHeap(), 0, sizeof bytes);
        std::memcpy(block, bytes, sizeof bytes);
        return reinterpret_cast<LPARAM>(block);
    }
};

// Takes the messages of every window of this thread, not just the measured one, and returns once
// the queue is empty, so nothing posted is left for the next measurement.
void pumpAll() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void emptyCall(void*) {}

// Measures the parts first, then sent and posted messages, each against the bare window. Making a
// record is inside every send and post, so both sides carry that cost equally.
void notifications(HWND plugin, HWND bare) {
    const StatusRecord record;
    // The window's user data holds the plug-in's address. GetWindowLongA returns 32 bits, so this
    // works only where a pointer has 32 bits.
    Plugin* instance = reinterpret_cast<Plugin*>(GetWindowLongA(plugin, GWL_USERDATA));
    std::vector<Measured> parts = {
        {"part: the translation alone (onControlNotify called directly)",
         [&] { sink += static_cast<int>(instance->onControlNotify(0, record.copy())); }},
        {"part: a record made and freed", [&] { HeapFree(GetProcessHeap(), 0, reinterpret_cast<void*>(record.copy())); }},
        {"part: GetWindowLongA", [&] { sink += static_cast<int>(GetWindowLongA(plugin, GWL_USERDATA)); }},
        {"part: the failure guard around an empty call", [&] { sink += callGuarded(emptyCall, nullptr); }},
    };
    bench::sideBySide(parts, kNotifyPerRound, kNotifyRounds);
    for (const Measured& m : parts) std::printf("  %-58s %8.1f\n", m.name.c_str(), m.ns);
    // Post rounds post a batch, then pump it; a Measured "operation" is one batch.
    std::vector<Measured> sends = {
        {"SendMessage: through the module to the listener", [&] { SendMessageA(plugin, kPluginNotify, 0, record.copy()); }},
        {"SendMessage: bare window procedure", [&] { SendMessageA(bare, kPluginNotify, 0, record.copy()); }},
    };
    // A thread's message queue holds 10,000 posted messages by default; 500 at a time stays well
    // below that, so no post is refused and no record is stranded.
    constexpr int kBatch = 500;
    std::vector<Measured> posts = {
        {"PostMessage + pump: through the module to the listener",
         [&] {
             for (int i = 0; i < kBatch; ++i) PostMessageA(plugin, kPluginNotify, 0, record.copy());
             pumpAll();
         }},
        {"PostMessage + pump: bare window procedure",
         [&] {
             for (int i = 0; i < kBatch; ++i) PostMessageA(bare, kPluginNotify, 0, record.copy());
             pumpAll();
         }},
    };
    // Read after the direct calls in `parts`, so those cannot hide that messages sent to the
    // window fail to reach the listener.
    const int before = listenerCalls;
    bench::sideBySide(sends, kNotifyPerRound, kNotifyRounds);
    // 1000 / 500 gives two batches per round, so a round of posts carries as many notifications as
    // a round of sends. The ratio is the same per batch as per notification.
    const double postRatio = bench::pairedRatio(posts[0], posts[1], kNotifyPerRound / kBatch, kNotifyRounds);
    // From the time of a batch to that of one notification: 500,000 ns for a batch becomes 1000
    // ns.
    for (Measured& post : posts) post.ns /= kBatch;
    // A module that drops the notification would look fast, so a run without listener calls counts
    // as a miss whatever its times say.
    if (listenerCalls == before) {
        std::printf("  the listener was never called: the notification measurement is void\n");
        ++missed;
    }
    std::printf("Notifications (status record, StateChanged), ns per notification, record made and freed included:\n");
    for (const Measured& m : sends) std::printf("  %-58s %8.1f\n", m.name.c_str(), m.ns);
    for (const Measured& m : posts) std::printf("  %-58s %8.1f\n", m.name.c_str(), m.ns);
    std::printf("Targets:\n");
    verdict("SendMessage: bare rate / module rate", sends[1].ns / sends[0].ns, ">=", 0.8, sends[1].ns / sends[0].ns >= 0.8);
    verdict("PostMessage: bare rate / module rate (median of rounds)", 1 / postRatio, ">=", 0.8, 1 / postRatio >= 0.8);
}

// ---- What 10^6 of each leave behind --------------------------------------------

void growth(testhost::Host& host, const Page& page, HWND plugin) {
    // Four names, so that `i & 3` can cycle through them: i = 5 picks the second. All get the same
    // four login arguments, and the last one takes the path of an unknown name.
    const NPIdentifier names[] = {host.identifier("SetVolume"), host.identifier("LoginDevice"),
                                  host.identifier("ShowBurning"), host.identifier("NoSuchMethod")};
    const NPVariant login[] = {testhost::stringValue("192.168.1.108"), testhost::intValue(37777),
                               testhost::stringValue("admin"), testhost::stringValue("admin123")};
    const StatusRecord record;
    // The step of 2 with one send and one post makes `count` notifications, half of each kind.
    // Pumping when i is a multiple of 1024 leaves at most 512 posts waiting, far below the queue's
    // limit; the last pump delivers the rest before anything is counted.
    auto run = [&](int count) {
        for (int i = 0; i < count; ++i) sink += page.call(names[i & 3], login, 4);
        for (int i = 0; i < count; i += 2) {
            SendMessageA(plugin, kPluginNotify, 0, record.copy());
            PostMessageA(plugin, kPluginNotify, 0, record.copy());
            if ((i & 1023) == 0) pumpAll();
        }
        pumpAll();
    };
    run(20000);  // heap blocks the process reuses settle first
    // The baseline is taken after the warm-up, whose final pump has emptied the queue, so no
    // undelivered record is counted in it.
    const int allocations = host.liveAllocations(), references = host.liveObjectReferences();
    const stress::ProcessFigures before = stress::processFigures();
    const int listenerBefore = listenerCalls;
    run(kGrowthCount);
    // Taken before the printing, so that output buffers cannot add to the figures.
    const stress::ProcessFigures after = stress::processFigures();
    std::printf("After %d script calls and %d notifications (half sent, half posted):\n", kGrowthCount, kGrowthCount);
    std::printf("  listener calls                  %d\n", listenerCalls - listenerBefore);
    std::printf("  host allocations                %d -> %d\n", allocations, host.liveAllocations());
    std::printf("  object references               %d -> %d\n", references, host.liveObjectReferences());
    std::printf("  private bytes                   %zu -> %zu\n", before.privateBytes, after.privateBytes);
    std::printf("  handles                         %lu -> %lu\n", before.handles, after.handles);
    std::printf("  windows                         %lu -> %lu\n", before.windows, after.windows);
    // The host's counts must match exactly, since a lower one would mean something was released
    // too often. The process figures may fall, because the system can take memory back at any
    // time.
    const bool flat = allocations == host.liveAllocations() && references == host.liveObjectReferences() &&
                      after.privateBytes <= before.privateBytes && after.handles <= before.handles &&
                      after.windows <= before.windows;
    std::printf("Target:\n  zero growth                                                          %s\n",
                flat ? "met" : "MISSED");
    if (!flat) ++missed;
}

}  // namespace

// Loads the module, embeds one instance, registers the counting listener and runs the three
// sections in turn. It answers 2 when the set-up fails and nothing was measured, 1 when a target
// was missed and 0 otherwise.
int main() {
    testhost::Host& host = testhost::Host::get();
    std::string reason;
    if (!host.load(std::string(), &reason)) {
        std::fprintf(stderr, "vantorbench: the host could not load the module: %s\n", reason.c_str());
        return 2;
    }
    // The handlers called directly from here use this program's copy of the host table.
    copyHostFuncs(&host.hostTable());
    // Clears the host and the library before the instance exists, so that it starts from a known
    // state.
    host.reset();
    KvsReset();
    // Switched off before the measurements, so that keeping a journal adds neither to the times
    // nor to the memory compared in growth().
    KvsSetJournalEnabled(0);
    host.keepWin32Calls(false);

    testhost::Instance& instance = host.embed();
    NPObject* object = host.scriptObject(instance);
    // The order matters: pdata is tested before it is used to reach the control. The direct rows
    // call through that control without a check of their own.
    if (!instance.npp.pdata || !object || !static_cast<Plugin*>(instance.npp.pdata)->control) {
        std::fprintf(stderr, "vantorbench: the instance did not start\n");
        return 2;
    }
    const Page page{object, object->_class};
    // The creation gives this function one reference, separate from any the module takes on
    // registration; it is given back at the end.
    NPObject* listener = host.hostTable().createobject(nullptr, &countingListenerClass);
    const NPVariant registration[] = {testhost::stringValue("StateChanged"), testhost::objectValue(listener)};
    // Has to come before the notifications. Its answer is not looked at here; a failed
    // registration shows up there as a listener that was never called.
    page.call(host.identifier("AddEventListener"), registration, 2);
    HWND bare = makeBareWindow(host.frame());

    std::printf("vantorbench: %s, stand-in journal off\n\n", host.modulePath().c_str());
    scriptCalls(host, instance, page);
    std::printf("\n");
    notifications(instance.hwnd, bare);
    std::printf("\n");
    growth(host, page, instance.hwnd);

    DestroyWindow(bare);
    // Gives back the references held here while the host is still loaded; shutdown comes last
    // because the releases go through it.
    host.release(listener);
    host.release(object);
    host.reset();
    host.shutdown();
    std::printf("\n%s\n", missed ? "Some targets were missed." : "Every target met.");
    return missed ? 1 : 0;
}
