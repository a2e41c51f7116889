// Runs a call that leaves the module (a page listener inside the host) so that
// a failure inside it comes back as a false answer instead of ending the
// browser: structured exceptions (access violations, exceptions the host
// raises) and C++ exceptions of the module's own.
#pragma once

// True when fn(context) returned normally.
bool callGuarded(void (*fn)(void*), void* context);
