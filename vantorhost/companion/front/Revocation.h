// Unpairing an origin ends what its pairings allowed: the pairings leave the user's store, then
// every page of the origin that this companion serves is closed at once with `unpaired`, which
// destroys its instances (and so their logins and live video). One mechanism for the tray's
// Unpair and for `vantorhost --unpair ORIGIN`, which clears the store itself and has the running
// companions of its session end the pages (UnpairReceiver.h).
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace companion {

struct Unpaired {
    int pairings = 0;  // removed from the store
    int pages = 0;     // connections of the origin closed
};

// The open pages of a running companion (its network server's connections).
struct OpenPages {
    std::function<int(const std::string& origin)> count;  // connections of the origin not yet ended
    std::function<int(const std::string& origin)> end;    // ends them with `unpaired`; answers how many
};

class Revocation {
public:
    using RemoveFromStore = std::function<int(const std::string& origin)>;
    // The user's store (pairings::removeOrigin) unless a test gives its own.
    explicit Revocation(RemoveFromStore removeFromStore = RemoveFromStore());

    // The pages to end from now on; OpenPages() for none (before the network starts, once it stops).
    // Returns once no unpair is ending pages of the ones before.
    void serve(OpenPages pages);
    int openPages(const std::string& origin);
    // The store first, then the pages: a page that connects meanwhile finds no pairing to prove.
    Unpaired unpair(const std::string& origin);
    // The pages alone, once the store has been cleared (by the command, in the same user's store).
    int endPages(const std::string& origin);

private:
    RemoveFromStore removeFromStore_;
    std::mutex lock_;
    OpenPages pages_;
};

}  // namespace companion
