// Page values as console.log and the prompt print them.
#include "vantorhost/console/ValuePrinter.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "vantorhost/console/ErrorStack.h"
#include "vantorhost/console/PluginObjects.h"

namespace console {

namespace {

// Containers at depths 0 to 2 are opened and those at 3 are summed up: { a: { b: { c: {} } } }
// prints as { a: { b: { c: [Object] } } }.
constexpr int kDeepest = 3;
constexpr int kMostItems = 100;

// A key that starts with the byte FF is a hidden symbol in Duktape, which ordinary script code
// cannot name.
const char kStashBuiltins[] = "\xFF" "printingBuiltins";

// The engine's own functions the printer calls, kept from the start so that a
// page that replaces a global does not change how its values print.
const char kBuiltinsSource[] =
    "({ classOf: Object.prototype.toString, dateText: Date.prototype.toISOString,"
    "   timeOf: Date.prototype.getTime, regExpText: RegExp.prototype.toString,"
    "   symbolText: Symbol.prototype.toString, Number: Number.prototype.valueOf,"
    "   String: String.prototype.valueOf, Boolean: Boolean.prototype.valueOf,"
    "   Map: this.Map, Set: this.Set })";

// [ ... function this ] -> [ ... result ]: calls `function` with `this` in a
// protected call; answers false (an error in place of the result) when it throws.
bool callSafely(duk_context* context) {
    return duk_pcall_method(context, 0) == DUK_EXEC_SUCCESS;
}

// Pushes the kept built-in `name` (undefined when there is none).
void pushBuiltin(duk_context* context, const char* name) {
    // Leaves exactly one value on the stack in either case, so callers can pop without asking. If
    // the built-ins could not be kept, that value is undefined; calling it then fails inside
    // callSafely and gives empty text.
    duk_push_global_stash(context);
    duk_get_prop_string(context, -1, kStashBuiltins);
    duk_remove(context, -2);
    if (duk_is_object(context, -1)) {
        duk_get_prop_string(context, -1, name);
    } else {
        duk_push_undefined(context);
    }
    duk_remove(context, -2);
}

// The kept built-in `name` called on the value at `index`, as text ("" when it threw).
std::string builtinText(duk_context* context, const char* name, duk_idx_t index) {
    pushBuiltin(context, name);
    duk_dup(context, index);
    std::string text;
    if (callSafely(context) && duk_is_string(context, -1)) text = duk_get_string(context, -1);
    duk_pop(context);
    return text;
}

bool isInstanceOfBuiltin(duk_context* context, duk_idx_t index, const char* name) {
    pushBuiltin(context, name);
    // duk_instanceof throws when its right side is not callable, and Map or Set is undefined here
    // when the engine had none at the start.
    const bool found = duk_is_function(context, -1) && duk_instanceof(context, index, -1);
    duk_pop(context);
    return found;
}

// Made anew for each printed value. seen_ holds the containers open on the way from the root to
// the current value, not everything printed so far.
class ValuePrinter {
public:
    explicit ValuePrinter(duk_context* context) : context_(context) {}

    std::string value(duk_idx_t index, bool quoteStrings, int depth) {
        // The index must be absolute: the code below pushes values, after which -1 would mean
        // another one.
        index = duk_normalize_index(context_, index);
        duk_require_stack(context_, 8);  // each level holds a few values while it prints
        switch (duk_get_type(context_, index)) {
            case DUK_TYPE_UNDEFINED: return "undefined";
            case DUK_TYPE_NULL: return "null";
            case DUK_TYPE_BOOLEAN: return duk_get_boolean(context_, index) ? "true" : "false";
            case DUK_TYPE_NUMBER: return numberText(duk_get_number(context_, index));
            case DUK_TYPE_STRING: {
                // Duktape reports symbols as strings, so they must be told apart before the bytes
                // are read.
                if (duk_is_symbol(context_, index)) return builtinText(context_, "symbolText", index);
                duk_size_t length = 0;
                const char* bytes = duk_get_lstring(context_, index, &length);
                // Nested values ask for quotes, so the text a logged alone shows as a, but inside
                // an array as ["a"].
                return quoteStrings ? quoted(bytes, length) : std::string(bytes, length);
            }
            case DUK_TYPE_OBJECT: return object(index, depth);
            case DUK_TYPE_BUFFER: return "[" + items(index, depth, true) + "]";
            default: return safeString(index);
        }
    }

private:
    std::string safeString(duk_idx_t index) {
        // The conversion replaces the value in place, so it works on a copy and the caller's value
        // keeps its type.
        duk_dup(context_, index);
        std::string text = duk_safe_to_string(context_, -1);
        duk_pop(context_);
        return text;
    }

