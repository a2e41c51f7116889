// The one host of the process: loading the module as a browser does, and the
// books that tests read.
#include "testhost/Host.h"

#include <algorithm>
#include <cstring>

#include "testhost/HostFunctions.h"
#include "testhost/HostState.h"
#include "testhost/HostWindows.h"
#include "testhost/ImportHooks.h"
#include "testhost/Values.h"

namespace testhost {

const char kMimeType[] = "application/media-plugin-version-3.0.0.1";

namespace {

const char kModuleFileName[] = "vantorplug.dll";

std::string errorText(const std::string& what, DWORD code) {
    return what + " (error " + std::to_string(code) + ")";
}

}  // namespace

bool listsMimeType(const std::string& types, const std::string& wanted) {
    size_t start = 0;
    while (true) {
        size_t end = types.find('|', start);
        if (types.compare(start, end == std::string::npos ? std::string::npos : end - start, wanted) == 0) {
            return true;
        }
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

EmbeddedObject* Host::State::find(const Instance& instance) {
    for (auto& object : embedded) {
        if (&object->instance == &instance) return object.get();
    }
    return nullptr;
}

Host::Host() : state_(new State()) {
    state_->frame = detail::createFrame();
}

Host& Host::get() {
    return get(std::string());
}

Host& Host::get(const std::string& modulePath) {
    static Host* host = [&modulePath] {
        Host* made = new Host();
        std::string ignored;  // load() answers it again to whoever asks
        made->load(modulePath, &ignored);
        return made;
    }();
    return *host;
}

bool Host::load(const std::string& path, std::string* error) {
    State& state = *state_;
    const std::string wanted = path.empty() ? programFolder() + "\\" + kModuleFileName : path;
    if (state.module) {
        // The module stays loaded for the process; a load repeats the outcome.
        if (wanted != state.modulePath) {
            if (error) *error = "the host already loaded " + state.modulePath;
            return false;
        }
        if (error) *error = state.loadError;
        return state.loaded;
    }

    auto fail = [&](const std::string& reason) {
        state.loadError = reason;
        if (error) *error = reason;
        return false;
    };
    std::string types;
    if (!versionString(wanted, "MIMEType", &types)) {
        return fail("no MIMEType in the version resource of " + wanted);
    }
    if (!listsMimeType(types, kMimeType)) {
        return fail(wanted + " registers \"" + types + "\", not \"" + kMimeType + "\"");
    }
    // As browsers load plug-ins: the libraries the module imports are looked for in its own folder first.
    HMODULE module = LoadLibraryExA(wanted.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return fail(errorText("LoadLibraryExA failed for " + wanted, GetLastError()));
    state.module = module;
    state.modulePath = wanted;
    if (detail::patchImports(module) == 0) return fail("no watched import found in " + wanted);

    state.getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(
        reinterpret_cast<void*>(GetProcAddress(module, "NP_GetEntryPoints")));
    state.initialize =
        reinterpret_cast<NP_InitializeFunc>(reinterpret_cast<void*>(GetProcAddress(module, "NP_Initialize")));
    state.shutdown =
        reinterpret_cast<NP_ShutdownFunc>(reinterpret_cast<void*>(GetProcAddress(module, "NP_Shutdown")));
    if (!state.getEntryPoints || !state.initialize || !state.shutdown) {
        return fail(wanted + " does not export NP_GetEntryPoints, NP_Initialize and NP_Shutdown");
    }

    state.pluginFuncs = NPPluginFuncs{};
    state.pluginFuncs.size = sizeof state.pluginFuncs;
    state.pluginFuncs.version = detail::kHostVersion;
    NPError result = state.getEntryPoints(&state.pluginFuncs);
    if (result != NPERR_NO_ERROR) return fail("NP_GetEntryPoints answered " + std::to_string(result));
    detail::fillHostTable(&state.hostTable);
    result = state.initialize(&state.hostTable);
    if (result != NPERR_NO_ERROR) return fail("NP_Initialize answered " + std::to_string(result));

    state.loaded = true;
    state.loadError.clear();
    if (error) error->clear();
    return true;
}

bool Host::loaded() const {
    return state_->loaded;
}

HMODULE Host::module() const {
    return state_->module;
}

NPError Host::shutdown() {
    if (!state_->shutdown) return NPERR_GENERIC_ERROR;
    return state_->shutdown();
}

NPNetscapeFuncs& Host::hostTable() {
    return state_->hostTable;
}

const NPPluginFuncs& Host::pluginFuncs() const {
    return state_->pluginFuncs;
}

NP_GetEntryPointsFunc Host::entryGetEntryPoints() const {
    return state_->getEntryPoints;
}

NP_InitializeFunc Host::entryInitialize() const {
    return state_->initialize;
}

NP_ShutdownFunc Host::entryShutdown() const {
    return state_->shutdown;
}

bool Host::versionString(const std::string& dllPath, const char* key, std::string* value) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dllPath.c_str(), &ignored);
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(dllPath.c_str(), 0, size, block.data())) return false;
    const std::string query = std::string("\\StringFileInfo\\040904e4\\") + key;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) || !text) {
        return false;
    }
    // The length counts the terminator when there is one.
    std::string found(text, length);
    found.resize(std::min(found.size(), found.find('\0')));
    if (value) *value = found;
    return true;
}

