// Random page traffic at the size the continuous build can afford: 10^5 calls
// over three seeds; the long run is tools/fuzz.sh. Each run checks the books
// after every step.
#include <cstdint>
#include <cstdio>

#include "gtest/gtest.h"
#include "stress/PageFuzzer.h"
#include "tests/support/PluginTest.h"

namespace {

constexpr uint64_t kCalls = 100000;
constexpr uint64_t kSeeds[] = {1, 20261223, 0x5EED0FF1CE};

class FuzzTest : public PluginTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(FuzzTest, RandomPageTrafficLeavesTheBooksBalanced) {
    const uint64_t seed = GetParam();
    const uint64_t calls = kCalls / (sizeof kSeeds / sizeof kSeeds[0]);
    // Printed first: should the process crash, this is what runs it again with a report of the step.
    std::printf("fuzzing: bash tools/fuzz.sh %llu %llu\n", static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    const stress::FuzzOutcome outcome = stress::fuzzPage(host(), calls, seed);
    EXPECT_TRUE(outcome.passed) << outcome.report;
    std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), stress::describe(outcome.figures).c_str());
    // The run reached every kind of step, not just the first ones.
    EXPECT_GT(outcome.figures.servedCalls, 0u);
    EXPECT_GT(outcome.figures.listenerCalls, 0u);
    EXPECT_GT(outcome.figures.instancesDestroyed, 0u);
    EXPECT_GT(outcome.figures.epochs, 1u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzTest, ::testing::ValuesIn(kSeeds));

class FuzzRunTest : public PluginTest {};

// The same seed and length give the same run, so a reported step can be reached again.
TEST_F(FuzzRunTest, IsRepeatedExactlyFromItsSeed) {
    const stress::FuzzOutcome first = stress::fuzzPage(host(), 3000, 77);
    const stress::FuzzOutcome second = stress::fuzzPage(host(), 3000, 77);
    ASSERT_TRUE(first.passed) << first.report;
    EXPECT_EQ(stress::describe(first.figures), stress::describe(second.figures));
}

}  // namespace
