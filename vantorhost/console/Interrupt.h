// Ctrl+C at the console: the running script is interrupted, the prompt's line
// cancelled, and a page run ends as if it had thrown, so that its instances
// are destroyed and the books printed. A second Ctrl+C while the first is not
// yet served ends the program at once, as the system would.
#pragma once

#include <windows.h>

namespace console {

void catchInterrupts();                 // once, at the start of a console run
bool interruptRequested();
HANDLE interruptEvent();                // signalled while an interrupt waits
void clearInterrupt();                  // served: the script may run again
void requestInterrupt();                // as Ctrl+C (the prompt's own Ctrl+C key)
// The error a script fails with when it is interrupted, recognised.
bool isInterruptError(const char* message);

}  // namespace console
