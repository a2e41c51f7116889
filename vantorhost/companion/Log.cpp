/*
 * Queues formatted lines under a mutex and lets one background thread write them to stdout in
 * batches. logLine starts that thread with the first line, and logFinish lets it drain the queue
 * and then joins it. The writer gives up the mutex while it writes, so until logFinish a slow
 * console does not hold up callers.
 */
#include "vantorhost/companion/Log.h"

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

    void run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // Woken only to finish: a wake-up per line would cost each page call a system call.
            wake.wait_for(guard, std::chrono::milliseconds(kWritePeriodMs), [this] { return finished; });
            // The queue is tested before the flag, so lines queued before logFinish still go out:
            // one round writes them, and the next finds nothing and returns.
            if (lines.empty()) {
                if (finished) return;
                continue;
            }
            std::deque<std::string> batch;
            batch.swap(lines);
            guard.unlock();
            for (const std::string& line : batch) std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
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
    // vsnprintf answers the length it wanted, not what fitted: a line of 2000 characters is cut to
    // 1023, and a negative answer, a formatting error, leaves an empty line.
    std::string line(buffer, length < 0 ? 0 : (length < static_cast<int>(sizeof buffer) ? length : sizeof buffer - 1));
    line += '\n';
    Writer& out = writer();
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.finished) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
    if (!out.started) {
        out.started = true;
        out.thread = std::thread([&out] { out.run(); });
    }
    out.lines.push_back(std::move(line));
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
