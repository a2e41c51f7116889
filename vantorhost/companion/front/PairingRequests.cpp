// The queue of pairing requests, fair across origins, and the lockouts of origins that ask too often.
#include "vantorhost/companion/front/PairingRequests.h"

#include <algorithm>

#include "vantorhost/companion/common/Log.h"

namespace companion {

namespace {

// Keeps a queue for each origin and a single shown slot, and moves requests from one to the other.
// ask() checks the origin's lock and its number of pending requests, queues the request and lets
// showNext() fill the slot if it is free. end() takes a request out wherever it is, records a
// strike unless it paired, and fills the slot again when that became free; expire() goes through
// end() as well. Strikes age out in forget(), which runs before counts are read, so the times
// passed in must not go backwards.
std::string counted(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Rounds up to whole seconds, so a wait that is not over never reads as "0 s": 1 ms gives "1 s",
// 59001 ms gives "1 min" and 552000 ms gives "9 min 12 s".
std::string durationText(uint64_t milliseconds) {
    const uint64_t seconds = (milliseconds + 999) / 1000;
    if (seconds < 60) return std::to_string(seconds) + " s";
    std::string text = std::to_string(seconds / 60) + " min";
    if (seconds % 60) text += " " + std::to_string(seconds % 60) + " s";
    return text;
}

// `refusal` is written only when the answer is false. The lock is checked before the pending
// count, so a locked origin hears about its wait even when it also has requests pending.
bool PairingRequests::ask(uint64_t connection, const std::string& origin, const std::string& code, uint64_t now,
                          RequestRefusal* refusal) {
    forget(now);
    Origin& record = origins_[origin];
    if (record.lockedUntil > now) {
        const bool guessed = record.wrongCodes.size() >= kWrongCodesBeforeLock;
        *refusal = {"pairing-locked",
                    "this origin's pairing requests had " +
                        (guessed ? counted(record.wrongCodes.size(), "wrong code", "wrong codes")
                                 : counted(record.unanswered.size(), "request denied, abandoned or unanswered",
                                           "requests denied, abandoned or unanswered")) +
                        " in the last " + durationText(kStrikeMilliseconds) + "; it may ask again in " +
                        durationText(record.lockedUntil - now)};
        return false;
    }
    // The shown request has left its queue, so it is added back here. With one shown and one
    // queued the origin is at its limit of 2, and a third is refused.
    const size_t pending = record.queued.size() + (shown_.serial && shown_.origin == origin ? 1 : 0);
    if (pending >= kPendingPerOrigin) {
        *refusal = {"busy", counted(pending, "pairing request", "pairing requests") +
                                " of this origin already wait for the operator, the most one origin may have; "
                                "ask again once one of them is answered"};
        return false;
    }
    record.queued.push_back({connection, code, ++arrivals_});
    showNext(now);
    return true;
}

// The shown request is looked at first, then each queue. Only the first ends in a call to
// showNext(), because taking out a queued request leaves the slot as it was.
bool PairingRequests::end(uint64_t connection, RequestEnd how, uint64_t now) {
    forget(now);
    if (shown_.serial && shown_.connection == connection) {
        // The origin is copied because the slot is emptied on the next line, and showNext() acts
        // only on an empty slot.
        const std::string origin = shown_.origin;
        shown_ = Shown();
        strike(origin, origins_[origin], how, now);
        showNext(now);
        return true;
    }
    for (auto& entry : origins_) {
        auto& queued = entry.second.queued;
        const auto found = std::find_if(queued.begin(), queued.end(), [connection](const Request& r) { return r.connection == connection; });
        if (found == queued.end()) continue;
        queued.erase(found);
        strike(entry.first, entry.second, how, now);
        return true;
    }
    return false;
}

// The deadline itself already counts as passed. One call ends at most one request; the one shown
// in its place gets a full consent time of its own.
uint64_t PairingRequests::expire(uint64_t now) {
    if (!shown_.serial || now < shown_.deadline) return 0;
    // Saved before end() clears the slot or puts another request in it.
    const uint64_t connection = shown_.connection;
    end(connection, RequestEnd::TimedOut, now);
    return connection;
}

// Codes of queued requests do not match: a code is good only while its dialog is up.
uint64_t PairingRequests::shownWithCode(const std::string& code) const {
    return shown_.serial && shown_.code == code ? shown_.connection : 0;
}

// Not const, because it drops old strikes before counting. After 1 wrong code it says that 2 more
// bring the wait; at 3 it says that the origin must wait.
std::string PairingRequests::warning(uint64_t now) {
    if (!shown_.serial) return std::string();
    forget(now);
    const size_t wrong = origins_[shown_.origin].wrongCodes.size();
    if (wrong == 0) return std::string();
    const std::string had = "This origin has had " + counted(wrong, "wrong code", "wrong codes") + " in the last " +
                            durationText(kStrikeMilliseconds);
    const std::string wait = durationText(kStrikeMilliseconds);
    if (wrong >= kWrongCodesBeforeLock) return had + ": it must wait " + wait + " before it may ask again.";
    return had + ": after " + std::to_string(kWrongCodesBeforeLock - wrong) + " more it must wait " + wait + ".";
}

size_t PairingRequests::waiting() const {
    size_t count = shown_.serial ? 1 : 0;
    for (const auto& entry : origins_) count += entry.second.queued.size();
    return count;
}

// Wrong codes and other failures are counted apart, so two of each do not lock an origin. A
// successful pairing adds no strike but does not erase earlier ones either.
void PairingRequests::strike(const std::string& origin, Origin& record, RequestEnd how, uint64_t now) {
    if (how == RequestEnd::Paired) return;
    const bool guess = how == RequestEnd::WrongCode;
    auto& strikes = guess ? record.wrongCodes : record.unanswered;
    strikes.push_back(now);
    if (strikes.size() < (guess ? kWrongCodesBeforeLock : kUnansweredBeforeLock)) return;
    // Requests already pending when the lock began can still end badly. Each such strike that
    // reaches the limit moves the end of the lock later, but the log line is written only when a
    // lock starts.
    const bool already = record.lockedUntil > now;
    record.lockedUntil = now + kStrikeMilliseconds;
    if (!already) {
        securityLine("pairing requests of %s are refused for %s: %s in the last %s", origin.c_str(),
                durationText(kStrikeMilliseconds).c_str(),
                guess ? counted(strikes.size(), "wrong code", "wrong codes").c_str()
                      : counted(strikes.size(), "request denied, abandoned or unanswered", "requests denied, abandoned or unanswered").c_str(),
                durationText(kStrikeMilliseconds).c_str());
    }
}

// Strikes older than their time no longer count. The records stay: their origins are the
// allowlist's, and an origin's last turn keeps the order fair.
void PairingRequests::forget(uint64_t now) {
    // A strike made at 1000 ms stops counting at 601000 ms exactly. `lockedUntil` is left alone,
    // so a lock runs its own full time.
    const auto old = [now](uint64_t when) { return when + kStrikeMilliseconds <= now; };
    for (auto& entry : origins_) {
        auto& record = entry.second;
        record.wrongCodes.erase(std::remove_if(record.wrongCodes.begin(), record.wrongCodes.end(), old), record.wrongCodes.end());
        record.unanswered.erase(std::remove_if(record.unanswered.begin(), record.unanswered.end(), old), record.unanswered.end());
    }
}

// The origin served longest ago (or never) goes next; among equals, the request that came first.
void PairingRequests::showNext(uint64_t now) {
    // A shown request is never replaced; the slot must first be emptied by end().
    if (shown_.serial) return;
    Origin* next = nullptr;
    const std::string* nextOrigin = nullptr;
    for (auto& entry : origins_) {
        Origin& record = entry.second;
        if (record.queued.empty()) continue;
        // Serials differ, so two origins tie only at 0, when neither has been served. If A was
        // shown as serial 1 and has another request queued, a later request of B (0) still goes
        // first.
        if (!next || record.lastShown < next->lastShown ||
            (record.lastShown == next->lastShown && record.queued.front().arrival < next->queued.front().arrival)) {
            next = &record;
            nextOrigin = &entry.first;
        }
    }
    if (!next) return;
    // Copied before the erase, which destroys the queue's own element.
    const Request request = next->queued.front();
    next->queued.erase(next->queued.begin());
    next->lastShown = ++serial_;
    // The consent time starts here and not on arrival, so waiting in the queue costs a request
    // none of it.
    shown_ = {serial_, request.connection, *nextOrigin, request.code, now + consentMilliseconds_};
}

}  // namespace companion
