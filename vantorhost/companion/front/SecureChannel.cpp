// One connection's pairing, proof and sealed record layer.
#include "vantorhost/companion/front/SecureChannel.h"

#include <windows.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "vantorhost/companion/front/Crypto.h"

namespace companion {

namespace {

using nlohmann::json;
constexpr size_t kNonceBytes = 32;

// A field of `message` that is base64 of exactly `size` bytes.
bool bytesField(const json& message, const char* name, size_t size, std::string* out) {
    auto found = message.find(name);
    return found != message.end() && found->is_string() && crypto::unbase64(found->get<std::string>(), out) &&
           out->size() == size;
}

std::string nul() { return std::string(1, '\0'); }

std::string recordNonce(uint64_t counter) {
    std::string nonce(4, '\0');
    for (int shift = 56; shift >= 0; shift -= 8) nonce += static_cast<char>(counter >> shift & 0xff);
    return nonce;
}

void wipe(std::string& secret) {
    if (!secret.empty()) SecureZeroMemory(&secret[0], secret.size());
    secret.clear();
}

}  // namespace

std::string SecureChannel::errorFrame(const std::string& code, const std::string& message) {
    return json{{"error", {{"code", code}, {"message", message}}}}.dump();
}

SecureChannel::Step SecureChannel::refuse(const std::string& code, const std::string& message) {
    state_ = State::Closed;
    Step step;
    step.frame = errorFrame(code, message);
    step.close = true;
    step.refusal = code;
    return step;
}

SecureChannel::Step SecureChannel::receive(const std::string& frame) {
    if (frame.size() > kMaxHandshakeFrame) return refuse("malformed", "a frame before the proof is at most 1024 bytes");
    json message = json::parse(frame, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return refuse("malformed", "the companion expected its handshake");
    switch (state_) {
        case State::Hello:
        case State::Paired:
            return hello(frame);
        case State::Committed: {
            std::string pagePublic;
            std::string secret;
            if (!bytesField(message, "reveal", KeyAgreement::kKeyBytes, &pagePublic) ||
                !crypto::sameBytes(crypto::sha256(pagePublic), commitment_)) {
                return refuse("malformed", "the page's public key does not match what it committed to");
            }
            if (!agreement_.agree(pagePublic, &secret)) return refuse("malformed", "the page's public key is not usable");
            const std::string transcript = "vantorplug pairing 1" + nul() + origin_ + nul() + pagePublic +
                                           agreement_.publicKey();
            const std::string salt = crypto::sha256(transcript);
            pairingKey_ = crypto::hkdf(secret, salt, "vantorplug pairing key", crypto::kKeyBytes);
            const std::string codeBytes = crypto::hkdf(secret, salt, "vantorplug pairing code", 4);
            wipe(secret);
            if (pairingKey_.size() != crypto::kKeyBytes || codeBytes.size() != 4) {
                return refuse("malformed", "the pairing key could not be derived");
            }
            uint32_t number = 0;
            for (char c : codeBytes) number = number << 8 | static_cast<unsigned char>(c);
            char code[8];
            std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(number % 1000000));
            code_ = code;
            state_ = State::AwaitingConsent;
            Step step;
            step.askConsent = true;
            return step;
        }
        case State::Proving: {
            std::string proof;
            if (!bytesField(message, "proof", 32, &proof)) return refuse("unproven-page", "the page sent no proof");
            if (!crypto::sameBytes(proof, crypto::hmacSha256(key_, "page" + transcriptHash_))) {
                return refuse("unproven-page", "the page did not prove that it holds the pairing key");
            }
            sendKey_ = crypto::hkdf(key_, transcriptHash_, "vantorplug companion to page", crypto::kKeyBytes);
            receiveKey_ = crypto::hkdf(key_, transcriptHash_, "vantorplug page to companion", crypto::kKeyBytes);
            wipe(key_);
            if (sendKey_.empty() || receiveKey_.empty()) return refuse("unproven-page", "no frame keys could be derived");
            state_ = State::Open;
            Step step;
            step.opened = true;
            return step;
        }
        default:
            return refuse("malformed", "the page spoke out of turn in the handshake");
    }
}

SecureChannel::Step SecureChannel::hello(const std::string& frame) {
    const json message = json::parse(frame, nullptr, false);
    auto version = message.find("hello");
    if (version == message.end() || !version->is_number_integer() || version->get<int64_t>() != 1) return refuse("malformed", "the handshake starts with {\"hello\": 1, ...}");
    if (state_ == State::Hello && message.contains("pair")) {
        if (!bytesField(message, "pair", 32, &commitment_)) return refuse("malformed", "\"pair\" is the SHA-256 of the page's public key");
        if (!agreement_.generate()) return refuse("malformed", "the companion could not make a key pair");
        state_ = State::Committed;
        Step step;
        step.frame = json{{"pairing", crypto::base64(agreement_.publicKey())}}.dump();
        return step;
    }
    auto key = message.find("key");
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

SecureChannel::Step SecureChannel::consented(const std::string& keyId, const std::string& code, const std::string& message) {
    if (state_ != State::AwaitingConsent) return refuse("malformed", "no pairing waits");
    if (keyId.empty()) return refuse(code, message);
    wipe(pairingKey_);
    state_ = State::Paired;
    Step step;
    step.frame = json{{"paired", keyId}}.dump();
    return step;
}

SecureChannel::Step SecureChannel::proveWith(bool found, const std::string& key, const std::string& keyOrigin) {
    if (state_ != State::LookingUp) return refuse("malformed", "no proof waits");
    if (!found || key.size() != crypto::kKeyBytes || _stricmp(keyOrigin.c_str(), origin_.c_str()) != 0) {
        return refuse("unpaired", "this page is not paired with the companion");
    }
    if (!crypto::randomBytes(kNonceBytes, &ownNonce_)) return refuse("unpaired", "the companion has no random bytes");
    key_ = key;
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
    return crypto::sealGcm(sendKey_, recordNonce(sent_++), static_cast<char>(kind) + payload, frame);
}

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
    payload->assign(plain, 1, std::string::npos);
    return true;
}

}  // namespace companion
