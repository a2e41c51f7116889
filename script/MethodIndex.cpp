// The index that finds a method-table row by identifier and kind in the same time wherever it stands.
#include "script/MethodIndex.h"

MethodIndexTable MethodIndex = {{}, 2654435761u, false};

// Built at NP_Initialize, once the identifiers are fixed. The multiplier is
// searched so that every row has a slot of its own; then a key whose tag
// differs from its slot's is not in the table. Should no multiplier part the
// identifiers, rows that meet share by linear probing. Rows are placed in table
// order and never displaced, so the first row with a key is the one found, as
// a scan of the rows in order finds it.
namespace {

constexpr int kMultipliersTried = 4096;
static_assert(kMethodCount < 255, "a slot holds a row number plus one in a byte");

// Places every row with the current multiplier; answers false when two
// different keys met and `ownSlots` asked that they must not.
bool placeRows(bool ownSlots) {
    for (uint16_t& slot : MethodIndex.slots) slot = 0;
    for (int rowNumber = 0; rowNumber < kMethodCount; ++rowNumber) {
        const MethodEntry& row = MethodTable[rowNumber];
        if (!row.id) continue;  // a name the host gave no identifier for is never found
        const uint32_t hash = methodHashOf(row.id, row.kind);
        for (unsigned slot = methodSlotOf(hash);; slot = (slot + 1) % kMethodIndexSlots) {
            const uint16_t held = MethodIndex.slots[slot];
            if (held == 0) {
                MethodIndex.slots[slot] = static_cast<uint16_t>(methodTagOf(hash) | (rowNumber + 1));
                break;
            }
            const MethodEntry& holder = MethodTable[(held & kMethodRowBits) - 1];
            if (holder.id == row.id && holder.kind == row.kind) break;  // the first row keeps the key
            if (ownSlots) return false;
        }
    }
    return true;
}

}  // namespace

void buildMethodIndex() {
    uint32_t candidate = 2654435761u;
    for (int attempt = 0; attempt < kMultipliersTried; ++attempt) {
        MethodIndex.multiplier = candidate | 1u;
        if (placeRows(true)) {
            MethodIndex.ownSlots = true;
            return;
        }
        candidate = candidate * 1664525u + 1013904223u;
    }
    MethodIndex.multiplier = 2654435761u;
    MethodIndex.ownSlots = false;
    placeRows(false);
}

