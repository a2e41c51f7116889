// How the companion's sockets share it: per origin, per named process, all together, and the
// budget of sockets that have not said hello, whose longest waiting one makes room for a newcomer.
#include <string>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/ConnectionShares.h"

namespace {

using companion::ConnectionShares;
using companion::kMaxConnections;
using companion::kMaxConnectionsPerOrigin;
using companion::kMaxConnectionsPerProcess;
using companion::kMaxWaitingSockets;
using Verdict = ConnectionShares::Verdict;

// Numbers sockets in the order of their accepts, as the server does.
struct Rig {
    ConnectionShares shares;
    uint64_t next = 1;

    uint64_t accept() {
        const uint64_t socket = next++;
        EXPECT_EQ(shares.accepted(socket), 0u) << "socket " << socket << " made a waiting one go";
        return socket;
    }
    Verdict join(const std::string& origin, uint32_t process = 0) {
        const uint64_t socket = accept();
        if (process != 0) {
            const Verdict named = shares.processNamed(socket, process);
            if (named != Verdict::Admitted) return named;
        }
        return shares.hello(socket, origin);
    }
};

// Each share is full at its bound, refuses the next one, and gives the room back when one closes;
// what it does not cover is still let in.
TEST(ConnectionSharesTest, EachShareRefusesAtItsBoundOnlyAndFreesOnClose) {
    struct Case {
        const char* name;
        int fill;                                    // connections made by `fillOrigin` / `fillProcess`
        int origins;                                 // the fill spread over this many origins
        uint32_t fillProcess;
        Verdict refusal;                             // for one more like them
        std::string otherOrigin;                     // still admitted beside them
        uint32_t otherProcess;
    };
    const Case cases[] = {
        {"one origin", kMaxConnectionsPerOrigin, 1, 0, Verdict::TooManyOfOrigin, "http://b.test", 0},
        {"one process, several origins", kMaxConnectionsPerProcess, 4, 7, Verdict::TooManyOfProcess, "http://b.test", 8},
        {"all connections", kMaxConnections, kMaxConnections / kMaxConnectionsPerOrigin, 0, Verdict::TooManyOpen, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        uint64_t first = 0;
        for (int i = 0; i < c.fill; ++i) {
            if (i == 0) first = rig.next;
            ASSERT_EQ(rig.join("http://a" + std::to_string(i % c.origins) + ".test", c.fillProcess), Verdict::Admitted) << i;
        }
        EXPECT_EQ(rig.shares.connections(), c.fill);
        EXPECT_EQ(rig.join("http://a0.test", c.fillProcess), c.refusal);
        if (!c.otherOrigin.empty()) EXPECT_EQ(rig.join(c.otherOrigin, c.otherProcess), Verdict::Admitted);
        // Refused sockets are not counted as connections; they are closed by the caller.
        rig.shares.closed(rig.next - 1);
        rig.shares.closed(rig.next - 2);
        rig.shares.closed(first);
        EXPECT_EQ(rig.join("http://a0.test", c.fillProcess), Verdict::Admitted);
    }
}

// Windows naming no owner (process 0) is not a process of its own: those sockets share nothing.
TEST(ConnectionSharesTest, SocketsWhoseOwnerIsNotNamedAreNotOneProcess) {
    Rig rig;
    for (int i = 0; i < 2 * kMaxConnectionsPerProcess; ++i) {
        const uint64_t socket = rig.accept();
        ASSERT_EQ(rig.shares.processNamed(socket, 0), Verdict::Admitted) << i;
        ASSERT_EQ(rig.shares.hello(socket, "http://a" + std::to_string(i % 4) + ".test"), Verdict::Admitted) << i;
    }
}

// A process's sockets count before their hello: a program that only opens sockets is held to its share.
TEST(ConnectionSharesTest, AProcessesSocketsCountBeforeTheirHello) {
    Rig rig;
    for (int i = 0; i < kMaxConnectionsPerProcess; ++i) ASSERT_EQ(rig.shares.processNamed(rig.accept(), 9), Verdict::Admitted);
    EXPECT_EQ(rig.shares.processNamed(rig.accept(), 9), Verdict::TooManyOfProcess);
    EXPECT_EQ(rig.shares.connections(), 0);
}

// Sockets without a hello have their own budget: they never take a connection's slot, and when the
// budget is full the one that waited longest makes room, so a page's socket is always let in.
TEST(ConnectionSharesTest, WaitingSocketsHaveABudgetOfTheirOwnAndTheOldestMakesRoom) {
    Rig rig;
    for (int i = 0; i < kMaxConnections; ++i) {
        ASSERT_EQ(rig.join("http://a" + std::to_string(i % 4) + ".test"), Verdict::Admitted) << i;
    }
    const uint64_t oldestWaiting = rig.next;
    for (int i = 0; i < kMaxWaitingSockets; ++i) rig.accept();
    EXPECT_EQ(rig.shares.waitingSockets(), kMaxWaitingSockets);
    EXPECT_TRUE(rig.shares.waiting(oldestWaiting));

    const uint64_t page = rig.next++;
    EXPECT_EQ(rig.shares.accepted(page), oldestWaiting);
    EXPECT_FALSE(rig.shares.waiting(oldestWaiting));
    EXPECT_TRUE(rig.shares.waiting(page));
    EXPECT_EQ(rig.shares.accepted(rig.next++), oldestWaiting + 1);
    EXPECT_EQ(rig.shares.waitingSockets(), kMaxWaitingSockets);

    // Saying hello takes a socket out of the budget (here into a full house: refused, not joined).
    EXPECT_EQ(rig.shares.hello(page, "http://b.test"), Verdict::TooManyOpen);
    EXPECT_FALSE(rig.shares.waiting(page));
    EXPECT_EQ(rig.shares.waitingSockets(), kMaxWaitingSockets - 1);
    EXPECT_EQ(rig.shares.connections(), kMaxConnections);
    rig.shares.closed(1);
    EXPECT_EQ(rig.shares.hello(oldestWaiting + 2, "http://b.test"), Verdict::Admitted);
    EXPECT_EQ(rig.shares.connections(), kMaxConnections);
}

}  // namespace
