// The log's writer thread, and where its lines go: the terminal, the log file and the security file, or the front.
#include "vantorhost/companion/common/Log.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace companion {

namespace {

constexpr int kWritePeriodMs = 20;  // how long a line may wait before it is written

struct Line {
    std::string text;  // with its line end
    bool security;
};

// One file and whether it failed at its last write, said once on the terminal.
struct Output {
    std::unique_ptr<LogFile> file;  // set before the lines it takes, read by whoever writes
    bool failing = false;

    void append(const std::string& stamped) {
        std::string reason;
        if (file->append(stamped, &reason)) {
            failing = false;
        } else if (!failing) {
            failing = true;
            const std::string note = "the log file " + narrow(file->path()) + " cannot be written (" + reason +
                                     "); the log goes on here only\n";
            std::fwrite(note.data(), 1, note.size(), stdout);
            std::fflush(stdout);
        }
    }
};

struct Writer {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Line> lines;
    std::thread thread;
    bool started = false;
    bool finished = false;
    Output file;
    Output security;
    std::function<void(const std::string&)> sink;  // set before any line
    std::function<void()> batchEnd;

    // Called with `lock` not held by anyone else for the files: the writer thread, or after the end.
    void write(const std::deque<Line>& batch) {
        if (sink) {
            for (const Line& line : batch) sink(line.text.substr(0, line.text.size() - 1));
            if (batchEnd) batchEnd();
            return;
        }
        std::string terminal;
        for (const Line& line : batch) terminal += line.text;
        std::fwrite(terminal.data(), 1, terminal.size(), stdout);
        std::fflush(stdout);
        if (!file.file) return;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                      static_cast<unsigned long>(GetCurrentProcessId()));
        std::string stamped;
        std::string securityStamped;
        // Lines end in CR LF on disk, for every Windows text viewer.
        for (const Line& line : batch) {
            const std::string onDisk = stamp + line.text.substr(0, line.text.size() - 1) + "\r\n";
            stamped += onDisk;
            if (line.security) securityStamped += onDisk;
        }
        file.append(stamped);
        if (security.file && !securityStamped.empty()) security.append(securityStamped);
    }

    void run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // Woken only to finish: a wake-up per line would cost each page call a system call.
            wake.wait_for(guard, std::chrono::milliseconds(kWritePeriodMs), [this] { return finished; });
            if (lines.empty()) {
                if (finished) return;
                continue;
            }
            std::deque<Line> batch;
            batch.swap(lines);
            guard.unlock();
            write(batch);
            guard.lock();
        }
    }
};

Writer& writer() {
    static Writer* instance = new Writer();  // lives past every static destructor
    return *instance;
}

void queueLine(bool security, const char* format, va_list args) {
    char buffer[1024];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    std::string line(buffer, length < 0 ? 0 : (length < static_cast<int>(sizeof buffer) ? length : sizeof buffer - 1));
    line += '\n';
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.finished) {
        out.write(std::deque<Line>{Line{std::move(line), security}});
        return;
    }
    if (!out.started) {
        out.started = true;
        out.thread = std::thread([&out] { out.run(); });
    }
    out.lines.push_back(Line{std::move(line), security});
}

}  // namespace

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    queueLine(false, format, args);
    va_end(args);
}

void securityLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    queueLine(true, format, args);
    va_end(args);
}

void logToFile(std::unique_ptr<LogFile> file) {
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    // The one file of the process: set once, at start, before the writer could hold it.
    if (!out.file.file) out.file.file = std::move(file);
}

void securityToFile(std::unique_ptr<LogFile> file) {
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.security.file) out.security.file = std::move(file);
}

std::wstring logToDefaultFile() {
    std::string reason;
    const std::wstring path = LogFile::defaultPath(&reason);
    if (path.empty()) {
        logLine("no log file (%s): the log goes to the terminal only", reason.c_str());
        return path;
    }
    logToFile(std::unique_ptr<LogFile>(new LogFile(path)));
    const std::wstring security = LogFile::securityPath(path);
    securityToFile(std::unique_ptr<LogFile>(new LogFile(security)));
    logLine("log file: %s (up to %u KiB, and %d older files beside it)", narrow(path).c_str(),
            static_cast<unsigned>(kLogFileCap / 1024), kLogFilesKept);
    logLine("security events also go to %s, which refusals do not fill (the same cap and older files)",
            narrow(security).c_str());
    return path;
}

void logThrough(std::function<void(const std::string& line)> sink, std::function<void()> batchEnd) {
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    out.sink = std::move(sink);
    out.batchEnd = std::move(batchEnd);
}

void logFinish() {
    Writer& out = writer();
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (out.finished) return;
        out.finished = true;
    }
    out.wake.notify_one();
    if (out.thread.joinable()) out.thread.join();
}

}  // namespace companion
