#include "events/FailureGuard.h"

#include <windows.h>

#include <csetjmp>

namespace {

bool callCatchingOwnExceptions(void (*fn)(void*), void* context) {
    try {
        fn(context);
        return true;
    } catch (...) {
        return false;
    }
}

// Informational exceptions (debug output, thread naming) are raised to be
// continued by whoever listens for them; they are no failure of the call.
bool isFailure(DWORD code) {
    return (code >> 30) != 1;
}

}  // namespace

#ifdef _MSC_VER

bool callGuarded(void (*fn)(void*), void* context) {
    __try {
        return callCatchingOwnExceptions(fn, context);
    } __except (isFailure(GetExceptionCode()) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH) {
        return false;
    }
}

#else

namespace {

// An exception frame of our own on the thread's chain. The two words after the
// registration are laid out as in the C runtime's own frames (no scope table,
// no try level), because the runtime's setjmp and longjmp read them from the
// frame on top of the chain; so they find nothing to unwind in ours.
struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD registration;
    void* scopeTable;
    LONG tryLevel;
    std::jmp_buf resume;
};

EXCEPTION_DISPOSITION NTAPI guardHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    if (!isFailure(record->ExceptionCode)) return ExceptionContinueSearch;

    // Kept in memory: unwinding need not preserve the registers that may hold it.
    GuardFrame* volatile frame = static_cast<GuardFrame*>(establisherFrame);
    // Lets the frames between the failure and ours clean up, and takes them off the chain.
    RtlUnwind(&frame->registration, nullptr, record, nullptr);
    std::longjmp(frame->resume, 1);
}

NT_TIB volatile* threadInformation() {
    return reinterpret_cast<NT_TIB*>(NtCurrentTeb());
}

}  // namespace

bool callGuarded(void (*fn)(void*), void* context) {
    GuardFrame frame;
    frame.registration.Next = threadInformation()->ExceptionList;
    frame.registration.Handler = guardHandler;
    frame.scopeTable = nullptr;
    frame.tryLevel = -1;
    threadInformation()->ExceptionList = &frame.registration;

    volatile bool returned = false;
    if (setjmp(frame.resume) == 0) returned = callCatchingOwnExceptions(fn, context);

    threadInformation()->ExceptionList = frame.registration.Next;
    return returned;
}

#endif
