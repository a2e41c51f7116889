// The members of Request that each field of link/RequestKindList.h fills: made from the list, so
// that a line naming a member of the wrong type or too narrow for its bounds does not build.
#include "vantorhost/companion/link/RequestSlots.h"

#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace companion {

namespace {

template <class T, bool = std::is_enum<T>::value>
struct Stored {
    using type = T;
};
template <class T>
struct Stored<T, true> {
    using type = typename std::underlying_type<T>::type;
};

template <int64_t low, int64_t high, class T>
FieldSlot integerSlot(T& member) {
    static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "an integer field fills an integer member");
    using Limits = std::numeric_limits<typename Stored<T>::type>;
    static_assert(low >= static_cast<int64_t>(Limits::min()) && static_cast<uint64_t>(high) <= static_cast<uint64_t>(Limits::max()),
                  "the member holds every value the field's bounds admit");
    FieldSlot slot;
    slot.at = &member;
    slot.get = [](const void* at) { return static_cast<int64_t>(*static_cast<const T*>(at)); };
    slot.set = [](void* at, int64_t value) { *static_cast<T*>(at) = static_cast<T>(value); };
    return slot;
}

template <class Wanted, class T>
FieldSlot memberSlot(T& member) {
    static_assert(std::is_same<Wanted, T>::value, "the field's form fills a member of its type");
    FieldSlot slot;
    slot.at = &member;
    return slot;
}

using Params = std::vector<std::pair<std::string, std::string>>;

#define VANTOR_INSTANCE(meaning) [](Request& r) { return integerSlot<1, kMostInstanceNumber>(r.instance); },
#define VANTOR_INTEGER(wire, member, low, high, meaning) [](Request& r) { return integerSlot<(low), (high)>(r.member); },
#define VANTOR_INTEGER_OR(wire, member, fallback, low, high, meaning) \
    [](Request& r) { return integerSlot<(low), (high)>(r.member); },
#define VANTOR_TEXT(wire, member, meaning) [](Request& r) { return memberSlot<std::string>(r.member); },
#define VANTOR_TEXT_OR(wire, member, meaning) [](Request& r) { return memberSlot<std::string>(r.member); },
#define VANTOR_FLAG(wire, member, fallback, meaning) [](Request& r) { return memberSlotFlag(r.member); },
#define VANTOR_CHOICE(wire, member, names, meaning) \
    [](Request& r) { return integerSlot<0, sizeof names / sizeof *names - 1>(r.member); },
#define VANTOR_CHOICE_OR(wire, member, names, fallback, meaning) \
    [](Request& r) { return integerSlot<0, sizeof names / sizeof *names - 1>(r.member); },
#define VANTOR_VALUE(wire, member, meaning) [](Request& r) { return memberSlot<WireValue>(r.member); },
#define VANTOR_VALUES(wire, member, most, meaning) [](Request& r) { return memberSlot<std::vector<WireValue>>(r.member); },
#define VANTOR_TEXTS(wire, member, most, meaning) [](Request& r) { return memberSlot<Params>(r.member); },

FieldSlot memberSlotFlag(bool& member) {
    return integerSlot<0, 1>(member);
}

#define VANTOR_UNPACK(...) __VA_ARGS__
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) \
    const SlotOf slotsOf##Kind[] = {VANTOR_UNPACK fields nullptr};
#include "vantorhost/companion/link/RequestKindList.h"

const SlotOf* const kSlots[] = {
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) slotsOf##Kind,
#include "vantorhost/companion/link/RequestKindList.h"
};
#undef VANTOR_UNPACK

}  // namespace

const SlotOf* requestSlots(Op op) {
    return kSlots[static_cast<size_t>(op)];
}

}  // namespace companion
