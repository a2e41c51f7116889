// A plug-in process's side of its pipes to the front: frames out (events wait to leave together,
// everything else leaves at once, after them), frames in on the thread that serves the requests.
// Both ends are overlapped pipes: a read waits beside that thread's window messages, so that a
// request reaches it with no hand-over from another thread, and a write that completes at once
// needs no wait.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "vantorhost/companion/WorkerFrames.h"

namespace companion {

class WorkerLink {
public:
    WorkerLink(HANDLE input, HANDLE output);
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
    void closeOutput();

    // Calls `frame` for every frame the front sends, then `ended` once, when the front closed the
    // pipe or sent what is not a frame; both from takeArrived(), on the thread that calls it.
    void startReading(std::function<void(WorkerFrame kind, std::string payload)> frame, std::function<void()> ended);
    // Signaled when what the front sent has arrived: the thread then calls takeArrived().
    HANDLE arrivals() const { return readDone_; }
    // Hands over the frames that arrived and reads on; returns at once when nothing has.
    void takeArrived();

private:
    bool writeLocked(const std::string& bytes);
    // Starts the next read; false (and the reading ended) when the pipe failed.
    bool readNext();
    void endReading();

    HANDLE input_;
    HANDLE output_;
    std::mutex lock_;
    std::string events_;  // frames of events (and log lines) waiting for flush()
    bool logWaiting_ = false;
    bool broken_ = false;
    OVERLAPPED write_{};
    HANDLE writeDone_ = nullptr;
    // The reading, on the serving thread only.
    OVERLAPPED read_{};
    HANDLE readDone_ = nullptr;
    std::string readBuffer_;
    WorkerFrameReader frames_;
    std::function<void(WorkerFrame, std::string)> frame_;
    std::function<void()> ended_;
    bool reading_ = false;
    bool taking_ = false;
};

}  // namespace companion
