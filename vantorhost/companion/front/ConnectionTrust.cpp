// One connection's trust: what the pairing, the proof, the session, consent and the deadline decide.
#include "vantorhost/companion/front/ConnectionTrust.h"

#include <windows.h>

#include "vantorhost/companion/common/Log.h"
#include "vantorhost/companion/front/Refusals.h"

namespace companion {

namespace {

// Gives %llu the exact type it expects, whatever uint64_t is.
unsigned long long number(uint64_t id) { return static_cast<unsigned long long>(id); }

}  // namespace

ConnectionTrust::ConnectionTrust(uint64_t connection, std::string origin, TrustServices& services)
    : id_(connection), services_(services), channel_(std::move(origin)) {}

TrustOutcome ConnectionTrust::opened() {
    TrustOutcome out;
    armDeadline(out);
    return out;
}

// A timer is never cancelled: each arming takes a new number, and deadlinePassed() ignores older
// ones. If 4 was armed and deadline_ is now 5, the timer of 4 does nothing.
void ConnectionTrust::armDeadline(TrustOutcome& out) {
    out.deadline = ++deadline_;
    out.deadlineMilliseconds = kProofMilliseconds;
}

TrustOutcome ConnectionTrust::deadlinePassed(uint64_t deadline) {
    TrustOutcome out;
    if (ended_ || deadline != deadline_) return out;
    // Proof does not raise the number, so the timer of a connection proven in time still gets this
    // far.
    if (channel_.proven() && !deferred_) return out;
    endHandshake("proof-timeout", "the handshake was not finished in time", out);
    return out;
}

// The handshake goes on while the session is looked up; only the operator's dialog waits for it.
TrustOutcome ConnectionTrust::sessionAnswered(const PeerProcess& process) {
    TrustOutcome out;
    if (ended_) return out;
    const PeerSession session = process.session;
    session_ = session;
    process_ = process;
    // Set before the deferred step is resumed below, or step() would defer it again.
    sessionKnown_ = true;
    if (session == PeerSession::Other && channel_.proven()) {
        // Proven before Windows named the peer: it holds a pairing key, and is ended all the same.
        connectionRefusal(id_, {"closed", "its peer is a process of another Windows session"},
                          "connection %llu closed: its peer is a process of another Windows session", number(id_));
        end("another Windows session", out);
        return out;
    }
    // A connection not yet proven can still be told why in a plain error frame; the proven one
    // above gets only the close.
    if (session == PeerSession::Other) {
        endHandshake("other-session", "the companion on this port belongs to another Windows session; the page looks further",
                     out);
        return out;
    }
    if (deferred_) {
        deferred_ = false;
        step(std::move(deferredStep_), out);
        // Deferring switched the page's deadline off. It starts afresh here unless the connection
        // has ended or the operator's dialog now sets the time, as when a pre-approved origin is
        // given its code.
        if (!ended_ && !atDesk_) armDeadline(out);
    }
    return out;
}

TrustOutcome ConnectionTrust::received(bool text, const std::string& frame) {
    TrustOutcome out;
    if (ended_) return out;
    if (!channel_.proven()) {
        if (!text || session_ == PeerSession::Other) {
            endHandshake("malformed", "the handshake is text frames", out);
        } else {
            step(channel_.receive(frame), out);
        }
        return out;
    }
    // Once proven, a connection takes only sealed binary frames; a text frame ends it without
    // reaching open().
    if (text || !channel_.open(frame, &out.recordKind, &out.payload)) {
        // Altered, replayed, reordered, or from a program between page and companion.
        connectionRefusal(id_, {"closed", "a frame that is not sealed with its key and counter"},
                          "connection %llu closed: a frame that is not sealed with its key and counter", number(id_));
        // Nothing open() may have written from a rejected frame leaves with the outcome.
        out.payload.clear();
        end("a frame that is not authentic", out);
        return out;
    }
    out.record = true;
    return out;
}

// Close is appended after the frames already in the outcome, so an error or event frame goes out
// first. With ended_ set, later frames, deadlines, session answers, desk answers and unpairings
// give an empty outcome.
void ConnectionTrust::end(const std::string& reason, TrustOutcome& out) {
    ended_ = true;
    out.frames.emplace_back(FrameKind::Close, reason);
}

// A handshake refused: its error frame, one log line without secrets, and the end of the connection.
void ConnectionTrust::endHandshake(const std::string& code, const std::string& message, TrustOutcome& out) {
    // Built as if the channel itself had refused, so that step() sends, logs and closes both kinds
    // of refusal in one way.
    SecureChannel::Step refusal;
    refusal.frame = SecureChannel::errorFrame(code, message);
    refusal.close = true;
    refusal.refusal = code;
    step(std::move(refusal), out);
}

// Carries out what the channel asks for. The frame goes first, then one request is served, with
// close before the others. The answer to a key lookup or a consent request goes back to the
// channel and its next step comes through here again, so one received frame can put several frames
// into the same outcome, in order.
void ConnectionTrust::step(SecureChannel::Step next, TrustOutcome& out) {
    if (!next.frame.empty()) out.frames.emplace_back(FrameKind::Plain, std::move(next.frame));
    // A moved-from string has no certain content, and a deferred step comes through here a second
    // time: its frame must not be sent twice.
    next.frame.clear();
    if (next.askConsent && !sessionKnown_ && !next.close) {
        // The page has done its part: the lookup's time (seconds on a loaded machine) is not the page's.
        // A pre-approved origin waits too: its answer carries the code, which pairs.
        ++deadline_;
        // The raised number was given to no timer, so no deadline runs until sessionAnswered()
        // resumes the step.
        deferred_ = true;
        deferredStep_ = std::move(next);
        return;
    }
    // Only a request at the desk has a dialog to end; a pre-approved origin never had one.
    if (next.wrongCode && atDesk_) {
        atDesk_ = false;
        services_.pairingEnded(id_, PairingEnd::WrongCode);
        securityLine("connection %llu: a wrong pairing code for %s", number(id_), channel_.origin().c_str());
    }
    if (next.close) {
        connectionRefusal(id_, {"refused", "before their proof (" + next.refusal + ")"},
                          "connection %llu refused before its proof: %s", number(id_), next.refusal.c_str());
        end(next.refusal, out);
        return;
    }
    if (next.lookUpKey) {
        Pairing pairing;
        const bool found = services_.findPairing(channel_.keyId(), &pairing);
        // The channel is asked even when no pairing was found, so the answer to an unknown key is
        // its own.
        step(channel_.proveWith(found, pairing.key, pairing.origin), out);
        // Wipes this copy of the key once the proof is made. SecureZeroMemory is used because a
        // plain memset just before the variable dies may be optimised away; an empty key has
        // nothing to wipe.
        if (!pairing.key.empty()) SecureZeroMemory(&pairing.key[0], pairing.key.size());
        return;
    }
    if (next.askConsent) {
        askConsent(out);
        return;
    }
    if (next.store) {
        keep(out);
        return;
    }
    if (next.opened) {
        securityLine("connection %llu proven: the page of %s holds its pairing key", number(id_), channel_.origin().c_str());
        // Sent as Reply because the channel is proven now; handshake frames go as Plain.
        out.frames.emplace_back(FrameKind::Reply, "{\"ready\":true}");
    }
}

// Reached only once the session lookup has answered, since step() defers until then; preApproved()
// therefore judges a process_ that is filled in.
void ConnectionTrust::askConsent(TrustOutcome& out) {
    const std::string& origin = channel_.origin();
    if (services_.preApproved(origin, process_)) {
        securityLine("connection %llu pairs %s without a dialog: the origin is pre-approved and its peer is a known browser; "
                     "the page is given the code", number(id_), origin.c_str());
        step(channel_.offer(true), out);
        return;
    }
    if (session_ == PeerSession::Unknown) {
        logLine("connection %llu: Windows names no owner of the peer's socket, so its session is not known; "
                "the operator is asked all the same", number(id_));
    }
    PairingRefusal refusal;
    if (!services_.askOperator(id_, origin, channel_.pairingCode(), &refusal)) {
        step(channel_.refused(refusal.code, refusal.message), out);
        return;
    }
    // From here the desk must hear how the request ends: step() reports a wrong code and keep()
    // the result, each clearing the flag so that it is told once.
    atDesk_ = true;
    ++deadline_;  // the operator's time (and the typing of the code) is the consent's
    securityLine("connection %llu asks to pair %s: the operator is shown its code (at most %lu s)", number(id_), origin.c_str(),
            services_.consentSeconds());
    step(channel_.offer(false), out);
}

TrustOutcome ConnectionTrust::answered(PairingDesk::Answer answer) {
    TrustOutcome out;
    // Only the code typed in the page pairs: the desk's answer can only end the request.
    if (ended_ || !atDesk_ || answer == PairingDesk::Answer::Allowed) return out;
    // The desk has finished with this request, so nothing more is reported to it. A late answer,
    // after the code was typed or found wrong, meets a cleared flag and is dropped above.
    atDesk_ = false;
    if (answer == PairingDesk::Answer::Denied) {
        securityLine("connection %llu: the pairing of %s was denied", number(id_), channel_.origin().c_str());
        step(channel_.refused("pairing-denied", "the operator did not allow this page to use the video plug-in"), out);
    } else {
        securityLine("connection %llu: the pairing request of %s timed out", number(id_), channel_.origin().c_str());
        step(channel_.refused("pairing-timeout", "nobody typed the companion's pairing code into the page in time"), out);
    }
    return out;
}

// The page typed the right code: the pairing is kept, and the page may prove it at once.
void ConnectionTrust::keep(TrustOutcome& out) {
    std::string keyId;
    std::string error;
    // Stored before the desk is told, so that the dialog's ending matches what really happened.
    // Without a dialog, as for a pre-approved origin, only the page hears of it.
    const bool kept = services_.addPairing(channel_.origin(), channel_.pairingKey(), &keyId, &error);
    if (atDesk_) {
        atDesk_ = false;
        services_.pairingEnded(id_, kept ? PairingEnd::Paired : PairingEnd::Failed);
    }
    if (!kept) {
        securityLine("connection %llu: the pairing could not be kept: %s", number(id_), error.c_str());
        step(channel_.refused("pairing-failed", error), out);
        return;
    }
    securityLine("connection %llu: %s is paired", number(id_), channel_.origin().c_str());
    // The consent stage had stopped the clock; the page now gets a full kProofMilliseconds to
    // prove the key it was just given.
    armDeadline(out);
    step(channel_.stored(keyId), out);
}

TrustOutcome ConnectionTrust::unpaired() {
    TrustOutcome out;
    if (ended_) return out;
    // This also ends a request still at the desk or waiting for its session lookup.
    if (!channel_.proven()) {
        endHandshake("unpaired", "the operator unpaired this origin", out);
        return out;
    }
    logLine("connection %llu closed: its origin was unpaired", number(id_));
    out.frames.emplace_back(FrameKind::Reply,
                            "{\"event\":\"ended\",\"code\":\"unpaired\",\"message\":\"the operator unpaired this "
                            "origin: its pages must pair again\"}");
    end("unpaired", out);
    return out;
}

void ConnectionTrust::closed() {
    // Called without looking at atDesk_, which stays set when an unpairing or a malformed frame
    // ends the connection while the operator is being asked.
    services_.withdraw(id_);
}

}  // namespace companion
