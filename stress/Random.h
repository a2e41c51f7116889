// A seeded source of random choices that gives the same sequence for the same
// seed on every machine (the standard engines' distributions do not).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stress {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t bits32() { return static_cast<uint32_t>(next() >> 32); }
    // 0 .. count-1; count > 0.
    uint32_t below(uint32_t count) { return static_cast<uint32_t>((next() >> 32) % count); }
    // low .. high, both included.
    int32_t between(int32_t low, int32_t high) {
        return static_cast<int32_t>(low + static_cast<int64_t>(below(static_cast<uint32_t>(high - low) + 1)));
    }
    // True once in `count` times.
    bool oneIn(uint32_t count) { return below(count) == 0; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(static_cast<uint32_t>(N))];
    }

private:
    uint64_t state_;
};

}  // namespace stress
