// The WebSocket side of the front: listens on 127.0.0.1, checks each handshake, and hands frames to their connection's trust and requests to the queue.
// The network library brings winsock2.h, which must come before any windows.h.
#include "vantorhost/companion/front/ServerConfig.h"

#include <websocketpp/server.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>
#include <thread>

#include "vantorhost/companion/front/NetworkServer.h"

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/ConnectionTrust.h"
#include "vantorhost/companion/front/HandOver.h"
#include "vantorhost/companion/front/PairingServices.h"
#include "vantorhost/companion/front/PeerSessionLookups.h"
#include "vantorhost/companion/front/Refusals.h"
#include "vantorhost/companion/front/SendQueues.h"
#include "vantorhost/companion/link/InputLane.h"

namespace companion {

namespace {

using Server = websocketpp::server<ServerConfig>;
using Handle = websocketpp::connection_hdl;
using Message = ServerConfig::message_type;

static_assert(sizeof(Message) + sizeof(std::string) <= kFrameOverhead, "a frame's overhead is counted short");

// Larger frames are not read at all: the connection is closed with 1009.
constexpr size_t kHardFrameLimit = 1 << 20;
// How often the counts of refusals are looked at, so that a quiet peer's count is written soon after its second.
constexpr long kRefusalTickMilliseconds = 250;

const RefusalKind kPlainRequest{"refused", "not a WebSocket handshake of version 13 (426)"};
const RefusalKind kWaitedLongest{"closed", "the sockets without a hello are at their most, and it waited longest"};
const RefusalKind kNoHello{"closed", "no hello in time after its accept"};
const RefusalKind kStruckOut{"closed", std::to_string(kStrikeLimit) + " refused requests in a row"};
const RefusalKind kNotReading{"dropped", "it does not read what it is sent"};
const RefusalKind kHoldingMost{"dropped", "it holds the most of the bytes waiting for all connections"};

struct Connection {
    Handle handle;
    uint64_t socket = 0;  // its number among the accepted sockets (ConnectionShares)
    std::string origin;
    bool unpaired = false;  // its requests were closed when its origin was unpaired
    bool refused = false;   // over a share at its hello: nothing it sends is read
    int strikes = 0;
    std::unique_ptr<ConnectionTrust> trust;
};

// Gives a frame's bytes back to its connection's account once the library has written or discarded it,
// on whichever network thread that was.
struct GiveBack {
    std::shared_ptr<SendAccount> account;
    size_t cost;
    std::recursive_mutex* state;
    void operator()(Message* message) const {
        delete message;
        std::lock_guard<std::recursive_mutex> guard(*state);
        account->release(cost);
    }
};

}  // namespace

// Rounds of the send queues taken in one go by a pump.
constexpr int kRoundsPerPump = 64;
// Threads that run the network library. Each connection's handlers run one at a time, in order (the
// library keeps a strand a connection); the state below is one thread's at a time, under `state`,
// and the sockets' reads, writes and wake-ups, which cost the most, go on side by side.
constexpr unsigned kNetworkThreads = 4;

struct NetworkServer::Impl {
    OriginPolicy policy;
    TrustSettings trust;
    PairingServices services;
    bool diagnostics;
    RequestQueue& requests;
    NetworkServer::InputLane inputLane;
    // Held by every handler that reads or changes what follows; before the queues and the server,
    // whose teardown gives bytes back under it.
    std::recursive_mutex state;
    // Before the server: the frames it holds give their bytes back to these accounts as it is torn down.
    SendQueues queues;
    Server server;
    std::vector<std::thread> threads;
    std::atomic<unsigned short> port{0};
    std::atomic<bool> running{false};
    std::atomic<int> open{0};
    // Filled by the threads that answer requests, emptied by the network threads in turns. Replies
    // and events share it, so that a page sees them in the order the plug-in made them.
    HandOver handOver;
    // Under `state`.
    uint64_t nextConnection = 1;
    std::map<uint64_t, Connection> connections;
    std::map<Handle, uint64_t, std::owner_less<Handle>> ids;
    // Every accepted socket, hello said or not, until it is gone, by its number in the order of accepts.
    struct Socket {
        Handle handle;
        uint64_t connection = 0;  // once its WebSocket handshake is done
    };
    uint64_t nextSocket = 1;
    std::map<uint64_t, Socket> sockets;
    std::map<Handle, uint64_t, std::owner_less<Handle>> socketOf;
    ConnectionShares shares;
    bool pumpPosted = false;
    bool flushing = false;  // the frames handed over are being queued: the pump follows at once
    // After the server: stopped (and so answering nothing more) before the server goes.
    PeerSessionLookups lookups;

