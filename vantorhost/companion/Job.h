// What the request queue hands to the UI thread: a page's request, or the news that its page has
// gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorhost/companion/Protocol.h"

namespace companion {

struct Job {
    enum class Kind { Request, Closed } kind = Kind::Request;
    uint64_t connection = 0;
    Request request;
    // For the diagnostics: requests served while this one waited, and requests still waiting at its turn.
    uint64_t servedWhileWaiting = 0;
    size_t waitingAtTurn = 0;
};

}  // namespace companion
