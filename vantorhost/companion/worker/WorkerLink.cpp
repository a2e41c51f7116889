// The plug-in process's end of its rings: frames out, events batched, frames in on a reader thread.
#include "vantorhost/companion/worker/WorkerLink.h"

namespace companion {

// Carries frames between the plug-in process and the front. Events and log lines collect in
// events_ under lock_, and send() writes them ahead of its own frame in one piece, so frames leave
// in the order they were made. The first failed write sets broken_, and from then on nothing more
// is written. startReading() handles the other direction on reader_, which is detached here
// because destroying a joinable std::thread ends the program.
WorkerLink::~WorkerLink() {
    // The reader ends with the process; it is not waited for.
    if (reader_.joinable()) reader_.detach();
}

// The caller holds lock_; taking it here would deadlock, as std::mutex is not recursive.
bool WorkerLink::writeLocked(const std::string& bytes) {
    if (!broken_ && !output_.write(bytes.data(), bytes.size())) broken_ = true;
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
    // A flush arranged after event() may come late: a send() or the 256 KiB limit may have taken
    // the batch already.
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
        // Released before flush(), which takes lock_ itself.
        std::lock_guard<std::mutex> guard(lock_);
        if (!logWaiting_) return;
    }
    flush();
}

bool WorkerLink::writeRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    return writeLocked(bytes);
}

void WorkerLink::overstate() {
    std::lock_guard<std::mutex> guard(lock_);
    output_.overstate(kRingBytes + 1);
}

void WorkerLink::closeOutput() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!broken_) output_.close();
    broken_ = true;
}

void WorkerLink::startReading(std::function<void(WorkerFrame, std::string)> frame, std::function<void()> ended) {
    // To be called once: assigning over a joinable thread ends the program.
    reader_ = std::thread([this, frame, ended] {
        WorkerFrameReader reader;
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            size_t count = 0;
            if (input_.read(&buffer[0], buffer.size(), &count) != SharedRing::Read::Bytes) break;
            // Reads do not follow frame boundaries. A frame of 100 KiB needs at least two reads of
            // 64 KiB; until it is whole, next() answers NeedMore and the loop reads on.
            reader.feed(buffer.data(), count);
            WorkerFrame kind;
            std::string payload;
            WorkerFrameReader::Status status;
            while ((status = reader.next(&kind, &payload)) == WorkerFrameReader::Status::Frame) frame(kind, std::move(payload));
            if (status != WorkerFrameReader::Status::NeedMore) break;
        }
        ended();
    });
}

}  // namespace companion
