// Recording wrappers for the Win32 functions whose use by the module tests
// check, and the import-table walk that puts them in place.
#include "testhost/ImportHooks.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace testhost::detail {

namespace {

// Addresses that patchImports found in the module's import slots before it replaced them; 0 until
// then. The wrappers call through these to reach the function the module would have called.
struct RealFunctions {
    uintptr_t outputDebugStringA = 0;
    uintptr_t heapFree = 0;
    uintptr_t loadLibraryExA = 0;
    uintptr_t freeLibrary = 0;
    uintptr_t getProcAddress = 0;
    uintptr_t postMessageA = 0;
    uintptr_t sendMessageA = 0;
    uintptr_t malloc = 0;
    uintptr_t calloc = 0;
    uintptr_t realloc = 0;
    uintptr_t free = 0;
} real;

// Each wrapper passes its own pointer type, so the call through has the same parameters and
// calling convention as the wrapper.
template <typename Function>
Function realFunction(uintptr_t address) {
    return reinterpret_cast<Function>(address);
}

std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

// Takes at most four arguments, the size of Win32Call::args. The wrappers that pass text test
// keepCalls themselves as well, so that no string is built when recording is off.
void record(const char* function, std::initializer_list<uintptr_t> args, std::string text = std::string(),
            std::string caption = std::string()) {
    if (!win32Books().keepCalls) return;
    // Value-initialized so that unused argument places read 0: a FreeLibrary call fills args[0]
    // and leaves the other three at zero.
    Win32Call call{};
    call.function = function;
    size_t i = 0;
    for (uintptr_t arg : args) call.args[i++] = arg;
    call.text = std::move(text);
    call.caption = std::move(caption);
    win32Books().calls.push_back(std::move(call));
}

// A C-style cast because the arguments are both pointers and integers, which no single named cast
// would convert.
template <typename T>
uintptr_t raw(T value) {
    return (uintptr_t)(value);
}

// Searches from the back, so that an address entered twice answers with its later entry. The
// pointer holds only until the records vector changes.
TrackedRecord* newestRecord(void* block) {
    std::vector<TrackedRecord>& records = win32Books().records;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->block == block) return &*it;
    }
    return nullptr;
}

VOID WINAPI outputDebugStringHook(LPCSTR text) {
    if (win32Books().keepCalls) record("OutputDebugStringA", {raw(text)}, textOf(text));
    realFunction<decltype(&outputDebugStringHook)>(real.outputDebugStringA)(text);
}

// The call is recorded even when the free is then withheld, and frees are counted even when
// recording is off. For a tracked record the first free takes frees from 0 to 1 and goes through;
// a second, with the block no longer valid, takes it to 2 and answers FALSE. If the block is valid
// again, the count stays at 1 and the free goes through.
BOOL WINAPI heapFreeHook(HANDLE heap, DWORD flags, LPVOID block) {
    record("HeapFree", {raw(heap), raw(flags), raw(block)});
    if (block && heap == GetProcessHeap() && !win32Books().records.empty()) {
        TrackedRecord* tracked = newestRecord(block);
        // A freed record's address that the heap has handed out again is a
        // new block, whoever allocated it.
        if (tracked && tracked->frees > 0 && HeapValidate(heap, 0, block)) tracked = nullptr;
        // A second free of a record is counted but kept from the heap, which
        // would otherwise be corrupted for the tests that follow.
        if (tracked && ++tracked->frees > 1) return FALSE;
    }
    return realFunction<decltype(&heapFreeHook)>(real.heapFree)(heap, flags, block);
}

HMODULE WINAPI loadLibraryExHook(LPCSTR name, HANDLE file, DWORD flags) {
    if (win32Books().keepCalls) record("LoadLibraryExA", {raw(name), raw(file), raw(flags)}, textOf(name));
    return realFunction<decltype(&loadLibraryExHook)>(real.loadLibraryExA)(name, file, flags);
}

BOOL WINAPI freeLibraryHook(HMODULE module) {
    record("FreeLibrary", {raw(module)});
    return realFunction<decltype(&freeLibraryHook)>(real.freeLibrary)(module);
}

