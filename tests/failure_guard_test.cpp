// The guard around a page listener's call, called directly: what counts as a
// failure, what passes through to whoever handles it further out, guards
// inside guards, the thread's exception chain after the guard is left, the
// owners in the frames it abandons, and stack overflows.
#include <windows.h>

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "guard/FailureGuard.h"
#include "guard/GuardedOwner.h"

namespace {

// Read through a variable offset: with a constant one the optimiser takes the
// thread block's address for an out-of-bounds access and warns.
volatile DWORD threadInformationSelf = offsetof(NT_TIB, Self);

NT_TIB volatile* threadInformation() {
    return reinterpret_cast<NT_TIB*>(__readfsdword(threadInformationSelf));
}

// The thread's chain of exception frames, as the system walks it.
EXCEPTION_REGISTRATION_RECORD* exceptionChain() {
    return threadInformation()->ExceptionList;
}

enum class Failure {
    None,
    RaisedError,           // what a failing host call raises
    RaisedNoncontinuable,
    RaisedWarning,
    MsvcCppException,      // what an MSVC-built browser's throw looks like from here
    AccessViolation,       // a bad read rather than RaiseException
    DivideByZero,
    OwnCppException,       // the module's own throw
    OwnCppNonStdException,
};

struct Call {
    Failure failure = Failure::None;
    int started = 0;
    int finished = 0;  // counted only when the failure let the call go on
};

int* volatile badAddress = reinterpret_cast<int*>(0x10);
volatile int zero = 0;
volatile int seven = 7;

void fail(Failure failure) {
    switch (failure) {
    case Failure::None:
        break;
    case Failure::RaisedError:
        RaiseException(0xE0564C01, 0, 0, nullptr);
        break;
    case Failure::RaisedNoncontinuable:
        RaiseException(0xE0564C02, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        break;
    case Failure::RaisedWarning:
        RaiseException(0x80564C03, 0, 0, nullptr);
        break;
    case Failure::MsvcCppException: {
        const ULONG_PTR information[3] = {0x19930520, 0, 0};
        RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, information);
        break;
    }
    case Failure::AccessViolation:
        zero = *badAddress;
        break;
    case Failure::DivideByZero:
        zero = seven / zero;
        break;
    case Failure::OwnCppException:
        throw std::runtime_error("listener");
    case Failure::OwnCppNonStdException:
        throw 7;
    }
}

void run(void* context) {
    Call* call = static_cast<Call*>(context);
    ++call->started;
    fail(call->failure);
    ++call->finished;
}

struct FailureCase {
    const char* what;
    Failure failure;
};

const FailureCase kFailures[] = {
    {"RaiseException with an error code", Failure::RaisedError},
    {"a noncontinuable exception", Failure::RaisedNoncontinuable},
    {"RaiseException with a warning code", Failure::RaisedWarning},
    {"an MSVC C++ exception", Failure::MsvcCppException},
    {"an access violation", Failure::AccessViolation},
    {"an integer division by zero", Failure::DivideByZero},
    {"a C++ exception of the module", Failure::OwnCppException},
    {"a C++ exception that is no std::exception", Failure::OwnCppNonStdException},
};

TEST(FailureGuardTest, ACallThatReturnsAnswersTrueAndLeavesTheChainAsItWas) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    Call call;
    EXPECT_TRUE(callGuarded(run, &call));
    EXPECT_EQ(call.started, 1);
    EXPECT_EQ(call.finished, 1);
    EXPECT_EQ(exceptionChain(), chain);
}

TEST(FailureGuardTest, EveryKindOfFailureEndsTheCallAndAnswersFalse) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.what);
        Call call;
        call.failure = failure.failure;
        EXPECT_FALSE(callGuarded(run, &call));
        EXPECT_EQ(call.started, 1);
        EXPECT_EQ(call.finished, 0) << "the call went on after its failure";
        EXPECT_EQ(exceptionChain(), chain) << "the guard's frame is still on the chain";
    }
}

