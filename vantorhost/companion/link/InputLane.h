// The input lane: the requests that go from the front to the page's plug-in process at once, past
// the page's calls waiting in the front's request queue, as frames of their own kind, and are served
// there ahead of its calls (between two calls on its window thread, or sooner where that is safe).
// They are answered in the order the page sent them, and each answer is the reply it would get as
// a call; only the wait is shorter.
#pragma once

#include <cstddef>

#include "vantorhost/companion/link/RequestKinds.h"

namespace companion {

// A connection's requests of the lane sent on to its plug-in process and not yet answered; more are
// answered `busy`. At 60 pointer moves a second, four seconds of a call that holds the process.
constexpr size_t kMaxInputLaneWaiting = 256;

// Which kinds take it is their lane in link/RequestKindList.h (takesInputLane).

}  // namespace companion
