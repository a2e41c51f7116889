// The framing between the companion's front and a plug-in process of one page, over a ring
// each way (link/SharedRing.h): a frame is its length (4 bytes, little-endian, counting the kind and the payload),
// one byte of kind and the payload. Text for the page and binary data travel the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace companion {

// A frame's kind and payload together: the largest page message a plug-in process may send (a
// reply, an event, a picture), twice the largest frame the front reads from a page.
constexpr size_t kMaxWorkerFrame = 2 << 20;
// The number that starts the payload of some kinds (a connection, a query), little-endian.
constexpr size_t kFrameNumberBytes = 8;

enum class WorkerFrame : char {
    // Front to plug-in process.
    Attach = 'A',    // a frame number: the connection it serves
    Request = 'Q',   // a request, read and checked by the front, as a typed frame (link/RequestFrames.h)
    Books = 'B',     // a frame number: the query's
    Input = 'I',     // a request of the input lane (link/InputLane.h), as a typed frame like Request
    // Plug-in process to front.
    Ready = 'S',     // the module is loaded; calls are timed from now
    Reply = 'R',     // the JSON text of a reply to the request in progress
    Refused = 'r',   // the same, for a request the page may not make (counted as a refusal)
    InputReply = 'i',    // the JSON text of a reply to the oldest request of the input lane not yet answered
    InputRefused = 'j',  // the same, counted as a refusal
    Event = 'E',     // the JSON text of an event for the page
    Binary = 'X',    // bytes for the page, sent as one binary message
    Log = 'L',       // one line of the log
    Held = 'H',      // a JSON array of the instance numbers it holds now
    BooksAnswer = 'K',  // a frame number: the query's, then its books as a JSON object
    Alive = 'P',     // its thread serves messages inside a call (a box of the plug-in is open)
    Final = 'Z',     // its books as a JSON object, after every instance was destroyed
};

// One frame as it is written: header and payload.
std::string workerFrame(WorkerFrame kind, const std::string& payload);
std::string workerFrame(WorkerFrame kind, uint64_t number, const std::string& payload);
// The frame number at the start of a payload; false when the payload is shorter.
bool frameNumber(const std::string& payload, uint64_t* number);
// What follows the frame number (empty when the payload is shorter).
std::string afterFrameNumber(const std::string& payload);

// Reads frames out of the bytes as they come, in pieces of any size.
class WorkerFrameReader {
public:
    enum class Status { Frame, NeedMore, Oversize, Empty };

    // `bound`: the largest kind and payload together that is accepted.
    explicit WorkerFrameReader(size_t bound = kMaxWorkerFrame) : bound_(bound) {}

    void feed(const char* bytes, size_t count) { buffer_.append(bytes, count); }
    // The next whole frame. Oversize (a length above the bound) and Empty (a length of 0, no
    // kind) leave the reader failed: the rest of the stream cannot be trusted.
    Status next(WorkerFrame* kind, std::string* payload);
    // Bytes fed and not yet taken as frames.
    size_t pending() const { return buffer_.size() - start_; }

private:
    size_t bound_;
    std::string buffer_;
    size_t start_ = 0;
    bool failed_ = false;
};

// Whether the text is UTF-8 as a WebSocket text message must be.
bool validUtf8(const std::string& text);

}  // namespace companion
