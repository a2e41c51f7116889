// The front's handle on one plug-in process: starts it (the same program with --worker, in the
// front's job, so that it cannot outlive the front), writes frames to it, and reads its frames on a
// thread of its own until it ends, through a ring each way in memory they share. What it sends is
// checked against the frame bound, the kinds a plug-in process may send and UTF-8 for text, and
// nothing more: a process that sends anything else is ended and reported as crashed.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vantorhost/companion/link/SharedRing.h"
#include "vantorhost/companion/link/WorkerFrames.h"

namespace companion {

// How long a plug-in process may run on after its ring closed, its own or the front's.
constexpr DWORD kWorkerEndMilliseconds = 5000;
// The exit code of a process that the front ended.
constexpr unsigned kEndedByFront = 0xE0DE0001u;

class WorkerProcess : public std::enable_shared_from_this<WorkerProcess> {
public:
    struct Callbacks {
        // On the reader thread, for every frame of the kinds a plug-in process may send; false
        // when the frame breaks the protocol (the process is then ended as crashed).
        std::function<bool(WorkerFrame kind, std::string payload)> frame;
        // On the reader thread, once, after the process has ended: its exit code and why it ended,
        // null when it ended by itself.
        std::function<void(unsigned long exitCode, const char* why)> ended;
    };

    // `arguments` follow --worker and its handles on its command line. Null with a reason.
    static std::shared_ptr<WorkerProcess> start(const std::vector<std::string>& arguments, HANDLE job, Callbacks callbacks,
                                                std::string* error);
    ~WorkerProcess();

    // False when the ring to the process is closed or the process has ended.
    bool send(const std::string& bytes);
    // The ring to the process closes: it ends by itself, or is ended kWorkerEndMilliseconds later.
    void closeInput();
    // Ended now; the reader then reports `why` (a text that lives for the program).
    void terminate(const char* why);
    unsigned long processId() const { return processId_; }
    bool running() const { return !ended_; }

private:
    WorkerProcess() = default;
    void read();

    HANDLE process_ = nullptr;
    unsigned long processId_ = 0;
    RingHandles rings_;
    char* view_ = nullptr;
    std::unique_ptr<SharedRing> toWorker_;
    std::unique_ptr<SharedRing> fromWorker_;
    Callbacks callbacks_;
    std::mutex writeLock_;
    std::atomic<const char*> why_{nullptr};
    std::atomic<bool> ended_{false};
    std::atomic<bool> inputClosed_{false};
};

}  // namespace companion