TEST(FailureGuardTest, TheChainIsRestoredAfterManyFailuresInARow) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    int falseAnswers = 0;
    for (int round = 0; round < 300; ++round) {
        for (const FailureCase& failure : kFailures) {
            Call call;
            call.failure = failure.failure;
            if (!callGuarded(run, &call)) ++falseAnswers;
            ASSERT_EQ(exceptionChain(), chain) << failure.what << " in round " << round;
        }
    }
    EXPECT_EQ(falseAnswers, 300 * static_cast<int>(sizeof kFailures / sizeof kFailures[0]));
    // The thread still handles a failure after all of them.
    Call last;
    last.failure = Failure::AccessViolation;
    EXPECT_FALSE(callGuarded(run, &last));
}

// ---- Guards inside guards ----------------------------------------------------------

struct NestedCall {
    Failure innerFailure = Failure::None;
    Failure outerFailureAfterInner = Failure::None;
    bool innerAnswer = false;
    Call inner;
    int outerFinished = 0;
};

void runNested(void* context) {
    NestedCall* call = static_cast<NestedCall*>(context);
    call->inner.failure = call->innerFailure;
    call->innerAnswer = callGuarded(run, &call->inner);
    fail(call->outerFailureAfterInner);
    ++call->outerFinished;
}

TEST(FailureGuardTest, AFailureIsCaughtByTheInnermostGuardOnly) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    const struct {
        const char* what;
        Failure inner;
        Failure outerAfterInner;
        bool innerAnswer;
        bool outerAnswer;
    } cases[] = {
        {"no failure", Failure::None, Failure::None, true, true},
        {"inner raises", Failure::RaisedError, Failure::None, false, true},
        {"inner faults", Failure::AccessViolation, Failure::None, false, true},
        {"inner throws", Failure::OwnCppException, Failure::None, false, true},
        {"outer raises after inner returned", Failure::None, Failure::RaisedError, true, false},
        {"both fail", Failure::AccessViolation, Failure::RaisedError, false, false},
    };
    for (const auto& nested : cases) {
        SCOPED_TRACE(nested.what);
        NestedCall call;
        call.innerFailure = nested.inner;
        call.outerFailureAfterInner = nested.outerAfterInner;
        EXPECT_EQ(callGuarded(runNested, &call), nested.outerAnswer);
        EXPECT_EQ(call.innerAnswer, nested.innerAnswer);
        EXPECT_EQ(call.outerFinished, nested.outerAnswer ? 1 : 0);
        EXPECT_EQ(exceptionChain(), chain);
    }
}

// ---- Exceptions that are no failure ------------------------------------------------

// A frame of the test's own outside the guard, as a browser would have around
// its call into the module: it continues the informational exceptions that
// reach it and counts them.
DWORD continuedCode = 0;
int continuedCount = 0;

EXCEPTION_DISPOSITION NTAPI continueInformational(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    if (record->ExceptionCode != continuedCode) return ExceptionContinueSearch;
    ++continuedCount;
    return ExceptionContinueExecution;
}

void raiseInformational(void* context) {
    Call* call = static_cast<Call*>(context);
    ++call->started;
    // The argument layout of the debug-output exception: length, then text.
    const char text[] = "informational\n";
    const ULONG_PTR information[2] = {sizeof text, reinterpret_cast<ULONG_PTR>(text)};
    RaiseException(continuedCode, 0, 2, information);
    ++call->finished;
}

TEST(FailureGuardTest, InformationalExceptionsPassThroughToTheFramesOutside) {
    const DWORD codes[] = {
        0x40010006,  // debug output
        0x60564C04,  // any other informational code, here one of our own
    };
    for (DWORD code : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        EXCEPTION_REGISTRATION_RECORD outside = {};
        outside.Next = exceptionChain();
        outside.Handler = continueInformational;
        threadInformation()->ExceptionList = &outside;
        continuedCode = code;
        continuedCount = 0;

        Call call;
        const bool answer = callGuarded(raiseInformational, &call);

        EXPECT_EQ(exceptionChain(), &outside);
        threadInformation()->ExceptionList = outside.Next;
        EXPECT_TRUE(answer);
        EXPECT_EQ(continuedCount, 1) << "the exception did not reach the frame outside the guard";
        EXPECT_EQ(call.finished, 1) << "the call did not go on where the exception was raised";
    }
}

