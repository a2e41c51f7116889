// The peer-session questions of new connections, answered off the network thread.
#include "vantorhost/companion/front/PeerSessionLookups.h"

#include <windows.h>

#include "vantorhost/companion/common/Log.h"

namespace companion {

// Answers questions about connections on one thread of its own: ask() queues them under lock_, and
// run() takes all that wait, checks them together and answers each. thread_ is declared last, so
// the members run() uses exist before it starts.
PeerSessionLookups::PeerSessionLookups(PeerSessionCheck check, Answer answer)
    : check_(std::move(check)), answer_(std::move(answer)), thread_([this] { run(); }) {}

PeerSessionLookups::~PeerSessionLookups() { stop(); }

void PeerSessionLookups::ask(uint64_t socket, const PeerEnds& ends) {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    waiting_.emplace_back(socket, ends);
    wake_.notify_one();
}

void PeerSessionLookups::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        wake_.notify_one();
    }
    // Joined outside the lock, which run() needs in order to see stopping_. A second stop() finds
    // nothing to join; calling it from within answer_ would make the thread join itself.
    if (thread_.joinable()) thread_.join();
}

void PeerSessionLookups::run() {
    for (;;) {
        std::vector<std::pair<uint64_t, PeerEnds>> batch;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            // Questions still queued at this point get no answer.
            if (stopping_) return;
            // Empties the queue in one step, so the lock is free during the slow check and ask()
            // does not wait for it.
            batch.swap(waiting_);
        }
        std::vector<PeerEnds> ends;
        for (const auto& question : batch) ends.push_back(question.second);
        const ULONGLONG started = GetTickCount64();
        const std::vector<PeerProcess> processes = check_ ? check_(ends) : std::vector<PeerProcess>();
        const ULONGLONG took = GetTickCount64() - started;
        if (took >= kSlowLookupMilliseconds) {
            logLine("Windows took %llu ms to name the processes of %u connections", static_cast<unsigned long long>(took),
                    static_cast<unsigned>(ends.size()));
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            // Results match questions by position; one without a result is answered as
            // PeerSession::Unknown with process 0.
            answer_(batch[i].first, i < processes.size() ? processes[i] : PeerProcess());
        }
    }
}

}  // namespace companion
