// The entry point every DLL of ours is built with, so that it can be unloaded
// and loaded again any number of times in one process.
//
// The static thread runtime linked into each DLL takes a thread-local storage
// index on the first lock or once-call (the exception frames are registered
// with one while the DLL starts) and never gives it back: every load and
// unload would cost one of the process's 1,088 indexes. Here the runtime's
// TlsAlloc and TlsFree go through this file (it defines their import slots,
// so the linker takes no others), which keeps the indexes still taken, and the
// entry point frees them once the runtime's own detach has run to its end.
#include <windows.h>

namespace {

using TlsAllocFunction = DWORD(WINAPI*)();
using TlsFreeFunction = BOOL(WINAPI*)(DWORD);

// Far more than a DLL takes (the runtime takes one, our own code one).
constexpr LONG kMostTracked = 32;

// Plain zero-initialised data: the first index is taken before any constructor of the DLL has run.
DWORD tracked[kMostTracked];
LONG trackedCount = 0;
LONG trackedLock = 0;

class TrackedLock {
public:
    TrackedLock() {
        while (InterlockedExchange(&trackedLock, 1) != 0) Sleep(0);
    }
    ~TrackedLock() { InterlockedExchange(&trackedLock, 0); }
};

// Looked up on each call, and never through a guarded static: the runtime's guard would take an
// index itself.
template <typename Function>
Function kernelFunction(const char* name) {
    // Through a plain pointer first: GetProcAddress's type is not the function's own.
    void* address = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name));
    return reinterpret_cast<Function>(address);
}

BOOL realTlsFree(DWORD index) {
    return kernelFunction<TlsFreeFunction>("TlsFree")(index);
}

DWORD WINAPI trackedTlsAlloc() {
    const DWORD index = kernelFunction<TlsAllocFunction>("TlsAlloc")();
    if (index == TLS_OUT_OF_INDEXES) return index;
    TrackedLock lock;
    if (trackedCount < kMostTracked) tracked[trackedCount++] = index;
    return index;
}

BOOL WINAPI trackedTlsFree(DWORD index) {
    {
        TrackedLock lock;
        for (LONG i = 0; i < trackedCount; ++i) {
            if (tracked[i] != index) continue;
            tracked[i] = tracked[--trackedCount];
            break;
        }
    }
    return realTlsFree(index);
}

void freeTracked() {
    TrackedLock lock;
    while (trackedCount > 0) realTlsFree(tracked[--trackedCount]);
}

}  // namespace

extern "C" {

// The import slots that every call of TlsAlloc and TlsFree in this DLL reads.
void* tlsAllocSlot __asm__("__imp__TlsAlloc@0") = reinterpret_cast<void*>(&trackedTlsAlloc);
void* tlsFreeSlot __asm__("__imp__TlsFree@4") = reinterpret_cast<void*>(&trackedTlsFree);

// The C runtime's entry: constructors, DllMain, destructors.
BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

BOOL WINAPI VantorModuleEntry(HANDLE module, DWORD reason, LPVOID reserved) {
    const BOOL result = DllMainCRTStartup(module, reason, reserved);
    // After the detach nothing of this DLL runs again; a failed attach may have no detach after it.
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result)) freeTracked();
    return result;
}

}  // extern "C"
