/*
 * Carries frames between a plug-in process and the front over two overlapped pipes. Outgoing
 * events and log lines gather in events_ under lock_, and a send takes them along in the same
 * write, ahead of its own frame. Incoming bytes follow a cycle: readNext() starts a read, its
 * event signals, takeArrived() feeds the bytes to the frame reader, calls the handler for each
 * complete frame and starts the next read. Failure is final in both directions: broken_ stops the
 * writes, endReading() the reads.
 */
#include "vantorhost/companion/WorkerLink.h"

namespace companion {

WorkerLink::WorkerLink(HANDLE input, HANDLE output)
    : input_(input),
      output_(output),
      writeDone_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      readDone_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

WorkerLink::~WorkerLink() {
    // A read may still be pending: the process ends with its buffer, so the events stay too.
}

// Expects lock_ to be held. Each pass waits for its write to complete, so the single write_ and
// the caller's bytes stay valid throughout; a partial write continues from done.
bool WorkerLink::writeLocked(const std::string& bytes) {
    size_t done = 0;
    while (!broken_ && done < bytes.size()) {
        write_ = OVERLAPPED{};
        write_.hEvent = writeDone_;
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(bytes.size() - done);
        if (!WriteFile(output_, bytes.data() + done, size, &written, &write_) &&
            (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(output_, &write_, &written, TRUE))) {
            broken_ = true;
            break;
        }
        done += written;
    }
    return !broken_;
}

bool WorkerLink::send(WorkerFrame kind, const std::string& payload) {
    std::lock_guard<std::mutex> guard(lock_);
    logWaiting_ = false;
    std::string bytes;
    bytes.swap(events_);
    bytes += workerFrame(kind, payload);
    return writeLocked(bytes);
}

bool WorkerLink::send(WorkerFrame kind, uint64_t number, const std::string& payload) {
    std::lock_guard<std::mutex> guard(lock_);
    logWaiting_ = false;
    std::string bytes;
    bytes.swap(events_);
    bytes += workerFrame(kind, number, payload);
    return writeLocked(bytes);
}

bool WorkerLink::event(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    const bool first = events_.empty();
    events_ += workerFrame(WorkerFrame::Event, text);
    // A burst larger than this leaves in parts: the front reads it as it comes.
    if (events_.size() >= 256 * 1024) {
        std::string bytes;
        bytes.swap(events_);
        logWaiting_ = false;
        writeLocked(bytes);
    }
    return first;
}

void WorkerLink::flush() {
    std::lock_guard<std::mutex> guard(lock_);
    if (events_.empty()) return;
    std::string bytes;
    bytes.swap(events_);
    logWaiting_ = false;
    writeLocked(bytes);
}

void WorkerLink::log(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    events_ += workerFrame(WorkerFrame::Log, line);
    logWaiting_ = true;
}

void WorkerLink::flushLog() {
    {
        // flush() takes lock_ itself and the mutex is not recursive, so this check must release it
        // first.
        std::lock_guard<std::mutex> guard(lock_);
        if (!logWaiting_) return;
    }
    flush();
}

bool WorkerLink::writeRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    return writeLocked(bytes);
}

void WorkerLink::closeOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    if (output_) CloseHandle(output_);
    // With broken_ set as well, later writes return false without using the closed handle.
    output_ = nullptr;
    broken_ = true;
}

void WorkerLink::startReading(std::function<void(WorkerFrame, std::string)> frame, std::function<void()> ended) {
    // Both callbacks are stored before the first read, because a read that fails at once already
    // calls ended_.
    frame_ = std::move(frame);
    ended_ = std::move(ended);
    readBuffer_.assign(64 * 1024, '\0');
    reading_ = true;
    if (readNext()) takeArrived();
}

bool WorkerLink::readNext() {
    read_ = OVERLAPPED{};
    read_.hEvent = readDone_;
    // Done at once or pending, the result is taken from read_ either way.
    if (ReadFile(input_, &readBuffer_[0], static_cast<DWORD>(readBuffer_.size()), nullptr, &read_) ||
        GetLastError() == ERROR_IO_PENDING) {
        return true;
    }
    endReading();
    return false;
}

void WorkerLink::takeArrived() {
    // A frame's handling that waits for messages (a box of the plug-in) may come back here.
    if (!reading_ || taking_) return;
    taking_ = true;
    while (reading_) {
        DWORD count = 0;
        if (!GetOverlappedResult(input_, &read_, &count, FALSE)) {
            // An incomplete read is still pending and is left so; any other error ends the
            // reading.
            if (GetLastError() != ERROR_IO_INCOMPLETE) endReading();
            break;
        }
        if (count == 0) {
            endReading();
            break;
        }
        frames_.feed(readBuffer_.data(), count);
        WorkerFrame kind;
        std::string payload;
        WorkerFrameReader::Status status;
        while ((status = frames_.next(&kind, &payload)) == WorkerFrameReader::Status::Frame) frame_(kind, std::move(payload));
        if (status != WorkerFrameReader::Status::NeedMore) {
            endReading();
            break;
        }
        // The next read overwrites readBuffer_, so it starts only after this chunk is fed and its
        // complete frames are handled.
        if (!readNext()) break;
    }
    taking_ = false;
}

void WorkerLink::endReading() {
    if (!reading_) return;
    reading_ = false;
    // Left signaled, the manual-reset event would keep waking a thread that waits on arrivals().
    ResetEvent(readDone_);
    ended_();
}

}  // namespace companion
