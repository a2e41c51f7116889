// The desk and the store behind a connection's trust.
#include "vantorhost/companion/front/PairingServices.h"

#include "vantorhost/companion/common/Log.h"

namespace companion {

// Passes a connection's trust questions on to the allowlist and browser check, the operator's desk
// and the stored pairings, and turns the desk's types into the connection's. A request goes out
// through askOperator(), its answer comes back later through `answered_` with the connection's
// number, and pairingEnded() or withdraw() tells the desk that it is over. The settings are held
// by reference and must outlive this object. The desk may be null, and each method that uses it
// handles that.
PairingServices::PairingServices(const TrustSettings& settings, Answered answered)
    : settings_(settings), answered_(std::move(answered)) {}

// Both the origin and the program at the other end must pass. False is not a refusal: it means
// that the request has to go to the operator.
bool PairingServices::preApproved(const std::string& origin, const PeerProcess& process) {
    if (!settings_.approvedOrigins.originAllowed(origin)) return false;
    const BrowserVerdict verdict = browserVerdict(process.image, settings_.browsers, settings_.signatureHolds);
    if (preApprovalHolds(verdict)) return true;
    logLine("a pre-approved origin's peer is %s (process %lu): the operator is asked", browserVerdictText(verdict),
            static_cast<unsigned long>(process.id));
    return false;
}

// True means only that the request was accepted; the operator's answer arrives through the
// callback. On false no answer follows from here and `refusal` says why.
bool PairingServices::askOperator(uint64_t connection, const std::string& origin, const std::string& code,
                                  PairingRefusal* refusal) {
    if (!settings_.desk) {
        *refusal = {"pairing-failed", "the companion has no pairing desk"};
        return false;
    }
    // The callback captures this copy and the number, not `this`, so it does not depend on this
    // object still being there when the desk answers.
    Answered answered = answered_;
    RequestRefusal refused;
    if (settings_.desk->ask(connection, origin, code,
                            [answered, connection](PairingDesk::Answer answer) { answered(connection, answer); }, &refused)) {
        return true;
    }
    *refusal = {refused.code, refused.message};
    return false;
}

void PairingServices::pairingEnded(uint64_t connection, PairingEnd end) {
    // Indexed by the value of PairingEnd, so the order here must match that enum; the assertion
    // below stops the build if its values move.
    static const RequestEnd ends[] = {RequestEnd::Paired, RequestEnd::WrongCode, RequestEnd::Failed};
    static_assert(static_cast<int>(PairingEnd::Paired) == 0 && static_cast<int>(PairingEnd::WrongCode) == 1 &&
                      static_cast<int>(PairingEnd::Failed) == 2,
                  "the page's ends in the desk's order");
    if (settings_.desk) settings_.desk->ended(connection, ends[static_cast<int>(end)]);
}

// Rounds down to whole seconds, so 90500 ms gives 90; 0 means that there is no desk.
unsigned long PairingServices::consentSeconds() {
    return settings_.desk ? static_cast<unsigned long>(settings_.desk->consentMilliseconds() / 1000) : 0;
}

void PairingServices::withdraw(uint64_t connection) {
    if (settings_.desk) settings_.desk->withdraw(connection);
}

bool PairingServices::findPairing(const std::string& keyId, Pairing* pairing) {
    return pairings::find(keyId, pairing);
}

// On failure the store's own text in `error` is passed on unchanged.
bool PairingServices::addPairing(const std::string& origin, const std::string& key, std::string* keyId, std::string* error) {
    return pairings::add(origin, key, keyId, error);
}

}  // namespace companion
