// The notification-area menu's pairings: what it lists when it opens, and what its Unpair
// removes, against a store of this test's own and against the user's real one.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/Crypto.h"
#include "vantorhost/companion/front/PairingsMenu.h"
#include "vantorhost/companion/front/PairingStore.h"

namespace {

using companion::Pairing;
using companion::PairingsMenu;

const uint64_t kDay = 864000000000ull;           // FILETIME ticks
const uint64_t kJanuary2026 = 134116992000000000ull;

// Pairings in memory, removed as the user's store removes them: every one of the origin.
struct FakeStore {
    std::vector<Pairing> pairings;
    std::vector<std::string> removals;

    void add(const std::string& origin, int day) {
        Pairing pairing;
        pairing.keyId = std::to_string(pairings.size());
        pairing.origin = origin;
        pairing.created = kJanuary2026 + static_cast<uint64_t>(day) * kDay;
        pairings.push_back(pairing);
    }
    std::vector<std::string> origins() const {
        std::vector<std::string> out;
        for (const Pairing& pairing : pairings) out.push_back(pairing.origin);
        return out;
    }
    companion::PairingSource source() {
        return {[this] { return pairings; },
                [this](const std::string& origin) {
                    removals.push_back(origin);
                    const size_t before = pairings.size();
                    pairings.erase(std::remove_if(pairings.begin(), pairings.end(),
                                                  [&](const Pairing& p) { return _stricmp(p.origin.c_str(), origin.c_str()) == 0; }),
                                   pairings.end());
                    return static_cast<int>(before - pairings.size());
                }};
    }
};

// Three origins, the first paired from two browser profiles (the second time in other letter case).
void fill(FakeStore* store) {
    store->add("https://nvr.example.com", 1);
    store->add("http://127.0.0.1:8080", 2);
    store->add("https://NVR.example.com", 3);
    store->add("https://wall.example.org:8443", 4);
}

TEST(PairingsMenuTest, ListsEachOriginOnceWithTheDateAsThePairingsCommandPrintsIt) {
    FakeStore store;
    PairingsMenu menu(store.source());
    EXPECT_TRUE(menu.open().empty());
    EXPECT_FALSE(menu.owns(PairingsMenu::kFirstCommand));

    fill(&store);
    const std::vector<PairingsMenu::Entry>& entries = menu.open();
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        const char* origin;
        size_t firstPairing;
        const char* more;
    } expected[] = {
        {"https://nvr.example.com", 0, " (2 browser profiles)"},
        {"http://127.0.0.1:8080", 1, ""},
        {"https://wall.example.org:8443", 3, ""},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].label);
        EXPECT_EQ(entries[i].origin, expected[i].origin);
        EXPECT_EQ(entries[i].label, companion::pairings::describe(store.pairings[expected[i].firstPairing]) + expected[i].more);
        EXPECT_EQ(entries[i].label.find(expected[i].origin), 0u);
        EXPECT_TRUE(menu.owns(entries[i].command));
        for (size_t j = 0; j < i; ++j) EXPECT_NE(entries[i].command, entries[j].command);
    }
    EXPECT_NE(entries[1].label.find("  paired 2026-01-0"), std::string::npos);
    EXPECT_FALSE(menu.owns(PairingsMenu::kFirstCommand - 1));
    EXPECT_FALSE(menu.owns(PairingsMenu::kFirstCommand + 3));

    // Read when the menu opens: a pairing made since shows the next time.
    store.add("https://later.example", 5);
    EXPECT_EQ(menu.entries().size(), 3u);
    ASSERT_EQ(menu.open().size(), 4u);
    EXPECT_EQ(menu.entries().back().origin, "https://later.example");
    EXPECT_TRUE(store.removals.empty()) << "opening the menu removed a pairing";
}

TEST(PairingsMenuTest, UnpairRemovesTheChosenOriginOnlyWhicheverItIs) {
    FakeStore reference;
    fill(&reference);
    PairingsMenu listing(reference.source());
    const size_t count = listing.open().size();
    for (size_t chosen = 0; chosen < count; ++chosen) {
        FakeStore store;
        fill(&store);
        PairingsMenu menu(store.source());
        const PairingsMenu::Entry entry = menu.open()[chosen];
        SCOPED_TRACE(entry.origin);
        const std::string said = menu.choose(entry.command);
        ASSERT_EQ(store.removals, std::vector<std::string>{entry.origin});
        for (const Pairing& left : store.pairings) EXPECT_NE(_stricmp(left.origin.c_str(), entry.origin.c_str()), 0);
        EXPECT_EQ(store.pairings.size(), reference.pairings.size() - (chosen == 0 ? 2 : 1));
        EXPECT_NE(said.find("removed " + std::string(chosen == 0 ? "2 pairings" : "1 pairing") + " of " + entry.origin),
                  std::string::npos)
            << said;
        // The next opening no longer lists it.
        for (const PairingsMenu::Entry& after : menu.open()) EXPECT_NE(after.origin, entry.origin);
        EXPECT_EQ(menu.entries().size(), count - 1);
    }
}

