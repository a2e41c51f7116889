// The module's Win32 calls, seen by pointing its imports at recording wrappers.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "testhost/Host.h"

namespace testhost::detail {

struct TrackedRecord {
    void* block;
    int frees;
};

struct Win32Books {
    bool keepCalls = true;
    std::vector<Win32Call> calls;
    // Newest last; a freed address may come back as a new record.
    std::vector<TrackedRecord> records;
};
Win32Books& win32Books();

// The module's own heap, seen through its imports of the C runtime's allocator
// (operator new and the standard containers come down to them): the blocks it
// took since its imports were patched and has not given back, and the
// allocation that is made to fail. The module may allocate on any thread.
struct ModuleHeapBooks {
    std::mutex lock;
    std::unordered_set<void*> live;
    int failCountdown = 0;  // the allocation that brings it to 0 answers null
};
ModuleHeapBooks& moduleHeapBooks();

// Points the module's imports of the watched functions at the wrappers.
// Answers how many import slots now lead to a wrapper.
int patchImports(HMODULE module);

}  // namespace testhost::detail
