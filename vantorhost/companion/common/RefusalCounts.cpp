// The counting of refusals by kind and peer, one line a second for each.
#include "vantorhost/companion/common/RefusalCounts.h"

namespace companion {

std::string withThousands(uint64_t number) {
    std::string digits = std::to_string(number);
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

RefusalCounts::RefusalCounts(Write write, Clock clock, size_t keysPerSecond)
    : write_(std::move(write)), clock_(std::move(clock)), keysPerSecond_(keysPerSecond) {}

void RefusalCounts::refused(const RefusalKind& kind, const std::string& peer, const std::string& line) {
    const uint64_t now = clock_();
    roll(now);
    if (!active_) {
        active_ = true;
        secondStart_ = now;
    }
    const auto key = std::make_pair(kind.verb + '\n' + kind.reason, peer);
    auto found = keys_.find(key);
    if (found != keys_.end()) {
        ++found->second.count;
        return;
    }
    if (keys_.size() >= keysPerSecond_) {
        ++others_;
        return;
    }
    keys_.emplace(key, Count{kind, 0});
    write_(line);
}

void RefusalCounts::tick() {
    roll(clock_());
}

void RefusalCounts::flush() {
    writeCounts(false);
    active_ = false;
}

void RefusalCounts::roll(uint64_t now) {
    if (!active_ || now - secondStart_ < kRefusalSecondMs) return;
    const uint64_t seconds = (now - secondStart_) / kRefusalSecondMs;
    // A burst goes on into the second that follows only when that second is the one now starting.
    writeCounts(seconds == 1);
    secondStart_ += seconds * kRefusalSecondMs;
    if (keys_.empty()) active_ = false;
}

void RefusalCounts::writeCounts(bool keepBursts) {
    for (auto entry = keys_.begin(); entry != keys_.end();) {
        Count& counted = entry->second;
        if (counted.count > 0) {
            write_(counted.kind.verb + " " + withThousands(counted.count) + " connection" + (counted.count == 1 ? "" : "s") +
                   " from " + entry->first.second + " in the last second: " + counted.kind.reason);
        }
        // A key quiet for a whole second has ended its burst: its next refusal is written at once.
        if (keepBursts && counted.count > 0) {
            counted.count = 0;
            ++entry;
        } else {
            entry = keys_.erase(entry);
        }
    }
    if (others_ > 0) {
        write_("refused or closed " + withThousands(others_) + " connection" + (others_ == 1 ? "" : "s") +
               " from other peers in the last second, of more kinds and peers than the " + std::to_string(keysPerSecond_) +
               " counted apart");
        others_ = 0;
    }
}

}  // namespace companion