    // The order of the tests matters: plug-in objects, functions and errors are recognised before
    // the class text is asked, and values without children return before the circular and depth
    // checks.
    std::string object(duk_idx_t index, int depth) {
        const std::string plugin = pluginObjectName(context_, index);
        if (!plugin.empty()) return plugin;
        if (duk_is_function(context_, index)) {
            duk_push_string(context_, "name");
            // Consumes the key and leaves one value. If a getter throws an error object, that is
            // no string, and the function prints without a name.
            getPropertySafely(context_, index);
            std::string name = duk_is_string(context_, -1) ? duk_get_string(context_, -1) : "";
            duk_pop(context_);
            return name.empty() ? "[Function]" : "[Function " + name + "]";
        }
        if (duk_is_error(context_, index)) {
            // The stack frames appear for an error printed by itself; inside a container it is cut
            // to its text in brackets.
            return depth == 0 ? safeString(index) + stackFrames(context_, index) : "[" + safeString(index) + "]";
        }
        const std::string kind = builtinText(context_, "classOf", index);
        if (kind == "[object Date]") {
            const std::string text = builtinText(context_, "dateText", index);
            // toISOString throws for a date without a valid time, and builtinText answers that
            // with empty text.
            return text.empty() ? "Invalid Date" : text;
        }
        if (kind == "[object RegExp]") return builtinText(context_, "regExpText", index);
        if (kind == "[object Number]" || kind == "[object String]" || kind == "[object Boolean]") {
            // Cuts the 8 characters of "[object " and the closing bracket: "[object Number]" has
            // 15, so 6 remain, "Number". The same word is the key of the kept valueOf.
            const std::string type = kind.substr(8, kind.size() - 9);
            pushBuiltin(context_, type.c_str());
            duk_dup(context_, index);
            // valueOf throws for an object that merely reports such a class. The error left in its
            // place must not be printed as the content, so "?" is shown.
            const bool unboxed = callSafely(context_) && !duk_is_object(context_, -1);
            const std::string shown = unboxed ? value(-1, true, depth + 1) : std::string("?");
            duk_pop(context_);
            return "[" + type + ": " + shown + "]";
        }
        void* identity = duk_get_heapptr(context_, index);
        // Tested before the depth, so an object that holds itself prints as { self: [Circular] }.
        if (seen_.count(identity)) return "[Circular]";
        const bool map = isInstanceOfBuiltin(context_, index, "Map");
        const bool set = !map && isInstanceOfBuiltin(context_, index, "Set");
        const bool array = duk_is_array(context_, index);
        const bool buffer = duk_is_buffer_data(context_, index);
        if (depth >= kDeepest) return map ? "[Map]" : set ? "[Set]" : array || buffer ? "[Array]" : "[Object]";

        seen_.insert(identity);
        std::string text;
        if (map || set) {
            text = collection(index, map, depth);
        } else if (array || buffer) {
            const std::string shown = "[" + items(index, depth, !array) + "]";
            // A typed array shows its class and length first, as in Uint8Array(3) [1, 2, 3].
            text = array ? shown : kind.substr(8, kind.size() - 9) + "(" + std::to_string(duk_get_length(context_, index)) + ") " + shown;
        } else {
            const std::string shown = items(index, depth, false);
            text = shown.empty() ? "{}" : "{ " + shown + " }";
        }
        // Removed once it is printed, so the same object twice side by side, as in [a, a], prints
        // in full both times.
        seen_.erase(identity);
        return text;
    }

