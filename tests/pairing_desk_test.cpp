// The desk behind a connection's trust, with its thread and window running: how each end of a
// request reaches the queue through PairingServices, the refusals a page gets, and the consent time
// of a request that waited its turn.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/front/PairingServices.h"

namespace {

using companion::PairingDesk;
using companion::PairingEnd;
using companion::PairingRefusal;

const char kOrigin[] = "https://nvr.example.com";

// The answers the desk hands back, with when each came.
struct Answers {
    std::mutex lock;
    std::condition_variable changed;
    struct Answer {
        uint64_t connection;
        PairingDesk::Answer answer;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<Answer> got;

    void add(uint64_t connection, PairingDesk::Answer answer) {
        std::lock_guard<std::mutex> guard(lock);
        got.push_back({connection, answer, std::chrono::steady_clock::now()});
        changed.notify_all();
    }
    // The answers once there are `count`, or what came within the deadline.
    std::vector<Answer> await(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return got.size() >= count; });
        return got;
    }
};

struct Desk {
    explicit Desk(DWORD consentMilliseconds)
        : desk(consentMilliseconds), services(settings, [this](uint64_t id, PairingDesk::Answer a) { answers.add(id, a); }) {
        settings.desk = &desk;
        std::string error;
        started = desk.start(&error);
    }
    ~Desk() { desk.stop(); }

    std::string ask(uint64_t connection) {
        PairingRefusal refusal;
        return services.askOperator(connection, kOrigin, "123456", &refusal) ? std::string() : refusal.code;
    }

    PairingDesk desk;
    companion::TrustSettings settings;
    Answers answers;
    companion::PairingServices services;
    bool started = false;
};

TEST(PairingDesk, EachEndOfARequestCountsAsItShould) {
    const struct {
        const char* name;
        void (*end)(companion::PairingServices&, uint64_t);
        const char* fourth;  // the fourth request's refusal after three that ended so
    } cases[] = {
        {"paired", [](companion::PairingServices& s, uint64_t c) { s.pairingEnded(c, PairingEnd::Paired); }, ""},
        {"wrong code", [](companion::PairingServices& s, uint64_t c) { s.pairingEnded(c, PairingEnd::WrongCode); }, "pairing-locked"},
        {"failed", [](companion::PairingServices& s, uint64_t c) { s.pairingEnded(c, PairingEnd::Failed); }, "pairing-locked"},
        {"withdrawn", [](companion::PairingServices& s, uint64_t c) { s.withdraw(c); }, "pairing-locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk(60000);
        ASSERT_TRUE(desk.started);
        for (uint64_t connection = 1; connection <= 3; ++connection) {
            ASSERT_EQ(desk.ask(connection), "");
            c.end(desk.services, connection);
            desk.services.withdraw(connection);  // the connection then closes: not a second end
        }
        EXPECT_EQ(desk.ask(4), c.fourth);
        EXPECT_TRUE(desk.answers.await(0).empty()) << "an end on the page's side is not answered";
    }
}

TEST(PairingDesk, AThirdRequestOfAnOriginIsBusyAndTheConsentTimeRunsFromItsDialog) {
    const DWORD consent = 300;
    Desk desk(consent);
    ASSERT_TRUE(desk.started);
    ASSERT_EQ(desk.ask(1), "");
    ASSERT_EQ(desk.ask(2), "");
    PairingRefusal refusal;
    EXPECT_FALSE(desk.services.askOperator(3, kOrigin, "123456", &refusal));
    EXPECT_EQ(refusal.code, "busy");
    EXPECT_NE(refusal.message.find("2 pairing requests of this origin"), std::string::npos) << refusal.message;
    const auto answers = desk.answers.await(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].connection, 1u);
    EXPECT_EQ(answers[1].connection, 2u);
    for (const auto& answer : answers) EXPECT_EQ(answer.answer, PairingDesk::Answer::TimedOut);
    // The second waited while the first showed: its own time began when the first ended.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(answers[1].at - answers[0].at).count(), consent - 20);
}

}  // namespace
