// The plug-in process's side of the input lane (link/InputLane.h). Its requests wait here, in the
// order the page sent them, for the window thread, which serves them between two calls, ahead of
// the calls waiting: a call in progress still holds the process, as in a browser, and the plug-in's
// windows are the window thread's. One that can be answered where it arrives (a `drawn` that its
// picture stream takes) is answered there when nothing of the lane waits or is served before it,
// so that the lane's answers keep the page's order.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

class InputLaneQueue {
public:
    // Posts the wake-up to the window thread; false when it could not (the window thread's timer
    // serves the lane then).
    using Wake = std::function<bool()>;
    // Answers a request where it arrived, when it can be: true when it was answered.
    using AtOnce = std::function<bool(const Request& request)>;
    using Serve = std::function<void(Request request)>;

    explicit InputLaneQueue(Wake wake) : wake_(std::move(wake)) {}

    // The thread that reads the front's frames. False, with nothing done, when kMaxInputLaneWaiting
    // wait already: only a front that passed its own bound of the lane gets there.
    bool push(Request request, const AtOnce& atOnce);
    // The window thread, outside a call: serves every request waiting, in order, with those that
    // arrive meanwhile.
    void serve(const Serve& serve);

private:
    Wake wake_;
    std::mutex lock_;
    std::deque<Request> waiting_;
    bool serving_ = false;     // one taken is being served: its answer has not left yet
    bool wakePosted_ = false;  // a wake-up is on its way to the window thread
};

}  // namespace companion
