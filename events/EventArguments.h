// The script values one event hands to its listener, built from a record.
// Texts made for the call (converted or copied out of a field) belong to the
// arguments and go with them; texts passed as stored point into the record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "guard/GuardedOwner.h"
#include "platform/npapi.h"

constexpr uint32_t kMaxEventArguments = 7;

enum class ArgumentKind : uint8_t {
    Int32,          // 32-bit integer
    Int16,          // 16-bit integer, sign-extended
    Float,          // 32-bit float, widened to a Double
    ConvertedText,  // zero-terminated ANSI text, handed over as UTF-8
    StoredText,     // zero-terminated text, its bytes as they are
    FieldText,      // text within a fixed field that need not hold a zero byte
};

struct ArgumentSource {
    ArgumentKind kind;
    uint16_t offset;
    uint16_t fieldSize;  // FieldText only
};

class EventArguments : public GuardedOwner {
public:
    EventArguments() = default;
    ~EventArguments();

    void add(const ArgumentSource& source, const unsigned char* record);
    void addInt32(int32_t value);

    const NPVariant* values() const { return values_; }
    uint32_t count() const { return count_; }

private:
    void release() override;
    void addDouble(double value);
    void addText(const char* text);
    // Takes ownership; a text that could not be made is passed as empty.
    void addOwnedText(char* text);

    // Only the first count_ values and ownedCount_ texts are set or read: a
    // notification is short, and blanking the rest costs it more than the
    // arguments themselves.
    NPVariant values_[kMaxEventArguments];
    uint32_t count_ = 0;
    char* owned_[kMaxEventArguments];
    uint32_t ownedCount_ = 0;
};
