// The host's own windows: a frame, and plug-in windows with one of two
// recording procedures.
#pragma once

#include <windows.h>

#include <vector>

#include "testhost/Host.h"

namespace testhost::detail {

std::vector<Host::WindowMessage>& windowMessageBook();

HWND createFrame();
// A child of `frame` whose procedure is the host's procedure number `procedure`.
HWND createPluginWindow(HWND frame, int procedure, int width, int height);
WNDPROC pluginProcedure(int procedure);  // null for a number other than 0 and 1
void pumpMessages();

}  // namespace testhost::detail
