// Conversions between script values and what the control library takes and gives.
#pragma once

#include "platform/npapi.h"

// Any value other than an Int32: its eight bytes taken as a double.
int32_t doubleBitsToInt(const NPVariant& value);
// Inline for the Int32 that most number arguments are.
inline int32_t variantToInt(const NPVariant& value) {
    return value.type == NPVariantType_Int32 ? value.value.intValue : doubleBitsToInt(value);
}
// Zero-filled copy of a String argument in host memory (NPN_MemAlloc), or null.
char* allocStringArg(const NPVariant& value);
void fillStringArg(char* buffer, const NPVariant& value);
char* copyStringArg(const NPVariant& value);
// New zero-terminated texts; the caller frees them with delete[]. Text that
// cannot be converted gives the empty string; null only when memory is exhausted.
char* utf8ToAnsi(const char* text);
char* ansiToUtf8(const char* text);
// Writes a String result in host memory from the control's UTF-16 text.
void wideToStringResult(const wchar_t* text, NPVariant* result);

// Inline: every script call writes its result through one of these.
inline void writeBoolResult(NPVariant* result, bool value) {
    result->type = NPVariantType_Bool;
    result->value.boolValue = value;
}

inline void writeInt32Result(NPVariant* result, int32_t value) {
    result->type = NPVariantType_Int32;
    result->value.intValue = value;
}
