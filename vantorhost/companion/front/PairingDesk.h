// The operator's desk of pairing requests: they wait in PairingRequests' queue, fair across
// origins, and one at a time is shown in a PairingDialog on the companion's own desktop (the origin,
// the code to type into the page, the seconds left, Deny). A shown request ends by the page's
// answer, the dialog's Deny or `vantorhost --deny CODE` run in the same session (where
// `vantorhost --pairing-code` shows the shown request's code), or by nobody
// within the consent time from when its dialog showed (60 s unless the operator shortens it). The
// desk has a thread and a hidden window of its own, found by its class from the command line; the
// dialog lives on that thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vantorhost/companion/front/PairingRequests.h"

namespace companion {

class PairingDesk {
public:
    enum class Answer { Allowed, Denied, TimedOut };
    using Done = std::function<void(Answer)>;

    explicit PairingDesk(DWORD consentMilliseconds);
    ~PairingDesk();
    PairingDesk(const PairingDesk&) = delete;
    PairingDesk& operator=(const PairingDesk&) = delete;

    bool start(std::string* error);
    DWORD consentMilliseconds() const;
    // Queues the request (its dialog shows when its turn comes); false with `refusal` when its
    // origin may not ask now. `done` comes on the desk's thread, once, when the operator denies it or
    // nobody answers it in time, unless it ended otherwise first.
    bool ask(uint64_t connection, const std::string& origin, const std::string& code, Done done, RequestRefusal* refusal);
    // The request ended on the page's side (answered, or the page went): its dialog, if shown, closes.
    void ended(uint64_t connection, RequestEnd how);
    void withdraw(uint64_t connection) { ended(connection, RequestEnd::Abandoned); }
    void stop();

    // `vantorhost --deny CODE`: the answer handed to the companions of this session; the exit code
    // (0 when one of them had a request with that code).
    static int denyFromCommandLine(const std::string& code);
    // `vantorhost --pairing-code`: prints the requests that wait at this session's companions, one
    // line each ("ORIGIN  CODE  N s left"); the exit code (0 when one waits).
    static int pairingCodesFromCommandLine();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace companion
