// The notification-area menu's pairings: what it lists when it opens, what its Unpair asks and
// what it ends, through the same revocation as `vantorhost --unpair`, against a store and pages of
// this test's own and against the user's real store; and the window that the command reaches.
#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/Crypto.h"
#include "vantorhost/companion/front/PairingsMenu.h"
#include "vantorhost/companion/front/PairingStore.h"
#include "vantorhost/companion/front/Revocation.h"
#include "vantorhost/companion/front/UnpairReceiver.h"

namespace {

using companion::Pairing;
using companion::PairingsMenu;
using companion::Revocation;
using companion::Unpaired;

const uint64_t kDay = 864000000000ull;           // FILETIME ticks
const uint64_t kJanuary2026 = 134116992000000000ull;

// Pairings in memory, removed as the user's store removes them: every one of the origin; and the
// open pages of a companion, by origin. `steps` is what the revocation did, in order.
struct FakeStore {
    std::vector<Pairing> pairings;
    std::vector<std::string> removals;
    std::map<std::string, int> pages;  // open pages by origin, as the network server counts them
    std::vector<std::string> steps;
    Revocation revocation{[this](const std::string& origin) { return remove(origin); }};

    FakeStore() {
        revocation.serve({[this](const std::string& origin) { return openPages(origin); },
                          [this](const std::string& origin) {
                              steps.push_back("pages " + origin);
                              const int ended = openPages(origin);
                              for (auto& entry : pages) {
                                  if (companion::pairings::sameOrigin(entry.first, origin)) entry.second = 0;
                              }
                              return ended;
                          }});
    }
    int openPages(const std::string& origin) const {
        int open = 0;
        for (const auto& entry : pages) {
            if (companion::pairings::sameOrigin(entry.first, origin)) open += entry.second;
        }
        return open;
    }
    int remove(const std::string& origin) {
        removals.push_back(origin);
        steps.push_back("store " + origin);
        const size_t before = pairings.size();
        pairings.erase(std::remove_if(pairings.begin(), pairings.end(),
                                      [&](const Pairing& p) { return _stricmp(p.origin.c_str(), origin.c_str()) == 0; }),
                       pairings.end());
        return static_cast<int>(before - pairings.size());
    }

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
    // The menu's source as the companion makes it, over this store's revocation.
    companion::PairingSource source() {
        companion::PairingSource made = companion::userPairings(revocation);
        made.list = [this] { return pairings; };
        return made;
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
    store.remove("http://127.0.0.1:8080");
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

// Before an origin is unpaired the operator is asked, with the origin in full and how many of its
// pages are open now and will be closed (in any letter case; another origin's are not counted),
// counted afresh each time; asking ends nothing.
TEST(PairingsMenuTest, UnpairAsksFirstNamingTheOriginAndHowManyOfItsPagesWillBeClosed) {
    const struct {
        int open;
        int openOtherCase;
        const char* question;
    } cases[] = {
        {0, 0, "Unpair https://nvr.example.com? No page of it is open."},
        {1, 0, "Unpair https://nvr.example.com? 1 page of it is open and will be closed."},
        {1, 1, "Unpair https://nvr.example.com? 2 pages of it are open and will be closed."},
        {0, 16, "Unpair https://nvr.example.com? 16 pages of it are open and will be closed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        FakeStore store;
        fill(&store);
        store.pages = {{"https://nvr.example.com", c.open}, {"https://NVR.example.com", c.openOtherCase},
                       {"http://127.0.0.1:8080", 3}};
        PairingsMenu menu(store.source());
        const std::vector<PairingsMenu::Entry> entries = menu.open();
        EXPECT_EQ(menu.confirmation(entries[0].command), c.question);
        EXPECT_EQ(menu.confirmation(entries[1].command),
                  "Unpair http://127.0.0.1:8080? 3 pages of it are open and will be closed.");
        store.pages["http://127.0.0.1:8080"] = 1;
        EXPECT_EQ(menu.confirmation(entries[1].command),
                  "Unpair http://127.0.0.1:8080? 1 page of it is open and will be closed.");
        EXPECT_EQ(menu.confirmation(PairingsMenu::kFirstCommand + static_cast<unsigned>(entries.size())), "");
        EXPECT_TRUE(store.steps.empty()) << "asking removed a pairing or closed a page";
        EXPECT_EQ(store.pairings.size(), 4u);
    }
}

// Yes ends what the pairing allowed, through the revocation that --unpair uses: the store first, so
// that a page connecting meanwhile has no pairing left to prove, then the origin's open pages; other
// origins keep theirs. A companion that no longer serves pages (stopping) still removes the pairings.
TEST(PairingsMenuTest, UnpairRemovesThePairingsThenClosesTheOriginsOpenPages) {
    FakeStore store;
    fill(&store);
    store.pages = {{"https://nvr.example.com", 2}, {"http://127.0.0.1:8080", 1}};
    PairingsMenu menu(store.source());
    const std::vector<PairingsMenu::Entry> entries = menu.open();
    const std::string said = menu.choose(entries[0].command);
    EXPECT_EQ(store.steps, (std::vector<std::string>{"store https://nvr.example.com", "pages https://nvr.example.com"}));
    EXPECT_NE(said.find("removed 2 pairings of https://nvr.example.com; 2 open pages closed"), std::string::npos) << said;
    EXPECT_EQ(store.openPages("https://nvr.example.com"), 0);
    EXPECT_EQ(store.openPages("http://127.0.0.1:8080"), 1);

    store.steps.clear();
    store.revocation.serve(companion::OpenPages());
    EXPECT_EQ(menu.confirmation(entries[1].command), "Unpair http://127.0.0.1:8080? No page of it is open.");
    const Unpaired done = store.revocation.unpair("http://127.0.0.1:8080");
    EXPECT_EQ(done.pairings, 1);
    EXPECT_EQ(done.pages, 0);
    EXPECT_EQ(store.steps, std::vector<std::string>{"store http://127.0.0.1:8080"});
    EXPECT_EQ(store.openPages("http://127.0.0.1:8080"), 1) << "a page closed by a revocation that serves none";
}

// `vantorhost --unpair ORIGIN`, once it has cleared the store, reaches a running companion's
// revocation through its window: the origin arrives as given and the answer is how many pages it
// closed; what names no origin is not honoured, nor is anything once the window stopped. Companions
// of other tests in the same session may answer too: they hold no page of this process's origin.
TEST(UnpairReceiverTest, TheCommandReachesTheCompanionsRevocationWithTheOriginAsGiven) {
    std::mutex lock;
    std::vector<std::string> asked;
    companion::UnpairReceiver receiver([&](const std::string& origin) {
        std::lock_guard<std::mutex> guard(lock);
        asked.push_back(origin);
        return 70;
    });
    std::string error;
    ASSERT_TRUE(receiver.start(&error)) << error;
    const std::string origin = "https://Unpair-" + std::to_string(GetCurrentProcessId()) + ".example:8443";
    int pages = 0;
    ASSERT_TRUE(companion::UnpairReceiver::askCompanions(origin, &pages));
    EXPECT_EQ(pages, 70);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(asked, std::vector<std::string>{origin});
    }

    const std::string notOrigins[] = {"", "https://a b.example", "https://\xC3\xA9t\xC3\xA9.example", "https://x.example\n",
                                      "https://" + std::string(companion::kMostUnpairOriginBytes, 'x') + ".example"};
    for (const std::string& text : notOrigins) {
        companion::UnpairReceiver::askCompanions(text, &pages);
        EXPECT_EQ(pages, 0) << text;
    }
    receiver.stop();
    companion::UnpairReceiver::askCompanions(origin, &pages);
    EXPECT_EQ(pages, 0);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(asked.size(), 1u) << "a text that names no origin, or a stopped window, reached the revocation";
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

    Revocation revocation;
    PairingsMenu menu(companion::userPairings(revocation));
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
