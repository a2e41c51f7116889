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
    // A load is repeated only while no analysis object exists. The module keeps
    // one reference, on the library it loaded last, so that the unload with the
    // last instance really unloads it.
    if (previous) FreeLibrary(previous);
}

void unloadAnalysisLibrary() {
    if (!AnalysisLibrary) return;
    FreeLibrary(AnalysisLibrary);
    AnalysisLibrary = nullptr;
}
