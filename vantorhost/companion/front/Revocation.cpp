// Unpairing: the store's pairings of an origin, then its open pages.
#include "vantorhost/companion/front/Revocation.h"

#include "vantorhost/companion/front/PairingStore.h"

namespace companion {

// Removes an origin's pairings and ends its open pages under one lock, which also guards the pages
// that serve() replaces. The callbacks run with that lock held, so they must not call back into
// this object. An empty `removeFromStore` selects the user's own store.
Revocation::Revocation(RemoveFromStore removeFromStore)
    : removeFromStore_(removeFromStore ? std::move(removeFromStore) : RemoveFromStore(pairings::removeOrigin)) {}

void Revocation::serve(OpenPages pages) {
    std::lock_guard<std::mutex> guard(lock_);
    pages_ = std::move(pages);
}

int Revocation::openPages(const std::string& origin) {
    std::lock_guard<std::mutex> guard(lock_);
    return pages_.count ? pages_.count(origin) : 0;
}

Unpaired Revocation::unpair(const std::string& origin) {
    std::lock_guard<std::mutex> guard(lock_);
    Unpaired done;
    done.pairings = removeFromStore_(origin);
    // With no pages served the count stays 0 and the pairings are removed all the same.
    if (pages_.end) done.pages = pages_.end(origin);
    return done;
}

int Revocation::endPages(const std::string& origin) {
    std::lock_guard<std::mutex> guard(lock_);
    return pages_.end ? pages_.end(origin) : 0;
}

}  // namespace companion