    Impl(OriginPolicy originPolicy, TrustSettings trustSettings, bool withDiagnostics, RequestQueue& queue)
        : policy(std::move(originPolicy)), trust(std::move(trustSettings)),
          services(trust, [this](uint64_t id, PairingDesk::Answer answer) {
              asio::post(server.get_io_service(), [this, id, answer] { locked([&] { answered(id, answer); }); });
          }),
          diagnostics(withDiagnostics), requests(queue),
          lookups(trust.peerSession, [this](uint64_t socket, const PeerProcess& process) {
              asio::post(server.get_io_service(), [this, socket, process] { locked([&] { processNamed(socket, process); }); });
          }) {
        // A written frame makes room in its connection's window: a pump only when frames wait for it.
        queues.onRelease([this] {
            if (queues.ready()) schedulePump();
        });
    }

    ~Impl() { queues.onRelease(nullptr); }

    template <typename Work>
    auto locked(Work work) -> decltype(work()) {
        std::lock_guard<std::recursive_mutex> guard(state);
        return work();
    }

    std::string peer(Handle handle) {
        websocketpp::lib::error_code ec;
        Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
        if (ec) return "an unknown peer";
        return connection->get_remote_endpoint();
    }

    // The peer's address without its port: what refusals are counted by.
    static std::string peerAddress(const Server::connection_ptr& connection) {
        asio::error_code ec;
        const asio::ip::tcp::endpoint remote = connection->get_raw_socket().remote_endpoint(ec);
        return ec ? std::string("an unknown peer") : remote.address().to_string();
    }

    // Every quarter second while the server runs, on a network thread.
    void keepRefusalTimer() {
        server.set_timer(kRefusalTickMilliseconds, [this](const websocketpp::lib::error_code& ec) {
            if (ec || !running) return;
            refusalsTick();
            keepRefusalTimer();
        });
    }

    std::string peerAddressOf(Handle handle) {
        websocketpp::lib::error_code ec;
        Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
        return ec ? std::string("an unknown peer") : peerAddress(connection);
    }

    // Sockets count from the moment they are accepted (one that never says hello holds its buffers
    // as well), in a budget of their own until their hello.
    void accepted(Handle handle) {
        forgetGoneSockets();
        websocketpp::lib::error_code ec;
        Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
        if (ec) return;
        const uint64_t socket = nextSocket++;
        sockets[socket].handle = handle;
        socketOf[handle] = socket;
        if (const uint64_t makesRoom = shares.accepted(socket)) {
            refusalLine(kWaitedLongest, peerAddressOf(sockets[makesRoom].handle),
                        "closed a connection from %s: %d sockets wait for their hello, the most there may be, and it waited longest",
                        peer(sockets[makesRoom].handle).c_str(), kMaxWaitingSockets);
            closeSocket(makesRoom);
        }
        server.set_timer(kHelloMilliseconds, [this, socket](const websocketpp::lib::error_code& timerError) {
            if (!timerError) locked([&] { helloDeadlinePassed(socket); });
        });
    }

    void helloDeadlinePassed(uint64_t socket) {
        if (!shares.waiting(socket)) return;
        refusalLine(kNoHello, peerAddressOf(sockets[socket].handle), "closed a connection from %s: no hello within %ld ms of its accept",
                    peer(sockets[socket].handle).c_str(), kHelloMilliseconds);
        closeSocket(socket);
    }

