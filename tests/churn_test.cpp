// Instances made and destroyed without end, at the size the continuous build
// can afford; tools/stress.sh runs 10^4 cycles.
#include "gtest/gtest.h"
#include "stress/Churn.h"
#include "tests/support/PluginTest.h"

namespace {

constexpr uint64_t kCycles = 3000;

class ChurnTest : public PluginTest {};

TEST_F(ChurnTest, SlotsLibraryAndReferencesStayBalancedUpToTheRefusedSeventeenth) {
    const stress::ChurnOutcome outcome = stress::churnInstances(host(), kCycles, 4242);
    EXPECT_TRUE(outcome.passed) << outcome.report;
    EXPECT_EQ(kCycles, outcome.cycles);
    // The limit was reached and refused, and the library came and went more than once.
    EXPECT_EQ(17, outcome.mostLive);
    EXPECT_GT(outcome.refused, 0u);
    EXPECT_GT(outcome.libraryLoads, 1u);
    EXPECT_EQ(outcome.libraryLoads, outcome.libraryUnloads);
}

}  // namespace