TEST(PairingsMenuTest, AnOriginUnpairedWhileTheMenuWasOpenRemovesNothingElse) {
    FakeStore store;
    fill(&store);
    PairingsMenu menu(store.source());
    const std::vector<PairingsMenu::Entry> shown = menu.open();
    // --unpair from a terminal, or a pairing that ran out, between the opening and the click.
    store.source().removeOrigin("http://127.0.0.1:8080");
    store.removals.clear();
    const std::vector<std::string> before = store.origins();

    const std::string said = menu.choose(shown[1].command);
    EXPECT_NE(said.find("http://127.0.0.1:8080 was no longer paired"), std::string::npos) << said;
    EXPECT_EQ(store.removals, std::vector<std::string>{"http://127.0.0.1:8080"});
    EXPECT_EQ(store.origins(), before);

    // Commands that are not the menu's, or its own chosen again, change nothing.
    store.removals.clear();
    EXPECT_EQ(menu.choose(0), "");
    EXPECT_EQ(menu.choose(2), "");
    EXPECT_EQ(menu.choose(PairingsMenu::kFirstCommand + static_cast<unsigned>(shown.size())), "");
    EXPECT_TRUE(store.removals.empty());
    EXPECT_NE(menu.choose(shown[1].command).find("no longer paired"), std::string::npos);
    EXPECT_EQ(store.origins(), before);
}

TEST(PairingsMenuTest, ListsAtMostAsManyOriginsAsOneUserMayPair) {
    FakeStore store;
    const size_t origins = PairingsMenu::kMostEntries + 44;
    for (size_t i = 0; i < origins; ++i) store.add("https://site" + std::to_string(i) + ".example", 0);
    PairingsMenu menu(store.source());
    ASSERT_EQ(menu.open().size(), PairingsMenu::kMostEntries);
    EXPECT_EQ(PairingsMenu::kMostEntries, 256u);
    EXPECT_EQ(menu.unlisted(), 44u);
    EXPECT_EQ(menu.entries().back().origin, "https://site255.example");
    EXPECT_TRUE(menu.owns(menu.entries().back().command));
}

// The user's own store, as the companion's menu uses it: the unpaired origin's key is gone, so
// its next connection is asked again, and the other origin's stays. Origins of this process only,
// since other tests pair in the same profile.
TEST(PairingsMenuTest, UnpairInTheUsersStoreIsWhatUnpairFromATerminalDoes) {
    const std::string mine = "https://menu-" + std::to_string(GetCurrentProcessId()) + ".example";
    const std::string kept = "https://menu-kept-" + std::to_string(GetCurrentProcessId()) + ".example";
    std::string key, chosenId, keptId, error;
    ASSERT_TRUE(companion::crypto::randomBytes(companion::crypto::kKeyBytes, &key));
    ASSERT_TRUE(companion::pairings::add(mine, key, &chosenId, &error)) << error;
    ASSERT_TRUE(companion::pairings::add(kept, key, &keptId, &error)) << error;

    PairingsMenu menu(companion::userPairings());
    unsigned command = 0;
    for (const PairingsMenu::Entry& entry : menu.open()) {
        if (entry.origin == mine) command = entry.command;
    }
    ASSERT_NE(command, 0u) << "the menu does not list " << mine;
    EXPECT_NE(menu.choose(command).find("removed 1 pairing of " + mine), std::string::npos);
    Pairing found;
    EXPECT_FALSE(companion::pairings::find(chosenId, &found)) << "the unpaired key still proves a page";
    EXPECT_TRUE(companion::pairings::find(keptId, &found));
    EXPECT_EQ(found.origin, kept);
    for (const PairingsMenu::Entry& entry : menu.open()) EXPECT_NE(entry.origin, mine);
    EXPECT_EQ(companion::pairings::removeOrigin(kept), 1);
}

}  // namespace
