// The front's one count of refusals, under a lock of its own, its lines into the log.
#include "vantorhost/companion/front/Refusals.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

#include "vantorhost/companion/common/Log.h"

namespace companion {

namespace {

// Gathers refusals from several threads into one set of counts, guarded with the table of
// connection peers by a single lock. Text is formatted before the lock is taken; a connection's
// refusal then finds its peer in the table, which refusalPeer() fills and refusalPeerGone()
// clears. The tick and the flush work on the same counts.
struct FrontRefusals {
    std::mutex lock;
    RefusalCounts counts{[](const std::string& line) { logLine("%s", line.c_str()); },
                         [] { return static_cast<uint64_t>(GetTickCount64()); }};
    std::map<uint64_t, std::string> peers;  // open connections only
};

FrontRefusals& front() {
    // Created on first use, which the language makes safe between threads, and never deleted, so a
    // refusal during shutdown still finds it.
    static FrontRefusals* instance = new FrontRefusals();  // lives past every static destructor
    return *instance;
}

std::string formatted(const char* format, va_list args) {
    char buffer[1024];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0) return std::string();
    // vsnprintf answers the length the whole text needed: for 2000 characters the buffer holds the
    // first 1023 and a terminator, and those 1023 are kept.
    return std::string(buffer, length < static_cast<int>(sizeof buffer) ? length : sizeof buffer - 1);
}

}  // namespace

void refusalLine(const RefusalKind& kind, const std::string& peer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted(format, args);
    va_end(args);
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    refusals.counts.refused(kind, peer, line);
}

void connectionRefusal(uint64_t connection, const RefusalKind& kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted(format, args);
    va_end(args);
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    auto found = refusals.peers.find(connection);
    if (found == refusals.peers.end()) {
        // Written with the lock held, which is not recursive, so logLine must not come back into
        // these functions.
        logLine("%s", line.c_str());
        return;
    }
    refusals.counts.refused(kind, found->second, line);
}

void refusalPeer(uint64_t connection, const std::string& peer) {
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    refusals.peers[connection] = peer;
}

void refusalPeerGone(uint64_t connection) {
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    // Keeps the table from growing with every connection served. A later refusal of this
    // connection is written directly, uncounted.
    refusals.peers.erase(connection);
}

void refusalsTick() {
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    refusals.counts.tick();
}

void refusalsFlush() {
    FrontRefusals& refusals = front();
    std::lock_guard<std::mutex> guard(refusals.lock);
    refusals.counts.flush();
}

}  // namespace companion
