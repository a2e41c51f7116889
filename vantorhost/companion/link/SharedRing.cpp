// One ring of bytes in shared memory, its positions checked on every read and write.
#include "vantorhost/companion/link/SharedRing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace companion {

namespace {

constexpr size_t kStateBytes = 64;
static_assert(sizeof(RingState) <= kStateBytes, "a ring's state outgrew its place");

HANDLE inheritableEvent() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateEventA(&inherit, FALSE, FALSE, nullptr);
}

}  // namespace

std::array<HANDLE*, 5> RingHandles::all() {
    return {&memory, &toWorkerReadable, &toWorkerWritable, &fromWorkerReadable, &fromWorkerWritable};
}

std::array<HANDLE, 5> RingHandles::all() const {
    return {memory, toWorkerReadable, toWorkerWritable, fromWorkerReadable, fromWorkerWritable};
}

char* RingHandles::map() const {
    return static_cast<char*>(MapViewOfFile(memory, FILE_MAP_ALL_ACCESS, 0, 0, SharedRing::kMappedBytes));
}

bool RingHandles::create(std::string* error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    memory = CreateFileMappingA(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0,
                                static_cast<DWORD>(SharedRing::kMappedBytes), nullptr);
    toWorkerReadable = inheritableEvent();
    toWorkerWritable = inheritableEvent();
    fromWorkerReadable = inheritableEvent();
    fromWorkerWritable = inheritableEvent();
    const std::array<HANDLE, 5> made = static_cast<const RingHandles&>(*this).all();
    if (std::find(made.begin(), made.end(), nullptr) == made.end()) return true;
    *error = "no shared memory for the plug-in process (" + std::to_string(GetLastError()) + ")";
    close();
    return false;
}

void RingHandles::close() {
    for (HANDLE* handle : all()) {
        if (*handle) CloseHandle(*handle);
        *handle = nullptr;
    }
}

std::string RingHandles::text() const {
    std::string out;
    for (HANDLE handle : all()) {
        if (!out.empty()) out += ',';
        out += std::to_string(reinterpret_cast<uintptr_t>(handle));
    }
    return out;
}

bool RingHandles::parse(const std::string& text) {
    const char* at = text.c_str();
    char separator = ',';
    for (HANDLE* handle : all()) {
        if (handle == all().back()) separator = '\0';
        char* end = nullptr;
        const unsigned long value = std::strtoul(at, &end, 10);
        if (end == at || value == 0 || *end != separator) return false;
        *handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
        at = end + 1;
    }
    return true;
}

SharedRing::SharedRing(char* view, bool toWorker, const RingHandles& handles, HANDLE peer)
    : state_(reinterpret_cast<RingState*>(view + (toWorker ? 0 : kStateBytes))),
      bytes_(view + 2 * kStateBytes + (toWorker ? 0 : kRingBytes)),
      readable_(toWorker ? handles.toWorkerReadable : handles.fromWorkerReadable),
      writable_(toWorker ? handles.toWorkerWritable : handles.fromWorkerWritable),
      peer_(peer) {}

void SharedRing::wake(std::atomic<uint32_t>& waits, HANDLE event) {
    if (waits.exchange(0)) SetEvent(event);
}

bool SharedRing::await(HANDLE event) {
    if (peerGone_) return false;
    HANDLE handles[2] = {event, peer_};
    const DWORD which = WaitForMultipleObjects(peer_ ? 2 : 1, handles, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) return true;
    peerGone_ = true;
    return false;
}

bool SharedRing::write(const char* data, size_t size) {
    while (size > 0) {
        if (broken_ || peerGone_ || state_->closed.load()) return false;
        const uint32_t taken = state_->taken.load();
        const uint32_t used = own_ - taken;
        if (used > kRingBytes) {
            broken_ = true;
            return false;
        }
        if (used == kRingBytes) {
            state_->writerWaits.store(1);
            if (state_->taken.load() != taken) {
                state_->writerWaits.store(0);
                continue;
            }
            if (!await(writable_)) return false;
            continue;
        }
        const uint32_t part = static_cast<uint32_t>(std::min<size_t>(size, kRingBytes - used));
        const uint32_t at = own_ % kRingBytes;
        const uint32_t first = std::min(part, kRingBytes - at);
        std::memcpy(bytes_ + at, data, first);
        std::memcpy(bytes_, data + first, part - first);
        own_ += part;
        state_->written.store(own_);
        wake(state_->readerWaits, readable_);
        data += part;
        size -= part;
    }
    return true;
}

void SharedRing::close() {
    state_->closed.store(1);
    SetEvent(readable_);
}

void SharedRing::peerGone() {
    peerGone_ = true;
    SetEvent(writable_);
}

void SharedRing::overstate(uint32_t bytes) {
    state_->written.store(own_ + bytes);
    SetEvent(readable_);
}

SharedRing::Read SharedRing::read(char* buffer, size_t size, size_t* count) {
    *count = 0;
    for (;;) {
        // Read before the bytes count: a writer closes after its last bytes.
        const bool closed = state_->closed.load() != 0;
        const uint32_t available = state_->written.load() - own_;
        if (available > kRingBytes) return Read::Broken;
        if (available > 0) {
            const uint32_t part = static_cast<uint32_t>(std::min<size_t>(size, available));
            const uint32_t at = own_ % kRingBytes;
            const uint32_t first = std::min(part, kRingBytes - at);
            std::memcpy(buffer, bytes_ + at, first);
            std::memcpy(buffer + first, bytes_, part - first);
            own_ += part;
            state_->taken.store(own_);
            wake(state_->writerWaits, writable_);
            *count = part;
            return Read::Bytes;
        }
        if (closed || peerGone_) return Read::Closed;
        state_->readerWaits.store(1);
        if (state_->written.load() != own_ || state_->closed.load()) {
            state_->readerWaits.store(0);
            continue;
        }
        await(readable_);  // the peer's end: what it wrote before is read first
    }
}

}  // namespace companion
