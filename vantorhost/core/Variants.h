// Script values as the host hands them to the plug-in.
#pragma once

#include <cstdint>

#include "platform/npapi.h"

namespace vantorhost {

// The braces zero the whole variant, so the unused value holds no stray bytes.
inline NPVariant voidValue() {
    NPVariant variant{};
    variant.type = NPVariantType_Void;
    return variant;
}

inline NPVariant nullValue() {
    NPVariant variant{};
    variant.type = NPVariantType_Null;
    return variant;
}

inline NPVariant boolValue(bool value) {
    NPVariant variant{};
    variant.type = NPVariantType_Bool;
    variant.value.boolValue = value;
    return variant;
}

// The type tag and the union member must be set as a pair, since a reader picks the member by the
// tag.
inline NPVariant intValue(int32_t value) {
    NPVariant variant{};
    variant.type = NPVariantType_Int32;
    variant.value.intValue = value;
    return variant;
}

// A whole number stays a Double here: 5.0 is not turned into an Int32.
inline NPVariant doubleValue(double value) {
    NPVariant variant{};
    variant.type = NPVariantType_Double;
    variant.value.doubleValue = value;
    return variant;
}

// The bytes stay the caller's; they need no terminator.
inline NPVariant stringValue(const char* bytes, uint32_t length) {
    // Only the pointer is stored, so the bytes must outlive the variant; zero bytes inside count
    // towards the length.
    NPVariant variant{};
    variant.type = NPVariantType_String;
    variant.value.stringValue.UTF8Characters = bytes;
    variant.value.stringValue.UTF8Length = length;
    return variant;
}

// Takes no reference on the object, so the caller's own must last as long as the variant is used.
inline NPVariant objectValue(NPObject* object) {
    NPVariant variant{};
    variant.type = NPVariantType_Object;
    variant.value.objectValue = object;
    return variant;
}

}  // namespace vantorhost