    // A socket's end, handshake done or not: its room in the shares is free at once.
    void closeSocket(uint64_t socket) {
        shares.closed(socket);  // its room is free at once
        auto found = sockets.find(socket);
        if (found == sockets.end()) return;
        auto open = connections.find(found->second.connection);
        if (open != connections.end()) open->second.refused = true;
        terminateNow(found->second.handle);
    }

    // Ends a connection at once, handshake done or not, on its strand: its socket is used by one
    // thread at a time.
    void terminateNow(Handle handle) {
        websocketpp::lib::error_code ec;
        Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
        if (ec) return;
        connection->get_strand()->post([connection] {
            connection->terminate(websocketpp::lib::error_code());
            asio::error_code ignored;
            connection->get_raw_socket().close(ignored);
        });
    }

    // A plain HTTP request or a failed handshake ends without a close handler: its socket is
    // forgotten once the library has let it go.
    void forgetGoneSockets() {
        for (auto it = sockets.begin(); it != sockets.end();) {
            if (!it->second.handle.expired()) {
                ++it;
                continue;
            }
            shares.closed(it->first);
            socketOf.erase(it->second.handle);
            it = sockets.erase(it);
        }
    }

    void forgetSocket(Handle handle) {
        auto found = socketOf.find(handle);
        if (found == socketOf.end()) return;
        shares.closed(found->second);
        sockets.erase(found->second);
        socketOf.erase(found);
    }

    // Windows named the socket's process (or said it cannot): its share, then its connection's trust.
    void processNamed(uint64_t socket, const PeerProcess& process) {
        auto found = sockets.find(socket);
        if (found == sockets.end()) return;
        const ConnectionShares::Verdict verdict = shares.processNamed(socket, process.id);
        if (verdict != ConnectionShares::Verdict::Admitted) {
            refuseShare(socket, verdict);
            return;
        }
        peerNamed(found->second.connection, process);
    }

    void peerNamed(uint64_t id, const PeerProcess& process) {
        auto connection = connections.find(id);
        if (connection == connections.end()) return;
        if (process.known()) {
            logLine("connection %llu: its peer is process %lu, %s", static_cast<unsigned long long>(id),
                    static_cast<unsigned long>(process.id), process.image.empty() ? "whose image Windows does not give" : process.image.c_str());
        }
        if (!connection->second.refused) take(id, connection->second.trust->sessionAnswered(process));
    }

    // Over a share: one log line; a connection that has not been proven is told why.
    void refuseShare(uint64_t socket, ConnectionShares::Verdict verdict) {
        auto found = sockets.find(socket);
        refusalLine(RefusalKind{"refused", sharesRefusalText(verdict)},
                    found == sockets.end() ? std::string("an unknown peer") : peerAddressOf(found->second.handle),
                    "refused a connection from %s: %s", found == sockets.end() ? "an unknown peer" : peer(found->second.handle).c_str(),
                    sharesRefusalText(verdict).c_str());
        auto connection = found == sockets.end() ? connections.end() : connections.find(found->second.connection);
        if (connection == connections.end()) {
            closeSocket(socket);
            return;
        }
        connection->second.refused = true;
        const uint64_t id = connection->first;
        if (!connection->second.trust->proven()) {
            queue(id, FrameKind::Plain, SecureChannel::errorFrame("too-many-connections", sharesRefusalText(verdict)));
        }
        queue(id, FrameKind::Close, "too many connections");
    }

    // What is not a WebSocket handshake of version 13 (see ServerConfig.h) arrives here, before any frame is read.
    void plainRequest(Handle handle) {
        Server::connection_ptr connection = server.get_con_from_hdl(handle);
        refusalLine(kPlainRequest, peerAddress(connection),
                    "refused a connection from %s: not a WebSocket handshake of version 13 (426)",
                    connection->get_remote_endpoint().c_str());
        connection->set_status(websocketpp::http::status_code::upgrade_required);
        connection->replace_header("Sec-WebSocket-Version", "13");
    }

