// Writes the fields of a record at their offsets, little-endian, refusing any write past its end.
#include "records/RecordBuilder.h"

#include <cstring>
#include <stdexcept>

namespace records {

RecordBuilder::RecordBuilder(size_t size) : bytes_(size, 0) {}

RecordBuilder& RecordBuilder::i32(size_t offset, int32_t value) {
    putLittleEndian(offset, static_cast<uint32_t>(value), 4);
    return *this;
}

RecordBuilder& RecordBuilder::i16(size_t offset, int16_t value) {
    putLittleEndian(offset, static_cast<uint16_t>(value), 2);
    return *this;
}

RecordBuilder& RecordBuilder::f32(size_t offset, float value) {
    static_assert(sizeof(float) == 4, "IEEE single");
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(offset, bits, 4);
    return *this;
}

RecordBuilder& RecordBuilder::text(size_t offset, const std::string& bytes) {
    checkRange(offset, bytes.size());
    std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    return *this;
}

void RecordBuilder::putLittleEndian(size_t offset, uint32_t value, size_t width) {
    checkRange(offset, width);
    for (size_t i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void RecordBuilder::checkRange(size_t offset, size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset) {
        throw std::out_of_range("record write of " + std::to_string(width) + " bytes at offset " +
                                std::to_string(offset) + " in a record of " + std::to_string(bytes_.size()));
    }
}

}  // namespace records
