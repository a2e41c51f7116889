// Builds an event's listener arguments from its record: integers, floats widened, texts converted or as stored.
#include "events/EventArguments.h"

#include <cstring>
#include <new>
#include <utility>

#include "events/ControlNotify.h"
#include "script/Conversion.h"

namespace {

// A field copied into a zeroed buffer one byte longer, so that a field without
// a zero byte still ends.
char* copyField(const unsigned char* field, size_t size) {
    // If memory runs out the result is null, which addText turns into an empty text.
    char* copy = new (std::nothrow) char[size + 1]();
    if (copy) std::memcpy(copy, field, size);
    return copy;
}

float readRecordFloat(const unsigned char* record, size_t offset) {
    const uint32_t bits = readRecordUint32(record, offset);
    float value;
    static_assert(sizeof value == sizeof bits, "a float is 32 bits");
    // Copying the bits reinterprets them without an aliasing cast: 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

EventArguments::~EventArguments() {
    release();
}

void EventArguments::release() {
    while (ownedCount_ > 0) {
        --ownedCount_;
        // The slot is cleared as it is freed, so a repeated release finds nothing.
        delete[] std::exchange(owned_[ownedCount_], nullptr);
    }
}

void EventArguments::add(const ArgumentSource& source, const unsigned char* record) {
    switch (source.kind) {
    case ArgumentKind::Int32:
        addInt32(readRecordInt32(record, source.offset));
        break;
    case ArgumentKind::Int16:
        addInt32(readRecordInt16(record, source.offset));
        break;
    case ArgumentKind::Float:
        addDouble(readRecordFloat(record, source.offset));
        break;
    case ArgumentKind::ConvertedText:
        // The converted text must come from new[], since release uses delete[].
        addOwnedText(ansiToUtf8(reinterpret_cast<const char*>(record + source.offset)));
        break;
    case ArgumentKind::StoredText:
        addText(reinterpret_cast<const char*>(record + source.offset));
        break;
    case ArgumentKind::FieldText:
        addOwnedText(copyField(record + source.offset, source.fieldSize));
        break;
    }
}

void EventArguments::addInt32(int32_t value) {
    if (count_ == kMaxEventArguments) return;
    NPVariant& slot = values_[count_++];
    slot.type = NPVariantType_Int32;
    slot.value.intValue = value;
}

void EventArguments::addDouble(double value) {
    if (count_ == kMaxEventArguments) return;
    NPVariant& slot = values_[count_++];
    slot.type = NPVariantType_Double;
    slot.value.doubleValue = value;
}

void EventArguments::addText(const char* text) {
    if (count_ == kMaxEventArguments) return;
    NPVariant& slot = values_[count_++];
    slot.type = NPVariantType_String;
    slot.value.stringValue.UTF8Characters = text ? text : "";
    slot.value.stringValue.UTF8Length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

void EventArguments::addOwnedText(char* text) {
    if (count_ == kMaxEventArguments) {
        delete[] text;
        return;
    }
    // Each owned text also takes a value slot, so owned_ cannot overflow before values_.
    if (text) owned_[ownedCount_++] = text;
    addText(text);
}
