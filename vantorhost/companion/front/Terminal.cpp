// Whether this is the windowed build, and the terminal it borrows for its output.
#include "vantorhost/companion/front/Terminal.h"

#include <windows.h>

#include <cstdio>

namespace companion {

// Reads the subsystem from the headers of the loaded program and, for a windowed one without
// usable output, attaches the console of the parent process.
bool windowedProgram() {
    const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

void attachParentTerminal() {
    if (!windowedProgram()) return;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
    // Fails when the parent has no console; the streams then stay as they were.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // The C streams do not follow a newly attached console by themselves.
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

}  // namespace companion
