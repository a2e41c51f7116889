// The companion's log on disk, for an operator who never sees a terminal:
// %LOCALAPPDATA%\vantorplug\companion.log, capped in size, with the older
// parts kept as companion.1.log (newest) to companion.N.log; security.log beside it.
#pragma once

#include <cstdint>
#include <string>

namespace companion {

constexpr uint64_t kLogFileCap = 1u << 20;  // bytes in one file before it is set aside
constexpr int kLogFilesKept = 3;            // older files kept beside the current one

class LogFile {
public:
    // `path` is the current file; the older ones are named after it (x.log -> x.1.log).
    LogFile(std::wstring path, uint64_t cap = kLogFileCap, int kept = kLogFilesKept);

    // Appends whole lines. The file is opened for each call, so several companions (one per
    // port) can share it, and a file deleted or moved away by the operator is made again.
    // A batch that would take the file past its cap first sets the file aside; one larger than
    // the cap is written alone into a fresh file. False with a reason when nothing was written.
    bool append(const std::string& lines, std::string* error);

    const std::wstring& path() const { return path_; }
    // The path of the older file `index` (1 to kept).
    std::wstring olderPath(int index) const;

    // %LOCALAPPDATA%\vantorplug\companion.log, its folder made; empty with a reason when the
    // folder cannot be found or made.
    static std::wstring defaultPath(std::string* error);
    // security.log in the folder of the log `path`.
    static std::wstring securityPath(const std::wstring& path);

private:
    void setAside();

    std::wstring path_;
    uint64_t cap_;
    int kept_;
};

// UTF-8 of a path, for the log.
std::string narrow(const std::wstring& text);

}  // namespace companion
