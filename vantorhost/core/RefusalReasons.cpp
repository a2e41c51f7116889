// Why the plug-in refused a call, worked out by the host program from each name's checks.
#include "vantorhost/core/RefusalReasons.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/ArgKinds.h"

namespace vantorhost {

namespace {

enum class Needs { None, Control, Playback, Analysis };

// The two strings run in parallel: the letter at index n in kinds belongs to the nth word in
// arguments.
struct CallChecks {
    const char* name;
    Needs object;
    const char* kinds;      // one letter per argument (script/ArgKinds.h), 'f' a listener function
    const char* arguments;  // their names, apart by spaces
};

constexpr char kListenerLetter = 'f';
constexpr bool letterIsFree(char letter) {
    ArgKind kind = ArgKind::Number;
    return !kindOfLetter(letter, &kind);
}
// Checked at compile time because a shared letter would make the listener test hide that argument
// kind.
static_assert(letterIsFree(kListenerLetter), "the listener's letter is an argument kind's");

// Each entry of the included list expands to one row, with the Needs prefix added here so that the
// list can use the bare word.
#define VANTOR_CHECKS(name, object, kinds, arguments) {name, Needs::object, kinds, arguments},
const CallChecks kChecks[] = {
#include "vantorhost/core/CallChecks.inc"
};
#undef VANTOR_CHECKS

constexpr int kHighestPort = 65535;

const CallChecks* checksOf(const std::string& name) {
    for (const CallChecks& checks : kChecks) {
        if (name == checks.name) return &checks;
    }
    return nullptr;
}

// Steps over one space per index: in "host port", index 1 lands after the space and gives "port".
// With fewer words than the index asks for, the name is empty.
std::string argumentName(const CallChecks& checks, size_t index) {
    const char* at = checks.arguments;
    for (size_t skipped = 0; skipped < index; ++skipped) {
        at = std::strchr(at, ' ');
        if (!at) return std::string();
        ++at;
    }
    const char* end = std::strchr(at, ' ');
    return end ? std::string(at, end) : std::string(at);
}

const char* typeText(const NPVariant& value) {
    switch (value.type) {
        case NPVariantType_Void: return "undefined";
        case NPVariantType_Null: return "null";
        case NPVariantType_Bool: return "a boolean";
        case NPVariantType_Int32:
        case NPVariantType_Double: return "a number";
        case NPVariantType_String: return "a string";
        case NPVariantType_Object: return "an object";
    }
    return "of a type the plug-in does not know";
}

// "number" -> "a number", "boolean | number" -> "a boolean or a number".
std::string wantedText(char letter) {
    if (letter == kListenerLetter) return "a function";
    ArgKind kind = ArgKind::Number;
    if (!kindOfLetter(letter, &kind)) return "of another type";
    std::string wanted;
    const std::string types = scriptTypeOf(kind);
    // For "boolean | number", 16 characters long, the first pass takes 0 to 7 and moves to 10, the
    // second takes 10 to 16 and moves to 19, which ends the loop.
    for (size_t at = 0; at <= types.size();) {
        size_t end = types.find(" | ", at);
        if (end == std::string::npos) end = types.size();
        wanted += (wanted.empty() ? "a " : " or a ") + types.substr(at, end - at);
        at = end + 3;
    }
    return wanted;
}

bool accepts(char letter, const NPVariant& value) {
    if (letter == kListenerLetter) return value.type == NPVariantType_Object;
    ArgKind kind = ArgKind::Number;
    // A letter that stands for no kind accepts any value, so it never produces a reason.
    return !kindOfLetter(letter, &kind) || acceptsValue(kind, value);
}

std::string numberText(const NPVariant& value) {
    if (value.type == NPVariantType_Int32) return std::to_string(value.value.intValue);
    char text[32];
    // Seventeen significant digits tell any two doubles apart, so a value just outside the range
    // is not shown rounded into it. The longest such text fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", value.value.doubleValue);
    return text;
}

bool outsidePorts(const NPVariant& value) {
    if (value.type == NPVariantType_Int32) return value.value.intValue < 0 || value.value.intValue > kHighestPort;
    // The fraction is dropped first, so 65535.9 and -0.5 are inside while 65536 is not. NaN fails
    // both comparisons, and the negated test therefore counts it as outside.
    const double number = std::trunc(value.value.doubleValue);
    return !(number >= 0 && number <= kHighestPort);
}

std::string countText(size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string refusalReason(const std::string& name, const NPVariant* args, uint32_t count, bool hasWindow) {
    const CallChecks* checks = checksOf(name);
    if (!checks) return std::string();
    // The plug-in makes its objects when it gets its first window, and checks for the object first.
    if (checks->object != Needs::None && !hasWindow) return "the plug-in has no window yet";
    const size_t needs = std::strlen(checks->kinds);
    // Surplus arguments are no reason to refuse. A null array counts as nothing given, whatever
    // count says.
    if (count < needs || (needs > 0 && !args)) {
        return "it takes " + countText(needs, "argument") + ", " + std::to_string(args ? count : 0) + " given";
    }
    // All types are checked before any range, so a wrong type in the last argument is reported
    // ahead of a bad port in the first. It also means the range check sees only values that passed
    // their type check.
    for (size_t index = 0; index < needs; ++index) {
        const char letter = checks->kinds[index];
        if (!accepts(letter, args[index])) {
            return "argument " + std::to_string(index) + " `" + argumentName(*checks, index) + "` is " +
                   typeText(args[index]) + ", not " + wantedText(letter);
        }
    }
    for (size_t index = 0; index < needs; ++index) {
        if (checks->kinds[index] == letterOf(ArgKind::Port) && outsidePorts(args[index])) {
            return "argument " + std::to_string(index) + " `" + argumentName(*checks, index) + "` is " +
                   numberText(args[index]) + ", outside 0 to " + std::to_string(kHighestPort);
        }
    }
    // With its window the plug-in lacks only the analysis object, when the video system's library
    // for it is not there; a control it could not make (no memory) is not told apart.
    if (checks->object == Needs::Analysis) {
        return "the plug-in has no analysis object: the video system's analysis-settings library was not found";
    }
    return std::string();
}

// Without a known reason the text says only that the call answered false, so no cause is made up.
std::string refusalText(const std::string& name, const NPVariant* args, uint32_t count, bool hasWindow) {
    const std::string reason = refusalReason(name, args, count, hasWindow);
    return name + (reason.empty() ? " answered false" : " refused: " + reason);
}

}  // namespace vantorhost
