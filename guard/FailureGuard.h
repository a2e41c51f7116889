// Runs a call that leaves the module (a page listener inside the host) so that
// a failure inside it comes back as a false answer instead of ending the
// browser: structured exceptions (access violations, exceptions the host
// raises, a stack overflow) and C++ exceptions of the module's own.
//
// Recovery abandons the frames between the guard and the failure. Before it
// resumes, the guard gives back every GuardedOwner those frames held, so the
// module goes on as if the call had never begun; after a stack overflow it
// re-arms the stack's guard page, so that the next overflow is caught too.
#pragma once

// True when fn(context) returned normally.
bool callGuarded(void (*fn)(void*), void* context);

// Whether a call that leaves the module runs under callGuarded. Off is for a
// caller whose own caller is the library that failed and must see it.
enum class Guard { On, Off };