    // The own enumerable properties: "key: value" (values alone for arrays and
    // buffers, which also list their indexes), at most kMostItems, then how many more.
    std::string items(duk_idx_t index, int depth, bool indexes) {
        // Arrays come here with `indexes` false and are read as properties without their keys.
        // Holes are therefore skipped: [1,,3] prints as [1, 3].
        const bool array = duk_is_array(context_, index);
        std::string text;
        int listed = 0;
        int more = 0;
        if (indexes) {
            const duk_size_t length = duk_get_length(context_, index);
            for (duk_size_t i = 0; i < length; ++i) {
                if (listed == kMostItems) {
                    // With 250 elements the loop stops at i = 100 and 150 are left to report.
                    more = static_cast<int>(length - i);
                    break;
                }
                duk_get_prop_index(context_, index, static_cast<duk_uarridx_t>(i));
                text += (listed++ ? ", " : "") + value(-1, true, depth + 1);
                duk_pop(context_);
            }
        } else {
            duk_enum(context_, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
            // Asks for the key alone. Having duk_next fetch the value would run a getter outside
            // the protected call.
            while (duk_next(context_, -1, 0)) {
                if (listed == kMostItems) {
                    // The rest is still walked to count it, and each key must be popped or the
                    // enumerator would no longer be on top.
                    ++more;
                    duk_pop(context_);
                    continue;
                }
                // getPropertySafely uses up the copy; the first key stays below the value, at -2,
                // for the text. Both are popped at the end of the pass.
                duk_dup_top(context_);
                // A getter that throws leaves its error here, which then prints as the property's
                // value.
                getPropertySafely(context_, index);
                if (listed++) text += ", ";
                if (!array) {
                    duk_size_t length = 0;
                    const char* key = duk_get_lstring(context_, -2, &length);
                    text += std::string(key ? key : "", length) + ": ";
                }
                text += value(-1, true, depth + 1);
                duk_pop_2(context_);
            }
            duk_pop(context_);
        }
        if (more) text += ", ... " + std::to_string(more) + " more item" + (more == 1 ? "" : "s");
        return text;
    }

    // Map(2) { "a" => 1, "b" => 2 } and Set(2) { 1, 2 }, read through forEach.
    std::string collection(duk_idx_t index, bool map, int depth) {
        // The entries are gathered into a flat array first and printed afterwards, so that the
        // printing runs outside the forEach call.
        duk_push_array(context_);  // [ ... entries ]
        const duk_idx_t entries = duk_get_top_index(context_);
        duk_push_string(context_, "forEach");
        getPropertySafely(context_, index);
        duk_dup(context_, index);
        duk_push_c_function(context_, collect, 2);
        duk_dup(context_, entries);
        // The callback is a plain C function without a closure, so the array travels as a hidden
        // property of the function. The literal is split because "e" is a hex digit and would be
        // read as part of the escape.
        duk_put_prop_string(context_, -2, "\xFF" "entries");
        // An error is dropped with the result; whatever was collected before it is still shown.
        duk_pcall_method(context_, 1);
        duk_pop(context_);
        const duk_size_t count = duk_get_length(context_, entries) / 2;
        std::string text;
        for (duk_size_t i = 0; i < count; ++i) {
            if (static_cast<int>(i) == kMostItems) {
                text += ", ... " + std::to_string(count - i) + " more";
                break;
            }
            if (i) text += ", ";
            // Each entry takes two slots, value at 2i and key at 2i + 1. The key prints first, and
            // a Set stops there because its forEach passes the same value twice.
            duk_get_prop_index(context_, entries, static_cast<duk_uarridx_t>(2 * i + 1));
            text += value(-1, true, depth + 1);
            duk_pop(context_);
            if (!map) continue;
            duk_get_prop_index(context_, entries, static_cast<duk_uarridx_t>(2 * i));
            text += " => " + value(-1, true, depth + 1);
            duk_pop(context_);
        }
        duk_pop(context_);
        const std::string name = (map ? "Map(" : "Set(") + std::to_string(count) + ")";
        return text.empty() ? name + " {}" : name + " { " + text + " }";
    }

    // forEach's callback (value, key): both appended to the entries array.
    static duk_ret_t collect(duk_context* context) {
        duk_push_current_function(context);
        duk_get_prop_string(context, -1, "\xFF" "entries");
        // The length is the next free slot: with two entries stored it is 4, and the third goes to
        // 4 and 5.
        const duk_uarridx_t next = static_cast<duk_uarridx_t>(duk_get_length(context, -1));
        duk_dup(context, 0);
        duk_put_prop_index(context, -2, next);
        duk_dup(context, 1);
        duk_put_prop_index(context, -2, next + 1);
        return 0;
    }

    duk_context* context_;
    std::set<void*> seen_;
};

}  // namespace

void rememberPrintingBuiltins(duk_context* context) {
    duk_push_global_stash(context);
    // On failure the error on the stack is exchanged for undefined, which pushBuiltin checks for.
    // Map and Set are read through `this` so that a missing one gives undefined and not a
    // ReferenceError.
    if (duk_peval_string(context, kBuiltinsSource) != 0) {
        duk_pop(context);
        duk_push_undefined(context);
    }
    duk_put_prop_string(context, -2, kStashBuiltins);
    duk_pop(context);
}

std::string printValue(duk_context* context, duk_idx_t index, bool quoteStrings) {
    return ValuePrinter(context).value(index, quoteStrings, 0);
}

namespace {

// The number a %d, %i or %f directive shows: the value converted as Number() does.
std::string numberDirective(duk_context* context, duk_idx_t index, bool integral) {
    // Conversion changes the value in place, so a copy is used.
    duk_dup(context, index);
    // Converting a symbol to a number throws, so it becomes NaN without being tried.
    double number = duk_is_symbol(context, -1) ? NAN : 0;
    if (!duk_is_symbol(context, -1)) {
        duk_to_primitive(context, -1, DUK_HINT_NUMBER);
        number = duk_is_string(context, -1) || duk_is_number(context, -1) || duk_is_boolean(context, -1) ||
                         duk_is_null(context, -1) || duk_is_undefined(context, -1)
                     ? duk_to_number(context, -1)
                     : NAN;
    }
    duk_pop(context);
    // Cuts toward zero: 3.9 shows as 3 and -3.9 as -3.
    if (integral && std::isfinite(number)) number = std::trunc(number);
    return numberText(number);
}

}  // namespace

std::string printArguments(duk_context* context, duk_idx_t first, duk_idx_t count) {
    std::string text;
    duk_idx_t next = first;
    const duk_idx_t end = first + count;
    // A leading string is the format; without one the arguments are just joined by spaces. ("%s is
    // %d", "a", 4.7, "x") gives "a is 4 x", the argument left over being added at the end.
    if (count > 0 && duk_is_string(context, first) && !duk_is_symbol(context, first)) {
        duk_size_t length = 0;
        const char* format = duk_get_lstring(context, first, &length);
        const std::string pattern(format, length);
        ++next;
        for (size_t i = 0; i < pattern.size(); ++i) {
            // A percent sign at the very end has no directive and prints as it stands.
            const char directive = i + 1 < pattern.size() && pattern[i] == '%' ? pattern[i + 1] : '\0';
            if (directive == '%') {
                text += '%';
                ++i;
                continue;
            }
            // strchr also finds the terminating zero, so a directive of '\0' has to be ruled out
            // separately. Once the arguments are used up, a directive prints as written.
            if (next < end && std::strchr("sdifoOjc", directive) && directive) {
                switch (directive) {
                    case 's': text += printValue(context, next, false); break;
                    case 'd': case 'i': text += numberDirective(context, next, true); break;
                    case 'f': text += numberDirective(context, next, false); break;
                    case 'c': break;  // a style, which a terminal does not show
                    default: text += printValue(context, next, true); break;
                }
                ++next;
                ++i;
                continue;
            }
            text += pattern[i];
        }
    }
    for (; next < end; ++next) {
        // The first argument gets no space before it; after a format one is added even if the
        // format was empty.
        if (!text.empty() || next > first) text += ' ';
        text += printValue(context, next, false);
    }
    return text;
}

namespace {

duk_ret_t readProperty(duk_context* context, void*) {
    duk_get_prop(context, -2);  // [ object key ] -> [ object value ]
    return 1;
}

}  // namespace

bool getPropertySafely(duk_context* context, duk_idx_t object) {
    // Done while the key is still on top, because the copy pushed next would shift a negative
    // index.
    object = duk_normalize_index(context, object);
    duk_dup(context, object);
    duk_swap_top(context, -2);  // [ ... object key ]
    // Takes the object copy and the key off the stack and leaves one value: the property, or the
    // error if the read threw. Callers pop once whatever the answer.
    return duk_safe_call(context, readProperty, nullptr, 2, 1) == DUK_EXEC_SUCCESS;
}

std::string numberText(double number) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    // Zero compares equal to -0, so the sign bit decides.
    if (number == 0) return std::signbit(number) ? "-0" : "0";
    // The fewest significant digits that read back as the same number...
    char text[40];
    int digits = 1;
    // 17 digits are enough for any double to read back the same, so the last count needs no test.
    // 0.1 stops at 1 digit and 1234.5 at 5.
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    // Printed again because the loop may end without having tried 17 digits.
    std::snprintf(text, sizeof text, "%.*e", digits - 1, number);
    // Taken from the printed text, so a rounding that carries into the next power of ten is
    // already included.
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    // ...written out in full from 1e-6 up to 1e21, as JavaScript does, else as 1.5e-8.
    if (exponent < -6 || exponent >= 21) {
        // Rebuilt by hand because printf pads the exponent to two digits: 1.5e-08 becomes 1.5e-8,
        // and 1e21 shows as 1e+21.
        std::string mantissa(text, std::strchr(text, 'e'));
        return mantissa + (exponent < 0 ? "e-" : "e+") + std::to_string(exponent < 0 ? -exponent : exponent);
    }
    // The digits left after the point: 1234.5 has 5 digits and exponent 3, so 5 - 1 - 3 = 1. For
    // 1500, with 2 digits, the result is negative and 0 is used.
    std::snprintf(text, sizeof text, "%.*f", std::max(digits - 1 - exponent, 0), number);
    return text;
}

std::string quoted(const char* bytes, size_t length) {
    std::string text = "\"";
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass for a
        // control character.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    // A zero byte inside the text shows as \x00, as the length and not a
                    // terminator ends the loop.
                    std::snprintf(escape, sizeof escape, "\\x%02X", c);
                    text += escape;
                } else {
                    text += static_cast<char>(c);  // UTF-8 passes through
                }
        }
    }
    return text + "\"";
}

}  // namespace console
