// The host program's plug-in host with instruments for tests: it loads the
// module the way a browser does (vantorhost::PluginHost), sees the module's own
// Win32 calls and heap through its import table, keeps books of the host
// functions, makes allocations fail on request and keeps every instance's
// record until reset(). One per process, for tests, stress runs and the
// benchmark only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/npapi.h"
#include "vantorhost/core/PluginHost.h"
#include "vantorhost/core/VersionResource.h"

namespace testhost {

using vantorhost::kMimeType;
using vantorhost::listsMimeType;

// ---- Script values ----------------------------------------------------------
NPVariant voidValue();
NPVariant nullValue();
NPVariant boolValue(bool value);
NPVariant intValue(int32_t value);
NPVariant doubleValue(double value);
// The bytes stay owned by the host for the whole test (as a browser owns the
// arguments it passes); they may hold zero bytes and need no terminator.
NPVariant stringValue(const std::string& bytes);
NPVariant objectValue(NPObject* object);

// A value as a test compares it: type plus content (strings as their bytes).
struct Value {
    NPVariantType type;
    bool boolean;
    int32_t integer;
    double number;
    std::string text;
    NPObject* object;

    static Value from(const NPVariant& variant);
    bool operator==(const Value& other) const;
    std::string describe() const;  // e.g. Int32(5), String("ab"), Bool(false)
};
Value Int(int32_t value);
Value Dbl(double value);
Value Str(const std::string& bytes);
Value Bool(bool value);
Value Void();

// ---- What the module did through its imports -----------------------------
struct Win32Call {
    std::string function;  // "PostMessageA", "SendMessageA", "HeapFree", "LoadLibraryExA", "FreeLibrary",
                           // "GetProcAddress", "MessageBoxA", "OutputDebugStringA"
    uintptr_t args[4];     // raw arguments in order (hwnd, msg, wParam, lParam for messages)
    std::string text;      // debug line, LoadLibraryExA path, GetProcAddress name, MessageBoxA text
    std::string caption;   // MessageBoxA caption
};

// ---- Page listeners ----------------------------------------------------------
// A host object that the page registers as a listener. Each call through the
// host's NPN_InvokeDefault is recorded; `onCall` runs inside that call (it may
// destroy instances, register listeners, ...).
struct Listener {
    NPObject* object;                              // the host object (the page holds one reference)
    std::vector<std::vector<Value>> calls;         // arguments of every call, in order
    std::function<void(const std::vector<Value>&)> onCall;
    bool raiseStructuredException = false;         // make the call raise an SEH exception instead
};

// ---- An embedded object ------------------------------------------------------
using Instance = vantorhost::Instance;

class Host {
public:
    // The one host of this process, loaded on first use (see load()).
    static Host& get();

    // Loads the DLL beside the test program (or `path`) as the host program
    // does, patching the module's imports and giving it the instrumented host
    // table. Answers false with a reason when any step fails.
    bool load(const std::string& path, std::string* error);
    bool loaded() const;
    HMODULE module() const;
    NPError shutdown();  // NP_Shutdown

    // The tables exchanged at load: the host's (tests may change copies of it and
    // call the entry points again) and the plug-in's as filled by NP_GetEntryPoints.
    NPNetscapeFuncs& hostTable();
    const NPPluginFuncs& pluginFuncs() const;
    NP_GetEntryPointsFunc entryGetEntryPoints() const;
    NP_InitializeFunc entryInitialize() const;
    NP_ShutdownFunc entryShutdown() const;

    // Version resource read as a browser reads it (block 040904e4): answers
    // false when the key is missing.
    static bool versionString(const std::string& dllPath, const char* key, std::string* value);
    std::string modulePath() const;
    std::string programFolder() const;  // folder of the test program, with no trailing backslash

    // ---- Instances ----
    // NPP_New with these embed parameters (name, value), in this order. The host
    // keeps the instance until reset().
    Instance& create(const std::vector<std::pair<std::string, std::string>>& params = {});
    // Makes a child window of the host's frame (width x height) whose procedure is
    // the host's procedure number `procedure` (0 or 1, see windowMessages), and
    // calls NPP_SetWindow with it.
    NPError attach(Instance& instance, int width = 400, int height = 300, int procedure = 0);
    NPError setWindow(Instance& instance, NPWindow* window);  // raw NPP_SetWindow
    NPError destroy(Instance& instance);                      // NPP_Destroy; destroys the host's window afterwards
    // create + attach.
    Instance& embed(const std::vector<std::pair<std::string, std::string>>& params = {});
    HWND frame() const;  // the host's top-level window

    // ---- Script ----
    // NPP_GetValue(NPPVpluginScriptableNPObject); the caller gets one reference
    // and gives it back with release().
    NPObject* scriptObject(Instance& instance);
    // As a browser does: hasMethod, then invoke. The result is released by the
    // host after it was turned into a Value (only when invoke answered true, as
    // a browser does); `served` says what invoke answered (false also when
    // hasMethod said no).
    Value call(NPObject* object, const char* method, const std::vector<NPVariant>& args, bool* served = nullptr);
    Value callDefault(NPObject* object, const std::vector<NPVariant>& args, bool* served = nullptr);
    // hasProperty, then setProperty; answers what setProperty answered (false
    // when hasProperty said no).
    bool setProperty(NPObject* object, const char* name, const NPVariant& value);
    bool getProperty(NPObject* object, const char* name, Value* result);
    bool hasMethod(NPObject* object, const char* name);
    bool hasProperty(NPObject* object, const char* name);
    void release(NPObject* object);  // NPN_ReleaseObject
    // Gives back a value the host got from the module (a call's result), as
    // NPN_ReleaseVariantValue does, without counting it as a call by the module.
    void releaseVariant(NPVariant* variant);

