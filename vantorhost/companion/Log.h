// The companion's output, one line at a time from any thread. Lines are written
// by a thread of their own, in order, within a few milliseconds: a page's call
// never waits for the console.
#pragma once

namespace companion {

void logLine(const char* format, ...);
// Writes every line logged so far and stops the writer; lines after it are written at once.
void logFinish();

}  // namespace companion
