// The log lines of a page's calls, without the contents of their texts.
#include "vantorhost/companion/worker/CallLog.h"

#include <cstdio>
#include <cstdlib>

#include "vantorhost/core/Secrets.h"
#include "vantorhost/core/ValueText.h"

namespace companion {

namespace {

// Calls, their arguments and their results become one-line texts that name types, and show values
// only when `values` is set. describeCall joins the describeValue of each argument, while
// describeResult does the same for what the plug-in returned as an NPVariant. Both pass through
// typed() for the parentheses and through shownText() for strings, so the cut and the escaping are
// the same in both directions.
constexpr size_t kShownTextBytes = 64;

std::string shownText(const std::string& text) {
    // The cut comes before the escaping, so the limit counts bytes of the source: a text of 65
    // bytes shows its first 64 and the dots, and the escaped form may be longer than that. A
    // multi-byte character can be split at the cut.
    if (text.size() > kShownTextBytes) return vantorhost::escapedBytes(text.substr(0, kShownTextBytes)) + "...";
    return vantorhost::escapedBytes(text);
}

std::string typed(const char* type, const std::string& value, bool values) {
    // Without `values` the value is dropped, which is why callers may pass an empty one.
    return values ? std::string(type) + "(" + value + ")" : std::string(type);
}

}  // namespace

std::string describeValue(const WireValue& value, bool values) {
    switch (value.kind) {
        case WireValue::Kind::Void: return "Void";
        case WireValue::Kind::Null: return "Null";
        case WireValue::Kind::Bool: return typed("Bool", value.boolean ? "true" : "false", values);
        case WireValue::Kind::Int32: return typed("Int32", values ? std::to_string(value.integer) : "", values);
        case WireValue::Kind::Double: return typed("Double", values ? vantorhost::shortestNumber(value.number) : "", values);
        case WireValue::Kind::String: return typed("String", values ? shownText(value.text) : "", values);
        case WireValue::Kind::Listener: return "Listener";
    }
    return "?";
}

std::string describeCall(const std::string& method, const std::vector<WireValue>& args, bool values) {
    const int secret = vantorhost::secretArgument(method.c_str());
    std::string line = method + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ", ";
        // The position counts from 0. Without `values` the secret argument shows its type like the
        // others, as no content is printed.
        line += values && static_cast<int>(i) == secret ? "***" : describeValue(args[i], values);
    }
    return line + ")";
}

std::string describeResult(const NPVariant& result, bool values) {
    switch (result.type) {
        case NPVariantType_Void: return "Void";
        case NPVariantType_Null: return "Null";
        case NPVariantType_Bool: return typed("Bool", result.value.boolValue ? "true" : "false", values);
        case NPVariantType_Int32: return typed("Int32", values ? std::to_string(result.value.intValue) : "", values);
        case NPVariantType_Double: return typed("Double", values ? vantorhost::shortestNumber(result.value.doubleValue) : "", values);
        case NPVariantType_String: {
            const NPString& text = result.value.stringValue;
            // An NPString carries its length and need not end in a null byte, so the text is built
            // from both fields. A null pointer shows as an empty value.
            return typed("String", values && text.UTF8Characters ? shownText(std::string(text.UTF8Characters, text.UTF8Length)) : "",
                         values);
        }
        case NPVariantType_Object: return "Object";
    }
    return "?";
}

}  // namespace companion
