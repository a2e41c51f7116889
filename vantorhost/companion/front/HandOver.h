// Frames on their way from the threads that answer requests (the plug-in processes' readers, the
// UI thread) to the network threads, which queue them for their pages (SendQueues.h). It has a
// lock of its own and calls nothing under it, so that a thread handing a frame over never waits
// for the network's state. What a plug-in process sends for a page that has gone (closed, or
// dropped at its bound) is discarded here as it arrives, though the process may go on until its
// call returns or the hang timeout ends it; and the network threads take the frames in turns of
// at most kMostHandedPerTurn, so that a flood never holds them from the other pages for longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace companion {

// Frames one turn takes: four full frames of events (kMostEventsPerFrame), so that a turn still
// fills frames of events; another connection's handler, a ping's answer among them, waits for
// one turn at most: about 35 ms for a flooding page's frames under heap checking (33 us a frame).
constexpr size_t kMostHandedPerTurn = 1024;

struct Handed {
    uint64_t connection = 0;
    std::string frame;
    bool reply = false;    // else an event, or a picture when `binary`
    bool refused = false;  // a reply that counts towards the connection's refusals in a row
    bool binary = false;
};

class HandOver {
public:
    // The network thread's, as a connection starts and ends: frames are taken for it in between.
    void open(uint64_t connection);
    void close(uint64_t connection);

    // From any thread. False when the frame is discarded, its connection gone. `turnWanted` is set
    // when no turn is arranged for the frames waiting: the caller arranges one, which calls take().
    bool put(Handed frame, bool* turnWanted);
    // A turn: the oldest frames, at most kMostHandedPerTurn. `more` when frames remain; the turn
    // that took them is then to arrange the next one (no put asks for it meanwhile).
    std::vector<Handed> take(bool* more);

    size_t waiting() const;

private:
    mutable std::mutex lock_;
    std::set<uint64_t> open_;
    std::deque<Handed> waiting_;
    bool turnArranged_ = false;
};

}  // namespace companion
