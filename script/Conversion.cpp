// Conversions between script values and the control library's numbers and texts (host memory, code pages).
#include "script/Conversion.h"

#include <windows.h>

#include <cmath>
#include <cstring>
#include <new>

#include "guard/GuardedOwner.h"
#include "host/HostFuncs.h"

namespace {

// 2^63: the first double that no longer fits a signed 64-bit integer.
constexpr double kInt64Limit = 9223372036854775808.0;

char* newEmptyText() {
    return new (std::nothrow) char[1]();
}

// One code page to another through UTF-16. Unconvertible text gives the empty
// string; null only when the allocator itself is exhausted.
char* convertCodePage(const char* text, UINT from, UINT to) {
    if (!text) return newEmptyText();

    // A length of -1 counts the terminator too: an empty text gives 1, so 0 can only mean failure.
    const int wideCount = MultiByteToWideChar(from, 0, text, -1, nullptr, 0);
    if (wideCount <= 0) return newEmptyText();
    OwnedArray<wchar_t> wide(new (std::nothrow) wchar_t[wideCount + 1]());
    if (!wide.get()) return nullptr;
    if (MultiByteToWideChar(from, 0, text, -1, wide.get(), wideCount) <= 0) return newEmptyText();

    const int byteCount = WideCharToMultiByte(to, 0, wide.get(), -1, nullptr, 0, nullptr, nullptr);
    if (byteCount <= 0) return newEmptyText();
    OwnedArray<char> converted(new (std::nothrow) char[byteCount + 1]());
    // A failed allocation skips the conversion and is returned as null, which callers tell apart
    // from an empty text.
    if (converted.get() &&
        WideCharToMultiByte(to, 0, wide.get(), -1, converted.get(), byteCount, nullptr, nullptr) <= 0) {
        converted.get()[0] = '\0';
    }
    return converted.take();
}

}  // namespace

// Reads the stored bytes as a double without checking the type tag. The fraction is cut and the
// low 32 bits kept: -1.5 gives -1, 4294967298.0 gives 2.
int32_t doubleBitsToInt(const NPVariant& value) {
    double number = 0.0;
    static_assert(sizeof(value.value) >= sizeof number, "an NPVariant value holds a double");
    std::memcpy(&number, &value.value, sizeof number);
    // Casting NaN or an out-of-range double to int64_t is undefined, so these give 0 first.
    if (std::isnan(number) || number >= kInt64Limit || number < -kInt64Limit) return 0;
    const uint64_t bits = static_cast<uint64_t>(static_cast<int64_t>(number));
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

char* allocStringArg(const NPVariant& value) {
    const uint32_t length = value.value.stringValue.UTF8Length;
    // Here length + 1 would wrap to 0.
    if (length == UINT32_MAX) return nullptr;
    char* buffer = static_cast<char*>(NPN_MemAlloc(length + 1));
    // The zeroes supply the terminator, which fillStringArg does not write.
    if (buffer) std::memset(buffer, 0, length + 1);
    return buffer;
}

void fillStringArg(char* buffer, const NPVariant& value) {
    const NPString& text = value.value.stringValue;
    if (text.UTF8Length > 0 && text.UTF8Characters) std::memcpy(buffer, text.UTF8Characters, text.UTF8Length);
}

char* copyStringArg(const NPVariant& value) {
    char* buffer = allocStringArg(value);
    if (buffer) fillStringArg(buffer, value);
    return buffer;
}

char* utf8ToAnsi(const char* text) {
    return convertCodePage(text, CP_UTF8, CP_ACP);
}

char* ansiToUtf8(const char* text) {
    return convertCodePage(text, CP_ACP, CP_UTF8);
}

void wideToStringResult(const wchar_t* text, NPVariant* result) {
    const int characters = text ? lstrlenW(text) : 0;
    int byteCount = 0;
    // The explicit length leaves the terminator out of the count: a two-byte character gives 2, a
    // 3-byte block and UTF8Length 2.
    if (characters > 0) byteCount = WideCharToMultiByte(CP_UTF8, 0, text, characters, nullptr, 0, nullptr, nullptr);
    if (byteCount < 0) byteCount = 0;

    result->type = NPVariantType_String;
    result->value.stringValue.UTF8Characters = nullptr;
    result->value.stringValue.UTF8Length = 0;

    char* buffer = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(byteCount) + 1));
    // The result is already a valid empty string at this point.
    if (!buffer) return;
    std::memset(buffer, 0, static_cast<size_t>(byteCount) + 1);
    int written = 0;
    if (byteCount > 0) written = WideCharToMultiByte(CP_UTF8, 0, text, characters, buffer, byteCount, nullptr, nullptr);
    result->value.stringValue.UTF8Characters = buffer;
    result->value.stringValue.UTF8Length = written > 0 ? static_cast<uint32_t>(written) : 0;
}