    bool validate(Handle handle) {
        Server::connection_ptr connection = server.get_con_from_hdl(handle);
        const std::string origin = connection->get_request_header("Origin");
        const std::string host = connection->get_request_header("Host");
        const char* reason = nullptr;
        if (!OriginPolicy::hostIsLoopback(host, port.load())) {
            reason = "its Host header does not name 127.0.0.1";
        } else if (!policy.originAllowed(origin)) {
            reason = origin.empty() ? "it sent no Origin" : "its origin is not on the allowlist";
        }
        if (!reason) return true;
        // The headers are the peer's words: the log says why, never what they were.
        refusalLine(RefusalKind{"refused", std::string(reason) + " (403)"}, peerAddress(connection),
                    "refused a connection from %s: %s (403)", connection->get_remote_endpoint().c_str(), reason);
        connection->set_status(websocketpp::http::status_code::forbidden);
        return false;
    }

    void opened(Handle handle) {
        const uint64_t id = nextConnection++;
        Connection& fresh = connections[id];
        fresh.handle = handle;
        ids[handle] = id;
        queues.open(id);
        handOver.open(id);
        ++open;
        Server::connection_ptr connection = server.get_con_from_hdl(handle);
        refusalPeer(id, peerAddress(connection));
        fresh.origin = connection->get_request_header("Origin");
        fresh.trust.reset(new ConnectionTrust(id, fresh.origin, services));
        logLine("connection %llu opened from %s", static_cast<unsigned long long>(id), peer(handle).c_str());
        take(id, fresh.trust->opened());
        auto socket = socketOf.find(handle);
        if (socket == socketOf.end()) {  // not accepted through this server: never served
            fresh.refused = true;
            queue(id, FrameKind::Close, "not accepted");
            return;
        }
        fresh.socket = socket->second;
        sockets[fresh.socket].connection = id;
        // Asked once the WebSocket handshake is done, not at the accept: under Wine one reading of
        // the table scans every process of the machine (seconds on a loaded one), and sockets that
        // never get this far are bounded without it.
        PeerEnds ends;
        if (endsOf(connection, &ends)) {
            lookups.ask(fresh.socket, ends);
        } else {
            processNamed(fresh.socket, PeerProcess());  // no IPv4 ends: Windows cannot name it
        }
    }

    static bool endsOf(const Server::connection_ptr& connection, PeerEnds* ends) {
        asio::error_code ec;
        const asio::ip::tcp::endpoint remote = connection->get_raw_socket().remote_endpoint(ec);
        if (ec || !remote.address().is_v4()) return false;
        const asio::ip::tcp::endpoint local = connection->get_raw_socket().local_endpoint(ec);
        if (ec || !local.address().is_v4()) return false;
        *ends = PeerEnds{PeerAddress{remote.address().to_v4().to_uint(), remote.port()},
                         PeerAddress{local.address().to_v4().to_uint(), local.port()}};
        return true;
    }

    // What the connection's trust decided: its frames go to the connection's queue, and its
    // deadline is kept by the network library's timer, which hands it back when it passes.
    void take(uint64_t id, TrustOutcome outcome) {
        for (auto& frame : outcome.frames) queue(id, frame.first, std::move(frame.second));
        if (outcome.deadline == 0) return;
        const uint64_t deadline = outcome.deadline;
        server.set_timer(outcome.deadlineMilliseconds, [this, id, deadline](const websocketpp::lib::error_code& ec) {
            if (ec) return;
            locked([&] {
                auto found = connections.find(id);
                if (found != connections.end()) take(id, found->second.trust->deadlinePassed(deadline));
            });
        });
    }

    void answered(uint64_t id, PairingDesk::Answer answer) {
        auto found = connections.find(id);
        if (found != connections.end()) take(id, found->second.trust->answered(answer));
    }

