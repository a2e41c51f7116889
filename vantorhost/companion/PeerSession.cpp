/*
 * Decides from the TCP connection table whether a loopback peer runs in the companion's own
 * Windows session. The peer's socket is looked up by its two ends, the process id found there is
 * turned into a session id, and that is compared with the session of this process. A lookup that
 * fails at either step ends as Unknown, not as Other.
 */
#include "vantorhost/companion/PeerSession.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace companion {

namespace {

// The process that owns the socket whose local end is `peer` and whose remote end is `local`; 0 when none is named.
DWORD owningProcess(const PeerAddress& peer, const PeerAddress& local) {
    std::vector<char> table(16 * 1024);
    // The table can grow between two calls, so a buffer that is too small is enlarged to the
    // reported size plus 4096 bytes and the call repeated.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(table.size());
        const DWORD status = GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (status == ERROR_INSUFFICIENT_BUFFER) {
            table.resize(size + 4096);
            continue;
        }
        if (status != NO_ERROR) return 0;
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = rows->table[i];
            // Rows hold addresses and ports in network order, PeerAddress in host order. Our own
            // socket's row has the two ends swapped, so it does not match.
            if (ntohl(row.dwLocalAddr) == peer.address && ntohs(static_cast<u_short>(row.dwLocalPort)) == peer.port &&
                ntohl(row.dwRemoteAddr) == local.address && ntohs(static_cast<u_short>(row.dwRemotePort)) == local.port) {
                return row.dwOwningPid;
            }
        }
        return 0;
    }
    return 0;
}

}  // namespace

PeerSession windowsPeerSession(const PeerAddress& peer, const PeerAddress& local) {
    const DWORD process = owningProcess(peer, local);
    DWORD peerSession = 0;
    DWORD ownSession = 0;
    if (process == 0 || !ProcessIdToSessionId(process, &peerSession) ||
        !ProcessIdToSessionId(GetCurrentProcessId(), &ownSession)) {
        return PeerSession::Unknown;
    }
    return peerSession == ownSession ? PeerSession::Own : PeerSession::Other;
}

const char* peerSessionText(PeerSession session) {
    switch (session) {
        case PeerSession::Own: return "this session";
        case PeerSession::Other: return "another Windows session";
        case PeerSession::Unknown: return "an owner Windows does not name";
    }
    return "";
}

}  // namespace companion
