// A plug-in process's side of its rings to the front: frames out (events wait to leave together,
// everything else leaves at once, after them), frames in on a thread of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vantorhost/companion/link/SharedRing.h"
#include "vantorhost/companion/link/WorkerFrames.h"

namespace companion {

class WorkerLink {
public:
    WorkerLink(SharedRing& input, SharedRing& output) : input_(input), output_(output) {}
    ~WorkerLink();

    // Written now, after the events that wait; false once the front has gone.
    bool send(WorkerFrame kind, const std::string& payload);
    bool send(WorkerFrame kind, uint64_t number, const std::string& payload);
    // Waits for flush(); answers true for the first one waiting, so that the caller arranges one.
    bool event(const std::string& text);
    void flush();
    // A log line that leaves with the next frame written, or at flushLog().
    void log(const std::string& line);
    void flushLog();
    // Bytes as they are, for the diagnostics of a process that goes wrong.
    bool writeRaw(const std::string& bytes);
    // Claims more bytes written than its ring holds.
    void overstate();
    void closeOutput();

    // Calls `frame` for every frame the front sends, then `ended` once, when the front closed its
    // ring, ended, or sent what is not a frame; on a thread of its own.
    void startReading(std::function<void(WorkerFrame kind, std::string payload)> frame, std::function<void()> ended);

private:
    bool writeLocked(const std::string& bytes);

    SharedRing& input_;
    SharedRing& output_;
    std::mutex lock_;
    std::string events_;  // frames of events (and log lines) waiting for flush()
    bool logWaiting_ = false;
    bool broken_ = false;
    std::thread reader_;
};

}  // namespace companion
