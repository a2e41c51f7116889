// The folder the stand-in control reports as its installation: its own, unless a test set another.
#include "standins/korvessa/InstallPath.h"

#include <mutex>

#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {
namespace {

std::mutex pathMutex;
// A flag of its own, so that an empty string can also be set as the folder.
bool overridden = false;
std::string overridePath;

std::string ownFolder() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(ownModule(), path, MAX_PATH);
    // A path that does not fit makes the call return MAX_PATH, and a failure returns 0; both give
    // an empty folder instead of a cut path.
    std::string folder(path, length < MAX_PATH ? length : 0);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

}  // namespace

HMODULE ownModule() {
    HMODULE module = nullptr;
    // Finds the module by an address inside it, so its file name need not be known. The reference
    // count stays as it is, so callers must not free the handle.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ownModule), &module);
    return module;
}

std::string installFolder() {
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        if (overridden) return overridePath;
    }
    return ownFolder();
}

void resetInstallPath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    overridden = false;
    overridePath.clear();
}

}  // namespace kvs

KVS_TEST_API void KvsSetInstallPath(const char* folder) {
    if (!folder) {
        // Must come before the lock below, because resetInstallPath takes the same non-recursive
        // mutex.
        kvs::resetInstallPath();
        return;
    }
    std::lock_guard<std::mutex> lock(kvs::pathMutex);
    kvs::overridden = true;
    kvs::overridePath = folder;
}
