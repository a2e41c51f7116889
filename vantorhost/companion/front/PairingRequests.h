// The operator's queue of pairing requests: one shown at a time, origins served in turn, and the
// bounds that keep one origin from holding or flooding the operator's desk. Pure logic: the caller
// gives the time (milliseconds of a steady clock) with every call, and shows what `shown()` says.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace companion {

// A page of one origin may pair a second tab while its first request waits; a third only lets one
// origin crowd the queue, and is refused with busy.
constexpr size_t kPendingPerOrigin = 2;
// Wrong codes of one origin before it must wait: the operator's typing slips fit in; beyond them
// they are guesses, and 3 guesses in 10 minutes leave a 6-digit code about one chance in 10^6 each.
constexpr size_t kWrongCodesBeforeLock = 3;
// Requests of one origin denied, abandoned (the page went while waiting or shown) or unanswered
// before it must wait: a page that asks again and again cannot keep putting dialogs before the operator.
constexpr size_t kUnansweredBeforeLock = 3;
// How long a wrong code or an unanswered request counts against its origin, and how long a locked
// origin waits after the last of them.
constexpr uint64_t kStrikeMilliseconds = 10 * 60 * 1000;

// How a request ended.
enum class RequestEnd {
    Paired,     // the page typed the right code
    WrongCode,  // counts against the origin
    Failed,     // the page's answer could not be used: counts as abandoned
    Denied,     // by the operator
    TimedOut,   // nobody answered within the consent time after its dialog showed
    Abandoned,  // the page went while its request waited or was shown
};

struct RequestRefusal {
    std::string code;  // busy or pairing-locked
    std::string message;
};

class PairingRequests {
public:
    struct Shown {
        uint64_t serial = 0;  // another request's dialog has another serial
        uint64_t connection = 0;
        std::string origin;
        std::string code;
        uint64_t deadline = 0;  // when it times out: the consent time after it showed
    };

    explicit PairingRequests(uint64_t consentMilliseconds) : consentMilliseconds_(consentMilliseconds) {}

    // Queues the request of `connection`, or refuses it (false with `refusal`). When no request is
    // shown, it shows at once.
    bool ask(uint64_t connection, const std::string& origin, const std::string& code, uint64_t now, RequestRefusal* refusal);
    // Ends the request of `connection`, queued or shown; false when it has none (already ended).
    bool end(uint64_t connection, RequestEnd how, uint64_t now);
    // The shown request, if its consent time has passed, ends as TimedOut: its connection, else 0.
    uint64_t expire(uint64_t now);

    // The request the dialog shows; null when none is.
    const Shown* shown() const { return shown_.serial ? &shown_ : nullptr; }
    // The connection of the request shown with `code`, else 0.
    uint64_t shownWithCode(const std::string& code) const;
    // What the dialog says about the shown request's origin once it has had wrong codes; empty otherwise.
    std::string warning(uint64_t now);
    size_t waiting() const;

private:
    struct Request {
        uint64_t connection;
        std::string code;
        uint64_t arrival;
    };
    // An origin's requests and its record; kept while any of them is there. Origins are those of
    // the allowlist, so there are no more of these than its entries.
    struct Origin {
        std::vector<Request> queued;
        std::vector<uint64_t> wrongCodes;  // when each counted
        std::vector<uint64_t> unanswered;
        uint64_t lockedUntil = 0;
        uint64_t lastShown = 0;  // the serial of its latest request shown: the least recently served goes first
    };

    void strike(const std::string& origin, Origin& record, RequestEnd how, uint64_t now);
    void forget(uint64_t now);
    void showNext(uint64_t now);

    const uint64_t consentMilliseconds_;
    std::map<std::string, Origin> origins_;
    Shown shown_;
    uint64_t serial_ = 0;
    uint64_t arrivals_ = 0;
};

// "9 min 12 s", "40 s": how long until `then`.
std::string durationText(uint64_t milliseconds);

}  // namespace companion
