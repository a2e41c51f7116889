// Loading the analysis-settings library from the control library's folder, and unloading it.
#include "analysis/AnalysisLibrary.h"

#include "control/KorvessaCtrl.h"
#include "guard/GuardedOwner.h"
#include "host/ModuleState.h"
#include "host/Plugin.h"

const char kAnalysisLibraryFile[] = "\\Quorvane.dll";

namespace {

// The library's path, given back however the load ends.
class LibraryPath : public GuardedOwner {
public:
    LibraryPath() = default;
    ~LibraryPath() { release(); }
    CString text;

private:
    void release() override { text = CString(); }
};

}  // namespace

void Plugin::loadAnalysisLibrary() {
    LibraryPath path;
    path.text = control->GetInstallPath();
    path.text += kAnalysisLibraryFile;
    HMODULE previous = AnalysisLibrary;
    AnalysisLibrary = LoadLibraryExA(path.text, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
