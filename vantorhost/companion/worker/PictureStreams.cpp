// Captures each page-mode instance's window at the page's rate and hands the pictures to the encoder.
#include "vantorhost/companion/worker/PictureStreams.h"

#include <algorithm>
#include <cstring>

namespace companion {

namespace {

// A stream's picture goes round a loop: a timer message runs tick(), capture() takes and numbers
// the picture of a visible stream that is due, the encoder calls encoded() on its own thread, and
// that sends the frame. drawn() closes the loop by making room for further captures. streams_ has
// no lock and stays with the thread that owns the timer window; what other threads need lies in a
// Gate per stream, reached through gates_ and read or changed under the gate's own lock.
const char kTimerClass[] = "VantorCompanionPictures";
const UINT_PTR kCaptureTimer = 1;
// The pace at which due captures are looked for: a quarter of the shortest frame interval (60 fps).
const UINT kTickMilliseconds = 4;

// Never steps back when the system's time is set, so due times are kept on it. The frequency is
// fixed while the system runs and is asked for once. At 10,000,000 counts a second, a count of
// 25,000,000 gives 2500 ms.
double steadyMilliseconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// The page compares it with its own clock: the system's, as precise as the system keeps it.
double unixMilliseconds() {
    using Precise = void(WINAPI*)(LPFILETIME);
    // Looked up at run time because Windows before 8 lacks the function, and a direct import would
    // keep the program from starting there.
    static const Precise precise = reinterpret_cast<Precise>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME time;
    if (precise) {
        precise(&time);
    } else {
        GetSystemTimeAsFileTime(&time);
    }
    const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;  // 100 ns since 1601
    // The 100 ns ticks from 1601 to 1970. Ten thousand ticks make a millisecond, so 10,000 ticks
    // past this value give 1.0.
    const uint64_t unixEpoch = 116444736000000000ull;
    return static_cast<double>(ticks - unixEpoch) / 10000.0;
}

// The template argument named at the call sets how many bytes are written, so it must match the
// field's width. The caller sees to it that offset plus that size stays within the frame.
template <typename Value>
void put(std::string& frame, size_t offset, Value value) {
    std::memcpy(&frame[offset], &value, sizeof value);  // the target is little-endian, as the wire
}

}  // namespace

std::string pictureFrame(int64_t instance, uint32_t sequence, double captureTime, int width, int height,
                         const std::string& jpeg) {
    std::string frame(kPictureHeaderSize, '\0');
    put<uint8_t>(frame, 0, 1);
    put<uint8_t>(frame, 1, 1);
    put<uint16_t>(frame, 2, static_cast<uint16_t>(kPictureHeaderSize));
    put<uint32_t>(frame, 4, static_cast<uint32_t>(instance));
    put<uint32_t>(frame, 8, sequence);
    put<uint16_t>(frame, 12, static_cast<uint16_t>(width));
    put<uint16_t>(frame, 14, static_cast<uint16_t>(height));
    put<double>(frame, 16, captureTime);
    return frame + jpeg;
}

PictureStreams::PictureStreams(SendFrame send) : send_(std::move(send)) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = timerProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kTimerClass;
    RegisterClassA(&windowClass);  // a second PictureStreams finds it registered
    timerWindow_ = CreateWindowExA(0, kTimerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    // The window procedure is static and finds its object through this pointer.
    if (timerWindow_) SetWindowLongPtrA(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    encoder_.reset(new JpegFrames([this](const CapturedFrame& frame, const std::string& jpeg) { encoded(frame, jpeg); }));
}

PictureStreams::~PictureStreams() {
    encoder_.reset();
    // Has to run on the thread that created the window; a timer still running goes with it.
    if (timerWindow_) DestroyWindow(timerWindow_);
}

LRESULT CALLBACK PictureStreams::timerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kCaptureTimer) {
        auto* streams = reinterpret_cast<PictureStreams*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (streams) streams->tick();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PictureStreams::keepTimer() {
    const bool wanted = std::any_of(streams_.begin(), streams_.end(),
                                    [](const std::pair<const int64_t, Stream>& entry) { return entry.second.visible; });
    if (wanted == timerRunning_ || !timerWindow_) return;
    if (wanted) {
        // When SetTimer fails the flag stays false, so the next keepTimer() tries again.
        timerRunning_ = SetTimer(timerWindow_, kCaptureTimer, kTickMilliseconds, nullptr) != 0;
    } else {
        KillTimer(timerWindow_, kCaptureTimer);
        timerRunning_ = false;
    }
}

// Hands out shared ownership, so a gate stays valid for its caller even if remove() drops it from
// both maps meanwhile.
std::shared_ptr<PictureStreams::Gate> PictureStreams::gateOf(int64_t instance) {
    std::lock_guard<std::mutex> guard(gatesLock_);
    auto found = gates_.find(instance);
    return found == gates_.end() ? nullptr : found->second;
}

void PictureStreams::add(int64_t instance, uint64_t connection, HWND window, int fps) {
    Stream stream;
    stream.window = window;
    stream.fps = fps;
    stream.gate = std::make_shared<Gate>();
    stream.gate->connection = connection;
    {
        std::lock_guard<std::mutex> guard(gatesLock_);
        gates_[instance] = stream.gate;
    }
    streams_[instance] = std::move(stream);
}

void PictureStreams::remove(int64_t instance) {
    auto found = streams_.find(instance);
    if (found == streams_.end()) return;
    {
        std::lock_guard<std::mutex> guard(found->second.gate->lock);
        // Taking the lock waits out a send in progress in encoded(). A thread that fetched the
        // gate before it left gates_ still finds it closed.
        found->second.gate->open = false;
    }
    {
        std::lock_guard<std::mutex> guard(gatesLock_);
        gates_.erase(instance);
    }
    streams_.erase(found);
    keepTimer();
}

void PictureStreams::show(int64_t instance, bool visible) {
    auto found = streams_.find(instance);
    if (found == streams_.end()) return;
    Stream& stream = found->second;
    // A stream that becomes visible is due at once; showing one already visible leaves its beat
    // alone.
    if (visible && !stream.visible) stream.nextDue = steadyMilliseconds();
    stream.visible = visible;
    keepTimer();
}

bool PictureStreams::drawn(int64_t instance, uint64_t connection, uint32_t sequence) {
    const std::shared_ptr<Gate> gate = gateOf(instance);
    if (!gate) return false;
    std::lock_guard<std::mutex> guard(gate->lock);
    if (!gate->open || gate->connection != connection) return false;
    // Only frames that were sent can be drawn: a page cannot acknowledge ahead to lift the bound.
    const uint32_t drawnUpTo = std::min(sequence, gate->issued);
    // With 5 issued and 3 acknowledged, a sequence of 9 counts as 5, while a late 2 changes
    // nothing and still answers true.
    if (drawnUpTo > gate->acknowledged) gate->acknowledged = drawnUpTo;
    return true;
}

bool PictureStreams::counts(int64_t instance, PictureCounts* counts) const {
    auto found = streams_.find(instance);
    if (found == streams_.end()) return false;
    const Stream& stream = found->second;
    std::lock_guard<std::mutex> guard(stream.gate->lock);
    counts->captured = stream.captured;
    counts->sent = stream.gate->sent;
    // Cannot wrap below zero: acknowledged is never raised past issued, and both are read under
    // one lock.
    counts->unacknowledged = stream.gate->issued - stream.gate->acknowledged;
    counts->visible = stream.visible;
    counts->fps = stream.fps;
    return true;
}

void PictureStreams::tick() {
    const double now = steadyMilliseconds();
    for (auto& entry : streams_) {
        Stream& stream = entry.second;
        if (!stream.visible || now < stream.nextDue) continue;
        {
            std::lock_guard<std::mutex> guard(stream.gate->lock);
            // With 7 issued and 5 acknowledged the stream waits; drawing 6 frees a place. nextDue
            // stays as it was, so the first tick after that captures.
            if (stream.gate->encoding || stream.gate->issued - stream.gate->acknowledged >= kMostUnacknowledged) continue;
        }
        // Outside the block above, because capture() takes the same lock, which is not recursive.
        capture(entry.first, stream, now);
    }
}

void PictureStreams::capture(int64_t instance, Stream& stream, double now) {
    // At 25 fps the interval is 40 ms. A picture due at 1000 and taken at 1003 makes the next due
    // at 1040; taken at 1100, it makes the next due at 1100.
    const double interval = 1000.0 / stream.fps;
    // On the beat when on time; a stream that waited for the page starts a new beat now.
    stream.nextDue = std::max(stream.nextDue + interval, now);
    CapturedFrame frame;
    frame.instance = instance;
    frame.captureTime = unixMilliseconds();
    // A failed capture uses up no sequence number, but the due time has already moved on.
    if (!vantorhost::captureWindow(stream.window, &frame.picture)) return;
    ++stream.captured;
    {
        std::lock_guard<std::mutex> guard(stream.gate->lock);
        frame.sequence = ++stream.gate->issued;
        // Set before the picture is handed over: encoded() may run at once on the other thread,
        // and setting it later could undo its reset and stall the stream.
        stream.gate->encoding = true;
    }
    encoder_->add(std::move(frame));
}

void PictureStreams::encoded(const CapturedFrame& frame, const std::string& jpeg) {
    const std::shared_ptr<Gate> gate = gateOf(frame.instance);
    if (!gate) return;
    // Held through send_, which therefore must not call back into this instance's drawn(),
    // counts() or remove().
    std::lock_guard<std::mutex> guard(gate->lock);
    // Cleared ahead of the early returns, so a failed encoding also lets tick() capture again.
    gate->encoding = false;
    if (!gate->open) return;
    // Without this, two failures in a row could fill both places with frames the page never
    // receives and so cannot acknowledge.
    if (jpeg.empty()) {
        // Given up: it no longer holds a place among the unacknowledged.
        if (frame.sequence > gate->acknowledged) gate->acknowledged = frame.sequence;
        return;
    }
    // Under the gate's lock: once remove() has closed it, nothing of the stream is queued any more.
    send_(gate->connection, pictureFrame(frame.instance, frame.sequence, frame.captureTime, frame.picture.width,
                                         frame.picture.height, jpeg));
    ++gate->sent;
}

}  // namespace companion
