// The host program's own accounts of its host functions: a module that frees or
// releases what is not its own gets a refusal and a line instead of a corrupted
// heap, and a module that keeps doing so cannot grow the lines without end.
#include <gtest/gtest.h>

#include <cstdint>

#include "vantorhost/core/HostFunctions.h"

namespace {

TEST(HostAccountsTest, AFreeOfWhatTheHostDidNotHandOutIsRefusedAndCounted) {
    vantorhost::HostAccounts& accounts = vantorhost::hostAccounts();
    const uint64_t before = accounts.misuseCount;
    void* block = vantorhost::memAlloc(16);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, vantorhost::liveAllocations());
    vantorhost::memFree(block);
    EXPECT_EQ(0, vantorhost::liveAllocations());
    EXPECT_EQ(before, accounts.misuseCount);
    vantorhost::memFree(block);  // a second free: refused, the heap untouched
    EXPECT_EQ(before + 1, accounts.misuseCount);
    ASSERT_FALSE(accounts.misuses.empty());
    EXPECT_NE(std::string::npos, accounts.misuses.back().find("NPN_MemFree of a block the host did not hand out"));
}

TEST(HostAccountsTest, MisuseLinesStopAtTheirBoundWhileTheCountGoesOn) {
    vantorhost::HostAccounts& accounts = vantorhost::hostAccounts();
    const uint64_t before = accounts.misuseCount;
    int notAnObject = 0;
    const int misuses = static_cast<int>(vantorhost::kKeptMisuseLines) + 50;
    for (int i = 0; i < misuses; ++i) vantorhost::releaseObject(reinterpret_cast<NPObject*>(&notAnObject));
    EXPECT_EQ(before + static_cast<uint64_t>(misuses), accounts.misuseCount);
    EXPECT_EQ(vantorhost::kKeptMisuseLines, accounts.misuses.size());
}

}  // namespace
