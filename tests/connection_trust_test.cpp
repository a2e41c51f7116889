// One connection's trust without a network: a page that speaks the pairing (the code typed in the
// page) and proof exchange for real, a fake desk and store, and a clock of the test's own that passes the proof's deadlines,
// driven through the states as a table of scripts.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gtest/gtest.h"
#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/ConnectionTrust.h"
#include "vantorhost/companion/front/Crypto.h"
#include "vantorhost/companion/front/Cpace.h"

namespace {

using companion::ConnectionTrust;
using companion::FrameKind;
using companion::PairingDesk;
using companion::PeerSession;
using companion::RecordKind;
using companion::TrustOutcome;
using nlohmann::json;
namespace crypto = companion::crypto;
namespace cpace = companion::cpace;

const char kOrigin[] = "https://nvr.example.com";
const uint64_t kConnection = 7;

// Every line the trust side logs, as it logs it.
struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    static LogLines& get() {
        static LogLines* instance = [] {
            LogLines* made = new LogLines();
            companion::logThrough([made](const std::string& line) {
                std::lock_guard<std::mutex> guard(made->lock);
                made->lines.push_back(line);
            });
            companion::logFinish();  // from now on each line is handed over as it is logged
            return made;
        }();
        return *instance;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

const char* const kBrowserImage = "C:\\Program Files\\Browser\\browser.exe";

struct FakeServices : companion::TrustServices {
    std::vector<std::string> approved;
    bool deskBusy = false;
    bool storeFails = false;
    std::vector<std::string> asked;  // the codes shown to the operator
    bool atDesk = false;             // a request waits for the operator's answer
    int withdrawn = 0;
    std::vector<companion::PairingEnd> ended;
    std::map<std::string, companion::Pairing> store;

    // Pre-approved for the browser's process only, as PairingServices decides it (KnownBrowsers' test).
    bool preApproved(const std::string& origin, const companion::PeerProcess& process) override {
        for (const std::string& one : approved) {
            if (one == origin && process.image == kBrowserImage) return true;
        }
        return false;
    }
    bool askOperator(uint64_t connection, const std::string& origin, const std::string& code,
                     companion::PairingRefusal* refusal) override {
        EXPECT_EQ(connection, kConnection);
        EXPECT_EQ(origin, kOrigin);
        if (deskBusy) {
            *refusal = {"busy", "another request waits"};
            return false;
        }
        asked.push_back(code);
        atDesk = true;
        return true;
    }
    void pairingEnded(uint64_t connection, companion::PairingEnd end) override {
        EXPECT_EQ(connection, kConnection);
        ended.push_back(end);
        atDesk = false;
    }
    unsigned long consentSeconds() override { return 60; }
    void withdraw(uint64_t connection) override {
        EXPECT_EQ(connection, kConnection);
        ++withdrawn;
        atDesk = false;
    }
    bool findPairing(const std::string& keyId, companion::Pairing* pairing) override {
        auto found = store.find(keyId);
        if (found == store.end()) return false;
        *pairing = found->second;
        return true;
    }
    bool addPairing(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) override {
        if (storeFails) {
            *error = "the store is full";
            return false;
        }
        *keyId = "0123456789abcdef0123456789abcd" + std::to_string(10 + store.size());
        store[*keyId] = companion::Pairing{*keyId, origin, key, 0};
        return true;
    }
};

// The page's half of the exchange, computed here from the protocol's description.
struct Page {
    std::string code;       // the code the page's user typed
    std::string key;        // the pairing key it keeps
    std::string companionConfirm;  // what the companion's confirmation must be
    std::string keyId;
    std::string nonce;
    std::string transcriptHash;
    std::string toPage;
    std::string toCompanion;
    uint64_t sent = 0;
    uint64_t received = 0;

    static std::string nul() { return std::string(1, '\0'); }
    static std::string recordNonce(uint64_t counter) {
        std::string nonce(4, '\0');
        for (int shift = 56; shift >= 0; shift -= 8) nonce += static_cast<char>(counter >> shift & 0xff);
        return nonce;
    }
    static std::string field(const json& message, const char* name) {
        std::string bytes;
        if (!message.is_object() || !message.contains(name) || !message[name].is_string() ||
            !crypto::unbase64(message[name].get<std::string>(), &bytes)) {
            ADD_FAILURE() << "no " << name << " in " << message.dump();
        }
        return bytes;
    }
    static std::string field(const std::string& frame, const char* name) {
        return field(json::parse(frame, nullptr, false), name);
    }

    static std::string pairHello() { return json{{"hello", 1}, {"pair", true}}.dump(); }
    // The share and confirmation for `typed`, from the companion's {"pairing": {sid, share}}.
    std::string answer(const std::string& pairingFrame, const std::string& typed) {
        const json pairing = json::parse(pairingFrame, nullptr, false)["pairing"];
        const std::string sid = field(pairing, "sid");
        const std::string companionShare = field(pairing, "share");
        EXPECT_EQ(sid.size(), cpace::kSidBytes);
        code = typed;
        std::string g, scalar, share, point;
        EXPECT_TRUE(cpace::generator(typed, kOrigin, sid, &g));
        EXPECT_TRUE(cpace::randomScalar(&scalar));
        EXPECT_TRUE(cpace::multiply(scalar, g, &share));
        EXPECT_TRUE(cpace::secret(scalar, companionShare, &point));
        cpace::Keys keys;
        EXPECT_TRUE(cpace::deriveKeys(
            cpace::sessionKey(sid, point, share, "vantorplug page", companionShare, "vantorplug companion"), sid, &keys));
        key = keys.pairing;
        companionConfirm = crypto::hmacSha256(keys.confirmCompanion, companionShare + share);
        return json{{"share", crypto::base64(share)},
                    {"confirm", crypto::base64(crypto::hmacSha256(keys.confirmPage, share + companionShare))}}.dump();
    }
    // A share of low order, which agrees on the neutral element whatever the companion's scalar.
    static std::string lowOrderAnswer() {
        return json{{"share", crypto::base64(std::string("\1") + std::string(31, '\0'))},
                    {"confirm", crypto::base64(std::string(32, 'c'))}}.dump();
    }
    static std::string shortConfirm(const std::string& pairingFrame) {
        const json pairing = json::parse(pairingFrame, nullptr, false)["pairing"];
        return json{{"share", pairing["share"]}, {"confirm", crypto::base64(std::string(16, 'c'))}}.dump();
    }
    std::string hello(const std::string& withKeyId) {
        EXPECT_TRUE(crypto::randomBytes(32, &nonce));
        keyId = withKeyId;
        return json{{"hello", 1}, {"key", keyId}, {"nonce", crypto::base64(nonce)}}.dump();
    }
    // The page's proof once the companion's has been checked; `honest` false sends a wrong one.
    std::string prove(const std::string& companionFrame, bool honest) {
        const std::string companionNonce = field(companionFrame, "nonce");
        transcriptHash = crypto::sha256("vantorplug proof 1" + nul() + kOrigin + nul() + keyId + nul() + nonce + companionNonce);
        EXPECT_EQ(field(companionFrame, "proof"), crypto::hmacSha256(key, "companion" + transcriptHash))
            << "the companion did not prove that it holds the pairing key";
        toPage = crypto::hkdf(key, transcriptHash, "vantorplug companion to page", crypto::kKeyBytes);
        toCompanion = crypto::hkdf(key, transcriptHash, "vantorplug page to companion", crypto::kKeyBytes);
        return json{{"proof", crypto::base64(crypto::hmacSha256(key, (honest ? "page" : "pager") + transcriptHash))}}.dump();
    }
    std::string seal(const std::string& text) {
        std::string sealed;
        EXPECT_TRUE(crypto::sealGcm(toCompanion, recordNonce(sent++), std::string(1, '\1') + text, &sealed));
        return sealed;
    }
    std::string open(const std::string& sealed) {
        std::string plain;
        EXPECT_TRUE(crypto::openGcm(toPage, recordNonce(received++), sealed, &plain)) << "a companion frame that does not open";
        return plain;
    }
};

enum class Event {
    Wait,           // the clock moves on by `ms`
    SessionOwn, SessionOther,
    PairHello,      // {"hello": 1, "pair": true}
    RightCode,      // the answer for the code the operator was shown (or the pairing frame gave)
    WrongCode,      // the answer for another code
    LowOrderShare,  // a share that agrees on the neutral element
    ShortConfirm,   // a confirmation of 16 bytes
    EarlyShare,     // a pairing answer before the companion's pairing frame
    SessionBrowser,  // of this session, and its process is the browser's
    Allow, Deny, Unanswered,
    Hello,          // with the key the page was given (or had from before)
    HelloUnknown,   // with a key ID the store does not hold
    Proof, WrongProof,
    BinaryFrame,    // a binary frame before the proof
    Request,        // a sealed request after the proof
    Replay,         // the last sealed request again
};

struct Step {
    Event event;
    // "open" (going on), "asking" (the operator has its request), "ready" (proven), or the reason of
    // the connection's end
    const char* after;
    long ms = 0;
};

struct Case {
    const char* name;
    // Words for what is so before the connection: "paired" (the store holds a key of the page's
    // origin), "session-later" (Windows names the peer's session only when a step says so),
    // "approved" (the origin is pre-approved), "desk-busy", "store-fails".
    const char* setup;
    std::vector<Step> steps;
    size_t asked = 0;   // requests shown to the operator
    size_t stored = 0;  // pairings in the store at the end
    const char* ends = "";  // how the request at the desk ended, in order: P(aired), W(rong code), F(ailed)
};

// One connection from its handshake on, with the clock's timers and everything it was told to send.
struct Connection {
    FakeServices services;
    ConnectionTrust trust{kConnection, kOrigin, services};
    Page page;
    long now = 0;
    std::multimap<long, uint64_t> timers;  // when, which deadline
    std::vector<std::pair<FrameKind, std::string>> sent;
    std::string lastHandshake;
    std::string lastRecord;
    bool gotRecord = false;

    void take(TrustOutcome outcome) {
        EXPECT_FALSE(outcome.record && !outcome.frames.empty());
        for (auto& frame : outcome.frames) {
            if (frame.first == FrameKind::Plain) lastHandshake = frame.second;
            if (frame.first == FrameKind::Reply) {
                // What the server seals as it writes it.
                std::string sealed;
                EXPECT_TRUE(trust.seal(RecordKind::Text, frame.second, &sealed));
                EXPECT_EQ(page.open(sealed), std::string(1, '\1') + "{\"ready\":true}");
            }
            sent.push_back(std::move(frame));
        }
        if (outcome.deadline != 0) {
            EXPECT_EQ(outcome.deadlineMilliseconds, companion::kProofMilliseconds);
            timers.emplace(now + outcome.deadlineMilliseconds, outcome.deadline);
        }
        if (outcome.record) {
            EXPECT_EQ(outcome.recordKind, RecordKind::Text);
            EXPECT_EQ(outcome.payload, "{\"id\":1,\"op\":\"ping\"}");
            gotRecord = true;
        }
    }
    void wait(long ms) {
        now += ms;
        while (!timers.empty() && timers.begin()->first <= now) {
            const uint64_t deadline = timers.begin()->second;
            timers.erase(timers.begin());
            take(trust.deadlinePassed(deadline));
        }
    }
    void text(const std::string& frame) { take(trust.received(true, frame)); }

    std::string state() const {
        for (const auto& frame : sent) {
            if (frame.first == FrameKind::Close) return frame.second;
        }
        for (const auto& frame : sent) {
            if (frame.first == FrameKind::Reply) return "ready";
        }
        return services.atDesk ? "asking" : "open";
    }

    // The code of the pairing frame (a pre-approved origin's), or the one the operator was shown.
    std::string shownCode() {
        const json pairing = json::parse(lastHandshake, nullptr, false);
        EXPECT_TRUE(pairing.is_object() && pairing.contains("pairing")) << lastHandshake;
        if (!pairing.is_object() || !pairing.contains("pairing")) return "000000";
        const bool given = pairing["pairing"].contains("code");
        EXPECT_NE(given, !services.asked.empty()) << "the code goes to the page only when no operator is asked";
        return given ? pairing["pairing"]["code"].get<std::string>() : services.asked.back();
    }

    // A Denied or TimedOut answer ends the desk's request; an Allowed one (no desk sends it) leaves it there.
    void answer(PairingDesk::Answer answer) {
        if (answer != PairingDesk::Answer::Allowed) services.atDesk = false;
        take(trust.answered(answer));
    }

    void run(const Step& step) {
        gotRecord = false;
        switch (step.event) {
            case Event::Wait: wait(step.ms); break;
            case Event::SessionOwn: take(trust.sessionAnswered(PeerSession::Own)); break;
            case Event::SessionOther: take(trust.sessionAnswered(PeerSession::Other)); break;
            case Event::SessionBrowser: {
                companion::PeerProcess browser;
                browser.session = PeerSession::Own;
                browser.id = 42;
                browser.image = kBrowserImage;
                take(trust.sessionAnswered(browser));
                break;
            }
            case Event::PairHello: text(Page::pairHello()); break;
            case Event::RightCode: text(page.answer(lastHandshake, shownCode())); break;
            case Event::WrongCode: {
                std::string other = shownCode();
                other[5] = other[5] == '9' ? '0' : static_cast<char>(other[5] + 1);
                text(page.answer(lastHandshake, other));
                break;
            }
            case Event::LowOrderShare: text(Page::lowOrderAnswer()); break;
            case Event::ShortConfirm: text(Page::shortConfirm(lastHandshake)); break;
            case Event::EarlyShare: text(Page::lowOrderAnswer()); break;
            case Event::Allow: answer(PairingDesk::Answer::Allowed); break;
            case Event::Deny: answer(PairingDesk::Answer::Denied); break;
            case Event::Unanswered: answer(PairingDesk::Answer::TimedOut); break;
            case Event::Hello: {
                std::string keyId = page.keyId;
                const json paired = json::parse(lastHandshake, nullptr, false);
                if (paired.is_object() && paired.contains("paired")) {
                    keyId = paired["paired"].get<std::string>();
                    EXPECT_EQ(Page::field(paired, "confirm"), page.companionConfirm) << "the companion's confirmation";
                }
                text(page.hello(keyId));
                break;
            }
            case Event::HelloUnknown: text(page.hello("ffffffffffffffffffffffffffffffff")); break;
            case Event::Proof: text(page.prove(lastHandshake, true)); break;
            case Event::WrongProof: text(page.prove(lastHandshake, false)); break;
            case Event::BinaryFrame: take(trust.received(false, Page::pairHello())); break;
            case Event::Request:
                lastRecord = page.seal("{\"id\":1,\"op\":\"ping\"}");
                take(trust.received(false, lastRecord));
                EXPECT_TRUE(gotRecord) << "the sealed request was not handed on";
                break;
            case Event::Replay:
                take(trust.received(false, lastRecord));
                EXPECT_FALSE(gotRecord) << "a replayed record was handed on";
                break;
        }
    }
};

TEST(ConnectionTrustTest, PairingProofConsentAndTheDeadlineAsATable) {
    LogLines::get();
    using E = Event;
    const long kProof = companion::kProofMilliseconds;
    const Case cases[] = {
        {"a page that says nothing is refused when its deadline passes, not before", "",
         {{E::Wait, "open", kProof - 1}, {E::Wait, "proof-timeout", 1}}, 0, 0},
        {"a paired page proves itself, its requests are handed on, a replay ends it", "paired",
         {{E::Hello, "open"}, {E::Proof, "ready"}, {E::Request, "ready"}, {E::Wait, "ready", 2 * kProof},
          {E::Request, "ready"}, {E::Replay, "a frame that is not authentic"}}, 0, 1},
        {"paired by the code the operator is shown, then proven on the same connection", "",
         {{E::PairHello, "asking"}, {E::RightCode, "open"}, {E::Hello, "open"}, {E::Proof, "ready"},
          {E::Request, "ready"}}, 1, 1, "P"},
        {"the operator's time and the typing do not count; after the pairing the page has a deadline again", "",
         {{E::Wait, "open", kProof - 1000}, {E::PairHello, "asking"}, {E::Wait, "asking", 59000},
          {E::RightCode, "open"}, {E::Wait, "open", kProof - 1}, {E::Wait, "proof-timeout", 1}}, 1, 1, "P"},
        {"the dialog waits for the peer's session, whose time does not count either", "session-later",
         {{E::PairHello, "open"}, {E::Wait, "open", 3 * kProof}, {E::SessionOwn, "asking"},
          {E::Wait, "asking", 50000}, {E::Deny, "pairing-denied"}}, 1, 0},
        {"the desk's Allow pairs nothing: only the code typed in the page does", "",
         {{E::PairHello, "asking"}, {E::Allow, "asking"}, {E::RightCode, "open"}, {E::Hello, "open"},
          {E::Proof, "ready"}}, 1, 1, "P"},
        {"a pre-approved origin is given its code without a dialog once its peer is named as the browser",
         "approved session-later",
         {{E::PairHello, "open"}, {E::SessionBrowser, "open"}, {E::RightCode, "open"}, {E::Hello, "open"},
          {E::Proof, "ready"}}, 0, 1},
        {"a pre-approved origin whose peer is another process gets the operator", "approved",
         {{E::PairHello, "asking"}, {E::RightCode, "open"}, {E::Hello, "open"}, {E::Proof, "ready"}}, 1, 1, "P"},
        {"a peer of another session never gets a pre-approved origin's code", "approved session-later",
         {{E::PairHello, "open"}, {E::SessionOther, "other-session"}}, 0, 0},
        {"nobody types the code in time", "",
         {{E::PairHello, "asking"}, {E::Unanswered, "pairing-timeout"}}, 1, 0},
        {"a wrong code", "",
         {{E::PairHello, "asking"}, {E::WrongCode, "wrong-code"}}, 1, 0, "W"},
        {"a wrong code of a pre-approved origin", "approved session-later",
         {{E::PairHello, "open"}, {E::SessionBrowser, "open"}, {E::WrongCode, "wrong-code"}}, 0, 0},
        {"a share of low order is a wrong code", "",
         {{E::PairHello, "asking"}, {E::LowOrderShare, "wrong-code"}}, 1, 0, "W"},
        {"a confirmation of the wrong length", "",
         {{E::PairHello, "asking"}, {E::ShortConfirm, "malformed"}}, 1, 0},
        {"a share before the companion's pairing frame", "session-later",
         {{E::PairHello, "open"}, {E::EarlyShare, "malformed"}}, 0, 0},
        {"a share without a pairing hello", "",
         {{E::EarlyShare, "malformed"}}, 0, 0},
        {"a second pairing hello while the first waits", "",
         {{E::PairHello, "asking"}, {E::PairHello, "malformed"}}, 1, 0},
        {"a second pairing hello once paired", "",
         {{E::PairHello, "asking"}, {E::RightCode, "open"}, {E::PairHello, "malformed"}}, 1, 1, "P"},
        {"the desk refuses the request", "desk-busy",
         {{E::PairHello, "busy"}}, 0, 0},
        {"the desk refuses the request once the session is known", "session-later desk-busy",
         {{E::PairHello, "open"}, {E::SessionOwn, "busy"}}, 0, 0},
        {"the store cannot keep the pairing", "store-fails",
         {{E::PairHello, "asking"}, {E::RightCode, "pairing-failed"}}, 1, 0, "F"},
        {"a peer of another session is refused before anything else", "session-later",
         {{E::PairHello, "open"}, {E::SessionOther, "other-session"}, {E::EarlyShare, "other-session"}}, 0, 0},
        {"a proven peer of another session is ended all the same", "paired session-later",
         {{E::Hello, "open"}, {E::Proof, "ready"}, {E::SessionOther, "another Windows session"}}, 0, 1},
        {"a key ID the store does not hold", "paired",
         {{E::HelloUnknown, "unpaired"}}, 0, 1},
        {"a wrong proof from the page", "paired",
         {{E::Hello, "open"}, {E::WrongProof, "unproven-page"}}, 0, 1},
        {"a binary frame before the proof", "",
         {{E::BinaryFrame, "malformed"}}, 0, 0},
        {"a text frame after the proof", "paired",
         {{E::Hello, "open"}, {E::Proof, "ready"}, {E::PairHello, "a frame that is not authentic"}}, 0, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        LogLines::get().take();
        Connection connection;
        const std::string setup = row.setup;
        const auto has = [&setup](const char* word) { return setup.find(word) != std::string::npos; };
        if (has("approved")) connection.services.approved.push_back(kOrigin);
        connection.services.deskBusy = has("desk-busy");
        connection.services.storeFails = has("store-fails");
        if (has("paired")) {
            ASSERT_TRUE(crypto::randomBytes(32, &connection.page.key));
            connection.page.keyId = "00112233445566778899aabbccddeeff";
            connection.services.store[connection.page.keyId] =
                companion::Pairing{connection.page.keyId, kOrigin, connection.page.key, 0};
        }
        connection.take(connection.trust.opened());
        if (!has("session-later")) connection.take(connection.trust.sessionAnswered(PeerSession::Own));
        for (size_t i = 0; i < row.steps.size(); ++i) {
            connection.run(row.steps[i]);
            ASSERT_EQ(connection.state(), row.steps[i].after) << "after step " << i;
        }
        EXPECT_EQ(connection.services.asked.size(), row.asked);
        EXPECT_EQ(connection.services.store.size(), row.stored);
        std::string ends;
        for (companion::PairingEnd end : connection.services.ended) {
            ends += end == companion::PairingEnd::Paired ? "P" : end == companion::PairingEnd::WrongCode ? "W" : "F";
        }
        EXPECT_EQ(ends, row.ends);
        for (const std::string& code : connection.services.asked) {
            EXPECT_EQ(code.size(), 6u);
            EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
        }
        // A stored pairing is this page's own key, for its own origin.
        if (!has("paired") && row.stored == 1) {
            const companion::Pairing& pairing = connection.services.store.begin()->second;
            EXPECT_EQ(pairing.origin, kOrigin);
            EXPECT_EQ(pairing.key, connection.page.key);
        }
        // A refused handshake: its error frame, then the end with its code, and one log line that names it.
        const std::string end = connection.state();
        const bool ended = end != "open" && end != "asking" && end != "ready";
        const std::vector<std::string> lines = LogLines::get().take();
        if (ended && end.find(' ') == std::string::npos) {
            ASSERT_GE(connection.sent.size(), 2u);
            const auto& error = connection.sent[connection.sent.size() - 2];
            EXPECT_EQ(error.first, FrameKind::Plain);
            EXPECT_EQ(json::parse(error.second)["error"]["code"], end);
            int naming = 0;
            for (const std::string& line : lines) naming += line == "connection 7 refused before its proof: " + end;
            EXPECT_EQ(naming, 1);
        }
        EXPECT_EQ(!connection.sent.empty() && connection.sent.back().first == FrameKind::Close, ended);
        // A peer of another session is told nothing of a pairing: no share, and never a code.
        if (end == "other-session") {
            for (const auto& frame : connection.sent) EXPECT_EQ(frame.second.find("\"pairing\""), std::string::npos) << frame.second;
        }
        for (const std::string& line : lines) {
            for (const std::string& code : connection.services.asked) EXPECT_EQ(line.find(code), std::string::npos) << line;
            if (!connection.page.code.empty()) {
                EXPECT_EQ(line.find(connection.page.code), std::string::npos) << line;
            }
            if (!connection.page.key.empty()) {
                EXPECT_EQ(line.find(crypto::base64(connection.page.key)), std::string::npos) << line;
            }
        }
        // Nothing the page sends after its end is read.
        const size_t before = connection.sent.size();
        if (ended) connection.text(Page::pairHello());
        EXPECT_EQ(connection.sent.size(), before);
        connection.trust.closed();
        EXPECT_EQ(connection.services.withdrawn, 1);
    }
}

}  // namespace
