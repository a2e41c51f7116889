// A Windows program between Node and the companion, for tests of what the companion makes of a peer
// process that Windows names: each connection accepted on 127.0.0.1 is relayed, byte for byte, to
// the companion's port from this process. Prints "relaying on PORT" once it listens; ends when its
// standard input closes.
//
//   peer-relay.exe COMPANION_PORT
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

unsigned short companionPort = 0;

// One direction until either end closes; then both ends are shut, so that the other direction ends too.
void pipe(SOCKET from, SOCKET to) {
    char buffer[16384];
    for (;;) {
        const int got = recv(from, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        int sent = 0;
        while (sent < got) {
            const int wrote = send(to, buffer + sent, got - sent, 0);
            if (wrote <= 0) break;
            sent += wrote;
        }
        if (sent < got) break;
    }
    shutdown(from, SD_BOTH);
    shutdown(to, SD_BOTH);
}

void relay(SOCKET client) {
    SOCKET companion = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(companionPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (companion == INVALID_SOCKET || connect(companion, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(client);
        if (companion != INVALID_SOCKET) closesocket(companion);
        return;
    }
    std::thread back([companion, client] { pipe(companion, client); });
    pipe(client, companion);
    back.join();
    closesocket(client);
    closesocket(companion);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (companionPort = static_cast<unsigned short>(std::atoi(argv[1]))) == 0) {
        std::printf("usage: peer-relay COMPANION_PORT\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener == INVALID_SOCKET || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::printf("peer-relay: cannot listen (%d)\n", WSAGetLastError());
        return 1;
    }
    std::printf("relaying on %u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // The test ends it by closing its input (or by a signal).
    std::thread([] {
        while (std::getchar() != EOF) {
        }
        std::exit(0);
    }).detach();
    for (;;) {
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::thread(relay, client).detach();
    }
}
