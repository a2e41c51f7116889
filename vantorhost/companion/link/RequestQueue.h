// The hand-over of the pages' requests from the network thread to the UI
// thread. Each connection has its own queue, in the order its page sent them;
// the UI thread serves the connections in turn, one request each, so a page
// that floods the companion delays another page's call by at most one of its
// own requests. The UI thread is woken by at most one pending window message,
// and a connection's close is a flag on its queue, which nothing can lose.
// Where the serving thread has no part in a request (the front only forwards it), a connection's
// request that may go at once is served directly on the thread that hands it out: the network
// thread as it arrives, or the thread that finishes the connection's previous one. The bound, the
// order of each connection's requests and one request at a time per connection stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "vantorhost/companion/link/Job.h"

namespace companion {

constexpr size_t kMaxWaitingRequests = 256;  // per connection, queued for the UI thread

class RequestQueue {
public:
    // Posts the wake-up message to the UI thread; false when it could not.
    using Wake = std::function<bool()>;

    // Requests served where they are handed out: `may` says whether this one may be (asked under
    // the queue's lock, so it takes no lock that is held around a call of the queue), `serve`
    // serves it; its finish() comes later, as for a request taken.
    struct Direct {
        std::function<bool(uint64_t connection, const Request& request)> may;
        std::function<void(Job& job)> serve;
    };

    explicit RequestQueue(Wake wake, Direct direct = Direct());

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
    // ---- Any thread ----
    // After a job taken: releases its connection, and wakes the UI thread again while work
    // remains (or serves the connection's next request here, when it may be).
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
    // The connection's oldest request into *job, its connection held.
    void handOut(uint64_t connection, Queue& queue, Job* job);
    // Under lock_: whether the connection's oldest request is to be served where it is handed out.
    bool directly(uint64_t connection, const Queue& queue) const;
    // Serves a job on this thread, and after it the jobs that its finish hands out here (a finish
    // inside a serve leaves its job for the loop of the outer one instead of nesting).
    void serveHere(Job job);
    // Whether the caller is to post the wake-up (outside the lock); it is then counted as posted.
    bool claimWake();
    void wakeUp();

    Wake wake_;
    Direct direct_;
    mutable std::mutex lock_;
    std::map<uint64_t, Queue> queues_;
    std::deque<uint64_t> turn_;  // connections that can be served, in order
    size_t waiting_ = 0;
    uint64_t served_ = 0;        // requests handed out so far
    bool wakePosted_ = false;
};

}  // namespace companion
