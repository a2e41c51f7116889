// Ctrl+C at the console: the running script interrupted; a second one before it is served ends the program.
#include "vantorhost/console/Interrupt.h"

#include <cstring>

#include "vantorhost/console/duktape/Interruptible.h"

namespace console {

namespace {

HANDLE event = nullptr;

BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    // The first one still waits to be served: the program does not answer, so let the system end it.
    if (interruptRequested()) return FALSE;
    requestInterrupt();
    return TRUE;
}

}  // namespace

void catchInterrupts() {
    if (event) return;
    event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

bool interruptRequested() {
    return vantorScriptInterrupt != 0;
}

HANDLE interruptEvent() {
    return event;
}

void requestInterrupt() {
    InterlockedExchange(&vantorScriptInterrupt, 1);
    if (event) SetEvent(event);
}

void clearInterrupt() {
    InterlockedExchange(&vantorScriptInterrupt, 0);
    if (event) ResetEvent(event);
}

bool isInterruptError(const char* message) {
    return message && std::strstr(message, "RangeError: execution timeout") != nullptr;
}

}  // namespace console
