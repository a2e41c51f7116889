// The icon menu's list of paired origins with their Unpair entries.
#include "vantorhost/companion/front/PairingsMenu.h"

namespace companion {

PairingSource userPairings() {
    return {pairings::list, pairings::removeOrigin};
}

PairingsMenu::PairingsMenu(PairingSource source) : source_(std::move(source)) {}

const std::vector<PairingsMenu::Entry>& PairingsMenu::open() {
    entries_.clear();
    unlisted_ = 0;
    std::vector<std::vector<Pairing>> origins;
    for (const Pairing& pairing : source_.list()) {
        auto same = origins.begin();
        while (same != origins.end() && !pairings::sameOrigin(same->front().origin, pairing.origin)) ++same;
        if (same != origins.end()) {
            same->push_back(pairing);
        } else {
            origins.push_back({pairing});
        }
    }
    for (const std::vector<Pairing>& group : origins) {
        if (entries_.size() == kMostEntries) {
            ++unlisted_;
            continue;
        }
        std::string label = pairings::describe(group.front());
        if (group.size() > 1) label += " (" + std::to_string(group.size()) + " browser profiles)";
        entries_.push_back({group.front().origin, label, kFirstCommand + static_cast<unsigned>(entries_.size())});
    }
    return entries_;
}

bool PairingsMenu::owns(unsigned command) const {
    return command >= kFirstCommand && command - kFirstCommand < entries_.size();
}

std::string PairingsMenu::choose(unsigned command) {
    if (!owns(command)) return std::string();
    const std::string origin = entries_[command - kFirstCommand].origin;
    const int removed = source_.removeOrigin(origin);
    if (removed == 0) return "Unpair from the menu: " + origin + " was no longer paired";
    return "Unpair from the menu: removed " + std::to_string(removed) + " pairing" + (removed == 1 ? "" : "s") + " of " +
           origin;
}

}  // namespace companion
