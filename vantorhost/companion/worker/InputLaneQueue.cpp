// The requests of the input lane waiting in the plug-in process for its window thread.
#include "vantorhost/companion/worker/InputLaneQueue.h"

#include <utility>

#include "vantorhost/companion/link/InputLane.h"

namespace companion {

bool InputLaneQueue::push(Request request, const AtOnce& atOnce) {
    bool nothingBefore = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        nothingBefore = waiting_.empty() && !serving_;
    }
    // Nothing of the lane before it, and only this thread adds to the lane: its answer cannot pass another's.
    if (nothingBefore && atOnce && atOnce(request)) return true;
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (waiting_.size() >= kMaxInputLaneWaiting) return false;
        waiting_.push_back(std::move(request));
        wake = !wakePosted_;
        wakePosted_ = true;
    }
    if (wake && !wake_()) {
        std::lock_guard<std::mutex> guard(lock_);
        wakePosted_ = false;
    }
    return true;
}

void InputLaneQueue::serve(const Serve& serve) {
    std::unique_lock<std::mutex> guard(lock_);
    wakePosted_ = false;
    while (!waiting_.empty()) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        serving_ = true;
        guard.unlock();
        serve(std::move(request));
        guard.lock();
        serving_ = false;
    }
}

}  // namespace companion
