// One line of the companion's output at a time, from any thread.
#pragma once

namespace companion {

void logLine(const char* format, ...);

}  // namespace companion
