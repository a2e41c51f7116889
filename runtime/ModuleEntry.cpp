// The entry point every DLL of ours is built with, so that it can be unloaded
// and loaded again any number of times in one process and keep nothing of it.
// The static runtimes linked into each DLL give back none of three things when
// the DLL goes, and the entry point does it once their own detach has run:
// - the thread runtime takes a thread-local storage index on the first lock or
//   once-call (the exception frames are registered with one while the DLL
//   starts): every load would cost one of the process's 1,088 indexes. Its
//   TlsAlloc and TlsFree go through this file (it defines their import slots,
//   so the linker takes no others), which keeps the indexes still taken;
// - what the thread runtime holds for the unloading thread (see below);
// - the C++ runtime's emergency pool for exceptions.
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

// A thread that outlives the DLL gets no DLL_THREAD_DETACH of it, so the runtime keeps what it
// holds for the thread (its record, an event and a thread handle, its thread-local blocks). The
// unloading thread, the one that used the DLL, is given that detach here, through the image's own
// list of TLS callbacks, after the C runtime's detach and while the image is still in place.
void detachUnloadingThread(HANDLE module) {
    BYTE* base = static_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    if (!entry.VirtualAddress) return;
    const auto* directory = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* callback = reinterpret_cast<const PIMAGE_TLS_CALLBACK*>(directory->AddressOfCallBacks);
    for (; callback && *callback; ++callback) (*callback)(module, DLL_THREAD_DETACH, nullptr);
}

void freeTracked() {
    TrackedLock lock;
    while (trackedCount > 0) realTlsFree(tracked[--trackedCount]);
}

}  // namespace

// The C++ runtime's emergency pool for exceptions (19 kB here, allocated when the DLL starts):
// the runtime's own hook for leak checkers gives it back.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" {

// The import slots that every call of TlsAlloc and TlsFree in this DLL reads.
void* tlsAllocSlot __asm__("__imp__TlsAlloc@0") = reinterpret_cast<void*>(&trackedTlsAlloc);
void* tlsFreeSlot __asm__("__imp__TlsFree@4") = reinterpret_cast<void*>(&trackedTlsFree);

// The C runtime's entry: constructors, DllMain, destructors.
BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

BOOL WINAPI VantorModuleEntry(HANDLE module, DWORD reason, LPVOID reserved) {
    const BOOL result = DllMainCRTStartup(module, reason, reserved);
    // An unload (not the end of the process, whose threads are gone or going).
    if (reason == DLL_PROCESS_DETACH && !reserved) detachUnloadingThread(module);
    // After the detach nothing of this DLL runs again; a failed attach may have no detach after it.
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !result)) {
        freeTracked();
        __gnu_cxx::__freeres();
    }
    return result;
}

}  // extern "C"
