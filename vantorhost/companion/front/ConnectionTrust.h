// One connection's trust, from its WebSocket handshake to its end: the exchange of SecureChannel,
// the peer's Windows session, the operator's consent, the user's store of pairings and the proof's
// deadline, in one place. It does no input or output and keeps no time: the network server hands
// it what arrived (a frame, the session's answer, the operator's answer, a deadline that passed)
// and sends what it answers; the desk and the store are reached through TrustServices.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vantorhost/companion/front/KnownBrowsers.h"
#include "vantorhost/companion/front/OriginPolicy.h"
#include "vantorhost/companion/front/PairingDesk.h"
#include "vantorhost/companion/front/PairingStore.h"
#include "vantorhost/companion/front/PeerSession.h"
#include "vantorhost/companion/front/SecureChannel.h"
#include "vantorhost/companion/front/SendQueues.h"

namespace companion {

// A connection has this long after its WebSocket handshake to prove itself (the operator's time to
// answer a pairing request not counted, nor Windows' time to name the peer's session once the page
// has done its part); then it is refused with proof-timeout. A page needs milliseconds; 64
// handshakes at once on a loaded two-core machine took 2.5 s in all.
constexpr long kProofMilliseconds = 10000;

// Who may pair and how a peer's session is told.
struct TrustSettings {
    OriginPolicy approvedOrigins;  // paired without a dialog when the peer is a known browser; the proof still runs
    KnownBrowsers browsers;
    SignatureCheck signatureHolds = windowsSignatureHolds;
    PairingDesk* desk = nullptr;   // the operator's consent for every other origin
    PeerSessionCheck peerSession = windowsPeerSessions;
};

// Why a pairing request is not taken to the operator now.
struct PairingRefusal {
    std::string code;  // the handshake's error code, such as busy
    std::string message;
};

// How a request that reached the operator ended on the page's side.
enum class PairingEnd { Paired, WrongCode, Failed };

// What a connection's trust asks of the rest of the front: the operator and the store (the
// companion's are PairingServices; a test's are fakes). Called under the caller's lock.
class TrustServices {
public:
    virtual ~TrustServices() = default;
    // The origin is pre-approved and the peer's process is a browser the machine knows.
    virtual bool preApproved(const std::string& origin, const PeerProcess& process) = 0;
    // Takes the request to the operator, whose dialog shows `code` when its turn comes; false with
    // `refusal` when the origin may not ask now. A Denied or TimedOut answer comes back through
    // ConnectionTrust::answered of `connection`, later and on the caller's thread.
    virtual bool askOperator(uint64_t connection, const std::string& origin, const std::string& code,
                             PairingRefusal* refusal) = 0;
    // The page answered the request's code: its dialog closes, and a wrong code counts against the origin.
    virtual void pairingEnded(uint64_t connection, PairingEnd end) = 0;
    virtual unsigned long consentSeconds() = 0;
    // The page went: its request, if it has one, is withdrawn.
    virtual void withdraw(uint64_t connection) = 0;
    virtual bool findPairing(const std::string& keyId, Pairing* pairing) = 0;
    virtual bool addPairing(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) = 0;
};

// What the server does with the connection after a call of ConnectionTrust.
struct TrustOutcome {
    // For the connection's queue, in order: the unsealed handshake frames (Plain), the sealed ready
    // frame (Reply), and a Close with its reason, after which nothing it sends is read.
    std::vector<std::pair<FrameKind, std::string>> frames;
    // When `deadline` is not 0: call `deadlinePassed(deadline)` after `deadlineMilliseconds`. Only the
    // latest deadline counts; an earlier one that passes is void.
    uint64_t deadline = 0;
    long deadlineMilliseconds = 0;
    // A sealed record that opened: its plaintext, to be handed on as a request (or refused).
    bool record = false;
    RecordKind recordKind = RecordKind::Text;
    std::string payload;
};

class ConnectionTrust {
public:
    ConnectionTrust(uint64_t connection, std::string origin, TrustServices& services);
    ConnectionTrust(const ConnectionTrust&) = delete;
    ConnectionTrust& operator=(const ConnectionTrust&) = delete;

    // The WebSocket handshake is done: the proof's deadline starts.
    TrustOutcome opened();
    // Windows named the peer's process and session (Unknown at once when the connection has no IPv4 ends).
    TrustOutcome sessionAnswered(const PeerProcess& process);
    TrustOutcome sessionAnswered(PeerSession session) {
        PeerProcess process;
        process.session = session;
        return sessionAnswered(process);
    }
    // A WebSocket frame: before the proof a handshake text; after it a sealed record.
    TrustOutcome received(bool text, const std::string& frame);
    // The operator's answer to the request this connection has at the desk.
    TrustOutcome answered(PairingDesk::Answer answer);
    TrustOutcome deadlinePassed(uint64_t deadline);
    // The operator unpaired the connection's origin: a proven page is told so in a last sealed frame
    // (`{"event":"ended","code":"unpaired"}`), any other gets the handshake's error; then the close.
    TrustOutcome unpaired();
    // The connection is gone.
    void closed();

    // A frame for the page, once proven: false when it cannot be sealed (then it is not sent).
    bool seal(RecordKind kind, const std::string& payload, std::string* frame) { return channel_.seal(kind, payload, frame); }
    bool proven() const { return channel_.proven(); }
    // Refused or not authentic: nothing more it sends is read.
    bool ended() const { return ended_; }

private:
    void step(SecureChannel::Step next, TrustOutcome& out);
    void endHandshake(const std::string& code, const std::string& message, TrustOutcome& out);
    void askConsent(TrustOutcome& out);
    void keep(TrustOutcome& out);
    void armDeadline(TrustOutcome& out);
    void end(const std::string& reason, TrustOutcome& out);

    const uint64_t id_;
    TrustServices& services_;
    SecureChannel channel_;
    PeerSession session_ = PeerSession::Unknown;
    PeerProcess process_;
    bool sessionKnown_ = false;
    uint64_t deadline_ = 0;  // the serial of the deadline that counts; another one is void
    bool atDesk_ = false;    // the operator has this connection's request: only then an answer counts
    // The operator's dialog, held until the peer's session is known.
    bool deferred_ = false;
    SecureChannel::Step deferredStep_;
    bool ended_ = false;
};

}  // namespace companion
