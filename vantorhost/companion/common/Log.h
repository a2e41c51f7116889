// The companion's output, one line at a time from any thread. Lines are written
// by a thread of their own, in order, within a few milliseconds: a page's call
// never waits for the console or the disk. They go to standard output (the
// terminal, when there is one) and, once a log file is given, also to it, each
// with the local time and the process. Security events go also to a file of their own, which
// floods of other lines cannot push out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vantorhost/companion/common/LogFile.h"

namespace companion {

void logLine(const char* format, ...);
// A security event (pairing asked, allowed, denied, timed out, a wrong code, a lockout, a proven
// connection, an origin unpaired): a line like logLine's that goes also to the security file.
void securityLine(const char* format, ...);
// From now on every line also goes to `file`. A file that cannot be written is said once on
// the terminal; the lines keep going to the terminal and the file is tried again with the next.
void logToFile(std::unique_ptr<LogFile> file);
// From now on security lines also go to `file`, on the same terms.
void securityToFile(std::unique_ptr<LogFile> file);
// The files under the user's local application data (LogFile::defaultPath, and security.log
// beside it), said in the log; answers the log's path, empty when there is none (the reason is logged).
std::wstring logToDefaultFile();
// From now on every line goes to `sink` (without its line end) instead of the terminal and the
// file: a plug-in process hands its lines to the front, which logs them. `batchEnd`, when given,
// follows each batch of lines, so that a batch can leave in one write.
void logThrough(std::function<void(const std::string& line)> sink, std::function<void()> batchEnd = nullptr);
// Writes every line logged so far and stops the writer; lines after it are written at once.
void logFinish();

}  // namespace companion
