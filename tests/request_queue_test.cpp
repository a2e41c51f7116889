// The companion's request queue on its own: connections served in turn, the bound of waiting
// requests, closes that wait for a call in progress, and the one wake-up message; and requests
// served where they are handed out (the front's way), in order, one at a time per connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "vantorhost/companion/link/RequestQueue.h"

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

// Requests served on the thread that hands them out, as the front serves them: `mayNot` names the
// request ids that are left to the UI thread; `answerAtOnce` ids finish inside their serve.
class DirectRequestQueueTest : public ::testing::Test {
protected:
    int wakes = 0;
    std::vector<std::string> served;  // "connection:id", in the order served
    std::vector<int64_t> mayNot;
    std::vector<int64_t> answerAtOnce;
    int depth = 0;
    int deepest = 0;
    RequestQueue queue{[this] {
                           ++wakes;
                           return true;
                       },
                       RequestQueue::Direct{
                           [this](uint64_t, const Request& request) {
                               return std::find(mayNot.begin(), mayNot.end(), request.id) == mayNot.end();
                           },
                           [this](Job& job) { serve(job); }}};

    void serve(Job& job) {
        deepest = std::max(deepest, ++depth);
        served.push_back(std::to_string(job.connection) + ":" + std::to_string(job.request.id));
        if (std::find(answerAtOnce.begin(), answerAtOnce.end(), job.request.id) != answerAtOnce.end()) {
            queue.finish(job.connection);
        }
        --depth;
    }

    RequestQueue::Admission send(uint64_t connection, int64_t id) {
        Request request;
        request.id = id;
        request.op = Op::Call;
        return queue.push(connection, std::move(request));
    }
};

TEST_F(DirectRequestQueueTest, AFreeConnectionsRequestIsServedAtOnceItsNextWhenTheOneBeforeFinishes) {
    EXPECT_EQ(RequestQueue::Admission::Queued, send(1, 1));
    EXPECT_EQ((std::vector<std::string>{"1:1"}), served);
    send(1, 2);
    send(1, 3);
    send(2, 10);  // another connection is not held by the first one's call
    EXPECT_EQ((std::vector<std::string>{"1:1", "2:10"}), served);
    EXPECT_EQ(2u, queue.waiting());
    queue.finish(1);  // the answer: the next one goes on from here
    EXPECT_EQ((std::vector<std::string>{"1:1", "2:10", "1:2"}), served);
    queue.finish(1);
    queue.finish(1);
    queue.finish(2);
    EXPECT_EQ((std::vector<std::string>{"1:1", "2:10", "1:2", "1:3"}), served);
    EXPECT_EQ(0, wakes);  // the UI thread had no part
    EXPECT_EQ(0u, queue.waiting());
}

TEST_F(DirectRequestQueueTest, ARequestLeftToTheUiThreadKeepsTheOnesBehindItWaiting) {
    mayNot = {2};
    send(1, 1);
    send(1, 2);
    send(1, 3);
    queue.finish(1);
    EXPECT_EQ((std::vector<std::string>{"1:1"}), served);
    EXPECT_EQ(1, wakes);
    Job job;
    ASSERT_TRUE(queue.take(&job));
    EXPECT_EQ(2, job.request.id);
    EXPECT_FALSE(queue.take(&job));  // one at a time: 3 waits for 2's answer
    send(1, 4);
    EXPECT_EQ((std::vector<std::string>{"1:1"}), served);
    queue.finish(1);
    EXPECT_EQ((std::vector<std::string>{"1:1", "1:3"}), served);
    queue.finish(1);
    EXPECT_EQ((std::vector<std::string>{"1:1", "1:3", "1:4"}), served);
}

TEST_F(DirectRequestQueueTest, AnswersGivenInsideTheServeDoNotNestAndKeepTheOrder) {
    // The first call is in progress; every one behind it is answered at once, as a refusal is.
    for (int64_t id = 1; id <= static_cast<int64_t>(kMaxWaitingRequests); ++id) answerAtOnce.push_back(id + 1);
    send(1, 1);
    for (int64_t id = 2; id <= static_cast<int64_t>(kMaxWaitingRequests) + 1; ++id) {
        EXPECT_EQ(RequestQueue::Admission::Queued, send(1, id));
    }
    EXPECT_EQ(RequestQueue::Admission::Busy, send(1, 9999));  // the bound holds while the call is in progress
    queue.finish(1);
    ASSERT_EQ(kMaxWaitingRequests + 1, served.size());
    for (size_t i = 0; i < served.size(); ++i) EXPECT_EQ("1:" + std::to_string(i + 1), served[i]);
    EXPECT_EQ(1, deepest);
    EXPECT_EQ(0u, queue.waiting());
}

TEST_F(DirectRequestQueueTest, AClosedConnectionIsHandedToTheUiThreadAfterItsCallInProgress) {
    send(1, 1);
    send(1, 2);
    EXPECT_EQ(1u, queue.close(1));
    queue.finish(1);
    EXPECT_EQ((std::vector<std::string>{"1:1"}), served);
    Job job;
    ASSERT_TRUE(queue.take(&job));
    EXPECT_EQ(Job::Kind::Closed, job.kind);
}

}  // namespace
}  // namespace companion
