// Byte-exact little-endian records, as the control library hands them over:
// the stand-in's simulated device builds its notifications with it, and the
// tests build the records they post.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace records {

class RecordBuilder {
public:
    explicit RecordBuilder(size_t size);  // all zeros

    // Each writes at `offset`; a write past the end throws std::out_of_range.
    RecordBuilder& i32(size_t offset, int32_t value);
    RecordBuilder& i16(size_t offset, int16_t value);
    RecordBuilder& f32(size_t offset, float value);
    RecordBuilder& text(size_t offset, const std::string& bytes);  // the bytes only, no terminator

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    operator const std::vector<uint8_t>&() const { return bytes_; }

private:
    void putLittleEndian(size_t offset, uint32_t value, size_t width);
    void checkRange(size_t offset, size_t width) const;

    std::vector<uint8_t> bytes_;
};

}  // namespace records
