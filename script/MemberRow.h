// Builds a CallRow from the library member it calls: the row's target object
// follows from the member's class, its argument count from the kinds given,
// and the call itself passes each converted argument to the member's parameter
// of the same position. The compiler checks that every kind fits its parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "analysis/AnalysisSettings.h"
#include "control/KorvessaCtrl.h"
#include "host/Plugin.h"
#include "script/CallRow.h"

namespace member_row {

// Left undefined on purpose of type checking: a member of a class without a specialization below
// stops the build instead of giving a row with no target. Another library object needs its own
// specialization with both `kind` and `of`.
template <typename Class>
struct Target;

// `of` dereferences the plug-in's pointer without testing it, so the object must exist before the
// row's call runs. `kind` is stored in the row to name the object that the call depends on. The
// two specializations below keep the same rule.
template <>
struct Target<CKorvessaCtrlCtrl> {
    static constexpr CallTarget kind = CallTarget::Control;
    static CKorvessaCtrlCtrl& of(Plugin& plugin) { return *plugin.control; }
};

template <>
struct Target<CPlayBackCtrlCtrl> {
    static constexpr CallTarget kind = CallTarget::Playback;
    static CPlayBackCtrlCtrl& of(Plugin& plugin) { return *plugin.playback; }
};

template <>
struct Target<AnalysisSettings> {
    static constexpr CallTarget kind = CallTarget::Analysis;
    static AnalysisSettings& of(Plugin& plugin) { return *plugin.analysis; }
};

// Only the form below is defined, so a const or noexcept member, whose pointer has a different
// type, does not compile as a row.
template <typename Member>
struct Signature;

// `Class` is the class that declares the member. For an inherited member it is the base, even when
// written as &Derived::Member, and Target then needs a specialization for that base.
template <typename Class, typename Result, typename... Params>
struct Signature<Result (Class::*)(Params...)> {
    typedef Class ClassType;
    typedef Result ResultType;
    static constexpr std::size_t arity = sizeof...(Params);
};

// Which argument kinds a parameter type can take (script/ArgKinds.h).
template <typename Param>
constexpr bool fits(ArgKind kind) {
    if constexpr (std::is_same_v<Param, const char*>) {
        return isTextKind(kind);
    } else if constexpr (std::is_same_v<Param, short>) {
        return fitsSixteenBits(kind);
    } else if constexpr (std::is_same_v<Param, long> || std::is_same_v<Param, int>) {
        // Every kind except text fits here, including Boolean and the kinds that cut a value down,
        // because argumentAs reads them all through the same num().
        return !isTextKind(kind);
    } else {
        // Any other parameter type, such as bool or an unsigned integer, is refused for every
        // kind. Supporting one takes a branch here and a matching one in argumentAs.
        return false;
    }
}

// Its branches mirror those of `fits`. The last one casts without a check of its own and relies on
// memberRow having admitted only long and int by then.
template <typename Param>
Param argumentAs(const CallArgs& args, int index) {
    if constexpr (std::is_same_v<Param, const char*>) {
        return args.text(index);
    } else if constexpr (std::is_same_v<Param, short>) {
        return args.num16(index);
    } else {
        return static_cast<Param>(args.num(index));
    }
}

// Params and Index expand in step, so parameter i is read from argument i: a member with five
// parameters, such as ControlPtz, reads indexes 0 to 4. C++ does not fix the order in which those
// reads happen, so argumentAs must not depend on one coming before another.
template <typename Result, typename Object, typename Member, typename... Params, std::size_t... Index>
CallAnswer callMember(Object& object, Member member, const CallArgs& args, std::index_sequence<Index...>) {
    // A void call cannot be passed to the CallAnswer constructor, so it needs a branch of its own
    // that returns an empty answer.
    if constexpr (std::is_void_v<Result>) {
        (object.*member)(argumentAs<Params>(args, static_cast<int>(Index))...);
        return CallAnswer();
    } else {
        return CallAnswer((object.*member)(argumentAs<Params>(args, static_cast<int>(Index))...));
    }
}

// The unnamed last parameter is there only so that the compiler can deduce Class, Result and
// Params from the member's type; the call itself goes through the template argument `Member`.
template <auto Member, typename Class, typename Result, typename... Params>
CallAnswer invoke(Plugin& plugin, const CallArgs& args, Result (Class::*)(Params...)) {
    return callMember<Result, Class, decltype(Member), Params...>(Target<Class>::of(plugin), Member, args,
                                                                   std::index_sequence_for<Params...>());
}

// Gives every member a plain function of one common signature, whose address a row can hold. The
// member is part of the function's type arguments, so the row does not have to store the member
// pointer.
template <auto Member>
CallAnswer invokeMember(Plugin& plugin, const CallArgs& args) {
    return invoke<Member>(plugin, args, Member);
}

// Bit i is set when parameter i is a short. For parameters (const char*, short, const char*, const
// char*) only bit 1 is set, so the mask is 2.
template <typename Class, typename Result, typename... Params>
constexpr uint8_t sixteenBitMask(Result (Class::*)(Params...)) {
    uint8_t mask = 0;
    // The comma fold below runs left to right, testing a parameter and then moving the bit on.
    // After eight shifts the bit has left the byte and is 0, so a short in a ninth position would
    // leave no mark.
    uint8_t bit = 1;
    ((mask = static_cast<uint8_t>(mask | (std::is_same_v<Params, short> ? bit : 0)),
      bit = static_cast<uint8_t>(bit << 1)),
     ...);
    return mask;
}

// Kinds are given explicitly and the other packs are deduced from the member pointer.
template <ArgKind... Kinds, typename Class, typename Result, typename... Params>
constexpr bool allFit(Result (Class::*)(Params...)) {
    // The lengths are compared first because a fold over two packs of different lengths does not
    // compile. The discarded branch lets a wrong count reach memberRow's own message about it.
    // With no parameters the fold is true, so a member such as LogoutDevice passes.
    if constexpr (sizeof...(Params) == sizeof...(Kinds)) {
        return (fits<Params>(Kinds) && ...);
    } else {
        return false;
    }
}

}  // namespace member_row

// The row that calls `Member` with one argument of each kind, in order, and
// writes its answer in the given form.
template <auto Member, ArgKind... Kinds>
constexpr CallRow memberRow(ResultForm result) {
    typedef member_row::Signature<decltype(Member)> Signature;
    // The count must match exactly: optional script arguments cannot be expressed by leaving out a
    // kind.
    static_assert(sizeof...(Kinds) == Signature::arity, "one argument kind per parameter");
    static_assert(sizeof...(Kinds) <= kMaxCallArgs, "too many arguments for a call row");
    // This catches a swapped pair of kinds only when their parameter types differ; two number
    // kinds exchanged between long parameters still compile, so the order has to be checked
    // against the member's declaration.
    static_assert(member_row::allFit<Kinds...>(Member), "an argument kind does not fit its parameter");
    CallRow row{member_row::Target<typename Signature::ClassType>::kind, static_cast<uint8_t>(sizeof...(Kinds)),
                {Kinds...}, result, &member_row::invokeMember<Member>};
    // The mask comes from the parameter types, not from the kinds, because a kind such as Number
    // can stand for parameters of different widths. A row written out by hand, such as
    // SetModuleModeCall, does not pass through here and keeps the field's default.
    row.sixteenBitArguments = member_row::sixteenBitMask(Member);
    // As long as every step here remains a constant expression, a row defined from this result is
    // initialized before any dynamic initialization runs, and other start-up code can use it.
    return row;
}
