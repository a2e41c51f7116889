// The companion's connections shared among origins, processes and sockets that have not said hello.
#include "vantorhost/companion/front/ConnectionShares.h"

namespace companion {

// Room is made by number: numbers rise with each accept, so the set's first entry has waited
// longest. With 128 waiting and 5 the lowest, 5 is answered. Its record stays in sockets_ until
// closed() gives back its process count.
uint64_t ConnectionShares::accepted(uint64_t socket) {
    uint64_t makesRoom = 0;
    if (waiting_.size() >= static_cast<size_t>(kMaxWaitingSockets)) {
        makesRoom = *waiting_.begin();
        waiting_.erase(waiting_.begin());  // no longer waiting: it is being closed, and its room is the newcomer's
    }
    sockets_[socket];
    waiting_.insert(socket);
    return makesRoom;
}

ConnectionShares::Verdict ConnectionShares::hello(uint64_t socket, const std::string& origin) {
    auto found = sockets_.find(socket);
    // An unknown socket or a repeated hello changes no count.
    if (found == sockets_.end() || found->second.joined) return Verdict::Admitted;
    // The socket stops waiting even if it is refused below, and joined then stays false, so
    // closed() lowers neither joined_ nor its origin's count.
    waiting_.erase(socket);
    if (joined_ >= kMaxConnections) return Verdict::TooManyOpen;
    // This makes the entry at 0 for a new origin, which is below the limit and so raised at once;
    // no refusal leaves an empty entry behind.
    int& ofOrigin = ofOrigin_[origin];
    if (ofOrigin >= kMaxConnectionsPerOrigin) return Verdict::TooManyOfOrigin;
    ++ofOrigin;
    ++joined_;
    found->second.joined = true;
    found->second.origin = origin;
    return Verdict::Admitted;
}

ConnectionShares::Verdict ConnectionShares::processNamed(uint64_t socket, uint32_t process) {
    auto found = sockets_.find(socket);
    // Process 0 means not named yet, and the first name given stands.
    if (found == sockets_.end() || process == 0 || found->second.process != 0) return Verdict::Admitted;
    int& ofProcess = ofProcess_[process];
    // A process's 17th socket is refused with the count still at 16 and its own process still 0,
    // so its close takes nothing off the other sixteen.
    if (ofProcess >= kMaxConnectionsPerProcess) return Verdict::TooManyOfProcess;
    ++ofProcess;
    found->second.process = process;
    return Verdict::Admitted;
}

void ConnectionShares::closed(uint64_t socket) {
    auto found = sockets_.find(socket);
    if (found == sockets_.end()) return;
    waiting_.erase(socket);
    // A reference into the map, so the record is erased last.
    const Socket& gone = found->second;
    if (gone.joined) {
        --joined_;
        auto origin = ofOrigin_.find(gone.origin);
        // A joined socket's origin has an entry of at least 1, so the lookup needs no check.
        // Entries at zero are dropped, or the map would keep every origin ever seen.
        if (--origin->second == 0) ofOrigin_.erase(origin);
    }
    if (gone.process != 0) {
        auto process = ofProcess_.find(gone.process);
        if (--process->second == 0) ofProcess_.erase(process);
    }
    sockets_.erase(found);
}

std::string sharesRefusalText(ConnectionShares::Verdict verdict) {
    switch (verdict) {
        case ConnectionShares::Verdict::Admitted: break;
        case ConnectionShares::Verdict::TooManyOpen:
            return std::to_string(kMaxConnections) + " connections are open, the most there may be";
        case ConnectionShares::Verdict::TooManyOfOrigin:
            return "its origin has " + std::to_string(kMaxConnectionsPerOrigin) + " connections open, the most one origin may have";
        case ConnectionShares::Verdict::TooManyOfProcess:
            return "its process has " + std::to_string(kMaxConnectionsPerProcess) +
                   " connections open, the most one process may have";
    }
    return std::string();
}

}  // namespace companion
