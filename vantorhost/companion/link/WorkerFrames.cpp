// Writes and reads the frames between the front and a plug-in process.
#include "vantorhost/companion/link/WorkerFrames.h"

namespace companion {

namespace {

// Frames are built as byte strings and taken apart again from a buffer filled by feed(), with
// numbers lowest byte first in both directions. The numbered workerFrame puts eight bytes ahead of
// the payload and hands the result to the plain one; frameNumber and afterFrameNumber split such a
// payload again. A caller of next() repeats it until it answers something other than Frame, since
// one feed may complete several frames. validUtf8 keeps no state and is separate from the framing.
void putNumber(std::string& out, uint64_t number, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((number >> (8 * i)) & 0xFF);
}

// The caller makes sure that `at + bytes` lies within `in`. The cast through unsigned char keeps a
// byte of 0x80 or more from sign-extending over the higher bytes.
uint64_t getNumber(const std::string& in, size_t at, size_t bytes) {
    uint64_t number = 0;
    for (size_t i = 0; i < bytes; ++i) number |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return number;
}

}  // namespace

std::string workerFrame(WorkerFrame kind, const std::string& payload) {
    std::string frame;
    frame.reserve(5 + payload.size());
    // The length leaves out its own four bytes: a payload of 3 bytes gives 04 00 00 00 and a frame
    // of 8 bytes.
    putNumber(frame, payload.size() + 1, 4);
    frame += static_cast<char>(kind);
    frame += payload;
    return frame;
}

std::string workerFrame(WorkerFrame kind, uint64_t number, const std::string& payload) {
    std::string numbered;
    numbered.reserve(kFrameNumberBytes + payload.size());
    putNumber(numbered, number, kFrameNumberBytes);
    numbered += payload;
    return workerFrame(kind, numbered);
}

bool frameNumber(const std::string& payload, uint64_t* number) {
    if (payload.size() < kFrameNumberBytes) return false;
    *number = getNumber(payload, 0, kFrameNumberBytes);
    return true;
}

std::string afterFrameNumber(const std::string& payload) {
    return payload.size() < kFrameNumberBytes ? std::string() : payload.substr(kFrameNumberBytes);
}

WorkerFrameReader::Status WorkerFrameReader::next(WorkerFrame* kind, std::string* payload) {
    if (failed_) return Status::Oversize;
    if (pending() < 4) return Status::NeedMore;
    const uint64_t length = getNumber(buffer_, start_, 4);
    if (length == 0) {
        failed_ = true;
        return Status::Empty;
    }
    // Checked before the body is waited for, so an excessive length fails on its four bytes alone.
    if (length > bound_) {
        failed_ = true;
        return Status::Oversize;
    }
    // Nothing is consumed here; the next call reads the same header again.
    if (pending() < 4 + length) return Status::NeedMore;
    *kind = static_cast<WorkerFrame>(buffer_[start_ + 4]);
    payload->assign(buffer_, start_ + 5, static_cast<size_t>(length - 1));
    start_ += 4 + static_cast<size_t>(length);
    // What was taken is given back once it is most of the buffer, so that a long stream of small
    // frames does not move the rest each time.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 65536 && start_ * 2 > buffer_.size()) {
        // With start_ at 70000 of 100000 bytes, the 30000 left move to the front.
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return Status::Frame;
}

bool validUtf8(const std::string& text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        // C0 and C1 could only begin overlong forms, so two-byte sequences need no check of their
        // code below.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text: E2 82 alone gives 0 + 2 >= 2 and is
        // refused.
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            // E2 82 AC builds 0x2, then 0x82, then 0x20AC.
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace companion