    void closed(Handle handle) {
        auto found = ids.find(handle);
        if (found == ids.end()) return;
        const uint64_t id = found->second;
        ids.erase(found);
        auto connection = connections.find(id);
        bool unpaired = false;
        if (connection != connections.end()) {
            unpaired = connection->second.unpaired;
            connection->second.trust->closed();
            connections.erase(connection);
        }
        forgetSocket(handle);
        queues.close(id);
        handOver.close(id);
        refusalPeerGone(id);
        --open;
        const size_t dropped = unpaired ? 0 : requests.close(id);
        if (dropped == 0) {
            logLine("connection %llu closed", static_cast<unsigned long long>(id));
        } else {
            logLine("connection %llu closed; its %u waiting requests are dropped", static_cast<unsigned long long>(id),
                    static_cast<unsigned>(dropped));
        }
    }

    void refuse(uint64_t id, Connection& connection, int64_t requestId, Refusal refusal, const std::string& message) {
        sendFrame(id, errorReply(requestId, refusal, message));
        strike(id, connection);
    }

    void strike(uint64_t id, Connection& connection) {
        if (++connection.strikes >= kStrikeLimit) {
            connectionRefusal(id, kStruckOut, "connection %llu closed: %d refused requests in a row",
                              static_cast<unsigned long long>(id), connection.strikes);
            // After the replies before it, the last refusal among them.
            queue(id, FrameKind::Close, "too many refused requests");
        }
    }

    // Under `state`: true with a valid request for the request queue, which is handed to it outside
    // the lock (it may go on to a plug-in process's ring there); the rest is answered here.
    bool received(Handle handle, Server::message_ptr message, uint64_t* connectionId, Request* request) {
        auto found = ids.find(handle);
        if (found == ids.end()) return false;
        const uint64_t id = found->second;
        Connection& connection = connections[id];
        if (connection.refused) return false;
        if (shares.waiting(connection.socket)) {
            const ConnectionShares::Verdict verdict = shares.hello(connection.socket, connection.origin);
            if (verdict != ConnectionShares::Verdict::Admitted) {
                refuseShare(connection.socket, verdict);
                return false;
            }
        }
        TrustOutcome outcome =
            connection.trust->received(message->get_opcode() == websocketpp::frame::opcode::text, message->get_payload());
        const bool record = outcome.record;
        const RecordKind kind = outcome.recordKind;
        const std::string frame = std::move(outcome.payload);
        take(id, std::move(outcome));
        return record && plaintext(id, connection, kind, frame, connectionId, request);
    }

    // A sealed record's plaintext: true with a valid request for the request queue; the rest is answered here.
    bool plaintext(uint64_t id, Connection& connection, RecordKind kind, const std::string& frame, uint64_t* connectionId,
                   Request* request) {
        if (kind == RecordKind::Binary) {
            refuse(id, connection, -1, Refusal::Binary, "binary payloads carry no requests");
            return false;
        }
        if (frame.size() > kMessageCap) {
            refuse(id, connection, -1, Refusal::TooLarge, "a request is at most 65536 bytes");
            return false;
        }
        ParseFailure failure;
        if (!parseRequest(frame, diagnostics, request, &failure)) {
            refuse(id, connection, failure.id, failure.refusal, failure.message);
            return false;
        }
        if (servedBy(request->op) == Side::Network) {  // a ping, answered here: the plug-in is not involved
            connection.strikes = 0;
            sendFrame(id, okReply(request->id));
            return false;
        }
        *connectionId = id;
        return true;
    }

    // Each connection's messages come one at a time, in order: its requests reach the queue so.
    void receivedMessage(Handle handle, Server::message_ptr message) {
        uint64_t id = 0;
        Request request;
        if (!locked([&] { return received(handle, message, &id, &request); })) return;
        const int64_t requestId = request.id;
        const bool busy = inputLane && takesInputLane(request.op)
                              ? !inputLane(id, std::move(request))
                              : requests.push(id, std::move(request)) == RequestQueue::Admission::Busy;
        if (busy) {
            locked([&] { sendFrame(id, errorReply(requestId, Refusal::Busy, "too many requests are waiting; try again")); });
        }
    }

    void sendFrame(uint64_t id, std::string frame) {
        queue(id, FrameKind::Reply, std::move(frame));
    }

