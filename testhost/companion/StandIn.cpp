/*
 * Calls the control library's test functions through pointers found by name. Each wrapper looks
 * its function up on its first call and keeps the answer, a missing one included. When a function
 * is missing, the wrapper gives a neutral answer instead of calling it.
 */
#include "testhost/companion/StandIn.h"

namespace companion::standin {

namespace {

constexpr int kSlots = 16;  // a control is made for one of the module's slots

template <typename Function>
Function find(const char* name) {
    // Kept once for each Function type. A null found before the library is loaded would therefore
    // stay, which is why the plug-in has to be loaded first.
    static HMODULE library = GetModuleHandleA("Korvessa.dll");
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

using CountFunction = int (*)();
using ClearFunction = void (*)();
using SlotFunction = int (*)(int);
using WindowFunction = HWND (*)(int);
using PostFunction = void* (*)(int, unsigned, const void*, int);

}  // namespace

int callCount() {
    static const CountFunction function = find<CountFunction>("KvsCallCount");
    return function ? function() : 0;
}

void clearCalls() {
    static const ClearFunction function = find<ClearFunction>("KvsClearCalls");
    if (function) function();
}

int liveControls() {
    static const CountFunction function = find<CountFunction>("KvsLiveControls");
    return function ? function() : -1;
}

int controlOfWindow(HWND window) {
    static const SlotFunction forSlot = find<SlotFunction>("KvsControlForSlot");
    static const WindowFunction windowOf = find<WindowFunction>("KvsControlWindow");
    // Without the check for a null window, a control whose window is answered as null would match
    // it.
    if (!window || !forSlot || !windowOf) return 0;
    // There is no direct way here from window to control, so each slot is asked for its control
    // and that control for its window; a slot answering 0 is skipped.
    for (int slot = 0; slot < kSlots; ++slot) {
        const int control = forSlot(slot);
        if (control && windowOf(control) == window) return control;
    }
    return 0;
}

bool postNotify(int control, unsigned code, const std::vector<uint8_t>& record) {
    static const PostFunction function = find<PostFunction>("KvsPostNotify");
    // The record's size travels as an int, and any answer but null counts as posted.
    return function && function(control, code, record.data(), static_cast<int>(record.size())) != nullptr;
}

}  // namespace companion::standin
