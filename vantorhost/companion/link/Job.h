// What the request queue hands to the UI thread: a page's request, or the news that its page has
// gone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

struct Job {
    enum class Kind { Request, Closed } kind = Kind::Request;
    uint64_t connection = 0;
    Request request;
    // For the diagnostics: requests of all pages waiting when this one arrived, and those served
    // while it waited.
    size_t waitingOnArrival = 0;
    uint64_t servedWhileWaiting = 0;
};

}  // namespace companion
