// Rows by (identifier, kind): a lookup costs the same wherever its row stands
// and for a name not in the table, which the benchmark's position targets hold
// to (tools/bench.sh: "lookup: last row / first row" and its neighbours).
#pragma once

#include <cstdint>

#include "script/MethodTable.h"

// A slot: row number plus one in the low byte (0 empty), a tag of eight more
// hash bits in the high byte. buildMethodIndex says how rows are placed.
constexpr unsigned kMethodIndexBits = 11;
constexpr unsigned kMethodIndexSlots = 1u << kMethodIndexBits;
struct MethodIndexTable {
    uint16_t slots[kMethodIndexSlots];
    uint32_t multiplier;
    bool ownSlots;  // every row has a slot of its own
};
extern MethodIndexTable MethodIndex;

// Places every row that has an identifier.
void buildMethodIndex();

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
