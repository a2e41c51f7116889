// Timing of small operations measured side by side: the operations compared
// run in alternating rounds, so that whatever the machine does meanwhile
// falls on all of them alike; each keeps its fastest round.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Measured {
    std::string name;
    std::function<void()> once;  // one operation
    double ns = 0;               // per operation, fastest round
};

inline double nowNs() {
    static const double nsPerTick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * nsPerTick;
}

// `rounds` rounds of `perRound` operations each, for every operation in turn.
inline void sideBySide(std::vector<Measured>& operations, int perRound, int rounds) {
    for (Measured& operation : operations) operation.ns = 1e300;
    for (int round = 0; round < rounds; ++round) {
        for (Measured& operation : operations) {
            const double start = nowNs();
            for (int i = 0; i < perRound; ++i) operation.once();
            const double ns = (nowNs() - start) / perRound;
            if (ns < operation.ns) operation.ns = ns;
        }
    }
}

}  // namespace bench