FARPROC WINAPI getProcAddressHook(HMODULE module, LPCSTR name) {
    // A name whose value fits in 16 bits is an ordinal, not a pointer, and must not be read as
    // text. Ordinal 17 is recorded as "#17".
    const bool byOrdinal = (raw(name) >> 16) == 0;
    if (win32Books().keepCalls) {
        record("GetProcAddress", {raw(module), raw(name)}, byOrdinal ? "#" + std::to_string(raw(name)) : textOf(name));
    }
    return realFunction<decltype(&getProcAddressHook)>(real.getProcAddress)(module, name);
}

// Never shows anything: a real box would wait for a user who is not there.
int WINAPI messageBoxHook(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (win32Books().keepCalls) {
        record("MessageBoxA", {raw(owner), raw(text), raw(caption), raw(type)}, textOf(text), textOf(caption));
    }
    return IDOK;
}

BOOL WINAPI postMessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    record("PostMessageA", {raw(window), raw(message), raw(wParam), raw(lParam)});
    return realFunction<decltype(&postMessageHook)>(real.postMessageA)(window, message, wParam, lParam);
}

LRESULT WINAPI sendMessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    record("SendMessageA", {raw(window), raw(message), raw(wParam), raw(lParam)});
    return realFunction<decltype(&sendMessageHook)>(real.sendMessageA)(window, message, wParam, lParam);
}

// ---- The module's heap ----

// Counts one allocation; false when it is the one to fail.
bool allocationGranted(ModuleHeapBooks& books) {
    // With failCountdown at 2, the first allocation lowers it to 1 and is granted, the second
    // lowers it to 0 and is refused. The test for more than 0 comes first, so a countdown at 0
    // stays there and later allocations are granted.
    return !(books.failCountdown > 0 && --books.failCountdown == 0);
}

void* __cdecl mallocHook(size_t size) {
    ModuleHeapBooks& books = moduleHeapBooks();
    // Held across the real call too, so that the heap and the live set change together for other
    // threads.
    std::lock_guard<std::mutex> lock(books.lock);
    if (!allocationGranted(books)) return nullptr;
    void* block = realFunction<decltype(&mallocHook)>(real.malloc)(size);
    if (block) books.live.insert(block);
    return block;
}

// Draws on the same countdown as malloc and realloc. A null from the real calloc is passed on and
// not entered in the books.
void* __cdecl callocHook(size_t count, size_t size) {
    ModuleHeapBooks& books = moduleHeapBooks();
    std::lock_guard<std::mutex> lock(books.lock);
    if (!allocationGranted(books)) return nullptr;
    void* block = realFunction<decltype(&callocHook)>(real.calloc)(count, size);
    if (block) books.live.insert(block);
    return block;
}

// A failed reallocation leaves the block as it was.
void* __cdecl reallocHook(void* block, size_t size) {
    ModuleHeapBooks& books = moduleHeapBooks();
    std::lock_guard<std::mutex> lock(books.lock);
    // A size of 0 frees the block instead of allocating, so it neither counts towards the failure
    // nor can be refused.
    if (size > 0 && !allocationGranted(books)) return nullptr;
    void* moved = realFunction<decltype(&reallocHook)>(real.realloc)(block, size);
    // The old address leaves the books when the block was moved, resized in place or freed by size
    // 0; on a real failure it stays live. Erasing must come before inserting: when the block keeps
    // its address, the reverse order would drop a live block.
    if (moved || size == 0) books.live.erase(block);
    if (moved) books.live.insert(moved);
    return moved;
}

void __cdecl freeHook(void* block) {
    ModuleHeapBooks& books = moduleHeapBooks();
    // One lock covers both the erase and the real free. Otherwise another thread could be given
    // the same address in between, and the books would no longer match the heap.
    std::lock_guard<std::mutex> lock(books.lock);
    // Blocks taken before the imports were patched are not in the books.
    books.live.erase(block);
    realFunction<decltype(&freeHook)>(real.free)(block);
}

// One watched import: the library and function name to look for, the wrapper to put in its slot,
// and where to keep the address it replaces.
struct Hook {
    const char* library;
    const char* function;
    uintptr_t wrapper;
    uintptr_t* realAddress;  // null: the wrapper never calls through
};

