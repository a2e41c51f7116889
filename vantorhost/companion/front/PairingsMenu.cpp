// The icon menu's list of paired origins with their Unpair entries.
#include "vantorhost/companion/front/PairingsMenu.h"

namespace companion {

// Turns the user's pairings into menu entries and a chosen command back into an unpairing. open()
// fills entries_, where an entry's position plus kFirstCommand is its command; confirmation() and
// choose() find the origin there, so both work on what the last open() read. Store and live pages
// are reached only through the functions of a PairingSource. Those made here hold a reference to
// `revocation`, which must outlive them.
PairingSource userPairings(Revocation& revocation) {
    return {pairings::list, [&revocation](const std::string& origin) { return revocation.openPages(origin); },
            [&revocation](const std::string& origin) { return revocation.unpair(origin); }};
}

PairingsMenu::PairingsMenu(PairingSource source) : source_(std::move(source)) {}

const std::vector<PairingsMenu::Entry>& PairingsMenu::open() {
    entries_.clear();
    unlisted_ = 0;
    std::vector<std::vector<Pairing>> origins;
    for (const Pairing& pairing : source_.list()) {
        // The list comes oldest first, so groups stand in the order of their first pairings and
        // front() is each origin's oldest.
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
        // The size is read before the entry is added: the first entry gets command 100, the third
        // 102.
        entries_.push_back({group.front().origin, label, kFirstCommand + static_cast<unsigned>(entries_.size())});
    }
    return entries_;
}

bool PairingsMenu::owns(unsigned command) const {
    // With three entries, 100 to 102 are owned; before the first open(), no command is.
    return command >= kFirstCommand && command - kFirstCommand < entries_.size();
}

std::string PairingsMenu::confirmation(unsigned command) const {
    if (!owns(command)) return std::string();
    const std::string& origin = entries_[command - kFirstCommand].origin;
    const int open = source_.openPages ? source_.openPages(origin) : 0;
    const std::string pages = open == 0   ? "No page of it is open."
                              : open == 1 ? "1 page of it is open and will be closed."
                                          : std::to_string(open) + " pages of it are open and will be closed.";
    return "Unpair " + origin + "? " + pages;
}

std::string PairingsMenu::choose(unsigned command) {
    if (!owns(command)) return std::string();
    // A copy, so the name stays valid for the log line even if entries_ is rebuilt while the
    // unpairing runs.
    const std::string origin = entries_[command - kFirstCommand].origin;
    const Unpaired done = source_.unpair(origin);
    const std::string closed = done.pages == 0   ? ""
                               : done.pages == 1 ? "; 1 open page closed"
                                                 : "; " + std::to_string(done.pages) + " open pages closed";
    // The pairings may have gone since the menu opened; pages can still have been closed, so
    // `closed` is reported here too.
    if (done.pairings == 0) return "Unpair from the menu: " + origin + " was no longer paired" + closed;
    return "Unpair from the menu: removed " + std::to_string(done.pairings) + " pairing" + (done.pairings == 1 ? "" : "s") +
           " of " + origin + closed;
}

}  // namespace companion
