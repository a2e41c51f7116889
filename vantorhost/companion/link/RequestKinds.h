// The kinds of request, their bounds and their fields' rules, as link/RequestKindList.h lists them:
// constant tables that the parsing, the typed frames, both sides' dispatch and apidoc read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace companion {

#define VANTOR_BOUND(name, value, meaning) constexpr int64_t name = value;
#include "vantorhost/companion/link/RequestKindList.h"

// Where an instance's picture is: a window of the companion over the page's element, or frames drawn
// into a canvas inside the element. The names are the wire's, in the order of the values.
enum class PictureMode { Window, Page };
constexpr const char* kPictureModeNames[] = {"window", "page"};
// The pointer events of an input request, likewise.
enum class PointerKind { Down, Up, Move, DoubleClick, Wheel, ContextMenu };
constexpr const char* kPointerKindNames[] = {"down", "up", "move", "dblclick", "wheel", "contextmenu"};
static_assert(sizeof kPictureModeNames / sizeof *kPictureModeNames == 2, "a name for each picture mode");
static_assert(sizeof kPointerKindNames / sizeof *kPointerKindNames == 6, "a name for each pointer event");

enum class Op {
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) Kind,
#include "vantorhost/companion/link/RequestKindList.h"
};

enum class Access { Page, Diagnostics };
enum class Side { Network, Front, Worker };
enum class Lane { Calls, Input };

// How a field is written on the wire, and so how it is read, checked and carried.
enum class FieldForm { End, Instance, Integer, Text, Flag, Choice, Value, Values, Texts };

struct FieldRule {
    FieldForm form = FieldForm::End;
    const char* wire = nullptr;
    bool required = false;
    int64_t low = 0, high = 0;  // Integer, Instance, Choice (indices); Values and Texts: high is the most
    int64_t fallback = 0;       // of an optional Integer, Flag or Choice (an index of `names`)
    const char* const* names = nullptr;  // Choice
    const char* lowName = nullptr;       // the bounds as the list writes them, for the documents
    const char* highName = nullptr;
    const char* meaning = nullptr;
};

struct RequestKind {
    Op op;
    const char* name;  // the list's, as Op names it
    const char* wire;
    Access access;
    Side side;
    Lane lane;
    const char* handler;
    const char* does;
    const char* result;
    const FieldRule* fields;  // up to the rule whose form is End
};

namespace request_fields {

template <size_t count>
constexpr int64_t choiceIndex(const char* const (&names)[count], const char* name) {
    for (size_t i = 0; i < count; ++i) {
        const char* a = names[i];
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return static_cast<int64_t>(i);
    }
    throw "the fallback is not one of the names";  // in a constant expression: the build fails
}

template <size_t count>
constexpr FieldRule choice(const char* wire, const char* const (&names)[count], const char* fallback, const char* meaning) {
    return FieldRule{FieldForm::Choice, wire, fallback == nullptr, 0, static_cast<int64_t>(count) - 1,
                     fallback ? choiceIndex(names, fallback) : 0, names, nullptr, nullptr, meaning};
}

#define VANTOR_INSTANCE(meaning) \
    FieldRule{FieldForm::Instance, "instance", true, 1, kMostInstanceNumber, 0, nullptr, "1", "kMostInstanceNumber", meaning},
#define VANTOR_INTEGER(wire, member, low, high, meaning) \
    FieldRule{FieldForm::Integer, wire, true, (low), (high), 0, nullptr, #low, #high, meaning},
#define VANTOR_INTEGER_OR(wire, member, fallback, low, high, meaning) \
    FieldRule{FieldForm::Integer, wire, false, (low), (high), (fallback), nullptr, #low, #high, meaning},
#define VANTOR_TEXT(wire, member, meaning) FieldRule{FieldForm::Text, wire, true, 0, 0, 0, nullptr, nullptr, nullptr, meaning},
#define VANTOR_TEXT_OR(wire, member, meaning) \
    FieldRule{FieldForm::Text, wire, false, 0, 0, 0, nullptr, nullptr, nullptr, meaning},
#define VANTOR_FLAG(wire, member, fallback, meaning) \
    FieldRule{FieldForm::Flag, wire, false, 0, 1, (fallback) ? 1 : 0, nullptr, nullptr, nullptr, meaning},
#define VANTOR_CHOICE(wire, member, names, meaning) choice(wire, names, nullptr, meaning),
#define VANTOR_CHOICE_OR(wire, member, names, fallback, meaning) choice(wire, names, fallback, meaning),
#define VANTOR_VALUE(wire, member, meaning) FieldRule{FieldForm::Value, wire, true, 0, 0, 0, nullptr, nullptr, nullptr, meaning},
#define VANTOR_VALUES(wire, member, most, meaning) \
    FieldRule{FieldForm::Values, wire, false, 0, (most), 0, nullptr, nullptr, #most, meaning},
#define VANTOR_TEXTS(wire, member, most, meaning) \
    FieldRule{FieldForm::Texts, wire, false, 0, (most), 0, nullptr, nullptr, #most, meaning},
#define VANTOR_UNPACK(...) __VA_ARGS__
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) \
    constexpr FieldRule Kind[] = {VANTOR_UNPACK fields FieldRule{}};
#include "vantorhost/companion/link/RequestKindList.h"
#undef VANTOR_UNPACK

}  // namespace request_fields

constexpr RequestKind kRequestKinds[] = {
#define VANTOR_REQUEST(Kind, wire, access, side, lane, handler, does, result, fields) \
    {Op::Kind, #Kind, wire, Access::access, Side::side, Lane::lane, #handler, does, result, request_fields::Kind},
#include "vantorhost/companion/link/RequestKindList.h"
};
constexpr size_t kRequestKindCount = sizeof kRequestKinds / sizeof *kRequestKinds;

constexpr bool kindsInTheOrderOfOp() {
    for (size_t i = 0; i < kRequestKindCount; ++i) {
        if (static_cast<size_t>(kRequestKinds[i].op) != i) return false;
    }
    return true;
}
static_assert(kindsInTheOrderOfOp(), "requestKind(op) finds a kind at its Op's place");

constexpr const RequestKind& requestKind(Op op) {
    return kRequestKinds[static_cast<size_t>(op)];
}
constexpr const char* opName(Op op) {
    return requestKind(op).wire;
}
constexpr Side servedBy(Op op) {
    return requestKind(op).side;
}
constexpr bool needsDiagnostics(Op op) {
    return requestKind(op).access == Access::Diagnostics;
}
// Pictures drawn and pointer input go a way of their own, never behind a call.
constexpr bool takesInputLane(Op op) {
    return requestKind(op).lane == Lane::Input;
}

// The kind of that wire name; null when there is none.
inline const RequestKind* requestKindNamed(const char* wire) {
    for (const RequestKind& kind : kRequestKinds) {
        if (std::strcmp(kind.wire, wire) == 0) return &kind;
    }
    return nullptr;
}

}  // namespace companion