// ---- Owners in the abandoned frames ---------------------------------------------

// An owner that writes its name into a log when it gives back what it holds.
class LoggingOwner : public GuardedOwner {
public:
    LoggingOwner(const char* name, std::vector<std::string>& log) : name_(name), log_(&log), held_(true) {}
    ~LoggingOwner() { release(); }

private:
    void release() override {
        if (!held_) return;
        held_ = false;
        log_->push_back(name_);
    }

    const char* name_;
    std::vector<std::string>* log_;
    bool held_;
};

struct OwnedCall {
    Failure failure = Failure::None;
    std::vector<std::string> log;
    bool finished = false;
};

void failHoldingOne(OwnedCall& call) {
    LoggingOwner inner("inner", call.log);
    fail(call.failure);
}

void runHoldingTwo(void* context) {
    OwnedCall& call = *static_cast<OwnedCall*>(context);
    LoggingOwner outer("outer", call.log);
    failHoldingOne(call);
    call.log.push_back("returned");
    call.finished = true;
}

TEST(FailureGuardTest, EveryFailureGivesBackTheOwnersOfTheAbandonedFramesNewestFirst) {
    std::vector<std::string> outsideLog;
    LoggingOwner outside("outside the guard", outsideLog);
    const GuardedOwner* const newest = GuardedOwner::newest();
    ASSERT_EQ(newest, static_cast<const GuardedOwner*>(&outside));

    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.what);
        OwnedCall call;
        call.failure = failure.failure;
        EXPECT_FALSE(callGuarded(runHoldingTwo, &call));
        EXPECT_FALSE(call.finished);
        EXPECT_EQ(call.log, (std::vector<std::string>{"inner", "outer"}));
        EXPECT_EQ(GuardedOwner::newest(), newest) << "an abandoned owner is still on the stack";
    }
    EXPECT_TRUE(outsideLog.empty()) << "an owner outside the guard was given back";

    OwnedCall returning;
    EXPECT_TRUE(callGuarded(runHoldingTwo, &returning));
    EXPECT_EQ(returning.log, (std::vector<std::string>{"inner", "returned", "outer"}));
    EXPECT_EQ(GuardedOwner::newest(), newest);
}

struct NestedOwnedCall {
    Failure innerFailure = Failure::None;
    Failure outerFailureAfterInner = Failure::None;
    OwnedCall inner;
    std::vector<std::string> log;
};

void runNestedHolding(void* context) {
    NestedOwnedCall& call = *static_cast<NestedOwnedCall*>(context);
    LoggingOwner outer("outer frame", call.log);
    call.inner.failure = call.innerFailure;
    callGuarded(runHoldingTwo, &call.inner);
    call.log.push_back("inner guard left");
    LoggingOwner later("later", call.log);
    fail(call.outerFailureAfterInner);
}

TEST(FailureGuardTest, EachGuardGivesBackOnlyTheOwnersNewerThanItself) {
    const GuardedOwner* const newest = GuardedOwner::newest();
    const struct {
        const char* what;
        Failure inner;
        Failure outerAfterInner;
        std::vector<std::string> innerLog;
        std::vector<std::string> outerLog;
    } cases[] = {
        {"inner fails", Failure::AccessViolation, Failure::None, {"inner", "outer"},
         {"inner guard left", "later", "outer frame"}},
        {"outer fails after inner returned", Failure::None, Failure::RaisedError, {"inner", "returned", "outer"},
         {"inner guard left", "later", "outer frame"}},
        {"both fail", Failure::RaisedError, Failure::AccessViolation, {"inner", "outer"},
         {"inner guard left", "later", "outer frame"}},
    };
    for (const auto& nested : cases) {
        SCOPED_TRACE(nested.what);
        NestedOwnedCall call;
        call.innerFailure = nested.inner;
        call.outerFailureAfterInner = nested.outerAfterInner;
        callGuarded(runNestedHolding, &call);
        EXPECT_EQ(call.inner.log, nested.innerLog);
        EXPECT_EQ(call.log, nested.outerLog);
        EXPECT_EQ(GuardedOwner::newest(), newest);
    }
}

