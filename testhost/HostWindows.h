// Plug-in window classes of the test host whose procedures record every message.
#pragma once

#include <windows.h>

#include <vector>

#include "testhost/Host.h"

namespace testhost::detail {

std::vector<Host::WindowMessage>& windowMessageBook();

void registerRecordingClasses();
// The class whose procedure is the host's procedure number `procedure`; null for a number other than 0 and 1.
const char* recordingClass(int procedure);
WNDPROC pluginProcedure(int procedure);

}  // namespace testhost::detail
