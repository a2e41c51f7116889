// Whether the program is the windowed build (vantorhostw.exe, linked for the
// Windows GUI subsystem: no console window of its own) or the console build
// (vantorhost.exe), and the terminal the windowed build borrows when it is
// started from one.
#pragma once

namespace companion {

// From the program's own PE header: IMAGE_SUBSYSTEM_WINDOWS_GUI.
bool windowedProgram();

// The windowed build started from a terminal writes to that terminal, when its standard output
// was not given to it already (a pipe or a file is kept as it is).
void attachParentTerminal();

}  // namespace companion
