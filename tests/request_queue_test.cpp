// The companion's request queue on its own: connections served in turn, the bound of waiting
// requests, closes that wait for a call in progress, and the one wake-up message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vantorhost/companion/RequestQueue.h"

namespace companion {
namespace {

class RequestQueueTest : public ::testing::Test {
protected:
    // Every wake-up the queue posts; `postable` false makes posting fail, as with a full queue.
    int wakes = 0;
    bool postable = true;
    RequestQueue queue{[this] {
        if (!postable) return false;
        ++wakes;
        return true;
    }};

    RequestQueue::Admission send(uint64_t connection, int64_t id) {
        Request request;
        request.id = id;
        request.op = Op::Call;
        return queue.push(connection, std::move(request));
    }

    // Serves as the UI thread does, one job per wake-up, until nothing is left; "connection:id"
    // for a request, "connection:closed" for a close.
    std::vector<std::string> serveAll() {
        std::vector<std::string> served;
        Job job;
        while (wakes > 0) {
            --wakes;
            if (!queue.take(&job)) continue;
            served.push_back(std::to_string(job.connection) + ":" +
                             (job.kind == Job::Kind::Closed ? std::string("closed") : std::to_string(job.request.id)));
            queue.finish(job.connection);
        }
        return served;
    }
};

TEST_F(RequestQueueTest, ConnectionsAreServedInTurnEachInTheOrderItSent) {
    for (int64_t id = 1; id <= 4; ++id) send(1, id);
    send(2, 10);
    send(3, 20);
    send(3, 21);
    EXPECT_EQ((std::vector<std::string>{"1:1", "2:10", "3:20", "1:2", "3:21", "1:3", "1:4"}), serveAll());
    EXPECT_EQ(0u, queue.waiting());
}

TEST_F(RequestQueueTest, AtMostOneWakeUpIsPendingAndWorkLeftPostsTheNext) {
    for (int64_t id = 1; id <= 100; ++id) send(static_cast<uint64_t>(id % 7), id);
    queue.close(50);
    EXPECT_EQ(1, wakes);
    Job job;
    ASSERT_TRUE(queue.take(&job));
    --wakes;
    send(1, 500);  // while the UI thread serves the job: the next wake-up
    EXPECT_EQ(1, wakes);
    queue.finish(job.connection);
    EXPECT_EQ(1, wakes);  // it is pending already
    EXPECT_EQ(101u, serveAll().size());
    EXPECT_EQ(0, wakes);
}

TEST_F(RequestQueueTest, AWakeUpThatCouldNotBePostedIsTriedAgain) {
    postable = false;
    send(1, 1);
    EXPECT_EQ(0, wakes);
    queue.rewake();
    EXPECT_EQ(0, wakes);
    postable = true;
    queue.rewake();
    EXPECT_EQ(1, wakes);
    queue.rewake();
    EXPECT_EQ(1, wakes);  // one is pending already
    EXPECT_EQ((std::vector<std::string>{"1:1"}), serveAll());
}

TEST_F(RequestQueueTest, AConnectionHasAtMostItsBoundWaitingAndIsServedAfterwards) {
    for (size_t i = 0; i < kMaxWaitingRequests; ++i) EXPECT_EQ(RequestQueue::Admission::Queued, send(1, i));
    EXPECT_EQ(RequestQueue::Admission::Busy, send(1, 999));
    EXPECT_EQ(RequestQueue::Admission::Queued, send(2, 1));  // the bound is the connection's own
    Job job;
    ASSERT_TRUE(queue.take(&job));
    EXPECT_EQ(RequestQueue::Admission::Queued, send(1, 1000));  // one left the queue
    EXPECT_EQ(RequestQueue::Admission::Busy, send(1, 1001));
    queue.finish(job.connection);
    EXPECT_EQ(kMaxWaitingRequests + 1, serveAll().size());
}

TEST_F(RequestQueueTest, AClosedConnectionsRequestsAreDroppedAndItsCloseIsHandedOver) {
    for (int64_t id = 1; id <= 3; ++id) send(1, id);
    send(2, 10);
    EXPECT_EQ(3u, queue.close(1));
    EXPECT_EQ(0u, queue.close(1));  // once
    EXPECT_EQ(RequestQueue::Admission::Closed, send(1, 4));
    EXPECT_EQ(1u, queue.waiting());
    // At its turn.
    EXPECT_EQ((std::vector<std::string>{"1:closed", "2:10"}), serveAll());
}

TEST_F(RequestQueueTest, AConnectionWhoseCallIsInProgressIsHeldOthersAreServed) {
    send(1, 1);
    send(1, 2);
    send(2, 10);
    Job inProgress;
    ASSERT_TRUE(queue.take(&inProgress));
    EXPECT_EQ(1u, inProgress.connection);
    // A modal loop inside the call of connection 1 serves connection 2 only.
    send(2, 11);
    Job nested;
    std::vector<int64_t> servedInside;
    while (queue.take(&nested)) {
        EXPECT_EQ(2u, nested.connection);
        servedInside.push_back(nested.request.id);
        queue.finish(nested.connection);
    }
    EXPECT_EQ((std::vector<int64_t>{10, 11}), servedInside);
    // Its page goes meanwhile: the close waits for the call.
    EXPECT_EQ(1u, queue.close(1));
    EXPECT_FALSE(queue.take(&nested));
    wakes = 0;
    queue.finish(1);
    EXPECT_EQ((std::vector<std::string>{"1:closed"}), serveAll());
}

TEST_F(RequestQueueTest, ARequestTellsHowManyWaitedBeforeItAndHowManyWereServedMeanwhile) {
    for (int64_t id = 1; id <= 5; ++id) send(1, id);
    send(2, 10);
    Job job;
    std::vector<std::pair<size_t, uint64_t>> figures;
    while (queue.take(&job)) {
        if (job.connection == 2) figures.emplace_back(job.waitingOnArrival, job.servedWhileWaiting);
        queue.finish(job.connection);
    }
    EXPECT_EQ((std::vector<std::pair<size_t, uint64_t>>{{5, 1}}), figures);
}

}  // namespace
}  // namespace companion
