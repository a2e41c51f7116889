// The JPEG encoder thread of the pictures drawn into pages, through WIC.
#include "vantorhost/companion/worker/JpegFrames.h"

#include "vantorhost/core/PictureEncoding.h"

namespace companion {

// Pictures pass from add() through a locked queue to one thread, which encodes them in turn and
// calls `done_` itself. The thread starts in the constructor and relies on `thread_` being
// declared last, so that the lock, queue and flag exist before run() uses them.
JpegFrames::JpegFrames(Done done) : done_(std::move(done)), thread_([this] { run(); }) {}

JpegFrames::~JpegFrames() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        queued_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void JpegFrames::add(CapturedFrame frame) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        queued_.push_back(std::move(frame));
    }
    wake_.notify_one();
}

void JpegFrames::run() {
    vantorhost::PictureEncoder encoder;  // joins this thread to COM, for its life
    for (;;) {
        CapturedFrame frame;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !queued_.empty(); });
            // Tested before the queue, so stopping wins over waiting pictures.
            if (stopping_) return;
            frame = std::move(queued_.front());
            queued_.pop_front();
        }
        std::string jpeg;
        if (!encoder.encode(frame.picture, vantorhost::PictureFormat::Jpeg, &jpeg)) jpeg.clear();
        // Called without the lock, so add() is not held up by a slow `done_`.
        done_(frame, jpeg);
    }
}

}  // namespace companion
