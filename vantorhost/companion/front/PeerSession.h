// Which process and Windows session the other end of a loopback connection belongs to. The
// loopback interface is shared by every session on a machine (fast user
// switching, Remote Desktop), so the companion asks Windows which process owns
// the peer's socket and that process's session, and serves its own session only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace companion {

struct PeerAddress {
    uint32_t address = 0;   // IPv4, host order
    uint16_t port = 0;
};

// A connection as the companion sees it: the peer's end and its own.
struct PeerEnds {
    PeerAddress peer;
    PeerAddress local;
};

enum class PeerSession {
    Own,      // a process of this companion's session
    Other,    // a process of another session: refused before anything else
    Unknown,  // Windows names no owner (or one that is gone): pairing goes on, and the log says so
};

// The process that owns the peer's socket, as far as Windows names it.
struct PeerProcess {
    PeerSession session = PeerSession::Unknown;
    uint32_t id = 0;      // 0: Windows names no owner
    std::string image;    // the owner's image path (UTF-8); empty when Windows does not give it
    bool known() const { return id != 0; }
};

// The processes of several connections at once, in their order: reading Windows' table of
// connections takes a quarter of a second on some systems, so one reading serves all that wait.
using PeerSessionCheck = std::function<std::vector<PeerProcess>(const std::vector<PeerEnds>& connections)>;

// The check on Windows: GetExtendedTcpTable with the owning processes, then ProcessIdToSessionId
// and QueryFullProcessImageNameW.
std::vector<PeerProcess> windowsPeerSessions(const std::vector<PeerEnds>& connections);

const char* peerSessionText(PeerSession session);

}  // namespace companion
