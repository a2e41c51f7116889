// The queue of pairing requests without windows or a clock: a table of scripts, each a list of
// steps at given times, checks who is shown, who is refused and why, and each lockout's log line.
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/PairingRequests.h"

namespace {

using companion::PairingRequests;
using companion::RequestEnd;

// Drives the pairing queue through scripts of asks, ends and expiries and compares its answers
// after every step. Each script gets a new queue and passes its own times in milliseconds, so ten
// minutes go by at once and no dialog is needed. One runner serves all scripts: it performs the
// step, checks the direct answer, then checks who is shown and, where the step asks for it, the
// deadline and the warning. Log lines are collected in one place shared by all scripts, so the
// runner empties it before a script and reads it afterwards.
const uint64_t kConsent = 60000;
// Taken from the queue's own constant so that the times follow it, but the expected texts spell
// out "10 min" and would have to be changed by hand.
const uint64_t kMinutes10 = companion::kStrikeMilliseconds;
const char A[] = "https://a.example";
const char B[] = "https://b.example";
const char C[] = "https://c.example";

// The lines the queue logs, handed over as they are logged.
struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    // Made once for the whole process, so the log gets a single receiver however many scripts run.
    // The object is never deleted, because the receiver keeps a pointer to it and may be called
    // until the program ends.
    static LogLines& get() {
        static LogLines* instance = [] {
            LogLines* made = new LogLines();
            companion::logThrough([made](const std::string& line) {
                std::lock_guard<std::mutex> guard(made->lock);
                made->lines.push_back(line);
            });
            companion::logFinish();
            return made;
        }();
        return *instance;
    }
    // Swaps the lines out, so each line is handed over once and the next caller starts from
    // nothing.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// One shape for all three kinds, so a script reads as a plain list; the functions below fill the
// fields a kind does not use. A deadline of 0 or a null warning means that the runner does not
// check it.
struct Step {
    enum Kind { Ask, End, Expire } kind;
    uint64_t at;
    uint64_t connection;      // Ask, End; Expire: the one expected to time out (0: none)
    const char* origin;       // Ask
    RequestEnd how;           // End
    const char* refusal;      // Ask: the refusal's code, "" when queued; End: "none" when it has no request
    const char* message;      // a part of the refusal's message
    uint64_t shownAfter;      // the connection shown after the step, 0 for none
    uint64_t deadline;        // when not 0: the shown request's deadline
    const char* warning;      // when given: a part of what the dialog says of the origin's wrong codes ("" for nothing)
};

Step ask(uint64_t at, uint64_t connection, const char* origin, uint64_t shownAfter, const char* refusal = "",
         const char* message = "") {
    return {Step::Ask, at, connection, origin, RequestEnd::Paired, refusal, message, shownAfter, 0, nullptr};
}
Step end(uint64_t at, uint64_t connection, RequestEnd how, uint64_t shownAfter, const char* had = "") {
    return {Step::End, at, connection, nullptr, how, had, "", shownAfter, 0, nullptr};
}
Step expire(uint64_t at, uint64_t timedOut, uint64_t shownAfter) {
    return {Step::Expire, at, timedOut, nullptr, RequestEnd::TimedOut, "", "", shownAfter, 0, nullptr};
}
// Takes and returns a copy, so it can be wrapped around a step inside the table.
Step withDeadline(Step step, uint64_t deadline) {
    step.deadline = deadline;
    return step;
}
Step withWarning(Step step, const char* warning) {
    step.warning = warning;
    return step;
}

struct Script {
    const char* name;
    std::vector<Step> steps;
    // Counts lockouts, not refusals: a script with two "pairing-locked" answers still expects one
    // line.
    size_t locksLogged;  // lines saying an origin is refused for a while
};

const RequestEnd Paired = RequestEnd::Paired;
const RequestEnd Wrong = RequestEnd::WrongCode;
const RequestEnd Denied = RequestEnd::Denied;
const RequestEnd Gone = RequestEnd::Abandoned;
const RequestEnd Failed = RequestEnd::Failed;

// In the script on wrong codes, the third wrong code of the first origin comes at 6 ms. Its
// request at 599010 ms is refused with "in 1 s", as the 996 ms left are rounded up, and the one at
// 600006 ms is queued: the lock ends exactly ten minutes after the last wrong code. Request 6 is
// still shown by then, far past its consent time, because a request times out only in an expire
// step.
const Script kScripts[] = {
    {"origins take turns: the one served longest ago (or never) goes first",
     {ask(0, 1, A, 1), ask(1, 2, A, 1), ask(2, 3, B, 1), ask(3, 4, C, 1), end(4, 1, Paired, 3), ask(5, 5, A, 3),
      end(6, 3, Paired, 4), ask(7, 6, B, 4), end(8, 4, Paired, 2), end(9, 2, Paired, 6), end(10, 6, Paired, 5),
      end(11, 5, Paired, 0)},
     0},
    {"at most 2 pending requests an origin, shown one counted; the third is busy, other origins are not",
     {ask(0, 1, A, 1), ask(0, 2, A, 1), ask(0, 3, A, 1, "busy", "2 pairing requests of this origin already wait"),
      ask(0, 4, B, 1), end(1, 1, Paired, 4), ask(2, 5, A, 4), ask(3, 6, A, 4, "busy"), end(4, 2, Gone, 4),
      ask(5, 7, A, 4)},
     0},
    {"3 wrong codes lock the origin for 10 minutes; 2 do not; other origins go on; the dialog warns",
     {ask(0, 1, A, 1), withWarning(ask(0, 2, B, 1), ""), end(1, 1, Wrong, 2), ask(2, 3, A, 2),
      withWarning(end(3, 2, Paired, 3), "1 wrong code in the last 10 min: after 2 more it must wait 10 min"),
      end(4, 3, Wrong, 0), ask(5, 4, A, 4), end(6, 4, Wrong, 0),
      ask(7, 5, A, 0, "pairing-locked", "had 3 wrong codes in the last 10 min; it may ask again in 10 min"), ask(8, 6, B, 6),
      ask(10 + kMinutes10 - 1000, 7, A, 6, "pairing-locked", "it may ask again in 1 s"), ask(6 + kMinutes10, 8, A, 6)},
     1},
    {"3 requests denied, unanswered or abandoned lock the origin; the lock is logged once",
     {ask(0, 1, A, 1), ask(0, 2, A, 1), end(1, 1, Denied, 2), withDeadline(expire(kConsent, 0, 2), 1 + kConsent),
      expire(1 + kConsent, 2, 0), ask(kConsent + 2, 3, B, 3), ask(kConsent + 3, 4, A, 3),
      ask(kConsent + 3, 5, A, 3), end(kConsent + 4, 4, Gone, 3),
      ask(kConsent + 5, 6, A, 3, "pairing-locked", "had 3 requests denied, abandoned or unanswered in the last 10 min"),
      end(kConsent + 6, 3, Paired, 5), end(kConsent + 7, 5, Failed, 0), ask(kConsent + 8, 7, A, 0, "pairing-locked")},
     1},
    {"wrong codes and unanswered requests are counted apart; a request ends once",
     {ask(0, 1, A, 1), end(1, 1, Wrong, 0), ask(2, 2, A, 2), end(3, 2, Wrong, 0), ask(4, 3, A, 3), end(5, 3, Denied, 0),
      end(6, 3, Gone, 0, "none"), ask(7, 4, A, 4), end(8, 4, Denied, 0), end(9, 4, Gone, 0, "none"), ask(10, 5, A, 5)},
     0},
    {"strikes older than 10 minutes no longer count",
     {ask(0, 1, A, 1), end(0, 1, Wrong, 0), ask(1, 2, A, 2), end(1, 2, Wrong, 0), ask(kMinutes10, 3, A, 3),
      withWarning(end(kMinutes10 + 1, 3, Wrong, 0), ""), ask(kMinutes10 + 2, 4, A, 4),
      withWarning(ask(kMinutes10 + 3, 5, B, 4), "1 wrong code in the last 10 min")},
     0},
    {"a withdrawn request leaves the queue and is never shown; going away counts, once a request",
     {ask(0, 1, A, 1), ask(0, 2, A, 1), ask(0, 3, B, 1), end(1, 3, Gone, 1), end(2, 1, Gone, 2), end(3, 2, Gone, 0),
      end(4, 2, Gone, 0, "none"), ask(5, 4, A, 4), end(6, 4, Gone, 0),
      ask(7, 5, A, 0, "pairing-locked", "it may ask again in 10 min")},
     1},
    {"the consent time runs from when a request's dialog shows, not while it waits its turn",
     {withDeadline(ask(0, 1, A, 1), kConsent), ask(0, 2, B, 1), expire(kConsent - 1, 0, 1),
      withDeadline(end(kConsent - 1, 1, Paired, 2), 2 * kConsent - 1), expire(2 * kConsent - 2, 0, 2),
      expire(2 * kConsent - 1, 2, 0)},
     0},
};

// GoogleTest finds this by its name and parameter type and prints the script's title in failures;
// without it the structure would appear as raw bytes.
void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

class PairingRequestsScripts : public testing::TestWithParam<Script> {};

TEST_P(PairingRequestsScripts, Runs) {
    const Script& script = GetParam();
    // Throws away what earlier tests logged, and on the first run sets up the receiver before the
    // queue can log anything.
    LogLines::get().take();
    PairingRequests requests(kConsent);
    int index = 0;
    for (const Step& step : script.steps) {
        SCOPED_TRACE("step " + std::to_string(index++) + " at " + std::to_string(step.at) + " ms, connection " +
                     std::to_string(step.connection));
        if (step.kind == Step::Ask) {
            companion::RequestRefusal refusal;
            // The code is made from the connection number, so the checks below can tell whether
            // the shown code belongs to the shown connection and can recognize any code in the
            // log.
            const bool queued = requests.ask(step.connection, step.origin, "code" + std::to_string(step.connection), step.at, &refusal);
            EXPECT_EQ(queued ? std::string() : refusal.code, step.refusal) << refusal.message;
            EXPECT_NE(refusal.message.find(step.message), std::string::npos) << refusal.message;
        } else if (step.kind == Step::End) {
            // The queue answers whether the connection still had a request to end. Scripts use
            // "none" for a second end, which must not count as another strike.
            EXPECT_EQ(requests.end(step.connection, step.how, step.at), std::string(step.refusal) != "none");
        } else {
            // Gives the connection that timed out, or 0. With 60000 ms of consent, a request first
            // shown at 59999 is still there at 119998 and times out at 119999, the deadline
            // itself.
            EXPECT_EQ(requests.expire(step.at), step.connection);
        }
        const PairingRequests::Shown* shown = requests.shown();
        EXPECT_EQ(shown ? shown->connection : 0, step.shownAfter);
        if (shown) {
            EXPECT_EQ(shown->code, "code" + std::to_string(shown->connection));
            // The way back from a code to its connection must agree with what is shown.
            EXPECT_EQ(requests.shownWithCode(shown->code), shown->connection);
        }
        if (step.deadline) {
            EXPECT_EQ(shown ? shown->deadline : 0, step.deadline);
        }
        if (step.warning) {
            const std::string warning = requests.warning(step.at);
            if (*step.warning) {
                EXPECT_NE(warning.find(step.warning), std::string::npos) << warning;
            } else {
                EXPECT_EQ(warning, "");
            }
        }
    }
    size_t locks = 0;
    for (const std::string& line : LogLines::get().take()) {
        if (line.find(" are refused for 10 min: ") != std::string::npos) ++locks;
        // The digit after the word matters: the log may speak of wrong codes, but must not contain
        // one such as "code3".
        EXPECT_FALSE(std::regex_search(line, std::regex("code[0-9]"))) << "a code in the log: " << line;
    }
    EXPECT_EQ(locks, script.locksLogged);
}

// Test names may hold only letters, digits and underscores, so the scripts are numbered from 0
// instead of using their titles.
INSTANTIATE_TEST_SUITE_P(Scripts, PairingRequestsScripts, testing::ValuesIn(kScripts),
                         [](const testing::TestParamInfo<Script>& info) { return "script" + std::to_string(info.index); });

// Durations are rounded up to whole seconds before they are split, so a wait is never given as too
// short: 59001 ms becomes 60 s and reads "1 min". A part that is zero is left out.
TEST(PairingRequests, DurationsReadAsTheDialogAndRefusalsSayThem) {
    const struct {
        uint64_t milliseconds;
        const char* text;
    } cases[] = {{1, "1 s"}, {1000, "1 s"}, {59000, "59 s"}, {59001, "1 min"}, {60000, "1 min"}, {61000, "1 min 1 s"}, {kMinutes10, "10 min"}};
    for (const auto& c : cases) EXPECT_EQ(companion::durationText(c.milliseconds), c.text) << c.milliseconds;
}

}  // namespace
