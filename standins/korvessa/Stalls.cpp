// The members a test has made block for good, as a call that never returns.
#include "standins/korvessa/Stalls.h"

#include <mutex>
#include <set>
#include <string>

#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {
namespace {

std::mutex stallsMutex;
std::set<std::string> stalling;

bool asked(const char* function) {
    std::lock_guard<std::mutex> lock(stallsMutex);
    return stalling.count(function) != 0;
}

}  // namespace

void stallIfAsked(const char* function) {
    if (!function || !asked(function)) return;
    // The mutex is already released here, so other threads can still change the set; clearing it
    // does not wake this thread.
    for (;;) Sleep(INFINITE);
}

void clearStalls() {
    std::lock_guard<std::mutex> lock(stallsMutex);
    stalling.clear();
}

}  // namespace kvs

KVS_TEST_API void KvsSetStall(const char* function) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(kvs::stallsMutex);
    kvs::stalling.insert(function);
}
