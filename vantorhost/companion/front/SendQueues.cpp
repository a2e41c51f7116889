// The frames waiting for each page, their count and bound, and the turns they leave in.
#include "vantorhost/companion/front/SendQueues.h"

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

namespace {

// Keeps the frames of each connection in order and hands them out in rounds of one batch per
// connection. The cost of a frame moves through three steps: add counts it as waiting, take moves
// it to handedOver at the cost of the batch built from it, and SendAccount::release takes it off.
// Each step changes the connection's account and the shared total together. Batches share the
// account, so it outlives a closed queue.
size_t costOf(const std::string& frame) {
    return frame.size() + kFrameOverhead;
}

}  // namespace

// `cost` must be the batch's own cost, given back once: the counts are unsigned and would wrap
// below zero. The wake comes last, so that it sees the room already made.
void SendAccount::release(size_t cost) {
    handedOver -= cost;
    totals->bytes -= cost;
    if (totals->wake) totals->wake();
}

SendQueues::SendQueues() : totals_(std::make_shared<SendAccount::Totals>()) {}

// Accounts still held by batches keep the totals alive after this object, so the callback is
// cleared here and a late release wakes nobody.
SendQueues::~SendQueues() {
    onRelease(nullptr);
}

void SendQueues::open(uint64_t connection) {
    auto account = std::make_shared<SendAccount>();
    account->totals = totals_;
    Queue queue;
    queue.account = std::move(account);
    queues_[connection] = std::move(queue);
}

void SendQueues::close(uint64_t connection) {
    auto found = queues_.find(connection);
    if (found == queues_.end()) return;
    SendAccount& account = *found->second.account;
    // Only the waiting bytes leave the total here; those handed over stay counted until their
    // release.
    totals_->bytes -= account.waiting;
    account.waiting = 0;
    queues_.erase(found);
}

SendQueues::Verdict SendQueues::add(uint64_t connection, FrameKind kind, std::string frame) {
    auto found = queues_.find(connection);
    // An unknown connection also answers Queued, so the caller has nothing to drop.
    if (found == queues_.end() || found->second.closing) return Verdict::Queued;
    Queue& queue = found->second;
    const size_t cost = costOf(frame);
    queue.account->waiting += cost;
    totals_->bytes += cost;
    queue.frames.push_back(Queued{kind, std::move(frame)});
    if (kind == FrameKind::Close) queue.closing = true;
    if (queue.account->held() > kMaxQueuedBytesPerConnection) return Verdict::OverConnectionBound;
    if (totals_->bytes > kMaxQueuedBytesTotal) return Verdict::OverTotalBound;
    return Verdict::Queued;
}

uint64_t SendQueues::holdingMost() const {
    uint64_t most = 0;
    size_t bytes = 0;
    for (const auto& entry : queues_) {
        // Strictly more, so a tie goes to the lowest connection number.
        if (entry.second.account->held() > bytes) {
            bytes = entry.second.account->held();
            most = entry.first;
        }
    }
    return most;
}

bool SendQueues::hasTurn(const Queue& queue) const {
    // The window is compared before the batch is added, so one batch may overshoot it: with
    // 262,143 bytes out, another still leaves.
    return !queue.frames.empty() && queue.account->handedOver < kWriteWindow;
}

bool SendQueues::ready() const {
    for (const auto& entry : queues_) {
        if (hasTurn(entry.second)) return true;
    }
    return false;
}

std::vector<SendQueues::Batch> SendQueues::round() {
    std::vector<Batch> batches;
    for (auto& entry : queues_) {
        if (hasTurn(entry.second)) batches.push_back(take(entry.first, entry.second));
    }
    return batches;
}

SendQueues::Batch SendQueues::take(uint64_t connection, Queue& queue) {
    Batch batch;
    batch.connection = connection;
    batch.account = queue.account;
    batch.kind = queue.frames.front().kind;
    size_t end = 1;
    if (batch.kind == FrameKind::Event) {
        // Events that waited together travel in one frame: a browser pays per message far more than per byte.
        size_t bytes = queue.frames[0].frame.size();
        // Only neighbouring events are joined, so a reply between two events keeps its place.
        while (end < queue.frames.size() && queue.frames[end].kind == FrameKind::Event && end < kMostEventsPerFrame &&
               bytes + queue.frames[end].frame.size() < kMessageCap) {
            bytes += queue.frames[end].frame.size() + 1;
            ++end;
        }
    }
    size_t given = 0;
    if (end == 1) {
        given = costOf(queue.frames[0].frame);
        batch.frame = std::move(queue.frames[0].frame);
    } else {
        std::vector<const std::string*> events;
        for (size_t i = 0; i < end; ++i) {
            events.push_back(&queue.frames[i].frame);
            given += costOf(queue.frames[i].frame);
        }
        batch.frame = eventBatch(events);
    }
    // Erased only now, because `events` points into these frames.
    queue.frames.erase(queue.frames.begin(), queue.frames.begin() + static_cast<std::ptrdiff_t>(end));
    batch.cost = costOf(batch.frame);
    SendAccount& account = *queue.account;
    account.waiting -= given;
    account.handedOver += batch.cost;
    // Joining saves overhead: three events of 65 bytes waited at 3 * (65 + 128) = 579, and a
    // joined frame of 210 bytes costs 338, so the total falls by 241.
    totals_->bytes = totals_->bytes - given + batch.cost;
    return batch;
}

size_t SendQueues::held(uint64_t connection) const {
    auto found = queues_.find(connection);
    return found == queues_.end() ? 0 : found->second.account->held();
}

}  // namespace companion