    void queue(uint64_t id, FrameKind kind, std::string frame) {
        switch (queues.add(id, kind, std::move(frame))) {
            case SendQueues::Verdict::Queued:
                break;
            case SendQueues::Verdict::OverConnectionBound:
                connectionRefusal(id, kNotReading,
                                  "connection %llu dropped: it does not read what it is sent (%lu bytes wait, the most is %lu)",
                                  static_cast<unsigned long long>(id), static_cast<unsigned long>(queues.held(id)),
                                  static_cast<unsigned long>(kMaxQueuedBytesPerConnection));
                drop(id);
                break;
            case SendQueues::Verdict::OverTotalBound: {
                const uint64_t most = queues.holdingMost();
                connectionRefusal(most, kHoldingMost,
                                  "connection %llu dropped: it holds the most of the %lu bytes waiting for all connections "
                                  "(the most is %lu)",
                                  static_cast<unsigned long long>(most), static_cast<unsigned long>(queues.totalHeld()),
                                  static_cast<unsigned long>(kMaxQueuedBytesTotal));
                drop(most);
                break;
            }
        }
        schedulePump();
    }

    // At the TCP level: a close handshake would wait behind the very backlog that is the trouble. What
    // waits is freed now; the socket is closed once the handler that found the bound has returned.
    void drop(uint64_t id) {
        auto found = connections.find(id);
        if (found == connections.end()) return;
        queues.close(id);
        handOver.close(id);
        terminateNow(found->second.handle);
    }

    void schedulePump() {
        if (pumpPosted || flushing) return;
        pumpPosted = true;
        asio::post(server.get_io_service(), [this] { locked([this] { pump(); }); });
    }

    // Rounds of one batch for every connection in turn, until the windows are full or the rounds of
    // one pump are spent; then the next pump after whatever else the network threads have to do. Several
    // frames handed over together leave in one write, which costs a system call less per frame.
    void pump() {
        pumpPosted = false;
        for (int turn = 0; turn < kRoundsPerPump && queues.ready(); ++turn) {
            for (SendQueues::Batch& batch : queues.round()) deliver(batch);
        }
        if (queues.ready()) schedulePump();
    }

    void deliver(SendQueues::Batch& batch) {
        auto found = connections.find(batch.connection);
        websocketpp::lib::error_code ec;
        Server::connection_ptr connection;
        if (found != connections.end()) connection = server.get_con_from_hdl(found->second.handle, ec);
        if (!connection || connection->get_state() != websocketpp::session::state::open) {
            queues.close(batch.connection);  // closing: nothing more leaves
            batch.account->release(batch.cost);
            return;
        }
        if (batch.kind == FrameKind::Close) {
            batch.account->release(batch.cost);
            closeConnection(found->second.handle, websocketpp::close::status::policy_violation, batch.frame);
            return;
        }
        websocketpp::frame::opcode::value opcode = websocketpp::frame::opcode::text;
        if (batch.kind == FrameKind::Pong) opcode = websocketpp::frame::opcode::pong;
        // What the library would check if it framed the text itself.
        if ((batch.kind == FrameKind::Reply || batch.kind == FrameKind::Event || batch.kind == FrameKind::Plain) &&
            !websocketpp::utf8_validator::validate(batch.frame)) {
            batch.account->release(batch.cost);
            return;
        }
        if (batch.kind == FrameKind::Reply || batch.kind == FrameKind::Event || batch.kind == FrameKind::Binary) {
            std::string sealed;
            const RecordKind record = batch.kind == FrameKind::Binary ? RecordKind::Binary : RecordKind::Text;
            if (!found->second.trust->seal(record, batch.frame, &sealed)) {
                batch.account->release(batch.cost);
                return;
            }
            batch.frame.swap(sealed);
            opcode = websocketpp::frame::opcode::binary;
        }
        // Framed here, so that the message handed over is the one written: its release gives the bytes back.
        Server::message_ptr message(new Message(Message::con_msg_man_ptr(), opcode, 0), GiveBack{batch.account, batch.cost, &state});
        const websocketpp::frame::basic_header header(opcode, batch.frame.size(), true, false);
        const websocketpp::frame::extended_header extended(batch.frame.size());
        message->set_header(websocketpp::frame::prepare_header(header, extended));
        message->get_raw_payload().swap(batch.frame);
        message->set_prepared(true);
        connection->send(message);
    }

