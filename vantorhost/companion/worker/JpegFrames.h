// Encodes captured pictures as JPEG on a thread of its own, so that the thread that owns the windows
// (and serves the pages' calls) only captures. Each picture is handed to `done` on that thread with
// its JPEG bytes (empty when the encoder refused it), in the order they were queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "vantorhost/core/WindowCapture.h"

namespace companion {

struct CapturedFrame {
    int64_t instance = 0;
    uint32_t sequence = 0;
    double captureTime = 0;  // milliseconds since 1970-01-01 UTC
    vantorhost::Picture picture;
};

class JpegFrames {
public:
    using Done = std::function<void(const CapturedFrame& frame, const std::string& jpeg)>;

    explicit JpegFrames(Done done);
    // Waits for the picture being encoded; the ones still queued are dropped.
    ~JpegFrames();
    JpegFrames(const JpegFrames&) = delete;
    JpegFrames& operator=(const JpegFrames&) = delete;

    void add(CapturedFrame frame);

private:
    void run();

    Done done_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<CapturedFrame> queued_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace companion
