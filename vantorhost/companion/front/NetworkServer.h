// The WebSocket side of the companion: listens on 127.0.0.1 only, checks each handshake, hands each
// frame to its connection's trust (ConnectionTrust.h), parses the requests that it opens, and hands
// valid ones on through the request queue.
// It runs on threads of its own (several, so that one connection's socket work does not wait for
// another's) and never calls the plug-in, so a slow or stuck page cannot hold up another page's calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vantorhost/companion/front/ConnectionShares.h"
#include "vantorhost/companion/front/ConnectionTrust.h"
#include "vantorhost/companion/front/OriginPolicy.h"
#include "vantorhost/companion/link/RequestQueue.h"

namespace companion {

constexpr int kStrikeLimit = 8;                // refused frames in a row before the connection is closed
// The bounds on connections, per origin, per process and before the hello: ConnectionShares.h.

// Ports tried in order; the first that binds is the companion's. {0, 0}: any free port.
struct PortRange {
    unsigned short first = 0;
    unsigned short last = 0;
};

class NetworkServer {
public:
    // Valid requests and closed connections go to `requests`.
    NetworkServer(OriginPolicy policy, TrustSettings trust, bool diagnostics, RequestQueue& requests);
    ~NetworkServer();

    // Requests of the input lane (link/InputLane.h) go to `lane` instead, on the network thread,
    // past the connection's requests waiting in the queue; it answers false when the connection has
    // as many of them waiting as it may (they are then answered `busy`). Given before start().
    using InputLane = std::function<bool(uint64_t connection, Request request)>;
    void setInputLane(InputLane lane);

    // Binds the first free port of 127.0.0.1:range, with SO_EXCLUSIVEADDRUSE, and starts the network threads.
    // `taken` tells whether every port failed because it was in use.
    bool start(PortRange range, std::string* error, bool* taken = nullptr);
    unsigned short port() const;
    int openConnections() const;  // from any thread

    // From any thread. A reply also tells the server that the request is done;
    // `refused` counts it among the connection's refused requests.
    void reply(uint64_t connection, std::string frame, bool refused);
    void push(uint64_t connection, std::string frame);
    // Every binary frame leaves through here (picture frames), counted against the same bounds.
    void sendBinary(uint64_t connection, std::string frame);
    // From any thread: the connections of `origin` (without regard to ASCII case) not yet ended, and
    // ending them all at once because the origin was unpaired (ConnectionTrust::unpaired): their
    // waiting requests are dropped and their instances destroyed without waiting for the page.
    int connectionsOf(const std::string& origin);
    int endUnpaired(const std::string& origin);
    // Closes every connection, stops listening and joins the network threads.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace companion
