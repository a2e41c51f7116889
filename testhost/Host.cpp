// The one host of the process: loading the module as a browser does, and the
// books that tests read.
#include "testhost/Host.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "testhost/HostFunctions.h"
#include "testhost/HostState.h"
#include "testhost/HostWindows.h"
#include "testhost/ImportHooks.h"
#include "testhost/Values.h"

namespace testhost {

namespace {

// Loading, entry points and pumping are passed on to this one PluginHost. Host adds the import
// hooks, the instrumented host table and the books read through its accessors.
vantorhost::PluginHost& core() {
    return vantorhost::PluginHost::get();
}

}  // namespace

bool Host::State::owns(const Instance& instance) const {
    for (const auto& object : embedded) {
        if (object.get() == &instance) return true;
    }
    return false;
}

// get() constructs the host before it calls load(), so the recording classes are registered by
// then.
Host::Host() : state_(new State()) {
    core().frame();
    detail::registerRecordingClasses();
}

Host& Host::get() {
    // The initialiser runs once, even with several threads, and the host is never deleted, so
    // references to it stay valid during static destruction. Nothing that this load() reaches may
    // call Host::get(), because re-entering a running static initialiser is undefined.
    static Host* host = [] {
        Host* made = new Host();
        std::string ignored;  // load() answers it again to whoever asks
        made->load(std::string(), &ignored);
        return made;
    }();
    return *host;
}

bool Host::load(const std::string& path, std::string* error) {
    vantorhost::LoadHooks hooks;
    hooks.afterLoad = [](HMODULE module, std::string* reason) {
        // A module in which nothing was patched is refused: the Win32 books would stay empty, and
        // tests reading them would learn nothing.
        if (detail::patchImports(module) != 0) return true;
        *reason = "no watched import found in the module";
        return false;
    };
    hooks.adjustHostTable = detail::instrumentHostTable;
    return core().load(path, error, hooks);
}

bool Host::loaded() const {
    return core().loaded();
}

HMODULE Host::module() const {
    return core().module();
}

NPError Host::shutdown() {
    return core().shutdown();
}

NPNetscapeFuncs& Host::hostTable() {
    return core().hostTable();
}

const NPPluginFuncs& Host::pluginFuncs() const {
    return core().pluginFuncs();
}

NP_GetEntryPointsFunc Host::entryGetEntryPoints() const {
    return core().entryGetEntryPoints();
}

NP_InitializeFunc Host::entryInitialize() const {
    return core().entryInitialize();
}

NP_ShutdownFunc Host::entryShutdown() const {
    return core().entryShutdown();
}

bool Host::versionString(const std::string& dllPath, const char* key, std::string* value) {
    return vantorhost::versionString(dllPath, key, value);
}

std::string Host::modulePath() const {
    return core().modulePath();
}

std::string Host::programFolder() const {
    return vantorhost::programFolder();
}

HWND Host::frame() const {
    return core().frame();
}

// ---- Host functions and their books ----

Listener& Host::makeListener() {
    return detail::newListener();
}

NPIdentifier Host::identifier(const char* name) {
    return detail::internIdentifier(name);
}

NPIdentifier Host::knownIdentifier(const std::string& name) const {
    return vantorhost::knownIdentifier(name);
}

const char* Host::identifierName(NPIdentifier id) {
    return vantorhost::identifierName(id);
}

NPUTF8* Host::utf8FromIdentifier(NPIdentifier identifier) {
    return detail::utf8FromIdentifier(identifier);
}

int Host::liveAllocations() const {
    return vantorhost::liveAllocations();
}

int Host::liveObjectReferences() const {
    return vantorhost::liveObjectReferences();
}

int Host::objectReferences(NPObject* object) const {
    return vantorhost::objectReferences(object);
}

bool Host::isLiveObject(NPObject* object) const {
    return vantorhost::isLiveObject(object);
}

void Host::failAllocation(int nth) {
    // A negative count becomes 0, the value reset() uses to disarm the failure.
    detail::hostBooks().failCountdown = std::max(nth, 0);
}

void Host::faultOnRelease(NPObject* object) {
    detail::hostBooks().faultingRelease = object;
}

int Host::invokeDefaultCalls() const {
    return detail::hostBooks().invokeDefaultCalls;
}

int Host::releaseVariantCalls() const {
    return detail::hostBooks().releaseVariantCalls;
}

const std::vector<std::string>& Host::misuses() const {
    return vantorhost::hostAccounts().misuses;
}

// ---- The module's own heap ----

void Host::failModuleAllocation(int nth) {
    detail::ModuleHeapBooks& books = detail::moduleHeapBooks();
    // The functions here that touch the module heap books all take this lock. It is not recursive,
    // so code holding it must not call failModuleAllocation() or reset(), which calls it.
    std::lock_guard<std::mutex> lock(books.lock);
    books.failCountdown = std::max(nth, 0);
}

int Host::moduleAllocationFailurePending() const {
    detail::ModuleHeapBooks& books = detail::moduleHeapBooks();
    std::lock_guard<std::mutex> lock(books.lock);
    return books.failCountdown;
}

int Host::liveModuleBlocks() const {
    detail::ModuleHeapBooks& books = detail::moduleHeapBooks();
    std::lock_guard<std::mutex> lock(books.lock);
    return static_cast<int>(books.live.size());
}

// ---- Module calls seen through its imports ----

const std::vector<Win32Call>& Host::win32Calls() const {
    // A live reference: clearWin32Calls() and reset() empty it, while the overload below returns
    // copies.
    return detail::win32Books().calls;
}

std::vector<Win32Call> Host::win32Calls(const char* function) const {
    std::vector<Win32Call> found;
    for (const Win32Call& call : detail::win32Books().calls) {
        if (call.function == function) found.push_back(call);
    }
    return found;
}

std::vector<std::string> Host::debugLines() const {
    std::vector<std::string> lines;
    for (const Win32Call& call : detail::win32Books().calls) {
        if (call.function == "OutputDebugStringA") lines.push_back(call.text);
    }
    return lines;
}

void Host::clearWin32Calls() {
    detail::win32Books().calls.clear();
}

void Host::keepWin32Calls(bool keep) {
    detail::win32Books().keepCalls = keep;
}

void Host::trackRecord(void* record) {
    if (record) detail::win32Books().records.push_back({record, 0});
}

int Host::recordFrees(void* record) const {
    const auto& records = detail::win32Books().records;
    // Newest first, because the heap may hand a freed block's address to a later record. If the
    // first record at an address was freed once and the second not yet, the answer is 0. An
    // untracked address also gives 0.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->block == record) return it->frees;
    }
    return 0;
}

