// A flood of notifications through the message queue, at the size the
// continuous build can afford; tools/stress.sh posts 10^6.
#include <cstdio>

#include "gtest/gtest.h"
#include "stress/Storm.h"
#include "tests/support/PluginTest.h"

namespace {

constexpr uint64_t kNotifications = 100000;

class StormTest : public PluginTest {};

TEST_F(StormTest, EveryRecordIsFreedOnceAndTheProcessStaysFlat) {
    const stress::StormOutcome outcome = stress::stormNotifications(host(), kNotifications, 99);
    EXPECT_TRUE(outcome.passed) << outcome.report;
    EXPECT_EQ(kNotifications, outcome.notifications);
    EXPECT_GT(outcome.listenerCalls, kNotifications / 4);
    // Figures that read as zero would make the flatness checks pass without measuring anything.
    EXPECT_GT(outcome.privateBytesBefore, 0u);
    EXPECT_GT(outcome.handlesBefore, 0u);
    EXPECT_GT(outcome.windowsBefore, 0u);
    std::printf("%llu notifications in %.1f s; private bytes %zu -> %zu, handles %lu -> %lu, windows %lu -> %lu\n",
                static_cast<unsigned long long>(outcome.notifications), outcome.seconds, outcome.privateBytesBefore,
                outcome.privateBytesAfter, outcome.handlesBefore, outcome.handlesAfter, outcome.windowsBefore,
                outcome.windowsAfter);
}

}  // namespace
