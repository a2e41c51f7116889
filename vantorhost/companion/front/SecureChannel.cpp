// One connection's pairing, proof and sealed record layer.
#include "vantorhost/companion/front/SecureChannel.h"

#include <windows.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "vantorhost/companion/front/Crypto.h"

namespace companion {

namespace {

using nlohmann::json;
// Size of both nonces: hello() demands it of the page's, proveWith() draws the companion's.
constexpr size_t kNonceBytes = 32;

// A field of `message` that is base64 of exactly `size` bytes.
bool bytesField(const json& message, const char* name, size_t size, std::string* out) {
    auto found = message.find(name);
    return found != message.end() && found->is_string() && crypto::unbase64(found->get<std::string>(), out) &&
           out->size() == size;
}

// Built by length, because appending the literal "\0" as a C string would add nothing.
std::string nul() { return std::string(1, '\0'); }

// The 12-byte GCM nonce: four zero bytes, then the counter with its highest byte first. Counter
// 258 gives ten zero bytes, then 01 02.
std::string recordNonce(uint64_t counter) {
    std::string nonce(4, '\0');
    for (int shift = 56; shift >= 0; shift -= 8) nonce += static_cast<char>(counter >> shift & 0xff);
    return nonce;
}

void wipe(std::string& secret) {
    // An ordinary fill before clear() could be optimised away, and clear() alone only resets the
    // length.
    if (!secret.empty()) SecureZeroMemory(&secret[0], secret.size());
    secret.clear();
}

}  // namespace

std::string SecureChannel::errorFrame(const std::string& code, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}}}}.dump();
}

SecureChannel::Step SecureChannel::refuse(const std::string& code, const std::string& message) {
    // Closed is final: a later frame is refused by receive(), and seal() and open() answer false.
    state_ = State::Closed;
    Step step;
    step.frame = errorFrame(code, message);
    step.close = true;
    step.refusal = code;
    return step;
}

