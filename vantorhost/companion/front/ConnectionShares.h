// How the companion's sockets share it: no origin and no process takes every connection, and
// sockets that have not said hello yet have a budget of their own, so that a flood of them cannot
// keep a page out of the slots of pages that did. Pure bookkeeping: the network server asks and
// closes what it answers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace companion {

// Connections that said hello, at once: four for each of the plug-in's sixteen instances, room
// for a page per instance with reconnections still closing. Unwritten bytes: SendQueues.h.
constexpr int kMaxConnections = 64;
// Of them, one origin's: a whole page per instance of the plug-in, so that one origin (or a
// program that sends its Origin header) leaves three quarters of the slots to the others.
constexpr int kMaxConnectionsPerOrigin = 16;
// Connections of one process, hello said or not, once Windows names it (it is asked after the
// WebSocket handshake): as many as one origin may have, so that a program cannot take more than a
// browser showing one origin's pages.
constexpr int kMaxConnectionsPerProcess = 16;
// Sockets still waiting for their hello (the WebSocket handshake and its first frame). Each holds
// a read buffer only; twice the connections, so that even a flood as large as the connections
// leaves room; when they are all taken, the one that has waited longest makes room for the
// newcomer: a page says hello within milliseconds of its accept, a flood's socket never does.
constexpr int kMaxWaitingSockets = 2 * kMaxConnections;
// From a socket's accept to its hello: a page needs milliseconds (its WebSocket handshake and its
// first frame); 64 handshakes at once on a loaded two-core machine under Wine took 1.4 s.
constexpr long kHelloMilliseconds = 2000;

class ConnectionShares {
public:
    enum class Verdict { Admitted, TooManyOpen, TooManyOfOrigin, TooManyOfProcess };

    // A socket was accepted (sockets are numbered in the order of their accepts); it waits for its
    // hello. Answers the waiting socket that must make room for it, or 0.
    uint64_t accepted(uint64_t socket);
    // The socket's first handshake frame: it joins the connections, counted against its origin.
    // Not Admitted: the caller closes it (it is counted until closed).
    Verdict hello(uint64_t socket, const std::string& origin);
    // Windows named the socket's process: counted against it from now on, unless it is over its share.
    Verdict processNamed(uint64_t socket, uint32_t process);
    void closed(uint64_t socket);

    bool waiting(uint64_t socket) const { return waiting_.count(socket) != 0; }
    int waitingSockets() const { return static_cast<int>(waiting_.size()); }
    int connections() const { return joined_; }

private:
    struct Socket {
        bool joined = false;
        std::string origin;
        uint32_t process = 0;
    };

    std::map<uint64_t, Socket> sockets_;
    std::set<uint64_t> waiting_;  // in the order of their accepts
    std::map<std::string, int> ofOrigin_;   // joined connections of each origin
    std::map<uint32_t, int> ofProcess_;     // sockets of each named process
    int joined_ = 0;
};

// Why a socket was refused, for the log (empty for Admitted).
std::string sharesRefusalText(ConnectionShares::Verdict verdict);

}  // namespace companion
