// The operator's message when the companion cannot listen on its port or its range.
#include "vantorhost/companion/front/ListenFailure.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace companion {

namespace {

// True when binding 127.0.0.1:port is refused because something else has it.
bool portTaken(unsigned short port) {
    WSADATA data;
    // Winsock counts its startups, so this one and the WSACleanup below leave the network
    // library's own use alone. If it fails, the port is reported as not taken and the general
    // message follows.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    bool taken = false;
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe != INVALID_SOCKET) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
            // Read before closesocket, which may replace the thread's last error.
            const int error = WSAGetLastError();
            // Windows may answer WSAEACCES rather than WSAEADDRINUSE when the holder bound the
            // port for exclusive use, as NetworkServer::start does.
            taken = error == WSAEADDRINUSE || error == WSAEACCES;
        }
        closesocket(probe);
    }
    WSACleanup();
    return taken;
}

}  // namespace

std::string describeListenFailure(unsigned short port, const std::string& networkError) {
    const std::string number = std::to_string(port);
    // Port 0 asks the system for any free port, so a probe would tell nothing. A port freed since
    // the failed listen gets the general message.
    if (port != 0 && portTaken(port)) {
        // Short enough for a balloon (255 characters).
        return "port " + number + " on 127.0.0.1 is taken by another program (another user's companion, or " +
               "another service): stop it, or start the companion with --port N (a free port) and have the " +
               "pages connect to ws://127.0.0.1:N";
    }
    return "cannot listen on 127.0.0.1:" + number + " (" + networkError +
           "): check that no firewall or security program blocks the companion, or try another port with --port N";
}

std::string describeRangeFailure(unsigned short first, unsigned short last, bool taken, const std::string& networkError) {
    const std::string range = std::to_string(first) + "-" + std::to_string(last);
    // Nothing is probed here. NetworkServer::start sets `taken` only if each port was in use or
    // denied: for 5000-5002, one other error among the three leads to the second message.
    if (taken) {
        return "every port of " + range + " on 127.0.0.1 is taken (by the companions of other sessions or other " +
               "programs): stop one, or give a wider range with --ports A-B";
    }
    return "cannot listen on 127.0.0.1:" + range + " (" + networkError +
           "): check that no firewall or security program blocks the companion";
}

}  // namespace companion
