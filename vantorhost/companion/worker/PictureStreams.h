// Pictures drawn into the page: each instance in page mode has a stream that captures its plug-in
// window at the rate the page asked for, while the page shows it, and sends each picture as a JPEG
// in one binary frame. Flow control: at most kMostUnacknowledged frames of a stream are on their
// way or not yet drawn; a page that draws slowly gets fewer frames, and the one it gets next is
// captured when it is sent, so it never sees a backlog.
//
// A frame: a fixed header of kPictureHeaderSize bytes, little-endian, then the JPEG file.
//   0  u8   kind, 1 = picture
//   1  u8   format, 1 = JPEG
//   2  u16  header size (24)
//   4  u32  instance
//   8  u32  sequence: 1, 2, ... per instance
//  12  u16  width    14  u16  height (pixels)
//  16  f64  capture time, milliseconds since 1970-01-01 UTC
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vantorhost/companion/worker/JpegFrames.h"

namespace companion {

constexpr size_t kPictureHeaderSize = 24;
constexpr uint32_t kMostUnacknowledged = 2;

struct PictureCounts {
    uint64_t captured = 0;      // pictures taken
    uint64_t sent = 0;          // frames handed to the network
    uint32_t unacknowledged = 0;
    bool visible = false;
    int fps = 0;
};

class PictureStreams {
public:
    // Hands a frame to the connection's send queue; called from the encoding thread.
    using SendFrame = std::function<void(uint64_t connection, std::string frame)>;

    explicit PictureStreams(SendFrame send);
    ~PictureStreams();
    PictureStreams(const PictureStreams&) = delete;
    PictureStreams& operator=(const PictureStreams&) = delete;

    // The stream of `instance`, whose picture is `window`; nothing is sent until it is shown.
    void add(int64_t instance, uint64_t connection, HWND window, int fps);
    // No frame of the instance is sent once this returns.
    void remove(int64_t instance);
    void show(int64_t instance, bool visible);
    // The page of `connection` drew frame `sequence` (and is done with every one before it). From
    // any thread; false, with nothing done, when `instance` has no stream of that connection.
    bool drawn(int64_t instance, uint64_t connection, uint32_t sequence);
    bool counts(int64_t instance, PictureCounts* counts) const;
    // Captures the pictures that are due. The timer does it, but its message comes only when no
    // other waits: between two calls of a page that calls back to back, it is called here.
    void captureDue() { tick(); }

private:
    // What the encoding thread shares with this one, per stream.
    struct Gate {
        std::mutex lock;
        bool open = true;
        uint64_t connection = 0;
        uint32_t issued = 0;        // the newest sequence captured
        uint32_t acknowledged = 0;  // the newest the page drew, or given up
        bool encoding = false;
        uint64_t sent = 0;
    };
    struct Stream {
        HWND window = nullptr;
        int fps = 0;
        bool visible = false;
        double nextDue = 0;  // on the steady clock, milliseconds
        uint64_t captured = 0;
        std::shared_ptr<Gate> gate;
    };

    static LRESULT CALLBACK timerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void tick();
    void capture(int64_t instance, Stream& stream, double now);
    void encoded(const CapturedFrame& frame, const std::string& jpeg);
    std::shared_ptr<Gate> gateOf(int64_t instance);
    void keepTimer();

    SendFrame send_;
    HWND timerWindow_ = nullptr;
    bool timerRunning_ = false;
    std::map<int64_t, Stream> streams_;
    std::mutex gatesLock_;  // the map; each gate has its own lock
    std::map<int64_t, std::shared_ptr<Gate>> gates_;
    // Last: its thread stops before the rest goes.
    std::unique_ptr<JpegFrames> encoder_;
};

// The frame of an encoded picture, as described above.
std::string pictureFrame(int64_t instance, uint32_t sequence, double captureTime, int width, int height,
                         const std::string& jpeg);

}  // namespace companion
