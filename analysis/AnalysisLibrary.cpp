#include "analysis/AnalysisLibrary.h"

#include "control/KorvessaCtrl.h"
#include "host/ModuleState.h"
#include "host/Plugin.h"

const char kAnalysisLibraryFile[] = "\\Quorvane.dll";

void Plugin::loadAnalysisLibrary() {
    CString path = control->GetInstallPath();
    path += kAnalysisLibraryFile;
    HMODULE previous = AnalysisLibrary;
    AnalysisLibrary = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // A repeated load takes another reference on the same library; the module
    // keeps one, so that the unload with the last instance really unloads it.
    if (previous && AnalysisLibrary == previous) FreeLibrary(previous);
}

void unloadAnalysisLibrary() {
    if (!AnalysisLibrary) return;
    FreeLibrary(AnalysisLibrary);
    AnalysisLibrary = nullptr;
}
