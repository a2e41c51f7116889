// The module's wrappers around the analysis library's exports. The lookup is
// made anew on every call; a missing function is reported on the debugger output.
#include <cstdio>
#include <cstring>

#include "analysis/AnalysisLibrary.h"
#include "host/ModuleState.h"

namespace {

// Answers the function as a plain address, to be cast to its own type.
void* findAnalysisFunction(const char* name) {
    FARPROC function = GetProcAddress(AnalysisLibrary, name);
    if (function) return reinterpret_cast<void*>(function);
    const DWORD error = GetLastError();
    char message[1024];
    std::memset(message, 0, sizeof message);
    std::snprintf(message, sizeof message - 1,
                  "[FAILED]GetProcAddress(g_hIVSSetting = 0x%X, szName = %s), err = 0x%X\n\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(AnalysisLibrary)), name,
                  static_cast<unsigned>(error));
    OutputDebugStringA(message);
    return nullptr;
}

}  // namespace

extern "C" AnalysisSettings* WINAPI CreateIVSSetting(int slot) {
    auto create = reinterpret_cast<CreateIVSSettingFunc>(findAnalysisFunction("CreateIVSSetting"));
    return create ? create(slot) : nullptr;
}

extern "C" void WINAPI ReleaseIVSSting(AnalysisSettings* settings) {
    auto release = reinterpret_cast<ReleaseIVSStingFunc>(findAnalysisFunction("ReleaseIVSSting"));
    if (release) release(settings);
}
