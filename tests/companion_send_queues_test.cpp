// The companion's outgoing side: frames for different pages are handed over in turns, every frame
// is counted with its overhead until written, and the bounds name the connection to drop.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/SendQueues.h"

namespace {

using companion::FrameKind;
using companion::SendQueues;

std::string event(int n) {
    return "{\"event\":\"listener\",\"instance\":1,\"listener\":1,\"args\":[" + std::to_string(n) + ",1,0]}";
}

// Hands everything over in rounds, the library writing each batch at once; records who got a turn.
std::vector<uint64_t> drain(SendQueues& queues, std::vector<SendQueues::Batch>* all = nullptr) {
    std::vector<uint64_t> turns;
    while (queues.ready()) {
        for (SendQueues::Batch& batch : queues.round()) {
            turns.push_back(batch.connection);
            batch.account->release(batch.cost);
            if (all) all->push_back(std::move(batch));
        }
    }
    return turns;
}

TEST(CompanionSendQueuesTest, PagesTakeTurnsOneBatchEach) {
    SendQueues queues;
    queues.open(1);
    queues.open(2);
    queues.open(3);
    // Page 1 floods first; pages 2 and 3 have a reply and one event after it.
    for (int i = 0; i < 5 * 256; ++i) queues.add(1, FrameKind::Event, event(i));
    queues.add(2, FrameKind::Reply, "{\"id\":1,\"ok\":true}");
    queues.add(3, FrameKind::Event, event(0));
    std::vector<SendQueues::Batch> batches;
    const std::vector<uint64_t> turns = drain(queues, &batches);
    EXPECT_EQ(turns, (std::vector<uint64_t>{1, 2, 3, 1, 1, 1, 1}));
    EXPECT_EQ(batches[1].frame, "{\"id\":1,\"ok\":true}");
    EXPECT_EQ(batches[2].frame, event(0));  // a lone event leaves as it is
    EXPECT_EQ(batches[0].frame.rfind("{\"events\":[" + event(0) + "," + event(1) + ",", 0), 0u);
    EXPECT_EQ(queues.totalHeld(), 0u);
}

TEST(CompanionSendQueuesTest, OnePagesOrderIsKeptAndRepliesEndABatch) {
    SendQueues queues;
    queues.open(7);
    queues.add(7, FrameKind::Event, event(0));
    queues.add(7, FrameKind::Event, event(1));
    queues.add(7, FrameKind::Reply, "{\"id\":2,\"ok\":true}");
    queues.add(7, FrameKind::Event, event(2));
    queues.add(7, FrameKind::Pong, "p");
    std::vector<SendQueues::Batch> batches;
    drain(queues, &batches);
    ASSERT_EQ(batches.size(), 4u);
    EXPECT_EQ(batches[0].frame, "{\"events\":[" + event(0) + "," + event(1) + "]}");
    EXPECT_EQ(batches[1].frame, "{\"id\":2,\"ok\":true}");
    EXPECT_EQ(batches[2].frame, event(2));
    EXPECT_EQ(batches[3].kind, FrameKind::Pong);
}

TEST(CompanionSendQueuesTest, AConnectionWhoseWindowIsFullWaitsAndOthersGoOn) {
    SendQueues queues;
    queues.open(1);
    queues.open(2);
    std::vector<SendQueues::Batch> unwritten;  // the library holds them: page 1 does not read
    const std::string big(60000, 'x');
    for (int i = 0; i < 20; ++i) queues.add(1, FrameKind::Reply, big);
    while (queues.ready()) {
        for (SendQueues::Batch& batch : queues.round()) unwritten.push_back(std::move(batch));
    }
    const size_t window = unwritten.size();
    EXPECT_GE(window * (big.size() + companion::kFrameOverhead), companion::kWriteWindow);
    EXPECT_LT(window, 20u);
    queues.add(2, FrameKind::Reply, "{\"id\":1,\"ok\":true}");
    EXPECT_EQ(drain(queues), std::vector<uint64_t>{2});
    // Page 1 reads again: what waited goes, with no batch lost.
    for (SendQueues::Batch& batch : unwritten) batch.account->release(batch.cost);
    EXPECT_EQ(drain(queues).size(), 20 - window);
    EXPECT_EQ(queues.totalHeld(), 0u);
}

TEST(CompanionSendQueuesTest, EveryFrameCountsItsOverheadUntilWritten) {
    SendQueues queues;
    queues.open(1);
    queues.add(1, FrameKind::Reply, "ab");
    queues.add(1, FrameKind::Reply, "cde");
    EXPECT_EQ(queues.held(1), 5 + 2 * companion::kFrameOverhead);
    std::vector<SendQueues::Batch> handed = queues.round();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(queues.held(1), 5 + 2 * companion::kFrameOverhead);  // handed over is still held
    handed[0].account->release(handed[0].cost);
    EXPECT_EQ(queues.held(1), 3 + companion::kFrameOverhead);
    // Closing frees what waits; what the library holds is given back when it lets go of it.
    handed = queues.round();
    queues.add(1, FrameKind::Reply, "fg");
    queues.close(1);
    EXPECT_EQ(queues.totalHeld(), 3 + companion::kFrameOverhead);
    handed[0].account->release(handed[0].cost);
    EXPECT_EQ(queues.totalHeld(), 0u);
}

TEST(CompanionSendQueuesTest, TheBoundsNameWhoIsDropped) {
    SendQueues queues;
    const std::string frame(64 * 1024 - companion::kFrameOverhead, 'x');
    const size_t perFrame = frame.size() + companion::kFrameOverhead;
    // One connection over its own bound.
    queues.open(1);
    size_t added = 0;
    SendQueues::Verdict verdict = SendQueues::Verdict::Queued;
    while (verdict == SendQueues::Verdict::Queued) {
        verdict = queues.add(1, FrameKind::Reply, frame);
        ++added;
    }
    EXPECT_EQ(verdict, SendQueues::Verdict::OverConnectionBound);
    EXPECT_EQ(added, companion::kMaxQueuedBytesPerConnection / perFrame + 1);
    queues.close(1);
    EXPECT_EQ(queues.totalHeld(), 0u);
    // Several connections, each under its own bound, over the bound of all: the one holding most.
    const int pages = 2 * static_cast<int>(companion::kMaxQueuedBytesTotal / companion::kMaxQueuedBytesPerConnection) + 1;
    for (int page = 10; page < 10 + pages; ++page) queues.open(page);
    verdict = SendQueues::Verdict::Queued;
    for (int turn = 0; verdict == SendQueues::Verdict::Queued; ++turn) {
        for (int page = 10; page < 10 + pages && verdict == SendQueues::Verdict::Queued; ++page) {
            verdict = queues.add(page, FrameKind::Reply, frame);
            if (page == 12) verdict = queues.add(page, FrameKind::Reply, frame);  // page 12 a little faster
        }
    }
    EXPECT_EQ(verdict, SendQueues::Verdict::OverTotalBound);
    EXPECT_EQ(queues.holdingMost(), 12u);
    EXPECT_LE(queues.held(12), companion::kMaxQueuedBytesPerConnection);
}

TEST(CompanionSendQueuesTest, NothingQueuesAfterAClose) {
    SendQueues queues;
    queues.open(1);
    queues.add(1, FrameKind::Reply, "refused");
    queues.add(1, FrameKind::Close, "too many refused requests");
    queues.add(1, FrameKind::Reply, "late");
    queues.add(2, FrameKind::Reply, "never opened");
    std::vector<SendQueues::Batch> batches;
    drain(queues, &batches);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].frame, "refused");
    EXPECT_EQ(batches[1].kind, FrameKind::Close);
}

}  // namespace