// A frame of other code between two owners, with an exception frame of its own
// as the host's or the control library's frames have: its cleanup runs in
// stack order, after the owner deeper than it and before the one above it.
std::vector<std::string>* foreignLog = nullptr;

EXCEPTION_DISPOSITION NTAPI logForeignUnwind(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) foreignLog->push_back("foreign frame");
    return ExceptionContinueSearch;
}

// Each called through a pointer, so that the owners and the foreign frame get
// frames of their own, in call order, however the optimiser would lay out one.
void (*volatile holdOneAndFail)(OwnedCall&) = failHoldingOne;

void runThroughForeignFrame(OwnedCall& call) {
    EXCEPTION_REGISTRATION_RECORD foreign = {};
    foreign.Next = exceptionChain();
    foreign.Handler = logForeignUnwind;
    threadInformation()->ExceptionList = &foreign;
    holdOneAndFail(call);
    threadInformation()->ExceptionList = foreign.Next;
}

void (*volatile callThroughForeignFrame)(OwnedCall&) = runThroughForeignFrame;

void runOwnerForeignOwner(void* context) {
    OwnedCall& call = *static_cast<OwnedCall*>(context);
    LoggingOwner outer("outer", call.log);
    callThroughForeignFrame(call);
    call.finished = true;
}

TEST(FailureGuardTest, FramesOfOtherCodeAreUnwoundInStackOrderWithTheOwners) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    OwnedCall call;
    call.failure = Failure::AccessViolation;
    foreignLog = &call.log;
    EXPECT_FALSE(callGuarded(runOwnerForeignOwner, &call));
    foreignLog = nullptr;
    EXPECT_EQ(call.log, (std::vector<std::string>{"inner", "foreign frame", "outer"}));
    EXPECT_EQ(exceptionChain(), chain);
}

// ---- Stack overflow ----------------------------------------------------------------

volatile int recursionLimit = INT_MAX;

int recurse(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    if (depth == recursionLimit) return block[0];
    return recurse(depth + 1) + block[0];
}

void overflowTheStack(void* context) {
    std::vector<std::string>& log = *static_cast<std::vector<std::string>*>(context);
    LoggingOwner owner("owner", log);
    recurse(0);
    log.push_back("returned");
}

// Whether a guard page lies below the stack in use, between it and the end of
// the thread's stack: without one the next overflow cannot be reported.
bool stackHasGuardPageBelow() {
    volatile char here = 0;
    const char* const inUse = const_cast<const char*>(&here);
    MEMORY_BASIC_INFORMATION region = {};
    if (!VirtualQuery(inUse, &region, sizeof region)) return false;
    for (const char* address = static_cast<const char*>(region.AllocationBase); address < inUse;) {
        if (!VirtualQuery(address, &region, sizeof region)) return false;
        if (region.State == MEM_COMMIT && (region.Protect & PAGE_GUARD)) return true;
        address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    }
    return false;
}

TEST(FailureGuardTest, EachOfSeveralStackOverflowsOnOneThreadIsRecovered) {
    EXCEPTION_REGISTRATION_RECORD* const chain = exceptionChain();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(testing::Message() << "overflow " << round);
        std::vector<std::string> log;
        ASSERT_FALSE(callGuarded(overflowTheStack, &log));
        EXPECT_EQ(log, (std::vector<std::string>{"owner"}));
        EXPECT_EQ(exceptionChain(), chain);
        ASSERT_TRUE(stackHasGuardPageBelow()) << "the stack's guard page was not set up again";
    }
    // The thread's stack still serves an ordinary failure and a deep call.
    Call after;
    after.failure = Failure::AccessViolation;
    EXPECT_FALSE(callGuarded(run, &after));
    recursionLimit = 64;
    EXPECT_EQ(recurse(0), 64 + 64 * 63 / 2);
    recursionLimit = INT_MAX;
}

}  // namespace