// The four msvcrt.dll rows depend on each other: without the one for free, for example, blocks
// given back would stay in the live set.
const Hook hooks[] = {
    {"kernel32.dll", "OutputDebugStringA", raw(&outputDebugStringHook), &real.outputDebugStringA},
    {"kernel32.dll", "HeapFree", raw(&heapFreeHook), &real.heapFree},
    {"kernel32.dll", "LoadLibraryExA", raw(&loadLibraryExHook), &real.loadLibraryExA},
    {"kernel32.dll", "FreeLibrary", raw(&freeLibraryHook), &real.freeLibrary},
    {"kernel32.dll", "GetProcAddress", raw(&getProcAddressHook), &real.getProcAddress},
    {"user32.dll", "MessageBoxA", raw(&messageBoxHook), nullptr},
    {"user32.dll", "PostMessageA", raw(&postMessageHook), &real.postMessageA},
    {"user32.dll", "SendMessageA", raw(&sendMessageHook), &real.sendMessageA},
    {"msvcrt.dll", "malloc", raw(&mallocHook), &real.malloc},
    {"msvcrt.dll", "calloc", raw(&callocHook), &real.calloc},
    {"msvcrt.dll", "realloc", raw(&reallocHook), &real.realloc},
    {"msvcrt.dll", "free", raw(&freeHook), &real.free},
};

// Ignores case because import tables spell library names either way, such as KERNEL32.dll. The
// unsigned char casts keep tolower within its defined range.
bool sameLibrary(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    }
    // True only when both names ended together: "user32" against "user32.dll" stops at a
    // terminator facing a dot and answers false.
    return *a == *b;
}

// Function names are compared exactly, since export names are case-sensitive; null means the
// import is left alone.
const Hook* hookFor(const char* library, const char* function) {
    for (const Hook& hook : hooks) {
        if (sameLibrary(library, hook.library) && std::strcmp(function, hook.function) == 0) return &hook;
    }
    return nullptr;
}

// The import table may lie in read-only memory, so the page is made writable for the store and
// then given its former protection. On false the slot is unchanged.
bool replaceSlot(IMAGE_THUNK_DATA* slot, uintptr_t wrapper) {
    DWORD oldProtection = 0;
    if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &oldProtection)) return false;
    slot->u1.Function = static_cast<DWORD>(wrapper);
    // VirtualProtect fails without a place for the previous protection, so the variable is reused
    // for it.
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, oldProtection, &oldProtection);
    FlushInstructionCache(GetCurrentProcess(), &slot->u1.Function, sizeof slot->u1.Function);
    return true;
}

}  // namespace

Win32Books& win32Books() {
    static Win32Books* books = new Win32Books();
    return *books;
}

ModuleHeapBooks& moduleHeapBooks() {
    static ModuleHeapBooks* books = new ModuleHeapBooks();  // the module may still free blocks at exit
    return *books;
}

// Walks from the DOS header through the NT headers to the import descriptors, and answers how many
// slots now lead to a wrapper. Slots patched earlier count too, so a repeated call gives the same
// number. A null module, a bad signature or an absent import directory gives 0.
int patchImports(HMODULE module) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto* dosHeader = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    if (!base || dosHeader->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    auto* ntHeaders = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dosHeader->e_lfanew);
    if (ntHeaders->Signature != IMAGE_NT_SIGNATURE) return 0;
    const IMAGE_DATA_DIRECTORY& imports = ntHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return 0;

    int patched = 0;
    // The descriptor array has no stored length; an entry with a zero Name ends it.
    for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name; ++descriptor) {
        // Names are read from the unbound copy; the bound one holds addresses.
        if (!descriptor->OriginalFirstThunk) continue;
        const char* library = reinterpret_cast<const char*>(base + descriptor->Name);
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
        // The two arrays run in parallel: names[i] says what is imported and slots[i] holds its
        // address. Both must advance together, also on the continue paths.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to compare, and its value is not an offset to
            // one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const Hook* hook = hookFor(library, reinterpret_cast<const char*>(byName->Name));
            if (!hook) continue;
            // Skipping a patched slot also keeps the wrapper's own address from being saved as the
            // real one, which would make the wrapper call itself without end.
            if (slots->u1.Function == hook->wrapper) {
                ++patched;
                continue;
            }
            // Saved before the slot is replaced, because the module may call the wrapper as soon
            // as the slot changes. The first address found is kept; MessageBoxA has no place for
            // one.
            if (hook->realAddress && !*hook->realAddress) *hook->realAddress = slots->u1.Function;
            if (replaceSlot(slots, hook->wrapper)) ++patched;
        }
    }
    return patched;
}

}  // namespace testhost::detail
