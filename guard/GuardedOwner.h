// Owners on the stack (a lock held, copies made for one call) that the failure
// guard gives back when it abandons their frames. Recovering from a failure
// skips every frame between the guard and the failure, and the module's own
// destructors with them; so each owner links itself into a stack kept per
// thread while it lives, and the guard releases the ones newer than its mark.
#pragma once

#include <utility>

class GuardedOwner {
public:
    GuardedOwner(const GuardedOwner&) = delete;
    GuardedOwner& operator=(const GuardedOwner&) = delete;

    // The newest owner alive on this thread, or null.
    static GuardedOwner* newest();
    // Takes the newest owner off the stack, then runs its release: a release
    // that fails in turn is not run a second time.
    static void releaseNewest();
    // Releases every owner newer than `mark`, newest first.
    static void releaseNewerThan(const GuardedOwner* mark);

protected:
    GuardedOwner();
    ~GuardedOwner();

    // Gives back whatever is still owned. Runs from the destructor, or from a
    // guard that abandons the frame; a failure may cut it short and the owner
    // be released again, so each thing is forgotten before it is given back.
    // Constructors set every member before anything can fail.
    virtual void release() = 0;

private:
    GuardedOwner* older_;
};

// One array made with new[], owned by the frame until taken.
template <typename T>
class OwnedArray : public GuardedOwner {
public:
    explicit OwnedArray(T* array) : array_(array) {}
    ~OwnedArray() { release(); }
    T* get() const { return array_; }
    T* take() { return std::exchange(array_, nullptr); }

private:
    void release() override { delete[] std::exchange(array_, nullptr); }
    T* array_;
};
