// A flood of notifications through the real message queue to one instance
// whose page listens to every event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "testhost/Host.h"

namespace stress {

struct StormOutcome {
    bool passed = false;
    std::string report;
    uint64_t notifications = 0;
    uint64_t listenerCalls = 0;
    size_t privateBytesBefore = 0;  // after the warm-up
    size_t privateBytesAfter = 0;
    unsigned long handlesBefore = 0;
    unsigned long handlesAfter = 0;
    unsigned long windowsBefore = 0;
    unsigned long windowsAfter = 0;
    double seconds = 0;
};

// How much the private bytes may grow from the end of the warm-up to the end:
// heap blocks the process reuses settle during the warm-up, so what grows
// beyond this is memory kept per notification.
constexpr size_t kStormPrivateBytesBound = 1 << 20;

// Posts `count` notifications of every kind (status records of every sub-code
// and the records of their own layout, with random contents) in batches, each
// batch then pumped; checks after every batch that every record was freed
// exactly once and that the host's books are clean, and at the end that
// private bytes and handles stayed flat. No instance may be alive when it starts.
StormOutcome stormNotifications(testhost::Host& host, uint64_t count, uint64_t seed);

}  // namespace stress
