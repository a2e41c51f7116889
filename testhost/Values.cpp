// Script values as the host passes them, and as tests compare them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "testhost/Host.h"
#include "testhost/Values.h"
#include "vantorhost/core/ValueText.h"

namespace testhost {

namespace {

// A deque, because push_back leaves its existing elements where they are: variants point into
// these strings, and a vector would move them as it grows. It is never deleted, so the bytes
// outlive the static destructors.
std::deque<std::string>& keptBytes() {
    static std::deque<std::string>* kept = new std::deque<std::string>();
    return *kept;
}

Value blank(NPVariantType type) {
    Value value{};
    value.type = type;
    return value;
}

}  // namespace

namespace detail {

// String variants made before this call point at freed bytes afterwards, so call it only when
// nobody reads them any more.
void dropKeptBytes() {
    keptBytes().clear();
}

}  // namespace detail

NPVariant voidValue() {
    NPVariant variant{};
    variant.type = NPVariantType_Void;
    return variant;
}

NPVariant nullValue() {
    NPVariant variant{};
    variant.type = NPVariantType_Null;
    return variant;
}

NPVariant boolValue(bool value) {
    NPVariant variant{};
    variant.type = NPVariantType_Bool;
    variant.value.boolValue = value;
    return variant;
}

NPVariant intValue(int32_t value) {
    NPVariant variant{};
    variant.type = NPVariantType_Int32;
    variant.value.intValue = value;
    return variant;
}

NPVariant doubleValue(double value) {
    NPVariant variant{};
    variant.type = NPVariantType_Double;
    variant.value.doubleValue = value;
    return variant;
}

// The variant points at the host's own copy, so the caller's string may go away at once. The
// length counts bytes, not characters, and a zero byte inside the text is kept.
NPVariant stringValue(const std::string& bytes) {
    keptBytes().push_back(bytes);
    NPVariant variant{};
    variant.type = NPVariantType_String;
    variant.value.stringValue.UTF8Characters = keptBytes().back().data();
    variant.value.stringValue.UTF8Length = static_cast<uint32_t>(bytes.size());
    return variant;
}

// Stores the bare pointer and takes no reference, so the object has to outlive the variant.
NPVariant objectValue(NPObject* object) {
    NPVariant variant{};
    variant.type = NPVariantType_Object;
    variant.value.objectValue = object;
    return variant;
}

// Reads only the union member that the type selects. Text is copied and so outlives the variant,
// whereas an object is carried over as an address without a reference.
Value Value::from(const NPVariant& variant) {
    Value value = blank(variant.type);
    switch (variant.type) {
        case NPVariantType_Bool: value.boolean = variant.value.boolValue; break;
        case NPVariantType_Int32: value.integer = variant.value.intValue; break;
        case NPVariantType_Double: value.number = variant.value.doubleValue; break;
        case NPVariantType_String:
            // A null pointer leaves the text empty, whatever length comes with it.
            if (variant.value.stringValue.UTF8Characters) {
                value.text.assign(variant.value.stringValue.UTF8Characters, variant.value.stringValue.UTF8Length);
            }
            break;
        case NPVariantType_Object: value.object = variant.value.objectValue; break;
        default: break;
    }
    return value;
}

// Types are compared first and nothing is converted, so Int32(1) differs from Double(1). Only the
// member that belongs to the type counts.
bool Value::operator==(const Value& other) const {
    if (type != other.type) return false;
    switch (type) {
        case NPVariantType_Bool: return boolean == other.boolean;
        case NPVariantType_Int32: return integer == other.integer;
        // Plain floating-point comparison: 0.0 equals -0.0, and a NaN differs even from itself.
        case NPVariantType_Double: return number == other.number;
        case NPVariantType_String: return text == other.text;
        // Identity, not content: two objects are equal only at the same address.
        case NPVariantType_Object: return object == other.object;
        // Void and Null carry nothing beyond their type, so equal types are enough.
        default: return true;
    }
}

std::string Value::describe() const {
    switch (type) {
        case NPVariantType_Void: return "Void";
        case NPVariantType_Null: return "Null";
        case NPVariantType_Bool: return boolean ? "Bool(true)" : "Bool(false)";
        case NPVariantType_Int32: return "Int32(" + std::to_string(integer) + ")";
        case NPVariantType_Double: return "Double(" + vantorhost::shortestNumber(number) + ")";
        case NPVariantType_String: return "String(" + vantorhost::escapedBytes(text) + ")";
        case NPVariantType_Object: {
            // The address is padded to eight hex digits: 0xff shows as Object(0x000000ff).
            char text[40];
            std::snprintf(text, sizeof text, "Object(0x%08lx)",
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
            return text;
        }
    }
    // Reached only by a type number that no case lists; 99 would show as Type99.
    return "Type" + std::to_string(static_cast<int>(type));
}

// This and the short makers below build a Value directly, without a variant, for comparing with
// what Value::from() read.
Value Int(int32_t value) {
    Value result = blank(NPVariantType_Int32);
    result.integer = value;
    return result;
}

Value Dbl(double value) {
    Value result = blank(NPVariantType_Double);
    result.number = value;
    return result;
}

Value Str(const std::string& bytes) {
    Value result = blank(NPVariantType_String);
    result.text = bytes;
    return result;
}

Value Bool(bool value) {
    Value result = blank(NPVariantType_Bool);
    result.boolean = value;
    return result;
}

Value Void() {
    return blank(NPVariantType_Void);
}

}  // namespace testhost
