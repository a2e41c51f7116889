// The procedure the instance installs in front of its window's own.
#pragma once

#include <windows.h>

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
