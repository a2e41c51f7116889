// Seeded random page traffic through the test host: script calls of every name
// in every form with arguments of every type, listeners that misbehave,
// notifications of every code, instances made and destroyed mid-stream and a
// host allocator that fails now and then. The books are checked after every
// step and, the module's own heap and every instance slot included, after each
// epoch; a failure reports its seed, its step and the steps that led there.
#pragma once

#include <cstdint>
#include <string>

#include "testhost/Host.h"

namespace stress {

struct FuzzFigures {
    uint64_t steps = 0;
    uint64_t scriptCalls = 0;
    uint64_t servedCalls = 0;
    uint64_t notifications = 0;
    uint64_t listenerCalls = 0;
    uint64_t instancesMade = 0;
    uint64_t instancesDestroyed = 0;
    uint64_t allocationFailuresArmed = 0;
    uint64_t epochs = 0;  // times every instance was destroyed and the books balanced
};

struct FuzzOutcome {
    bool passed = false;
    std::string report;  // on failure: seed, step, what is wrong, the last steps
    FuzzFigures figures;
};

// Runs `steps` steps from `seed`. No instance may be alive when it starts; none
// is when it returns. The same seed and step count give the same run.
FuzzOutcome fuzzPage(testhost::Host& host, uint64_t steps, uint64_t seed);

std::string describe(const FuzzFigures& figures);

}  // namespace stress
