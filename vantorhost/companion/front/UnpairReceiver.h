// How `vantorhost --unpair ORIGIN` reaches the companions running in the operator's own session:
// each has a message-only window of a class of its own, on a thread of its own, which takes the
// origin by WM_COPYDATA and answers what its Revocation did. Such windows are found on the
// caller's own desktop only, so a program of another Windows session cannot reach them.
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
    using Unpair = std::function<Unpaired(const std::string& origin)>;
    explicit UnpairReceiver(Unpair unpair);
    ~UnpairReceiver();
    UnpairReceiver(const UnpairReceiver&) = delete;
    UnpairReceiver& operator=(const UnpairReceiver&) = delete;

    bool start(std::string* error);
    void stop();

    // Asks every companion of this session to unpair `origin`: false when none answered, else
    // what they did together.
    static bool askCompanions(const std::string& origin, Unpaired* done);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `vantorhost --unpair ORIGIN`: through the running companions, or the store alone when none runs.
// The exit code: 0 when a pairing was removed or a page closed, 1 when there was nothing to do.
int unpairFromCommandLine(const std::string& origin);

}  // namespace companion
