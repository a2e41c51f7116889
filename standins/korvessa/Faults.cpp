// The members a test has made fault with an access violation.
#include "standins/korvessa/Faults.h"

#include <mutex>
#include <set>
#include <string>

#include "standins/korvessa/KorvessaTestApi.h"

namespace kvs {
namespace {

std::mutex faultsMutex;
std::set<std::string> faulting;

// The lowest addresses are never mapped on Windows, so reading here faults. Both variables are
// volatile to keep the compiler from dropping the read.
int* volatile badAddress = reinterpret_cast<int*>(0x10);
volatile int readThroughBadAddress = 0;

// A function of its own, so that the lock is released before the fault comes; otherwise
// faultsMutex could stay locked after it.
bool asked(const char* function) {
    std::lock_guard<std::mutex> lock(faultsMutex);
    return faulting.count(function) != 0;
}

}  // namespace

// Nothing with a destructor is alive here when the fault comes.
void faultIfAsked(const char* function) {
    if (function && asked(function)) readThroughBadAddress = *badAddress;
}

void clearFaults() {
    std::lock_guard<std::mutex> lock(faultsMutex);
    faulting.clear();
}

}  // namespace kvs

KVS_TEST_API void KvsSetFault(const char* function) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(kvs::faultsMutex);
    kvs::faulting.insert(function);
}