    Listener& makeListener();  // lives until the end of the test; the page's reference is released at reset()

    // ---- Host functions and their books ----
    NPIdentifier identifier(const char* name);  // NPN_GetStringIdentifier: same pointer for the same string
    // The identifier of a name that was interned before, or null; interns nothing,
    // so a name that no one asked for yet cannot be one the module knows.
    NPIdentifier knownIdentifier(const std::string& name) const;
    static const char* identifierName(NPIdentifier id);  // the name of a string identifier; null for null
    // NPN_UTF8FromIdentifier as a browser offers it: a copy of the name in a
    // block from the host's NPN_MemAlloc, which the caller frees with
    // NPN_MemFree; null for a null identifier. Only identifiers the host made
    // may be asked for. The module never asks for it; a plug-in that looks
    // names up by text would.
    static NPUTF8* utf8FromIdentifier(NPIdentifier identifier);
    int liveAllocations() const;                // NPN_MemAlloc blocks not yet freed
    int liveObjectReferences() const;           // references held on objects the host made
    int objectReferences(NPObject* object) const;
    bool isLiveObject(NPObject* object) const;  // made by the host and not yet deallocated
    // Makes the n-th NPN_MemAlloc from now fail (1 = the next one); 0 turns it off.
    void failAllocation(int nth);
    // The module's next NPN_ReleaseObject of `object` gives the reference back
    // and then faults inside the host (an access violation), as a host whose
    // own books break during the call. Once only; reset() disarms it.
    void faultOnRelease(NPObject* object);
    int invokeDefaultCalls() const;             // NPN_InvokeDefault calls since the last reset()
    int releaseVariantCalls() const;            // NPN_ReleaseVariantValue calls since the last reset()
    // Host functions called the wrong way (a free of a block the host did not
    // hand out or already took back, a retain or release of an object that is
    // gone), one line each. Kept for the whole process: compare with a baseline.
    const std::vector<std::string>& misuses() const;

    // ---- The module's own heap, through its imports of the C runtime's allocator ----
    // Makes the module's n-th allocation from now (malloc, calloc or realloc;
    // operator new comes down to malloc) answer null, 1 = the next one; 0 turns
    // it off. Answers for how many more allocations the failure is still armed
    // (0 once it has happened or when off).
    void failModuleAllocation(int nth);
    int moduleAllocationFailurePending() const;
    // Blocks the module took from its heap since it was loaded and has not given back.
    int liveModuleBlocks() const;

    // ---- Module calls seen through its imports ----
    const std::vector<Win32Call>& win32Calls() const;
    std::vector<Win32Call> win32Calls(const char* function) const;
    std::vector<std::string> debugLines() const;  // OutputDebugStringA texts, in order
    void clearWin32Calls();
    // On (the default, and again after reset()), every watched call is kept
    // in win32Calls(); off, the calls pass straight through unrecorded, while
    // the frees of tracked records are still counted. For long runs and
    // measurements, whose books would otherwise grow with every message.
    void keepWin32Calls(bool keep);
    // Records of WM_PLUGIN_NOTIFY handed to the module (see trackRecord) and
    // how often the module freed each with HeapFree on the process heap.
    void trackRecord(void* record);
    int recordFrees(void* record) const;
    int untrackedFreesOfTrackedRecords() const;  // frees of tracked records beyond the first
    bool allRecordsFreedOnce() const;
    // True when Wine's heap checks frees (WINEDEBUG=warn+heap or +heap):
    // it then keeps freed blocks valid for a while, so a record freed twice
    // looks like a new block at the same address to these books, and the
    // heap itself reports the second free.
    static bool heapKeepsFreedBlocksValid();
    int trackedRecords() const;
    // Forgets every tracked record, e.g. once a long run has checked them.
    void forgetRecords();

    // ---- Windows ----
    // Every message the host's own plug-in window procedures received. Procedure
    // p answers hostProcedureAnswer(p) for messages from WM_USER up and
    // DefWindowProcA's answer for the others.
    struct WindowMessage {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int procedure;
    };
    const std::vector<WindowMessage>& windowMessages() const;
    void clearWindowMessages();
    static LRESULT hostProcedureAnswer(int procedure);  // 0x100 for procedure 0, 0x200 for procedure 1
    WNDPROC hostProcedure(int procedure) const;
    void pump();  // delivers every pending message of this thread
    void resize(Instance& instance, int width, int height);  // MoveWindow on the instance's window

    // Destroys every instance still alive, releases listeners and the host's
    // script-object references, clears the books. Tests call it at the end.
    void reset();

private:
    Host();
    struct State;
    State* state_;
};

}  // namespace testhost
