// The log's writer thread, and where its lines go: the terminal, the log file, or the front.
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

struct Writer {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::string> lines;
    std::thread thread;
    bool started = false;
    bool finished = false;
    std::unique_ptr<LogFile> file;  // set before the lines it takes, read by whoever writes
    bool fileFailing = false;
    std::function<void(const std::string&)> sink;  // set before any line
    std::function<void()> batchEnd;

    // Called with `lock` not held by anyone else for the file: the writer thread, or after the end.
    void write(const std::deque<std::string>& batch, LogFile* into) {
        if (sink) {
            for (const std::string& line : batch) sink(line.substr(0, line.size() - 1));
            if (batchEnd) batchEnd();
            return;
        }
        std::string terminal;
        for (const std::string& line : batch) terminal += line;
        std::fwrite(terminal.data(), 1, terminal.size(), stdout);
        std::fflush(stdout);
        if (!into) return;
        SYSTEMTIME now{};
        GetLocalTime(&now);
        char stamp[48];
        std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                      static_cast<unsigned long>(GetCurrentProcessId()));
        std::string stamped;
        // Lines end in CR LF on disk, for every Windows text viewer.
        for (const std::string& line : batch) stamped += stamp + line.substr(0, line.size() - 1) + "\r\n";
        std::string reason;
        if (into->append(stamped, &reason)) {
            fileFailing = false;
        } else if (!fileFailing) {
            fileFailing = true;
            const std::string note = "the log file " + narrow(into->path()) + " cannot be written (" + reason +
                                     "); the log goes on here only\n";
            std::fwrite(note.data(), 1, note.size(), stdout);
            std::fflush(stdout);
        }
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
            std::deque<std::string> batch;
            batch.swap(lines);
            LogFile* into = file.get();
            guard.unlock();
            write(batch, into);
            guard.lock();
        }
    }
};

Writer& writer() {
    static Writer* instance = new Writer();  // lives past every static destructor
    return *instance;
}

}  // namespace

void logLine(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string line(buffer, length < 0 ? 0 : (length < static_cast<int>(sizeof buffer) ? length : sizeof buffer - 1));
    line += '\n';
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.finished) {
        out.write(std::deque<std::string>{std::move(line)}, out.file.get());
        return;
    }
    if (!out.started) {
        out.started = true;
        out.thread = std::thread([&out] { out.run(); });
    }
    out.lines.push_back(std::move(line));
}

void logToFile(std::unique_ptr<LogFile> file) {
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    // The one file of the process: set once, at start, before the writer could hold it.
    if (!out.file) out.file = std::move(file);
}

std::wstring logToDefaultFile() {
    std::string reason;
    const std::wstring path = LogFile::defaultPath(&reason);
    if (path.empty()) {
        logLine("no log file (%s): the log goes to the terminal only", reason.c_str());
        return path;
    }
    logToFile(std::unique_ptr<LogFile>(new LogFile(path)));
    logLine("log file: %s (up to %u KiB, and %d older files beside it)", narrow(path).c_str(),
            static_cast<unsigned>(kLogFileCap / 1024), kLogFilesKept);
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
