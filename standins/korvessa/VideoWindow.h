// The control's video window as the page sees it: the test card of what the device shows, moving
// on at the device's frame rate, and the mouse messages it receives in the journal
// ("ctrl#N VideoWindow.WM_LBUTTONDOWN(x, y, keys)"; the wheel's entry adds its delta).
#pragma once

#include <windows.h>

#include "standins/korvessa/Objects.h"

namespace kvs {

// Starts the frames of a new video window.
void startPicture(HWND video);
// The video window's share of its messages; true when handled, with the result in `result`.
bool videoWindowMessage(ControlState& control, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT* result);
// The plug-in window's client area changed: the video window fills it again.
void fitVideoWindow(ControlState& control, const RECT& area);

}  // namespace kvs
