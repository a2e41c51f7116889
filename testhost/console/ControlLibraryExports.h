// Optional exports of the control library that the module loaded (the
// stand-in's test interface), looked up by name; null when missing.
#pragma once

#include <windows.h>

namespace console {

inline FARPROC controlExportAddress(const char* name) {
    HMODULE library = GetModuleHandleA("Korvessa.dll");
    return library ? GetProcAddress(library, name) : nullptr;
}

template <typename Function>
Function controlExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(controlExportAddress(name)));
}

}  // namespace console
