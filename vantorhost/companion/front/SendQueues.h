// Frames on their way to the pages: one queue per connection, handed to the network library in
// turns of one batch per connection, so that one page's flood never makes another page's replies
// or events wait behind it. Every frame is counted with its overhead from the moment it is queued
// until the library has written it, and a connection or all of them together holding more than
// their bound is reported, so that the server drops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace companion {

// What a queued frame costs beyond its text: the string and its heap block, the queue's slot here,
// and once handed over the library's message object with its header and reference count.
constexpr size_t kFrameOverhead = 128;
// Unwritten bytes one connection may hold. The fastest page at the fastest rate the companion makes
// events (about 20,000 a second, 65 bytes each) fills it in about a second and a half; a page that
// stops reading for longer than that has stopped.
constexpr size_t kMaxQueuedBytesPerConnection = 8 << 20;
// Unwritten bytes of all connections together: four stopped pages' worth, a small part of the
// 2 GiB that the 32-bit companion can address over weeks of running.
constexpr size_t kMaxQueuedBytesTotal = 32 << 20;
// Bytes handed to the library and not yet written, per connection: a few full batches keep the
// socket busy; the rest waits here, where it can still be batched and interleaved.
constexpr size_t kWriteWindow = 256 << 10;
// Events sent together in one frame at most.
constexpr size_t kMostEventsPerFrame = 256;

enum class FrameKind {
    Reply,
    Event,  // consecutive ones leave in one {"events":[...]} frame
    Pong,   // the answer to a WebSocket ping, counted like the rest
    Binary, // a picture frame: a sealed record of the binary kind
    Close,  // ends the connection with 1008 once every frame before it has been handed over
    Plain,  // a handshake frame before the proof: the only text that leaves unsealed
};

// One connection's bytes, shared with the frames the library still holds, which may outlive the queue.
struct SendAccount {
    struct Totals {
        size_t bytes = 0;             // of all connections
        std::function<void()> wake;   // called when the library gave bytes back
    };
    size_t waiting = 0;     // in the queue here
    size_t handedOver = 0;  // given to the library, not yet written
    std::shared_ptr<Totals> totals;

    size_t held() const { return waiting + handedOver; }
    // The library has written (or discarded) a frame of this cost.
    void release(size_t cost);
};

class SendQueues {
public:
    struct Batch {
        uint64_t connection = 0;
        FrameKind kind = FrameKind::Reply;
        std::string frame;
        size_t cost = 0;                       // to give back through `account` once written
        std::shared_ptr<SendAccount> account;
    };

    enum class Verdict {
        Queued,
        OverConnectionBound,  // the connection holds more than kMaxQueuedBytesPerConnection
        OverTotalBound,       // all connections together hold more than kMaxQueuedBytesTotal
    };

    SendQueues();
    ~SendQueues();

    // Called whenever the library gives bytes back, so that the waiting frames get their turn; an
    // empty function stops the calls (before the library is torn down).
    void onRelease(std::function<void()> wake) { totals_->wake = std::move(wake); }

    void open(uint64_t connection);
    // Frees what waits for the connection; what the library holds is given back as it goes.
    void close(uint64_t connection);
    // Queues a frame; on a bound the frame is queued all the same and the caller drops a connection
    // (after an OverTotalBound, the one `holdingMost` names). Frames after a Close are discarded.
    Verdict add(uint64_t connection, FrameKind kind, std::string frame);
    // The connection holding the most bytes (0: none holds any).
    uint64_t holdingMost() const;

    // One turn: the next batch of every connection that has frames waiting and room in its window.
    std::vector<Batch> round();
    // Whether a round now would hand anything over.
    bool ready() const;

    size_t held(uint64_t connection) const;
    size_t totalHeld() const { return totals_->bytes; }

private:
    struct Queued {
        FrameKind kind;
        std::string frame;
    };
    struct Queue {
        std::shared_ptr<SendAccount> account;
        std::deque<Queued> frames;
        bool closing = false;
    };

    bool hasTurn(const Queue& queue) const;
    Batch take(uint64_t connection, Queue& queue);

    std::shared_ptr<SendAccount::Totals> totals_;
    std::map<uint64_t, Queue> queues_;
};

}  // namespace companion
