// Timing of small operations measured side by side: the operations compared
// run in alternating rounds, so that whatever the machine does meanwhile
// falls on all of them alike; each keeps its fastest round.
#pragma once

#include <windows.h>

#include <algorithm>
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

// For operations whose cost is mostly the system's scheduling (a posted message waits for the
// server and the thread to be woken): the fastest round of each then depends on which one had the
// luckier round, so the two are compared round by round instead, each round's order swapped, and
// the median of the rounds' ratios (second / first) decides. Each operation's `ns` is its median round.
inline double pairedRatio(Measured& first, Measured& second, int perRound, int rounds) {
    std::vector<double> ratios, firstNs, secondNs;
    for (int round = 0; round < rounds; ++round) {
        double ns[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (round + turn) % 2;
            Measured& operation = which == 0 ? first : second;
            const double start = nowNs();
            for (int i = 0; i < perRound; ++i) operation.once();
            ns[which] = (nowNs() - start) / perRound;
        }
        firstNs.push_back(ns[0]);
        secondNs.push_back(ns[1]);
        ratios.push_back(ns[1] / ns[0]);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    first.ns = median(firstNs);
    second.ns = median(secondNs);
    return median(ratios);
}

}  // namespace bench
