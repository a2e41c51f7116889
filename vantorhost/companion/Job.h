// What the network thread hands to the UI thread through its message queue.
#pragma once

#include <cstdint>

#include "vantorhost/companion/Protocol.h"

namespace companion {

struct Job {
    enum class Kind { Request, Closed } kind = Kind::Request;
    uint64_t connection = 0;
    Request request;
};

}  // namespace companion
