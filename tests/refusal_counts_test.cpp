// The counting of refusals, on a clock of the test's own: a burst's first line at once and the rest as
// one line when its second ends, apart for each kind and peer, a quiet peer's count written by the
// timer, and the bound on the keys counted apart in a second.
#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/common/RefusalCounts.h"

namespace {

using companion::RefusalCounts;
using companion::RefusalKind;

const RefusalKind kPlain{"refused", "not a WebSocket handshake of version 13 (426)"};
const RefusalKind kOrigin{"refused", "its origin is not on the allowlist (403)"};

// What happens at a moment: `count` refusals of `kind` from `peer`, or the timer's tick, or the end.
struct Event {
    uint64_t at;
    enum { Refuse, Tick, Flush } what;
    const RefusalKind* kind = nullptr;
    std::string peer;
    int count = 1;
};

Event refuse(uint64_t at, const RefusalKind& kind, const std::string& peer, int count = 1) {
    return Event{at, Event::Refuse, &kind, peer, count};
}
Event tick(uint64_t at) { return Event{at, Event::Tick}; }
Event flush(uint64_t at) { return Event{at, Event::Flush}; }

struct Case {
    const char* name;
    size_t keys;  // the bound on keys counted apart
    std::vector<Event> events;
    std::vector<std::string> lines;  // all written, in order
};

// The line a burst's first refusal writes: its kind and peer, as the front's call sites give them.
std::string first(const RefusalKind& kind, const std::string& peer) { return "first " + kind.reason + " from " + peer; }

std::vector<std::string> run(const Case& test) {
    uint64_t now = 0;
    std::vector<std::string> written;
    RefusalCounts counts([&](const std::string& line) { written.push_back(line); }, [&] { return now; }, test.keys);
    for (const Event& event : test.events) {
        now = event.at;
        if (event.what == Event::Tick) counts.tick();
        if (event.what == Event::Flush) counts.flush();
        for (int i = 0; event.what == Event::Refuse && i < event.count; ++i) {
            counts.refused(*event.kind, event.peer, first(*event.kind, event.peer));
        }
    }
    return written;
}

TEST(RefusalCounts, BurstsAreWrittenAsTheirFirstLineAndOneCountedLineASecond) {
    const std::string plain = "not a WebSocket handshake of version 13 (426)";
    const Case cases[] = {
        {"a burst from one peer: its first at once, the rest when the second ends", 64,
         {refuse(0, kPlain, "127.0.0.1", 4212), refuse(999, kPlain, "127.0.0.1"), tick(1000)},
         {first(kPlain, "127.0.0.1"), "refused 4,212 connections from 127.0.0.1 in the last second: " + plain}},
        {"nothing is counted before its second ends", 64,
         {refuse(0, kPlain, "127.0.0.1", 5), tick(999)},
         {first(kPlain, "127.0.0.1")}},
        {"a single refusal writes its line and nothing more", 64,
         {refuse(0, kPlain, "127.0.0.1"), tick(1000), tick(2000), tick(5000)},
         {first(kPlain, "127.0.0.1")}},
        {"two peers are counted apart", 64,
         {refuse(0, kPlain, "127.0.0.1", 3), refuse(10, kPlain, "127.0.0.2", 2), tick(1000)},
         {first(kPlain, "127.0.0.1"), first(kPlain, "127.0.0.2"),
          "refused 2 connections from 127.0.0.1 in the last second: " + plain,
          "refused 1 connection from 127.0.0.2 in the last second: " + plain}},
        {"two kinds from one peer are counted apart", 64,
         {refuse(0, kPlain, "127.0.0.1", 2), refuse(5, kOrigin, "127.0.0.1", 3), tick(1000)},
         {first(kPlain, "127.0.0.1"), first(kOrigin, "127.0.0.1"),
          "refused 2 connections from 127.0.0.1 in the last second: its origin is not on the allowlist (403)",
          "refused 1 connection from 127.0.0.1 in the last second: " + plain}},
        {"a burst that goes on is counted a line a second, its first line not written again", 64,
         {refuse(0, kPlain, "127.0.0.1", 3), refuse(1000, kPlain, "127.0.0.1", 7), refuse(2500, kPlain, "127.0.0.1", 1000),
          tick(3000)},
         {first(kPlain, "127.0.0.1"), "refused 2 connections from 127.0.0.1 in the last second: " + plain,
          "refused 7 connections from 127.0.0.1 in the last second: " + plain,
          "refused 1,000 connections from 127.0.0.1 in the last second: " + plain}},
        {"the count of a peer that went quiet is written by the timer, not by its next refusal", 64,
         {refuse(0, kPlain, "127.0.0.1", 10), tick(1250)},
         {first(kPlain, "127.0.0.1"), "refused 9 connections from 127.0.0.1 in the last second: " + plain}},
        {"after a quiet second a burst starts again with its line written at once", 64,
         {refuse(0, kPlain, "127.0.0.1", 2), tick(1000), tick(2000), refuse(2100, kPlain, "127.0.0.1", 2), tick(3100)},
         {first(kPlain, "127.0.0.1"), "refused 1 connection from 127.0.0.1 in the last second: " + plain,
          first(kPlain, "127.0.0.1"), "refused 1 connection from 127.0.0.1 in the last second: " + plain}},
        {"a timer late by seconds ends the burst it counted", 64,
         {refuse(0, kPlain, "127.0.0.1", 2), tick(3500), refuse(3600, kPlain, "127.0.0.1")},
         {first(kPlain, "127.0.0.1"), "refused 1 connection from 127.0.0.1 in the last second: " + plain,
          first(kPlain, "127.0.0.1")}},
        {"keys beyond the bound are counted together, their first lines not written", 2,
         {refuse(0, kPlain, "127.0.0.1", 2), refuse(1, kPlain, "127.0.0.2"), refuse(2, kPlain, "127.0.0.3", 4),
          refuse(3, kOrigin, "127.0.0.1", 5), tick(1000)},
         {first(kPlain, "127.0.0.1"), first(kPlain, "127.0.0.2"),
          "refused 1 connection from 127.0.0.1 in the last second: " + plain,
          "refused or closed 9 connections from other peers in the last second, of more kinds and peers than the 2 "
          "counted apart"}},
        {"the end writes every count at once", 64,
         {refuse(0, kPlain, "127.0.0.1", 3), flush(10), refuse(20, kPlain, "127.0.0.1")},
         {first(kPlain, "127.0.0.1"), "refused 2 connections from 127.0.0.1 in the last second: " + plain,
          first(kPlain, "127.0.0.1")}},
    };
    for (const Case& test : cases) EXPECT_EQ(test.lines, run(test)) << test.name;
}

// However many peers a flood comes from, a second holds at most the bound's first lines, its
// counted lines and the one line of the others, and every refusal is in a count or a first line.
TEST(RefusalCounts, AFloodFromManyPeersWritesBoundedLinesAndLosesNoRefusal) {
    uint64_t now = 0;
    std::vector<std::string> written;
    RefusalCounts counts([&](const std::string& line) { written.push_back(line); }, [&] { return now; }, 64);
    uint64_t refusals = 0;
    for (now = 0; now < 10000; now += 1) {
        for (int peer = 0; peer < 50; ++peer) {
            const std::string address = "127.0." + std::to_string((now * 50 + peer) / 256 % 256) + "." + std::to_string(peer);
            counts.refused(kPlain, address, "first");
            ++refusals;
        }
    }
    counts.flush();
    EXPECT_LE(written.size(), 10u * (64 + 64 + 1) + 64 + 1);
    uint64_t accounted = 0;
    for (const std::string& line : written) {
        if (line == "first") {
            ++accounted;
            continue;
        }
        std::smatch counted;
        ASSERT_TRUE(std::regex_search(line, counted, std::regex("^(refused|refused or closed) ([0-9,]+) connections? from ")))
            << line;
        std::string number = counted[2];
        number.erase(std::remove(number.begin(), number.end(), ','), number.end());
        accounted += std::stoull(number);
    }
    EXPECT_EQ(refusals, accounted);
}

TEST(RefusalCounts, NumbersAreWrittenWithThousands) {
    const std::pair<uint64_t, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {4211, "4,211"},
                                                      {100000, "100,000"}, {1234567, "1,234,567"}};
    for (const auto& test : cases) EXPECT_EQ(test.second, companion::withThousands(test.first));
}

}  // namespace
