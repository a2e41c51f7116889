// Finds the process and Windows session of a loopback connection's peer from the TCP table.
#include "vantorhost/companion/front/PeerSession.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

#include "vantorhost/companion/common/LogFile.h"

namespace companion {

namespace {

// One reading of the table of TCP connections with their owning processes; empty when Windows gives none.
std::vector<MIB_TCPROW_OWNER_PID> connectionTable() {
    std::vector<char> table(16 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(table.size());
        const DWORD status = GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (status == ERROR_INSUFFICIENT_BUFFER) {
            table.resize(size + 4096);
            continue;
        }
        if (status != NO_ERROR) return {};
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
        return std::vector<MIB_TCPROW_OWNER_PID>(rows->table, rows->table + rows->dwNumEntries);
    }
    return {};
}

// The process whose socket's local end is the connection's peer and whose remote end is ours; 0 when none is named.
DWORD owningProcess(const std::vector<MIB_TCPROW_OWNER_PID>& rows, const PeerEnds& ends) {
    for (const MIB_TCPROW_OWNER_PID& row : rows) {
        if (ntohl(row.dwLocalAddr) == ends.peer.address && ntohs(static_cast<u_short>(row.dwLocalPort)) == ends.peer.port &&
            ntohl(row.dwRemoteAddr) == ends.local.address && ntohs(static_cast<u_short>(row.dwRemotePort)) == ends.local.port) {
            return row.dwOwningPid;
        }
    }
    return 0;
}

// The image of a running process; empty when it cannot be opened (gone, or not ours to ask).
std::string imagePath(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return std::string();
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(handle, 0, &path[0], &size)) {
            path.resize(size);
            CloseHandle(handle);
            return narrow(path);
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        path.resize(path.size() * 4);
    }
    CloseHandle(handle);
    return std::string();
}

}  // namespace

std::vector<PeerProcess> windowsPeerSessions(const std::vector<PeerEnds>& connections) {
    const std::vector<MIB_TCPROW_OWNER_PID> rows = connectionTable();
    DWORD ownSession = 0;
    const bool ownKnown = ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) != 0;
    std::vector<PeerProcess> processes;
    for (const PeerEnds& ends : connections) {
        PeerProcess peer;
        peer.id = owningProcess(rows, ends);
        DWORD peerSession = 0;
        if (ownKnown && peer.known() && ProcessIdToSessionId(peer.id, &peerSession)) {
            peer.session = peerSession == ownSession ? PeerSession::Own : PeerSession::Other;
        }
        if (peer.known()) peer.image = imagePath(peer.id);
        processes.push_back(std::move(peer));
    }
    return processes;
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
