// The failure guard: a call that leaves the module, its failures caught and its owners given back.
#include "guard/FailureGuard.h"

#include <windows.h>

#include <malloc.h>

#include <csetjmp>
#include <cstdint>

#include "guard/GuardedOwner.h"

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

// The overflow used up the stack's guard page; without a new one the next
// overflow on this thread could not be reported at all.
void recoverFrom(DWORD failure) {
    if (failure == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
}

}  // namespace

#ifdef _MSC_VER

namespace {

// Runs while the abandoned frames are still intact, before they are unwound.
int releaseIfFailure(DWORD code, const GuardedOwner* mark, DWORD* failure) {
    if (!isFailure(code)) return EXCEPTION_CONTINUE_SEARCH;
    *failure = code;
    GuardedOwner::releaseNewerThan(mark);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool callGuarded(void (*fn)(void*), void* context) {
    const GuardedOwner* const mark = GuardedOwner::newest();
    DWORD failure = 0;
    __try {
        return callCatchingOwnExceptions(fn, context);
    } __except (releaseIfFailure(GetExceptionCode(), mark, &failure)) {
        recoverFrom(failure);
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
    const GuardedOwner* mark;  // the newest owner when the guard began
    volatile DWORD failure;
};

NT_TIB volatile* threadInformation() {
    return reinterpret_cast<NT_TIB*>(NtCurrentTeb());
}

// Unwinds the exception frames that lie deeper on the stack than `address`
// (frames of other code, such as the host's or the control library's), so that
// their own cleanup runs in stack order with the module's owners.
void unwindFramesDeeperThan(const void* address, GuardFrame* frame, EXCEPTION_RECORD* record) {
    EXCEPTION_REGISTRATION_RECORD* const newest = threadInformation()->ExceptionList;
    EXCEPTION_REGISTRATION_RECORD* target = newest;
    while (target != &frame->registration &&
           reinterpret_cast<uintptr_t>(target) < reinterpret_cast<uintptr_t>(address)) {
        target = target->Next;
    }
    if (target != newest) RtlUnwind(target, nullptr, record, nullptr);
}

EXCEPTION_DISPOSITION NTAPI guardHandler(EXCEPTION_RECORD* record, void* establisherFrame, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
    if (!isFailure(record->ExceptionCode)) return ExceptionContinueSearch;

    // Kept in memory: unwinding need not preserve the registers that may hold it.
    GuardFrame* volatile frame = static_cast<GuardFrame*>(establisherFrame);
    frame->failure = record->ExceptionCode;
    // The abandoned frames are intact until the jump below; their owners are
    // released here, each after the frames of other code deeper than it.
    for (GuardedOwner* owner = GuardedOwner::newest(); owner && owner != frame->mark;
         owner = GuardedOwner::newest()) {
        unwindFramesDeeperThan(owner, frame, record);
        GuardedOwner::releaseNewest();
    }
    RtlUnwind(&frame->registration, nullptr, record, nullptr);
    std::longjmp(frame->resume, 1);
}

}  // namespace

bool callGuarded(void (*fn)(void*), void* context) {
    GuardFrame frame;
    frame.registration.Next = threadInformation()->ExceptionList;
    frame.registration.Handler = guardHandler;
    frame.scopeTable = nullptr;
    frame.tryLevel = -1;
    frame.mark = GuardedOwner::newest();
    frame.failure = 0;
    threadInformation()->ExceptionList = &frame.registration;

    volatile bool returned = false;
    if (setjmp(frame.resume) == 0) returned = callCatchingOwnExceptions(fn, context);

    threadInformation()->ExceptionList = frame.registration.Next;
    if (!returned) recoverFrom(frame.failure);
    return returned;
}

#endif
