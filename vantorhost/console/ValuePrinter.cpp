#include "vantorhost/console/ValuePrinter.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "vantorhost/console/PluginObjects.h"

namespace console {

namespace {

constexpr int kDeepest = 3;
constexpr int kMostItems = 50;

class ValuePrinter {
public:
    explicit ValuePrinter(duk_context* context) : context_(context) {}

    std::string value(duk_idx_t index, bool quoteStrings, int depth) {
        index = duk_normalize_index(context_, index);
        switch (duk_get_type(context_, index)) {
            case DUK_TYPE_UNDEFINED: return "undefined";
            case DUK_TYPE_NULL: return "null";
            case DUK_TYPE_BOOLEAN: return duk_get_boolean(context_, index) ? "true" : "false";
            case DUK_TYPE_NUMBER: return numberText(duk_get_number(context_, index));
            case DUK_TYPE_STRING: {
                duk_size_t length = 0;
                const char* bytes = duk_get_lstring(context_, index, &length);
                return quoteStrings ? quoted(bytes, length) : std::string(bytes, length);
            }
            case DUK_TYPE_OBJECT: return object(index, depth);
            default: return safeString(index);
        }
    }

private:
    std::string safeString(duk_idx_t index) {
        duk_dup(context_, index);
        std::string text = duk_safe_to_string(context_, -1);
        duk_pop(context_);
        return text;
    }

    std::string object(duk_idx_t index, int depth) {
        const std::string plugin = pluginObjectName(context_, index);
        if (!plugin.empty()) return plugin;
        if (duk_is_function(context_, index)) {
            duk_push_string(context_, "name");
            getPropertySafely(context_, index);
            std::string name = duk_is_string(context_, -1) ? duk_get_string(context_, -1) : "";
            duk_pop(context_);
            return name.empty() ? "[Function]" : "[Function " + name + "]";
        }
        if (duk_is_error(context_, index)) return safeString(index);
        void* identity = duk_get_heapptr(context_, index);
        if (seen_.count(identity)) return "[Circular]";
        const bool array = duk_is_array(context_, index);
        if (depth >= kDeepest) return array ? "[Array]" : "[Object]";

        seen_.insert(identity);
        std::string text;
        int items = 0;
        duk_enum(context_, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
        while (duk_next(context_, -1, 0)) {
            duk_dup_top(context_);
            getPropertySafely(context_, index);
            if (items++ == kMostItems) {
                text += ", ...";
                duk_pop_2(context_);
                break;
            }
            if (!text.empty()) text += ", ";
            if (!array) {
                duk_size_t length = 0;
                const char* key = duk_get_lstring(context_, -2, &length);
                text += std::string(key ? key : "", length) + ": ";
            }
            text += value(-1, true, depth + 1);
            duk_pop_2(context_);
        }
        duk_pop(context_);
        seen_.erase(identity);
        if (array) return "[" + text + "]";
        return text.empty() ? "{}" : "{ " + text + " }";
    }

    duk_context* context_;
    std::set<void*> seen_;
};

}  // namespace

std::string printValue(duk_context* context, duk_idx_t index, bool quoteStrings) {
    return ValuePrinter(context).value(index, quoteStrings, 0);
}

namespace {

duk_ret_t readProperty(duk_context* context, void*) {
    duk_get_prop(context, -2);  // [ object key ] -> [ object value ]
    return 1;
}

}  // namespace

bool getPropertySafely(duk_context* context, duk_idx_t object) {
    object = duk_normalize_index(context, object);
    duk_dup(context, object);
    duk_swap_top(context, -2);  // [ ... object key ]
    return duk_safe_call(context, readProperty, nullptr, 2, 1) == DUK_EXEC_SUCCESS;
}

std::string numberText(double number) {
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
    if (number == 0) return std::signbit(number) ? "-0" : "0";
    // The fewest significant digits that read back as the same number...
    char text[40];
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, number);
        if (std::strtod(text, nullptr) == number) break;
    }
    std::snprintf(text, sizeof text, "%.*e", digits - 1, number);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    // ...written out in full from 1e-6 up to 1e21, as JavaScript does, else as 1.5e-8.
    if (exponent < -6 || exponent >= 21) {
        std::string mantissa(text, std::strchr(text, 'e'));
        return mantissa + (exponent < 0 ? "e-" : "e+") + std::to_string(exponent < 0 ? -exponent : exponent);
    }
    std::snprintf(text, sizeof text, "%.*f", std::max(digits - 1 - exponent, 0), number);
    return text;
}

std::string quoted(const char* bytes, size_t length) {
    std::string text = "\"";
    for (size_t i = 0; i < length; ++i) {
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