int Host::untrackedFreesOfTrackedRecords() const {
    int extra = 0;
    // Only frees after the first count: records freed 0, 1 and 3 times add 0, 0 and 2. A record
    // that was never freed shows up in allRecordsFreedOnce() instead.
    for (const detail::TrackedRecord& record : detail::win32Books().records) extra += std::max(record.frees - 1, 0);
    return extra;
}

bool Host::allRecordsFreedOnce() const {
    const auto& records = detail::win32Books().records;
    // True when nothing is tracked, since all_of holds for an empty range.
    return std::all_of(records.begin(), records.end(),
                       [](const detail::TrackedRecord& record) { return record.frees == 1; });
}

// Asked of Wine's debug channels rather than of a freed block, which the
// checking heap would report as a misuse.
bool Host::heapKeepsFreedBlocksValid() {
    char channels[256] = {};
    const DWORD length = GetEnvironmentVariableA("WINEDEBUG", channels, sizeof channels);
    // The call answers 0 for an unset variable and the needed size when the buffer is too small,
    // so only a length between the two means `channels` holds the whole value. A setting of 256
    // characters or more therefore counts as no.
    return length > 0 && length < sizeof channels && std::strstr(channels, "+heap") != nullptr;
}

int Host::trackedRecords() const {
    return static_cast<int>(detail::win32Books().records.size());
}

void Host::forgetRecords() {
    detail::win32Books().records.clear();
}

// ---- Windows ----

const std::vector<Host::WindowMessage>& Host::windowMessages() const {
    return detail::windowMessageBook();
}

void Host::clearWindowMessages() {
    detail::windowMessageBook().clear();
}

LRESULT Host::hostProcedureAnswer(int procedure) {
    return procedure == 1 ? 0x200 : 0x100;
}

WNDPROC Host::hostProcedure(int procedure) const {
    return detail::pluginProcedure(procedure);
}

void Host::pump() {
    core().pump();
}

// ---- Between tests ----

void Host::reset() {
    // The order matters. Instances are destroyed first, while handed-out objects and listeners
    // still exist, because teardown can call listeners. References, listeners and leftover windows
    // follow, then queued messages are pumped while the Instance objects still exist, and only
    // then are those freed.
    State& state = *state_;
    // By index: a listener called during teardown may embed further objects.
    for (size_t i = 0; i < state.embedded.size(); ++i) {
        if (!state.embedded[i]->destroyed) destroy(*state.embedded[i]);
    }
    std::vector<NPObject*> handedOut;
    // Swapped out first, so a release that changes handedOut cannot disturb the loop.
    handedOut.swap(state.handedOut);
    for (NPObject* object : handedOut) detail::releaseObject(object);
    detail::dropListeners();
    for (auto& object : state.embedded) {
        for (HWND window : object->windows) {
            // A window may already have gone, with its instance or its parent.
            if (IsWindow(window)) DestroyWindow(window);
        }
    }
    pump();
    state.embedded.clear();
    // The books are cleared last, because the teardown above can still add to them. An armed
    // failure therefore stays in force until this point.
    detail::hostBooks().failCountdown = 0;
    detail::hostBooks().faultingRelease = nullptr;
    failModuleAllocation(0);
    detail::hostBooks().invokeDefaultCalls = 0;
    detail::hostBooks().releaseVariantCalls = 0;
    detail::win32Books().calls.clear();
    // Recording comes back on after a run that switched it off, as stormNotifications does.
    detail::win32Books().keepCalls = true;
    detail::win32Books().records.clear();
    detail::windowMessageBook().clear();
    detail::dropKeptBytes();
}

}  // namespace testhost
