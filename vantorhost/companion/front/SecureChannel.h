// One connection's trust, from the first frame to the last (docs/bridge-protocol.md,
// "Pairing, proof and sealed frames"): the pairing exchange, the proof of both
// ends over fresh nonces, and then the record layer that seals every frame in
// each direction with a key of its own and a frame counter as the nonce. It
// does no input or output itself: the network server hands it frames and sends
// what it answers.
#pragma once

#include <cstdint>
#include <string>

#include "vantorhost/companion/front/Cpace.h"

namespace companion {

// A handshake frame (before the proof) is at most this long; anything longer ends the connection.
constexpr size_t kMaxHandshakeFrame = 1024;

enum class RecordKind : unsigned char { Text = 1, Binary = 2 };

class SecureChannel {
public:
    // What the server does next with the connection.
    struct Step {
        std::string frame;       // a text frame to send now (unsealed), or empty
        bool close = false;      // then end the connection (after `frame`)
        bool askConsent = false; // ask the operator (or the pre-approval) for `pairingCode()`, then call `offer`
        bool store = false;      // the page typed the code: keep `pairingKey()`, then call `stored`
        bool wrongCode = false;  // the page's confirmation was not of this code (with `close`)
        bool lookUpKey = false;  // find `keyId()` in the store, then call `proveWith`
        bool opened = false;     // proven: every frame from now on is sealed
        std::string refusal;     // the error code sent, for the log ("" when none)
    };

    explicit SecureChannel(std::string origin) : origin_(std::move(origin)) {}

    bool proven() const { return state_ == State::Open; }
    const std::string& origin() const { return origin_; }
    const std::string& keyId() const { return keyId_; }
    const std::string& pairingCode() const { return code_; }
    const std::string& pairingKey() const { return keys_.pairing; }

    // A text frame before the proof.
    Step receive(const std::string& frame);
    // After `askConsent`: the request is with the operator (or pre-approved: then the code goes to
    // the page too); the page gets the session id and the companion's share.
    Step offer(bool withCode);
    // The request is refused (by the desk, the operator or the store): `code` says why, with `message`.
    Step refused(const std::string& code, const std::string& message);
    // After `store`: the pairing is kept as `keyId`; the page gets it with the companion's confirmation.
    Step stored(const std::string& keyId);
    // The answer to `lookUpKey`: the pairing's key and origin, or found false.
    Step proveWith(bool found, const std::string& key, const std::string& keyOrigin);

    // Record layer, once proven. `seal` answers the frame to send as a binary WebSocket frame.
    bool seal(RecordKind kind, const std::string& payload, std::string* frame);
    // False when the frame is not authentic (altered, replayed, reordered, from another key).
    bool open(const std::string& frame, RecordKind* kind, std::string* payload);

    // An error frame of the handshake's form.
    static std::string errorFrame(const std::string& code, const std::string& message);

private:
    enum class State { Hello, AwaitingConsent, Offered, Storing, Paired, LookingUp, Proving, Open, Closed };

    Step refuse(const std::string& code, const std::string& message);
    Step hello(const std::string& frame);
    Step answer(const std::string& frame);
    void forgetExchange();

    State state_ = State::Hello;
    std::string origin_;
    // Pairing.
    std::string code_;
    std::string sid_;
    std::string scalar_;
    std::string share_;
    std::string pageShare_;
    cpace::Keys keys_;
    // Proof.
    std::string keyId_;
    std::string key_;
    std::string pageNonce_;
    std::string ownNonce_;
    std::string transcriptHash_;
    // Records.
    std::string sendKey_;
    std::string receiveKey_;
    uint64_t sent_ = 0;
    uint64_t received_ = 0;
};

}  // namespace companion
