// The hand-over of the pages' requests from the network thread to the UI
// thread. Each connection has its own queue, in the order its page sent them;
// the UI thread serves the connections in turn, one request each, so a page
// that floods the companion delays another page's call by at most one of its
// own requests. The UI thread is woken by at most one pending window message,
// and a connection's close is a flag on its queue, which nothing can lose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "vantorhost/companion/Job.h"

namespace companion {

constexpr size_t kMaxWaitingRequests = 256;  // per connection, queued for the UI thread

class RequestQueue {
public:
    // Posts the wake-up message to the UI thread; false when it could not.
    using Wake = std::function<bool()>;

    explicit RequestQueue(Wake wake);

    // ---- Network thread ----
    enum class Admission { Queued, Busy, Closed };
    // Busy when the connection already has kMaxWaitingRequests waiting.
    Admission push(uint64_t connection, Request request);
    // The page has gone: its waiting requests are dropped (the count is returned) and the close is
    // handed over once no call of the connection is in progress.
    size_t close(uint64_t connection);

    // ---- UI thread ----
    // At a wake-up: the next connection's oldest request, or its close. The connection is held
    // (none of its requests is handed out) until finish().
    bool take(Job* job);
    // After a job taken: releases its connection, and wakes the UI thread again while work remains.
    void finish(uint64_t connection);
    // Wakes the UI thread when work remains and no wake-up is pending (one that could not be
    // posted is tried again here).
    void rewake();

    // Requests waiting in every queue, for the diagnostics.
    size_t waiting() const;

private:
    struct Waiting {
        Request request;
        size_t waitingOnArrival;
        uint64_t servedBefore;  // served_ when it arrived
    };
    struct Queue {
        std::deque<Waiting> requests;
        bool closed = false;
        bool held = false;
        bool inTurn = false;
    };
    // All under lock_. Puts the connection at the end of the turn when it has work and may be served.
    void enterTurn(uint64_t connection, Queue& queue);
    // Whether the caller is to post the wake-up (outside the lock); it is then counted as posted.
    bool claimWake();
    void wakeUp();

    Wake wake_;
    mutable std::mutex lock_;
    std::map<uint64_t, Queue> queues_;
    std::deque<uint64_t> turn_;  // connections that can be served, in order
    size_t waiting_ = 0;
    uint64_t served_ = 0;        // requests handed out so far
    bool wakePosted_ = false;
};

}  // namespace companion
