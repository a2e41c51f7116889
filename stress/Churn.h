// Instances created, attached and destroyed in random order, up to one more
// than the module has slots for.
#pragma once

#include <cstdint>
#include <string>

#include "testhost/Host.h"

namespace stress {

struct ChurnOutcome {
    bool passed = false;
    std::string report;  // on failure: seed, cycle, what is wrong
    uint64_t cycles = 0;     // instances destroyed
    uint64_t refused = 0;    // attaches that found every slot taken
    uint64_t libraryLoads = 0;
    uint64_t libraryUnloads = 0;
    int mostLive = 0;
};

// `cycles` create-attach-destroy cycles, interleaved at random, with at most
// 17 instances alive. After every step: one control per started instance,
// each on its own slot, the 17th refused, the analysis library loaded once
// while an instance is alive and unloaded with the last one, listeners given
// back by destroyed instances, the host's books clean. At the end everything
// is balanced. No instance may be alive when it starts.
ChurnOutcome churnInstances(testhost::Host& host, uint64_t cycles, uint64_t seed);

}  // namespace stress
