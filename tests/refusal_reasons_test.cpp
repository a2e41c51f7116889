// The host program's reasons for a refused call: each reason as a page reads it, and, over every
// script name of the generated checks, that the plug-in refuses exactly the calls the checks give
// a reason for, with the reason the plug-in's own order of checks gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/ScriptCallTest.h"
#include "tests/support/ScriptValues.h"
#include "vantorhost/core/RefusalReasons.h"

namespace {

// Runs refusalReason and refusalText against the plug-in's own behaviour. The first tests compare
// exact texts for chosen calls. The agreement tests then walk kEveryName, one row per generated
// check: taken builds arguments that pass, one thing is spoiled (the window, the argument count or
// one argument's type), and expectRefused makes the real call and asks refusalReason about the
// same arguments. Each test sets up its own plug-in state first, because hasWindow is only told to
// refusalReason and does not change the plug-in.
struct Checks {
    const char* name;
    const char* object;
    const char* kinds;
    const char* arguments;
};

// Turns each row of CallChecks.inc into one initializer of Checks. The object is a bare word there
// and becomes text through #, so the tests compare it with strcmp; the other three are passed on
// as they are.
#define VANTOR_CHECKS(name, object, kinds, arguments) {name, #object, kinds, arguments},
const Checks kEveryName[] = {
#include "vantorhost/core/CallChecks.inc"
};
#undef VANTOR_CHECKS

using vantorhost::refusalReason;

// Where a row has more than one thing wrong, its text also pins which check comes first:
// AddEventListener with one argument and no window is told about the count, so its row needs no
// window.
TEST(RefusalReasonsTest, EachReasonSaysWhatTheRowChecks) {
    const NPVariant none = testhost::voidValue();
    const struct {
        const char* name;
        std::vector<NPVariant> args;
        bool hasWindow;
        const char* reason;
    } cases[] = {
        {"ConnectRealVideo", {I(1)}, true, "it takes 2 arguments, 1 given"},
        {"DisConnectRealVideo", {}, true, "it takes 1 argument, 0 given"},
        {"ConnectRealVideo", {S("0"), I(1)}, true, "argument 0 `channel` is a string, not a number"},
        {"ConnectRealVideo", {I(0), none}, true, "argument 1 `stream` is undefined, not a number"},
        {"SetAFEnable", {I(1)}, true, "argument 0 `enabled` is a number, not a boolean"},
        {"SetCurName", {D(7)}, true, "argument 0 `name` is a number, not a string"},
        {"ControlFisheye", {S("on")}, true, "argument 0 `mode` is a string, not a boolean or a number"},
        {"AddEventListener", {S("Talk"), S("f")}, true, "argument 1 `listener` is a string, not a function"},
        {"AddEventListener", {S("Talk")}, false, "it takes 2 arguments, 1 given"},
        {"LoginDevice", {S("192.0.2.10"), I(70000), S("admin"), S("secret")}, true,
         "argument 1 `port` is 70000, outside 0 to 65535"},
        {"LoginDevice", {S("192.0.2.10"), D(-1.5), S("admin"), S("secret")}, true,
         "argument 1 `port` is -1.5, outside 0 to 65535"},
        // The type of every argument is checked before any port's range.
        {"LoginDevice", {S("192.0.2.10"), I(70000), I(1), S("secret")}, true,
         "argument 2 `userName` is a number, not a string"},
        // The object first: without a window nothing else is looked at.
        {"ConnectRealVideo", {}, false, "the plug-in has no window yet"},
        {"PausePlayBack", {}, false, "the plug-in has no window yet"},
        {"lVideoWindNum", {I(4)}, false, "the plug-in has no window yet"},
        {"SetCurName", {S("line")}, true,
         "the plug-in has no analysis object: the video system's analysis-settings library was not found"},
        {"SetCurName", {}, true, "it takes 1 argument, 0 given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // refusalReason is not told whether an analysis object exists: for SetCurName it concludes
        // that none does from the other checks having passed.
        EXPECT_EQ(c.reason, refusalReason(c.name, c.args.data(), static_cast<uint32_t>(c.args.size()), c.hasWindow));
    }
}

TEST(RefusalReasonsTest, NothingIsSaidWhereTheChecksDoNotTell) {
    // Every check passes: the refusal came from elsewhere (the browser's memory for a copy).
    const std::vector<NPVariant> fine = {I(0), I(1)};
    EXPECT_EQ("", refusalReason("ConnectRealVideo", fine.data(), 2, true));
    // A name the plug-in answers without its object (no window is no reason), one that reads
    // nothing, and names that are no script names.
    EXPECT_EQ("it takes 5 arguments, 0 given", refusalReason("LoginDeviceEx", nullptr, 0, false));
    EXPECT_EQ("", refusalReason("ShowBurning", nullptr, 0, false));
    EXPECT_EQ("", refusalReason("NoSuchName", fine.data(), 2, true));
    EXPECT_EQ("", refusalReason("connectrealvideo", nullptr, 0, true));
}

TEST(RefusalReasonsTest, TheTextNamesTheCallAndFallsBackToTheFalseAnswer) {
    const std::vector<NPVariant> one = {I(1)};
    EXPECT_EQ("ConnectRealVideo refused: it takes 2 arguments, 1 given",
              vantorhost::refusalText("ConnectRealVideo", one.data(), 1, true));
    const std::vector<NPVariant> fine = {I(0), I(1)};
    EXPECT_EQ("ConnectRealVideo answered false", vantorhost::refusalText("ConnectRealVideo", fine.data(), 2, true));
}

// A value each kind letter takes, and one it refuses (none for a kind that takes every type).
NPVariant taken(char letter, NPObject* object) {
    // The letters not listed, 'y' among them, are given the number 1. The object is used for 'f'
    // alone, and 80 lies inside the port range of 0 to 65535.
    switch (letter) {
        case 's': case 'a': return S("text");
        case 'b': return B(true);
        case 'p': return I(80);
        case 'f': return testhost::objectValue(object);
        default: return I(1);
    }
}

// Returns false and leaves value untouched when the kind has no wrong type, so the caller must
// skip that argument. A string is wrong for a number or a boolean even when it reads as a number,
// as "1" does.
bool refusedValue(char letter, NPVariant* value) {
    switch (letter) {
        case 'y': return false;
        case 's': case 'a': case 'f': *value = I(1); return true;
        default: *value = S("1"); return true;
    }
}

class RefusalAgreementTest : public ScriptCallTest {
protected:
    // The plug-in refuses the call, and the host's reason starts as expected.
    void expectRefused(const Checks& checks, const std::vector<NPVariant>& args, bool hasWindow,
                       const std::string& start) {
        // Starts as true so that a call which leaves the flag unwritten counts as served and fails
        // the test.
        bool served = true;
        // A row whose argument text is exactly "value" is a writable property and goes through an
        // assignment, which reads args[0]; args must not be empty for it.
        const bool property = std::strcmp(checks.arguments, "value") == 0;
        if (property) {
            served = assign(checks.name, args[0]);
        } else {
            call(checks.name, args, &served);
        }
        EXPECT_FALSE(served) << "the plug-in served it";
        const std::string reason =
            refusalReason(checks.name, args.data(), static_cast<uint32_t>(args.size()), hasWindow);
        // Only the start is compared. With two arguments needed, "it takes 2 argument" matches "it
        // takes 2 arguments, 1 given", and the singular form matches in the same way. A reason
        // shorter than start is no error for substr; it simply differs.
        EXPECT_EQ(start, reason.substr(0, start.size())) << reason;
    }

    void expectEveryRefusal(bool hasWindow) {
        for (const Checks& checks : kEveryName) {
            const bool property = std::strcmp(checks.arguments, "value") == 0;
            std::vector<NPVariant> args;
            for (const char* letter = checks.kinds; *letter; ++letter) args.push_back(taken(*letter, script_));
            const size_t needs = args.size();
            if (!hasWindow) {
                // Rows with the object None do not need the window, so its absence is no reason to
                // refuse them.
                if (std::strcmp(checks.object, "None") == 0) continue;
                SCOPED_TRACE(std::string(checks.name) + " without a window");
                expectRefused(checks, args, false, "the plug-in has no window yet");
                continue;
            }
            // An assignment carries its one value every time, so a property cannot be called
            // short; this also keeps args[0] valid in expectRefused.
            if (needs > 0 && !property) {
                SCOPED_TRACE(std::string(checks.name) + " one argument short");
                std::vector<NPVariant> shorter(args.begin(), args.end() - 1);
                expectRefused(checks, shorter, true, "it takes " + std::to_string(needs) + " argument");
            }
            for (size_t index = 0; index < needs; ++index) {
                // A fresh copy for each index, so exactly one argument is wrong and the reason
                // must name that index.
                std::vector<NPVariant> wrong = args;
                if (!refusedValue(checks.kinds[index], &wrong[index])) continue;
                SCOPED_TRACE(std::string(checks.name) + " with argument " + std::to_string(index) + " of another type");
                expectRefused(checks, wrong, true, "argument " + std::to_string(index) + " `");
            }
        }
    }
};

TEST_F(RefusalAgreementTest, TheMissingWindowIsWhatThePluginRefusesFor) {
    createWithoutWindow();
    expectEveryRefusal(false);
}

TEST_F(RefusalAgreementTest, TheArgumentNamedIsWhatThePluginRefusesFor) {
    attach();
    // Taken after attaching, so that calls made by the setup do not count.
    const size_t mark = journal().size();
    expectEveryRefusal(true);
    EXPECT_EQ(mark, journal().size()) << "a refused call reached the library";
}

TEST_F(RefusalAgreementTest, TheMissingAnalysisObjectIsWhatThePluginRefusesFor) {
    attachWithoutAnalysis();
    for (const Checks& checks : kEveryName) {
        if (std::strcmp(checks.object, "Analysis") != 0) continue;
        SCOPED_TRACE(checks.name);
        std::vector<NPVariant> args;
        for (const char* letter = checks.kinds; *letter; ++letter) args.push_back(taken(*letter, script_));
        // All arguments are right and the window is there, which leaves the absent analysis object
        // as the one cause.
        expectRefused(checks, args, true, "the plug-in has no analysis object");
    }
}

}  // namespace
