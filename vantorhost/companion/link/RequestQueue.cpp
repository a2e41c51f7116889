// The per-connection queues of requests and the turns the serving thread takes them in.
#include "vantorhost/companion/link/RequestQueue.h"

#include <utility>

namespace companion {

RequestQueue::RequestQueue(Wake wake, Direct direct) : wake_(std::move(wake)), direct_(std::move(direct)) {}

RequestQueue::Admission RequestQueue::push(uint64_t connection, Request request) {
    bool wake = false;
    bool now = false;
    Job job;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Queue& queue = queues_[connection];
        if (queue.closed) return Admission::Closed;
        if (queue.requests.size() >= kMaxWaitingRequests) return Admission::Busy;
        queue.requests.push_back(Waiting{std::move(request), waiting_, served_});
        ++waiting_;
        now = directly(connection, queue);
        if (now) {
            handOut(connection, queue, &job);
        } else {
            enterTurn(connection, queue);
            wake = claimWake();
        }
    }
    if (wake) wakeUp();
    if (now) serveHere(std::move(job));
    return Admission::Queued;
}

size_t RequestQueue::close(uint64_t connection) {
    bool wake = false;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Queue& queue = queues_[connection];
        if (queue.closed) return 0;
        queue.closed = true;
        dropped = queue.requests.size();
        waiting_ -= dropped;
        queue.requests.clear();
        enterTurn(connection, queue);
        wake = claimWake();
    }
    if (wake) wakeUp();
    return dropped;
}

bool RequestQueue::take(Job* job) {
    std::lock_guard<std::mutex> guard(lock_);
    wakePosted_ = false;  // this is the wake-up
    if (turn_.empty()) return false;
    const uint64_t connection = turn_.front();
    turn_.pop_front();
    auto found = queues_.find(connection);
    Queue& queue = found->second;
    queue.inTurn = false;
    job->connection = connection;
    if (queue.closed) {
        job->kind = Job::Kind::Closed;
        job->request = Request();
        queues_.erase(found);
        return true;
    }
    handOut(connection, queue, job);
    return true;
}

void RequestQueue::handOut(uint64_t connection, Queue& queue, Job* job) {
    Waiting& next = queue.requests.front();
    job->connection = connection;
    job->kind = Job::Kind::Request;
    job->request = std::move(next.request);
    job->waitingOnArrival = next.waitingOnArrival;
    job->servedWhileWaiting = served_ - next.servedBefore;
    queue.requests.pop_front();
    --waiting_;
    ++served_;
    queue.held = true;
}

bool RequestQueue::directly(uint64_t connection, const Queue& queue) const {
    if (!direct_.may || queue.held || queue.inTurn || queue.closed || queue.requests.empty()) return false;
    return direct_.may(connection, queue.requests.front().request);
}

void RequestQueue::finish(uint64_t connection) {
    bool wake = false;
    bool now = false;
    Job job;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = queues_.find(connection);
        if (found != queues_.end()) {  // gone after its close
            Queue& queue = found->second;
            queue.held = false;
            if (!queue.closed && queue.requests.empty()) {
                queues_.erase(found);
            } else if ((now = directly(connection, queue))) {
                handOut(connection, queue, &job);
            } else {
                enterTurn(connection, queue);
            }
        }
        wake = claimWake();
    }
    if (wake) wakeUp();
    if (now) serveHere(std::move(job));
}

void RequestQueue::serveHere(Job job) {
    thread_local std::deque<Job>* serving = nullptr;
    if (serving) {
        serving->push_back(std::move(job));
        return;
    }
    std::deque<Job> jobs;
    jobs.push_back(std::move(job));
    serving = &jobs;
    while (!jobs.empty()) {
        Job next = std::move(jobs.front());
        jobs.pop_front();
        direct_.serve(next);
    }
    serving = nullptr;
}

void RequestQueue::rewake() {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        wake = claimWake();
    }
    if (wake) wakeUp();
}

size_t RequestQueue::waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
}

void RequestQueue::enterTurn(uint64_t connection, Queue& queue) {
    if (queue.held || queue.inTurn) return;
    if (!queue.closed && queue.requests.empty()) return;
    queue.inTurn = true;
    turn_.push_back(connection);
}

bool RequestQueue::claimWake() {
    if (wakePosted_ || turn_.empty()) return false;
    wakePosted_ = true;
    return true;
}

void RequestQueue::wakeUp() {
    if (wake_()) return;
    // Not posted: the next push, close, finish or rewake tries again.
    std::lock_guard<std::mutex> guard(lock_);
    wakePosted_ = false;
}

}  // namespace companion