// Moves the handshake on by one frame; the Step tells the caller what to do before the next. A new
// pairing goes through hello(), offer(), answer() and stored(), then a second hello() naming the
// new key. A known key goes through hello() and proveWith(), and the page's proof is checked here.
// The size is tested before parsing, so an unproven peer cannot have a large text parsed.
SecureChannel::Step SecureChannel::receive(const std::string& frame) {
    if (frame.size() > kMaxHandshakeFrame) return refuse("malformed", "a frame before the proof is at most 1024 bytes");
    json message = json::parse(frame, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return refuse("malformed", "the companion expected its handshake");
    switch (state_) {
        case State::Hello:
        case State::Paired:
            return hello(frame);
        case State::Offered:
            return answer(frame);
        case State::Proving: {
            std::string proof;
            if (!bytesField(message, "proof", 32, &proof)) return refuse("unproven-page", "the page sent no proof");
            // The word in front differs from the one in the companion's proof, so that proof sent
            // back unchanged does not pass for the page's.
            if (!crypto::sameBytes(proof, crypto::hmacSha256(key_, "page" + transcriptHash_))) {
                return refuse("unproven-page", "the page did not prove that it holds the pairing key");
            }
            // One key for each direction: sent_ and received_ can hold the same number without one
            // key and nonce sealing two records.
            sendKey_ = crypto::hkdf(key_, transcriptHash_, "vantorplug companion to page", crypto::kKeyBytes);
            receiveKey_ = crypto::hkdf(key_, transcriptHash_, "vantorplug page to companion", crypto::kKeyBytes);
            wipe(key_);
            if (sendKey_.empty() || receiveKey_.empty()) return refuse("unproven-page", "no frame keys could be derived");
            state_ = State::Open;
            Step step;
            step.opened = true;
            return step;
        }
        // Reached while the caller still owes a step (consent, key lookup, storing), and once the
        // channel is open or closed; records of an open channel go to open() instead.
        default:
            return refuse("malformed", "the page spoke out of turn in the handshake");
    }
}

SecureChannel::Step SecureChannel::hello(const std::string& frame) {
    const json message = json::parse(frame, nullptr, false);
    auto version = message.find("hello");
    if (version == message.end() || !version->is_number_integer() || version->get<int64_t>() != 1) return refuse("malformed", "the handshake starts with {\"hello\": 1, ...}");
    // The field's presence alone chooses pairing, so "pair": false is refused below and not taken
    // for a hello with a key.
    if (message.contains("pair")) {
        // In state Paired only a hello that names a key goes on.
        if (state_ != State::Hello) return refuse("malformed", "a connection pairs at most once");
        if (message["pair"] != true) return refuse("malformed", "a pairing hello is {\"hello\": 1, \"pair\": true}");
        std::string generator;
        // The order matters: the generator needs the code and the session ID, the share needs the
        // scalar and the generator. The first failure skips the rest.
        if (!cpace::randomCode(&code_) || !crypto::randomBytes(cpace::kSidBytes, &sid_) || !cpace::randomScalar(&scalar_) ||
            !cpace::generator(code_, origin_, sid_, &generator) || !cpace::multiply(scalar_, generator, &share_)) {
            return refuse("pairing-failed", "the companion could not start the pairing");
        }
        wipe(generator);
        state_ = State::AwaitingConsent;
        Step step;
        step.askConsent = true;
        return step;
    }
    auto key = message.find("key");
    // is_string() has to come before get(), which throws on another type.
    if (key == message.end() || !key->is_string() || key->get<std::string>().size() > 64 ||
        !bytesField(message, "nonce", kNonceBytes, &pageNonce_)) {
        return refuse("malformed", "a hello names the pairing key and brings a nonce of 32 bytes");
    }
    keyId_ = key->get<std::string>();
    state_ = State::LookingUp;
    Step step;
    step.lookUpKey = true;
    return step;
}

// Sends what hello() prepared once consent is given. With `withCode` the code travels in the
// frame; otherwise the page must learn it another way.
SecureChannel::Step SecureChannel::offer(bool withCode) {
    if (state_ != State::AwaitingConsent) return refuse("malformed", "no pairing waits");
    json pairing{{"sid", crypto::base64(sid_)}, {"share", crypto::base64(share_)}};
    if (withCode) pairing["code"] = code_;
    state_ = State::Offered;
    Step step;
    step.frame = json{{"pairing", pairing}}.dump();
    return step;
}

// The page's share and its confirmation of the code it was given.
SecureChannel::Step SecureChannel::answer(const std::string& frame) {
    const json message = json::parse(frame, nullptr, false);
    std::string confirm;
    if (!bytesField(message, "share", cpace::kPointBytes, &pageShare_) ||
        !bytesField(message, "confirm", cpace::kTagBytes, &confirm)) {
        forgetExchange();
        return refuse("malformed", "the pairing answer is the page's share and confirmation, 32 bytes each");
    }
    std::string point;
    std::string sessionKey;
    const bool agreed = cpace::secret(scalar_, pageShare_, &point);
    if (agreed) {
        sessionKey = cpace::sessionKey(sid_, point, pageShare_, cpace::kPageData, share_, cpace::kCompanionData);
        wipe(point);
    }
    // When no secret was agreed, deriveKeys is skipped and the answer is handled as a wrong code.
    const bool derived = agreed && cpace::deriveKeys(sessionKey, sid_, &keys_);
    wipe(sessionKey);
    // A share of low order agrees on nothing: it is a wrong code like any other.
    if (!derived || !crypto::sameBytes(confirm, cpace::pageTag(keys_, pageShare_, share_))) {
        forgetExchange();
        Step step = refuse("wrong-code", "the code typed in the page is not the one the companion shows; pair again");
        step.wrongCode = true;
        return step;
    }
    // The code and the scalar have done their work; keys_ stays, as stored() still makes the
    // companion's tag from it.
    wipe(scalar_);
    wipe(code_);
    state_ = State::Storing;
    Step step;
    step.store = true;
    return step;
}

// Ends a pairing from the caller's side, and only while one waits for consent, an answer or
// storing.
SecureChannel::Step SecureChannel::refused(const std::string& code, const std::string& message) {
    if (state_ != State::AwaitingConsent && state_ != State::Offered && state_ != State::Storing) {
        return refuse("malformed", "no pairing waits");
    }
    forgetExchange();
    return refuse(code, message);
}

SecureChannel::Step SecureChannel::stored(const std::string& keyId) {
    if (state_ != State::Storing) return refuse("malformed", "no pairing waits");
    // Made before forgetExchange(), which empties the keys it is computed from.
    const std::string tag = cpace::companionTag(keys_, pageShare_, share_);
    forgetExchange();
    // Not yet open: the page must still prove the new key with another hello on this connection.
    state_ = State::Paired;
    Step step;
    step.frame = json{{"paired", keyId}, {"confirm", crypto::base64(tag)}}.dump();
    return step;
}

// Clears the secrets only; the session ID and both shares crossed the connection in the pairing
// frames anyway.
void SecureChannel::forgetExchange() {
    wipe(code_);
    wipe(scalar_);
    wipe(keys_.confirmPage);
    wipe(keys_.confirmCompanion);
    wipe(keys_.pairing);
}

SecureChannel::Step SecureChannel::proveWith(bool found, const std::string& key, const std::string& keyOrigin) {
    if (state_ != State::LookingUp) return refuse("malformed", "no proof waits");
    // An unknown key, one of the wrong length and one of another origin get the same answer, so
    // the page cannot tell which it was.
    if (!found || key.size() != crypto::kKeyBytes || _stricmp(keyOrigin.c_str(), origin_.c_str()) != 0) {
        return refuse("unpaired", "this page is not paired with the companion");
    }
    // A fresh nonce for each proof, so a page's proof recorded earlier does not fit this
    // transcript.
    if (!crypto::randomBytes(kNonceBytes, &ownNonce_)) return refuse("unpaired", "the companion has no random bytes");
    key_ = key;
    // The zero bytes keep the origin and the key ID apart: without them "ab" with "c" and "a" with
    // "bc" would give one transcript. The nonces need none, being 32 bytes each.
    const std::string transcript = "vantorplug proof 1" + nul() + origin_ + nul() + keyId_ + nul() + pageNonce_ + ownNonce_;
    transcriptHash_ = crypto::sha256(transcript);
    state_ = State::Proving;
    Step step;
    step.frame = json{{"nonce", crypto::base64(ownNonce_)},
                      {"proof", crypto::base64(crypto::hmacSha256(key_, "companion" + transcriptHash_))}}
                     .dump();
    return step;
}

bool SecureChannel::seal(RecordKind kind, const std::string& payload, std::string* frame) {
    if (state_ != State::Open) return false;
    // The kind is sealed as the first byte of the plaintext. The counter moves on even when
    // sealing fails, so no nonce is used twice with this key.
    return crypto::sealGcm(sendKey_, recordNonce(sent_++), static_cast<char>(kind) + payload, frame);
}

// Records open only in the order they were sealed: one lost, repeated or swapped meets another
// counter and fails. On false, `kind` and `payload` are left as they were.
bool SecureChannel::open(const std::string& frame, RecordKind* kind, std::string* payload) {
    if (state_ != State::Open) return false;
    std::string plain;
    // The counter moves on whatever the outcome: a connection ends at its first bad frame anyway.
    if (!crypto::openGcm(receiveKey_, recordNonce(received_++), frame, &plain) || plain.empty()) return false;
    const unsigned char first = static_cast<unsigned char>(plain[0]);
    if (first != static_cast<unsigned char>(RecordKind::Text) && first != static_cast<unsigned char>(RecordKind::Binary)) {
        return false;
    }
    *kind = static_cast<RecordKind>(first);
    // A plaintext of the kind byte alone is valid and gives an empty payload.
    payload->assign(plain, 1, std::string::npos);
    return true;
}

}  // namespace companion
