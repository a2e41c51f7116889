// The hand-over of frames from the threads that answer requests to the network threads: a page
// that has gone costs the network nothing more, a flood is taken in turns, and no frame is left
// without a turn arranged for it.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/HandOver.h"

namespace {

using companion::Handed;
using companion::HandOver;
using companion::kMostHandedPerTurn;

Handed event(uint64_t connection, int n) {
    return Handed{connection, "{\"event\":\"listener\",\"args\":[" + std::to_string(n) + "]}", false, false, false};
}

// Turns as the network threads take them: one arranged by a put that asked for it, the next by a
// turn that left frames behind. Fails on a turn asked for twice or frames stranded without one.
struct Network {
    explicit Network(HandOver& over) : handOver(over) {}
    HandOver& handOver;
    bool arranged = false;
    std::vector<Handed> delivered;
    std::vector<size_t> turns;

    bool put(Handed frame) {
        bool wanted = false;
        const bool taken = handOver.put(std::move(frame), &wanted);
        EXPECT_FALSE(wanted && arranged) << "a turn asked for while one is arranged";
        arranged = arranged || wanted;
        return taken;
    }
    void run() {
        while (arranged) {
            bool more = false;
            std::vector<Handed> taken = handOver.take(&more);
            turns.push_back(taken.size());
            for (Handed& frame : taken) delivered.push_back(std::move(frame));
            arranged = more;
        }
        EXPECT_EQ(handOver.waiting(), 0u) << "frames left with no turn arranged for them";
    }
};

TEST(CompanionHandOverTest, APageThatHasGoneIsDiscardedAsItsFramesArrive) {
    HandOver handOver;
    Network network(handOver);
    handOver.open(1);
    handOver.open(2);
    EXPECT_TRUE(network.put(event(1, 0)));
    EXPECT_TRUE(network.put(event(2, 0)));
    // Dropped at its bound (or closed) while its plug-in process goes on sending until its call ends.
    handOver.close(1);
    for (int i = 1; i <= 100000; ++i) EXPECT_FALSE(network.put(event(1, i)));
    EXPECT_FALSE(network.put(Handed{1, "{\"id\":7,\"ok\":false}", true, false, false}));
    EXPECT_FALSE(network.put(event(3, 0)));  // never opened
    EXPECT_TRUE(network.put(event(2, 1)));
    EXPECT_EQ(handOver.waiting(), 3u);
    network.run();
    ASSERT_EQ(network.delivered.size(), 3u);
    EXPECT_EQ(network.turns, (std::vector<size_t>{3}));
}

TEST(CompanionHandOverTest, AFloodIsTakenInTurnsInTheOrderItCame) {
    HandOver handOver;
    Network network(handOver);
    handOver.open(1);
    handOver.open(2);
    const int flood = static_cast<int>(3 * kMostHandedPerTurn + 10);
    for (int i = 0; i < flood; ++i) network.put(event(1, i));
    network.put(Handed{2, "{\"id\":1,\"ok\":true}", true, false, false});
    network.run();
    EXPECT_EQ(network.turns, (std::vector<size_t>{kMostHandedPerTurn, kMostHandedPerTurn, kMostHandedPerTurn, 11}));
    ASSERT_EQ(network.delivered.size(), static_cast<size_t>(flood) + 1);
    for (int i = 0; i < flood; ++i) ASSERT_EQ(network.delivered[i].frame, event(1, i).frame) << i;
    EXPECT_EQ(network.delivered.back().connection, 2u);
    EXPECT_TRUE(network.delivered.back().reply);
}

TEST(CompanionHandOverTest, EveryFrameGetsATurnWhetherItCameBetweenTurnsOrDuringOne) {
    HandOver handOver;
    Network network(handOver);
    handOver.open(4);
    network.put(event(4, 0));
    network.run();
    // After a turn that emptied it, the next frame asks again; while one leaves frames behind, none does.
    network.put(event(4, 1));
    ASSERT_TRUE(network.arranged);
    for (int i = 2; i < static_cast<int>(kMostHandedPerTurn) + 5; ++i) network.put(event(4, i));
    bool more = false;
    std::vector<Handed> turn = handOver.take(&more);
    EXPECT_EQ(turn.size(), kMostHandedPerTurn);
    EXPECT_TRUE(more);
    network.put(event(4, -1));  // during the turn: the turn's successor takes it
    for (Handed& frame : turn) network.delivered.push_back(std::move(frame));
    network.run();
    EXPECT_EQ(network.delivered.size(), kMostHandedPerTurn + 6);
    EXPECT_EQ(network.delivered.back().frame, event(4, -1).frame);
}

}  // namespace
