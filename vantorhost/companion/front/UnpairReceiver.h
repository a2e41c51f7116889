// How `vantorhost --unpair ORIGIN` reaches the companions running in the operator's own session:
// each has a message-only window of a class of its own, on a thread of its own, which takes the
// origin by WM_COPYDATA, ends the origin's open pages (Revocation::endPages) and answers how many.
// The command has cleared the store itself first (the same user's, once, not once per companion).
// Such windows are found on the caller's own desktop only, so a program of another Windows session
// cannot reach them; one of the session can make a companion close an origin's pages, not unpair it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vantorhost/companion/front/Revocation.h"

namespace companion {

// The longest origin a message may carry: longer ones are not origins the store could hold.
constexpr size_t kMostUnpairOriginBytes = 1024;

class UnpairReceiver {
public:
    using EndPages = std::function<int(const std::string& origin)>;
    explicit UnpairReceiver(EndPages endPages);
    ~UnpairReceiver();
    UnpairReceiver(const UnpairReceiver&) = delete;
    UnpairReceiver& operator=(const UnpairReceiver&) = delete;

    bool start(std::string* error);
    void stop();

    // Asks every companion of this session to end the pages of `origin`: false when none answered,
    // else how many pages they closed together.
    static bool askCompanions(const std::string& origin, int* pages);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `vantorhost --unpair ORIGIN`: the user's store, then the pages of the running companions.
// The exit code: 0 when a pairing was removed or a page closed, 1 when there was nothing to do.
int unpairFromCommandLine(const std::string& origin);

}  // namespace companion
