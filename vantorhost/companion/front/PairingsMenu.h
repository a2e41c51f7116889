// The notification-area menu's "Pairings": one entry per paired origin, read from the store each
// time the menu opens, each with an Unpair action that, once the operator confirms it, does what
// `vantorhost --unpair ORIGIN` does: the origin's pairings go and its open pages are closed
// (Revocation.h). What the menu shows, asks and does is decided here; TrayIcon only draws it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vantorhost/companion/front/PairingStore.h"
#include "vantorhost/companion/front/Revocation.h"

namespace companion {

struct PairingSource {
    std::function<std::vector<Pairing>()> list;                     // oldest first, without keys
    std::function<int(const std::string& origin)> openPages;        // the origin's pages open now
    std::function<Unpaired(const std::string& origin)> unpair;      // its pairings removed, its pages closed
};

// This user's own pairings (PairingStore.h) and the pages `revocation` ends, as --pairings lists
// them and --unpair ends them.
PairingSource userPairings(Revocation& revocation);

class PairingsMenu {
public:
    // Menu commands from here on are Unpair actions, one per entry; the tray's own come below.
    static constexpr unsigned kFirstCommand = 100;
    // At most this many entries: as many as one user may hold pairings.
    static constexpr size_t kMostEntries = kMaxPairings;

    struct Entry {
        std::string origin;
        std::string label;  // as --pairings prints the origin's first pairing, and how many profiles
        unsigned command;   // the entry's Unpair
    };

    explicit PairingsMenu(PairingSource source);

    // Reads the store afresh; the entries in the order of each origin's first pairing.
    const std::vector<Entry>& open();
    const std::vector<Entry>& entries() const { return entries_; }
    // Origins paired beyond kMostEntries, which the menu does not list.
    size_t unlisted() const { return unlisted_; }

    bool owns(unsigned command) const;
    // The question the operator answers before the entry `command` names is unpaired: the origin,
    // and how many of its pages are open now and will be closed. Empty for a command not this menu's.
    std::string confirmation(unsigned command) const;
    // Unpairs the origin of the entry `command` names, as the menu last opened showed it: answers
    // the line for the log, empty for a command that is not this menu's.
    std::string choose(unsigned command);

private:
    PairingSource source_;
    std::vector<Entry> entries_;
    size_t unlisted_ = 0;
};

}  // namespace companion
