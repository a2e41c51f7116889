// The peer-session check off the network thread: a connection's process and session are asked
// for once its WebSocket handshake is done and answered later, so that one slow reading of Windows' tables does not hold up the
// other connections' handshakes, frames and replies. Questions that arrive together are
// answered by one reading.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "vantorhost/companion/front/PeerSession.h"

namespace companion {

// A reading of Windows' tables that takes longer than this is logged.
constexpr unsigned long long kSlowLookupMilliseconds = 1000;

class PeerSessionLookups {
public:
    using Answer = std::function<void(uint64_t socket, const PeerProcess& process)>;

    // `answer` runs on the lookup thread.
    PeerSessionLookups(PeerSessionCheck check, Answer answer);
    ~PeerSessionLookups();

    void ask(uint64_t socket, const PeerEnds& ends);
    // No answer comes after this returns.
    void stop();

private:
    void run();

    PeerSessionCheck check_;
    Answer answer_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::pair<uint64_t, PeerEnds>> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace companion