    void enqueue(Handed item) {
        const bool reply = item.reply;
        bool turnWanted = false;
        if (!handOver.put(std::move(item), &turnWanted)) return;  // its page has gone
        // A reply leaves from the thread that has it, with whatever was handed over before it, when
        // no network thread holds the state: a hand-over would cost a wake-up of one. Only a try:
        // the caller may hold a lock that a network thread takes under the state.
        if (reply && state.try_lock()) {
            std::lock_guard<std::recursive_mutex> guard(state, std::adopt_lock);
            flush();
            return;
        }
        if (turnWanted) postFlush();
    }

    void postFlush() {
        asio::post(server.get_io_service(), [this] { locked([this] { flush(); }); });
    }

    // One turn of the hand-over; the next one, when frames remain, after whatever else the network
    // threads have to do.
    void flush() {
        bool more = false;
        std::vector<Handed> items = handOver.take(&more);
        flushing = true;
        for (Handed& item : items) {
            auto found = connections.find(item.connection);
            if (found == connections.end()) continue;  // the page has gone
            if (!item.reply) {
                queue(item.connection, item.binary ? FrameKind::Binary : FrameKind::Event, std::move(item.frame));
                continue;
            }
            Connection& state = found->second;
            sendFrame(item.connection, std::move(item.frame));
            if (item.refused) {
                strike(item.connection, state);
            } else {
                state.strikes = 0;
            }
        }
        flushing = false;
        // On this thread already: the frames go out now rather than after another turn of the loop.
        if (queues.ready()) pump();
        if (more) postFlush();
    }

    int endUnpaired(const std::string& origin) {
        int ended = 0;
        for (auto& entry : connections) {
            Connection& connection = entry.second;
            if (connection.trust->ended() || !pairings::sameOrigin(connection.origin, origin)) continue;
            take(entry.first, connection.trust->unpaired());
            connection.unpaired = true;
            requests.close(entry.first);
            ++ended;
        }
        return ended;
    }

