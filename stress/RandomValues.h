// Random script values and notification records, within what a page and the
// control library can produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/npapi.h"
#include "stress/Random.h"

namespace stress {

// Texts a page may pass: empty, names, digits, inner zero bytes, bytes that are
// not UTF-8, long texts.
std::string randomText(Random& random);
// Any variant type; objects are taken from `objects` (none when it is empty).
NPVariant randomValue(Random& random, const std::vector<NPObject*>& objects);
// A value of the kinds handlers usually take: a small number or a short text.
NPVariant plausibleValue(Random& random);
// A short description of a value for a reproduction line.
std::string shortDescription(const NPVariant& value);

struct Notification {
    unsigned code;
    std::vector<uint8_t> record;  // empty: lParam 0
    std::string what;             // e.g. "status sub-code 5, 2200 bytes"
};
// Any code: the records of their own layout, status records with every
// sub-code, the file-dialog requests, codes without a meaning. Record contents
// are random and their lengths lie within the layout of their code.
Notification randomNotification(Random& random);

}  // namespace stress
