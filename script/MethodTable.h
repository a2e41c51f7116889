// The one table that maps every script-visible name to its kind and handler,
// and the dispatcher that serves every call through it.
#pragma once

#include <cstdint>

#include "host/Plugin.h"
#include "platform/npapi.h"

enum MethodKind : int32_t {
    MethodKindDefault = 1,
    MethodKindMethod = 2,
    MethodKindReadable = 3,
    MethodKindWritable = 4,
};

struct MethodEntry {
    int32_t kind;
    const char* name;
    NPIdentifier id;
    Plugin::Handler handler;
};

constexpr int kMethodCount = 108;
extern MethodEntry MethodTable[kMethodCount];

// Stores the host's identifier of every row's name, in table order, and
// builds the index through which findMethod finds them.
void fillMethodIdentifiers();

// Rows by (identifier, kind), so that a lookup costs the same wherever its row
// stands and for a name that is not in the table. The identifiers are fixed
// at NP_Initialize, so the index is built then: a multiplicative hash whose
// multiplier is chosen so that every row has a slot of its own, and a lookup
// is one slot read and one comparison, found or not. Should no multiplier
// part the host's identifiers, rows that meet share by linear probing, still
// correct. A slot holds a row number plus one in its low byte, or 0 while
// empty (as before the first NP_Initialize), and in its high byte a tag: eight
// further bits of the key's hash. With a slot per row, a key whose tag differs
// from its slot's is not in the table, and its lookup reads no row. Rows are
// placed in table order and never displaced, so the first row with an
// identifier and kind is the one found, as a scan of the rows in order finds it.
constexpr unsigned kMethodIndexBits = 11;
constexpr unsigned kMethodIndexSlots = 1u << kMethodIndexBits;
struct MethodIndexTable {
    uint16_t slots[kMethodIndexSlots];
    uint32_t multiplier;
    bool ownSlots;  // every row has a slot of its own
};
extern MethodIndexTable MethodIndex;

// Identifiers are the host's opaque values: only their bits are mixed.
inline uint32_t methodHashOf(NPIdentifier id, int32_t kind) {
    const uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)) ^ static_cast<uint32_t>(kind);
    return bits * MethodIndex.multiplier;
}
inline unsigned methodSlotOf(uint32_t hash) {
    return hash >> (32 - kMethodIndexBits);
}
inline uint16_t methodTagOf(uint32_t hash) {
    return static_cast<uint16_t>((hash >> (32 - kMethodIndexBits - 8)) << 8);
}
constexpr uint16_t kMethodRowBits = 0x00FFu;
constexpr uint16_t kMethodTagBits = 0xFF00u;

// Inline, as every call takes it twice (hasMethod, then invoke). A null
// identifier names nothing.
inline const MethodEntry* findMethod(NPIdentifier id, int32_t kind) {
    if (!id) return nullptr;
    const uint32_t hash = methodHashOf(id, kind);
    const uint16_t tag = methodTagOf(hash);
    for (unsigned slot = methodSlotOf(hash);; slot = (slot + 1) % kMethodIndexSlots) {
        const uint16_t held = MethodIndex.slots[slot];
        if (held == 0) return nullptr;
        if ((held & kMethodTagBits) == tag) {
            const MethodEntry& row = MethodTable[(held & kMethodRowBits) - 1];
            if (row.id == id && row.kind == kind) return &row;
        }
        if (MethodIndex.ownSlots) return nullptr;  // the key's one slot holds another key
    }
}
bool dispatchMethod(NPP npp, NPIdentifier id, int32_t kind, const NPVariant* args, uint32_t count,
                    NPVariant* result);
