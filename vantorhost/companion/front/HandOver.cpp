// The hand-over of frames for the pages from the threads that answer requests to the network threads.
#include "vantorhost/companion/front/HandOver.h"

#include <iterator>
#include <utility>

namespace companion {

// Lets several threads hand over frames through one deque, in which frames of different
// connections keep their order of arrival. A connection's frames are accepted between its open()
// and close(). put() and take() share turnArranged_ under the lock, so that one turn at a time is
// asked for.
void HandOver::open(uint64_t connection) {
    std::lock_guard<std::mutex> guard(lock_);
    open_.insert(connection);
}

void HandOver::close(uint64_t connection) {
    std::lock_guard<std::mutex> guard(lock_);
    // Frames already waiting stay in the deque, so take() can still return some for a closed
    // connection.
    open_.erase(connection);
}

bool HandOver::put(Handed frame, bool* turnWanted) {
    *turnWanted = false;
    std::lock_guard<std::mutex> guard(lock_);
    if (open_.count(frame.connection) == 0) return false;
    waiting_.push_back(std::move(frame));
    if (!turnArranged_) *turnWanted = turnArranged_ = true;
    return true;
}

std::vector<Handed> HandOver::take(bool* more) {
    std::vector<Handed> taken;
    std::lock_guard<std::mutex> guard(lock_);
    // With 2500 frames waiting, three turns take 1024, 1024 and 452; turnArranged_ stays set until
    // the third leaves none.
    const size_t count = waiting_.size() < kMostHandedPerTurn ? waiting_.size() : kMostHandedPerTurn;
    taken.assign(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.begin() + count));
    waiting_.erase(waiting_.begin(), waiting_.begin() + count);
    *more = !waiting_.empty();
    turnArranged_ = *more;
    return taken;
}

size_t HandOver::waiting() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_.size();
}

}  // namespace companion