    void closeConnection(Handle handle, websocketpp::close::status::value code, const std::string& reason) {
        websocketpp::lib::error_code ec;
        server.close(handle, code, reason, ec);
    }
};

NetworkServer::NetworkServer(OriginPolicy policy, TrustSettings trust, bool diagnostics, RequestQueue& requests)
    : impl_(new Impl(std::move(policy), std::move(trust), diagnostics, requests)) {}

NetworkServer::~NetworkServer() {
    stop();
}

void NetworkServer::setInputLane(InputLane lane) {
    impl_->inputLane = std::move(lane);
}

bool NetworkServer::start(PortRange range, std::string* error, bool* taken) {
    Impl& impl = *impl_;
    Server& server = impl.server;
    // The library's own logs would print request lines and headers.
    server.clear_access_channels(websocketpp::log::alevel::all);
    server.clear_error_channels(websocketpp::log::elevel::all);
    server.set_max_message_size(kHardFrameLimit);
    websocketpp::lib::error_code ec;
    server.init_asio(ec);
    if (ec) {
        *error = "the network library did not start: " + ec.message();
        return false;
    }
    // No address reuse: another program must not be able to bind the same port beside us.
    server.set_reuse_addr(false);
    server.set_validate_handler([&impl](Handle handle) { return impl.locked([&] { return impl.validate(handle); }); });
    server.set_open_handler([&impl](Handle handle) { impl.locked([&] { impl.opened(handle); }); });
    server.set_close_handler([&impl](Handle handle) { impl.locked([&] { impl.closed(handle); }); });
    server.set_fail_handler([&impl](Handle handle) { impl.locked([&] { impl.forgetSocket(handle); }); });
    server.set_tcp_pre_init_handler([&impl](Handle handle) { impl.locked([&] { impl.accepted(handle); }); });
    server.set_http_handler([&impl](Handle handle) { impl.locked([&] { impl.plainRequest(handle); }); });
    // Answered through the connection's queue, so that pongs count against its bound like the rest.
    server.set_ping_handler([&impl](Handle handle, std::string payload) {
        std::lock_guard<std::recursive_mutex> guard(impl.state);
        auto found = impl.ids.find(handle);
        if (found != impl.ids.end()) impl.queue(found->second, FrameKind::Pong, std::move(payload));
        return false;
    });
    server.set_message_handler(
        [&impl](Handle handle, Server::message_ptr message) { impl.receivedMessage(handle, message); });
    // No other program may bind the port beside us, not even one that asks to share it.
    server.set_tcp_pre_bind_handler([](websocketpp::lib::shared_ptr<asio::ip::tcp::acceptor> acceptor) {
        BOOL exclusive = TRUE;
        if (setsockopt(acceptor->native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                       reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
            return websocketpp::lib::error_code(WSAGetLastError(), asio::error::get_system_category());
        }
        return websocketpp::lib::error_code();
    });
    bool allTaken = true;
    for (unsigned port = range.first;; ++port) {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
        server.listen(endpoint, ec);
        if (!ec) break;
        if (ec != asio::error::address_in_use && ec != asio::error::access_denied) allTaken = false;
        if (port >= range.last) {
            if (taken) *taken = allTaken;
            *error = "cannot listen on 127.0.0.1:" + std::to_string(range.first) +
                     (range.last != range.first ? "-" + std::to_string(range.last) : std::string()) + ": " + ec.message();
            return false;
        }
    }
    const asio::ip::tcp::endpoint bound = server.get_local_endpoint(ec);
    if (ec) {
        *error = "cannot read the listening address: " + ec.message();
        return false;
    }
    impl.port = bound.port();
    server.start_accept(ec);
    if (ec) {
        *error = "cannot accept connections: " + ec.message();
        return false;
    }
    impl.running = true;
    impl.keepRefusalTimer();
    for (unsigned i = 0; i < kNetworkThreads; ++i) impl.threads.emplace_back([&server] { server.run(); });
    return true;
}

unsigned short NetworkServer::port() const {
    return impl_->port.load();
}

int NetworkServer::openConnections() const {
    return impl_->open.load();
}

void NetworkServer::reply(uint64_t connection, std::string frame, bool refused) {
    if (impl_->running) impl_->enqueue(Handed{connection, std::move(frame), true, refused, false});
}

void NetworkServer::push(uint64_t connection, std::string frame) {
    if (impl_->running) impl_->enqueue(Handed{connection, std::move(frame), false, false, false});
}

void NetworkServer::sendBinary(uint64_t connection, std::string frame) {
    if (impl_->running) impl_->enqueue(Handed{connection, std::move(frame), false, false, true});
}

int NetworkServer::connectionsOf(const std::string& origin) {
    return impl_->locked([&] {
        int count = 0;
        for (const auto& entry : impl_->connections) {
            if (!entry.second.trust->ended() && pairings::sameOrigin(entry.second.origin, origin)) ++count;
        }
        return count;
    });
}

int NetworkServer::endUnpaired(const std::string& origin) {
    return impl_->locked([&] { return impl_->endUnpaired(origin); });
}

void NetworkServer::stop() {
    Impl& impl = *impl_;
    if (!impl.running.exchange(false)) return;
    impl.lookups.stop();
    std::atomic<bool> closing{true};
    asio::post(impl.server.get_io_service(), [&impl, &closing] {
        std::lock_guard<std::recursive_mutex> guard(impl.state);
        websocketpp::lib::error_code ec;
        impl.server.stop_listening(ec);
        for (auto& entry : impl.connections) {
            impl.closeConnection(entry.second.handle, websocketpp::close::status::going_away, "companion stopping");
        }
        closing = false;
    });
    // The closing handshakes get a moment; then the loop is stopped whatever is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (closing && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!impl.server.stopped() && impl.open > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    impl.server.stop();
    for (std::thread& thread : impl.threads) thread.join();
    impl.threads.clear();
    refusalsFlush();
}

}  // namespace companion
