// The real windows a started control owns: a hidden top-level display dialog
// and a video window inside the plug-in window.
#pragma once

#include <windows.h>

#include "standins/korvessa/Objects.h"

namespace kvs {

// Makes whichever of the two windows is not alive.
void openDisplay(ControlState& control, HWND parent);
// Destroys whichever of the two is still alive.
void closeDisplay(ControlState& control);

}  // namespace kvs