std::string Host::modulePath() const {
    return state_->modulePath;
}

std::string Host::programFolder() const {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

HWND Host::frame() const {
    return state_->frame;
}

// ---- Host functions and their books ----

Listener& Host::makeListener() {
    return detail::newListener();
}

NPIdentifier Host::identifier(const char* name) {
    return detail::internIdentifier(name);
}

NPIdentifier Host::knownIdentifier(const std::string& name) const {
    const std::set<std::string>& interned = detail::hostBooks().identifiers;
    auto found = interned.find(name);
    return found == interned.end() ? nullptr : const_cast<std::string*>(&*found);
}

const char* Host::identifierName(NPIdentifier id) {
    // An identifier is the address of its interned name.
    return id ? static_cast<const std::string*>(id)->c_str() : nullptr;
}

NPUTF8* Host::utf8FromIdentifier(NPIdentifier identifier) {
    return detail::utf8FromIdentifier(identifier);
}

int Host::liveAllocations() const {
    return static_cast<int>(detail::hostBooks().liveBlocks.size());
}

int Host::liveObjectReferences() const {
    int references = 0;
    for (const auto& object : detail::hostBooks().objects) references += static_cast<int>(object.second);
    return references;
}

int Host::objectReferences(NPObject* object) const {
    const auto& objects = detail::hostBooks().objects;
    auto found = objects.find(object);
    return found == objects.end() ? 0 : static_cast<int>(found->second);
}

bool Host::isLiveObject(NPObject* object) const {
    return detail::hostBooks().objects.count(object) != 0;
}

void Host::failAllocation(int nth) {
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
    return detail::hostBooks().misuses;
}

// ---- The module's own heap ----

void Host::failModuleAllocation(int nth) {
    detail::ModuleHeapBooks& books = detail::moduleHeapBooks();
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
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->block == record) return it->frees;
    }
    return 0;
}

int Host::untrackedFreesOfTrackedRecords() const {
    int extra = 0;
    for (const detail::TrackedRecord& record : detail::win32Books().records) extra += std::max(record.frees - 1, 0);
    return extra;
}

bool Host::allRecordsFreedOnce() const {
    const auto& records = detail::win32Books().records;
    return std::all_of(records.begin(), records.end(),
                       [](const detail::TrackedRecord& record) { return record.frees == 1; });
}

// Asked of Wine's debug channels rather than of a freed block, which the
// checking heap would report as a misuse.
bool Host::heapKeepsFreedBlocksValid() {
    char channels[256] = {};
    const DWORD length = GetEnvironmentVariableA("WINEDEBUG", channels, sizeof channels);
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
    detail::pumpMessages();
}

// ---- Between tests ----

void Host::reset() {
    State& state = *state_;
    // By index: a listener called during teardown may embed further objects.
    for (size_t i = 0; i < state.embedded.size(); ++i) {
        if (!state.embedded[i]->instance.destroyed) destroy(state.embedded[i]->instance);
    }
    std::vector<NPObject*> handedOut;
    handedOut.swap(state.handedOut);
    for (NPObject* object : handedOut) detail::releaseObject(object);
    detail::dropListeners();
    for (auto& object : state.embedded) {
        for (HWND window : object->windows) {
            if (IsWindow(window)) DestroyWindow(window);
        }
    }
    pump();
    state.embedded.clear();
    detail::hostBooks().failCountdown = 0;
    detail::hostBooks().faultingRelease = nullptr;
    failModuleAllocation(0);
    detail::hostBooks().invokeDefaultCalls = 0;
    detail::hostBooks().releaseVariantCalls = 0;
    detail::win32Books().calls.clear();
    detail::win32Books().keepCalls = true;
    detail::win32Books().records.clear();
    detail::windowMessageBook().clear();
    detail::dropKeptBytes();
}

}  // namespace testhost
