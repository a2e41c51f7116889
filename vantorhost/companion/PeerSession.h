// Which Windows session the other end of a loopback connection belongs to. The
// loopback interface is shared by every session on a machine (fast user
// switching, Remote Desktop), so the companion asks Windows which process owns
// the peer's socket and that process's session, and serves its own session only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace companion {

struct PeerAddress {
    uint32_t address = 0;   // IPv4, host order
    uint16_t port = 0;
};

enum class PeerSession {
    Own,      // a process of this companion's session
    Other,    // a process of another session: refused before anything else
    Unknown,  // Windows names no owner (or one that is gone): pairing goes on, and the log says so
};

// From the peer's end and ours (both as the companion sees them).
using PeerSessionCheck = std::function<PeerSession(const PeerAddress& peer, const PeerAddress& local)>;

// The check on Windows: GetExtendedTcpTable with the owning processes, then ProcessIdToSessionId.
PeerSession windowsPeerSession(const PeerAddress& peer, const PeerAddress& local);

const char* peerSessionText(PeerSession session);

}  // namespace companion
