// setTimeout, setInterval and their clear functions, and the message loop
// that serves them together with the window messages that bring the
// plug-in's notifications.
#pragma once

#include <windows.h>

#include "duktape.h"

namespace console {

class Engine;

void installTimers(Engine& engine);  // the four globals

// Runs the message loop for `milliseconds`: messages are delivered and timers
// that fall due run, in the order they fall due. An interrupt (Ctrl+C) ends it early.
void pump(Engine& engine, int milliseconds);
// Runs the loop until no timer is left (a page's loop after its script ends).
void runUntilNoTimers(Engine& engine);
int pendingTimers();
DWORD millisecondsToNextTimer();  // INFINITE when there is none
void dropTimers();  // the engine is going: timers that never ran are forgotten

}  // namespace console
