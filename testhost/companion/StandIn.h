// The stand-in control library's test interface, reached by name at run time:
// the video system's own library has none, and the companion runs beside it
// too. Each answers as if nothing were there when the library lacks it. Asked
// only once the plug-in (and with it the control library) is loaded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace companion::standin {

int callCount();   // journal entries, or 0
void clearCalls();
int liveControls();  // or -1 when unknown
// The control started on `window` (its serial), or 0.
int controlOfWindow(HWND window);
// Posts WM_PLUGIN_NOTIFY with `code` and a copy of `record` to the control's window.
bool postNotify(int control, unsigned code, const std::vector<uint8_t>& record);

}  // namespace companion::standin
