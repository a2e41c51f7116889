// Loading the analysis-settings library from the control library's folder, and
// the module's own wrappers around the library's two exports (also exported by
// the module). Loading and unloading run under ModuleLock.
#pragma once

#include "analysis/AnalysisSettings.h"

extern const char kAnalysisLibraryFile[];  // "\Quorvane.dll", appended to the control's folder

void unloadAnalysisLibrary();

extern "C" {
AnalysisSettings* WINAPI CreateIVSSetting(int slot);
void WINAPI ReleaseIVSSting(AnalysisSettings* settings);
}
