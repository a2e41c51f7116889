// The guard around a page listener's call, called directly: what counts as a
// failure, what passes through to whoever handles it further out, guards
// inside guards, and the thread's exception chain after the guard is left.
#include <windows.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "events/FailureGuard.h"
#include "gtest/gtest.h"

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

}  // namespace
