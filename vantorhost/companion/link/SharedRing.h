// The bytes between the front and a plug-in process, one ring each way in memory that both map: the
// writer appends, the reader takes, and each wakes the other through an event only when that one
// waits, so that an exchange costs two system calls rather than a pipe's read and write with their
// waits. Each side keeps its own position to itself and reads the other's from the shared memory,
// checked: the plug-in process may write anything there, and what it breaks ends it as a process
// that broke its protocol.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace companion {

// Bytes one ring holds; a longer write leaves in parts as the reader makes room.
constexpr uint32_t kRingBytes = 1u << 20;

struct RingState {
    std::atomic<uint32_t> written;      // bytes written in all (wrapping)
    std::atomic<uint32_t> taken;        // bytes read in all (wrapping)
    std::atomic<uint32_t> readerWaits;  // the reader waits for `readable`
    std::atomic<uint32_t> writerWaits;  // the writer waits for `writable`
    std::atomic<uint32_t> closed;       // the writer writes no more
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the shared positions need lock-free atomics");

// The two rings and their events, as both processes hold them: the front makes them, the plug-in
// process opens them from the handles it inherited.
struct RingHandles {
    HANDLE memory = nullptr;
    HANDLE toWorkerReadable = nullptr;
    HANDLE toWorkerWritable = nullptr;
    HANDLE fromWorkerReadable = nullptr;
    HANDLE fromWorkerWritable = nullptr;

    // Made inheritable, for a child; false with the reason.
    bool create(std::string* error);
    void close();
    std::array<HANDLE*, 5> all();
    std::array<HANDLE, 5> all() const;
    // The view both rings live in (unmapped with UnmapViewOfFile); null when it cannot be mapped.
    char* map() const;
    // As a command-line word and back.
    std::string text() const;
    bool parse(const std::string& text);
};

class SharedRing {
public:
    enum class Read { Bytes, Closed, Broken };

    // One direction of a mapped view of `handles.memory`: the plug-in process's side (to the
    // worker = its reading side) or the front's. `peer` is the other side's process: a wait ends
    // when it has ended.
    SharedRing(char* view, bool toWorker, const RingHandles& handles, HANDLE peer);

    // Writer: waits while the ring is full; false once the peer has ended, the ring is closed or
    // its reader broke the positions.
    bool write(const char* data, size_t size);
    void close();
    // Tells a waiting or later write that the peer is gone (its end was seen elsewhere).
    void peerGone();
    // Claims `bytes` more written than there are, for the diagnostics of a process that goes wrong.
    void overstate(uint32_t bytes);

    // Reader: waits for bytes. Closed once the writer closed the ring or its process ended and
    // everything before is read; Broken when the writer's position is out of bounds.
    Read read(char* buffer, size_t size, size_t* count);

    // What both rings take in the mapped memory.
    static constexpr size_t kMappedBytes = 2 * (64 + static_cast<size_t>(kRingBytes));

private:
    void wake(std::atomic<uint32_t>& waits, HANDLE event);
    // Waits for `event` or the peer's end; false when the peer has ended.
    bool await(HANDLE event);

    RingState* state_;
    char* bytes_;
    HANDLE readable_;
    HANDLE writable_;
    HANDLE peer_;
    uint32_t own_ = 0;  // the writer's `written` or the reader's `taken`
    std::atomic<bool> peerGone_{false};
    bool broken_ = false;
};

}  // namespace companion
