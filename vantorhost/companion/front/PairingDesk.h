// The operator's consent to a pairing: at most one request at a time, shown as a
// dialog on the companion's own desktop ("Allow ORIGIN to use the video
// plug-in? Code 482193"), ended by the dialog's Deny, by `vantorhost --deny CODE`
// run in the same session (where `vantorhost --pairing-code` shows the waiting codes), or by
// nobody within the consent time (60 s unless the operator shortens it). The desk has a thread and a hidden window of its own,
// found by its class from the command line; the dialog runs on a thread of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    // Shows the request; false when another one waits (the page is refused with busy). `done`
    // comes on the desk's thread, once, unless the request is withdrawn first.
    bool ask(uint64_t connection, const std::string& origin, const std::string& code, Done done);
    // The page went: its dialog closes without an answer.
    void withdraw(uint64_t connection);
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
