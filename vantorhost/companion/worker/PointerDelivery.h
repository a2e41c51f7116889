// A pointer event of the page's canvas, delivered to the plug-in's window as the mouse messages a
// click there would give: to the window under the point (the plug-in's own window or one of its
// children, such as the control's video window), at that window's client coordinates. As with a
// real mouse, the window that got a button press keeps getting the moves until the release.
#pragma once

#include <windows.h>

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

// `captured` holds the window of the press in progress (null: none) from one event to the next.
// Answers false when the plug-in's window is gone.
bool deliverPointer(HWND pluginWindow, const PointerInput& input, HWND* captured);

}  // namespace companion
