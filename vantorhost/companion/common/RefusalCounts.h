// Refusals of one kind from one peer, counted into one line a second, so that a flood of them cannot
// fill the log: the first of a burst is written at once, the rest are counted and written as one line
// when the second ends. A burst goes on while each second brings another refusal of the key.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace companion {

// Distinct (kind, peer) keys counted apart in one second; refusals of further keys in that second
// are counted together into one line, so the memory held and the lines written stay bounded.
constexpr size_t kRefusalKeysPerSecond = 64;
constexpr uint64_t kRefusalSecondMs = 1000;

// What was refused, for the counted line: "<verb> 4,211 connections from <peer> in the last second: <reason>".
// Both are the companion's own words, never the peer's.
struct RefusalKind {
    std::string verb;    // refused, closed, dropped
    std::string reason;  // why
};

class RefusalCounts {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back
    using Write = std::function<void(const std::string& line)>;

    RefusalCounts(Write write, Clock clock, size_t keysPerSecond = kRefusalKeysPerSecond);

    // A refusal of `kind` from `peer` (an address without its port); `line` is what is written
    // when it starts a burst.
    void refused(const RefusalKind& kind, const std::string& peer, const std::string& line);
    // Writes the counts of a second that has ended; for a timer, so that a peer that went quiet
    // has its count written without waiting for another refusal.
    void tick();
    // Writes every count now, as at the end.
    void flush();

private:
    struct Count {
        RefusalKind kind;
        uint64_t count = 0;  // after the line written at the burst's start
    };
    void roll(uint64_t now);
    void writeCounts(bool keepBursts);

    Write write_;
    Clock clock_;
    size_t keysPerSecond_;
    bool active_ = false;
    uint64_t secondStart_ = 0;
    std::map<std::pair<std::string, std::string>, Count> keys_;  // (verb and reason, peer)
    uint64_t others_ = 0;
};

// 4211 as "4,211".
std::string withThousands(uint64_t number);

}  // namespace companion
