// The module's Win32 calls, seen by pointing its imports at recording wrappers.
#pragma once

#include <windows.h>

#include <string>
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

// Points the module's imports of the watched functions at the wrappers.
// Answers how many import slots now lead to a wrapper.
int patchImports(HMODULE module);

}  // namespace testhost::detail
