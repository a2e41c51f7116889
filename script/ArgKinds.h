// The one table of argument kinds: which script types each kind accepts,
// whether it is a text, whether a 16-bit library parameter may take it, its
// TypeScript type, how the reference says it is taken, and the letter by which
// the tests name it. The runner, memberRow's fit check and apidoc all read it.
// A list macro, so that code reading one column compiles in only that column.
#pragma once

#include <cstdint>

#include "platform/npapi.h"

// One bit per NPVariant type.
constexpr uint8_t typeBit(NPVariantType type) {
    return static_cast<uint8_t>(1u << type);
}
constexpr uint8_t kNumberTypes = typeBit(NPVariantType_Int32) | typeBit(NPVariantType_Double);
constexpr uint8_t kStringType = typeBit(NPVariantType_String);
constexpr uint8_t kBoolType = typeBit(NPVariantType_Bool);
// Any value at all, also one of a type the interface does not know.
constexpr uint8_t kEveryType = 0xFF;

// KIND(name, letter, accepted types, text, fits a 16-bit parameter, TypeScript type, taken as)
#define VANTOR_ARG_KINDS(KIND)                                                                                  \
    /* Int32 or Double, through variantToInt */                                                                 \
    KIND(Number, 'n', kNumberTypes, false, true, "number",                                                      \
         "a number; a fraction is cut toward zero, and values wrap at 32 bits")                                 \
    /* any type, through variantToInt without a type check */                                                   \
    KIND(AnyNumber, 'y', kEveryType, false, false, "number",                                                    \
         "a number, taken without a type check: a value of another type gives a meaningless number")            \
    /* a Number that must lie within 0 to 65535, checked before anything is copied */                           \
    KIND(Port, 'p', kNumberTypes, false, false, "number", "a number from 0 to 65535")                           \
    /* String, copied with copyStringArg, handed over as the script's UTF-8 bytes */                            \
    KIND(String, 's', kStringType, true, false, "string", "a string, handed over as UTF-8")                     \
    /* String, copied and then converted with utf8ToAnsi */                                                     \
    KIND(AnsiString, 'a', kStringType, true, false, "string",                                                   \
         "a string, handed over in the system's ANSI code page")                                                \
    /* Bool only, handed over as 0 or 1 */                                                                      \
    KIND(Boolean, 'b', kBoolType, false, false, "boolean", "`true` or `false`; the numbers 0 and 1 are refused") \
    /* Bool, Int32 or Double: a Bool as 0 or 1, a number's low 8 bits (0 to 255) */                             \
    KIND(LowByte, 'x', kBoolType | kNumberTypes, false, false, "boolean | number",                              \
         "a boolean or a number; of a number only the low 8 bits count")                                        \
    /* a Number cut to its low 16 bits, read as signed, for a 32-bit parameter */                               \
    KIND(Low16, 'c', kNumberTypes, false, false, "number",                                                      \
         "a number; a fraction is cut toward zero, and only the low 16 bits count, read as signed "             \
         "(40000 arrives as -25536)")

#define VANTOR_ARG_KIND_ENUMERATOR(name, letter, accepts, text, fits16, scriptType, takenAs) name,
enum class ArgKind : uint8_t { VANTOR_ARG_KINDS(VANTOR_ARG_KIND_ENUMERATOR) };
#undef VANTOR_ARG_KIND_ENUMERATOR

#define VANTOR_ARG_KIND_COLUMN(function, type, column)                                                          \
    constexpr type function(ArgKind kind) {                                                                     \
        switch (kind) {                                                                                         \
        VANTOR_ARG_KINDS(VANTOR_ARG_KIND_COLUMN_##column)                                                       \
        }                                                                                                       \
        return type{};                                                                                          \
    }
#define VANTOR_ARG_KIND_COLUMN_accepts(n, l, accepts, t, f, s, a) case ArgKind::n: return accepts;
#define VANTOR_ARG_KIND_COLUMN_text(n, l, a, text, f, s, t) case ArgKind::n: return text;
#define VANTOR_ARG_KIND_COLUMN_fits16(n, l, a, t, fits16, s, k) case ArgKind::n: return fits16;
#define VANTOR_ARG_KIND_COLUMN_letter(n, letter, a, t, f, s, k) case ArgKind::n: return letter;
#define VANTOR_ARG_KIND_COLUMN_scriptType(n, l, a, t, f, scriptType, k) case ArgKind::n: return scriptType;
#define VANTOR_ARG_KIND_COLUMN_takenAs(n, l, a, t, f, s, takenAs) case ArgKind::n: return takenAs;

// The script types (bits of typeBit) that the kind accepts.
VANTOR_ARG_KIND_COLUMN(acceptedTypes, uint8_t, accepts)
// Copied into host memory and handed over as a text.
VANTOR_ARG_KIND_COLUMN(isTextKind, bool, text)
// A 16-bit library parameter narrows a plain number by itself; the kinds that
// give 0 or 1, a byte or a cut value go to 32-bit parameters only.
VANTOR_ARG_KIND_COLUMN(fitsSixteenBits, bool, fits16)
VANTOR_ARG_KIND_COLUMN(letterOf, char, letter)
typedef const char* ArgKindText;
VANTOR_ARG_KIND_COLUMN(scriptTypeOf, ArgKindText, scriptType)
VANTOR_ARG_KIND_COLUMN(takenAsText, ArgKindText, takenAs)

#undef VANTOR_ARG_KIND_COLUMN_accepts
#undef VANTOR_ARG_KIND_COLUMN_text
#undef VANTOR_ARG_KIND_COLUMN_fits16
#undef VANTOR_ARG_KIND_COLUMN_letter
#undef VANTOR_ARG_KIND_COLUMN_scriptType
#undef VANTOR_ARG_KIND_COLUMN_takenAs
#undef VANTOR_ARG_KIND_COLUMN

#define VANTOR_ARG_KIND_COUNT(...) +1
constexpr int kArgKindCount = 0 VANTOR_ARG_KINDS(VANTOR_ARG_KIND_COUNT);
#undef VANTOR_ARG_KIND_COUNT

// The kind a test names by its letter; false when no kind has it.
constexpr bool kindOfLetter(char letter, ArgKind* kind) {
    for (int index = 0; index < kArgKindCount; ++index) {
        if (letterOf(static_cast<ArgKind>(index)) == letter) {
            *kind = static_cast<ArgKind>(index);
            return true;
        }
    }
    return false;
}

// One shift: types beyond the interface's own only by a kind that takes every type.
inline bool acceptsValue(ArgKind kind, const NPVariant& value) {
    const uint32_t type = static_cast<uint32_t>(value.type);
    const uint8_t accepted = acceptedTypes(kind);
    return type < 8 ? ((accepted >> type) & 1u) != 0 : accepted == kEveryType;
}
