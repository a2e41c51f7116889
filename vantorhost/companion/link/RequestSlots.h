// Where each field of a request kind is kept in Request: one slot per rule of link/RequestKinds.h,
// in the same order, so that the parsing and the typed frames read and write the members the list names.
#pragma once

#include <cstdint>

#include "vantorhost/companion/link/Protocol.h"

namespace companion {

// A member of one Request. Integer-like forms (Instance, Integer, Flag, Choice) go through get and
// set; the others point at their member, whose type the form says: Text a std::string, Value a
// WireValue, Values a std::vector<WireValue>, Texts the vector of params.
struct FieldSlot {
    void* at = nullptr;
    int64_t (*get)(const void* at) = nullptr;
    void (*set)(void* at, int64_t value) = nullptr;

    int64_t integer() const { return get(at); }
    void setInteger(int64_t value) const { set(at, value); }
    template <class T>
    T& as() const { return *static_cast<T*>(at); }
};

using SlotOf = FieldSlot (*)(Request& request);

// The slots of the kind's fields, as many as its rules before the End rule.
const SlotOf* requestSlots(Op op);

}  // namespace companion
