#include "events/GuardedOwner.h"

#include <windows.h>

namespace {

// The newest owner of each thread, in a thread-local slot of its own: taking
// it allocates nothing, so it works while memory runs out.
class NewestOwnerSlot {
public:
    NewestOwnerSlot() : index_(TlsAlloc()) {}
    ~NewestOwnerSlot() {
        if (usable()) TlsFree(index_);
    }
    NewestOwnerSlot(const NewestOwnerSlot&) = delete;
    NewestOwnerSlot& operator=(const NewestOwnerSlot&) = delete;

    GuardedOwner* get() const { return usable() ? static_cast<GuardedOwner*>(TlsGetValue(index_)) : nullptr; }
    void set(GuardedOwner* owner) const {
        if (usable()) TlsSetValue(index_, owner);
    }

private:
    bool usable() const { return index_ != TLS_OUT_OF_INDEXES; }
    DWORD index_;
};

const NewestOwnerSlot newestOwner;

}  // namespace

GuardedOwner::GuardedOwner() : older_(newestOwner.get()) {
    newestOwner.set(this);
}

// An owner that a guard has released is no longer on the stack.
GuardedOwner::~GuardedOwner() {
    if (newestOwner.get() == this) newestOwner.set(older_);
}

GuardedOwner* GuardedOwner::newest() {
    return newestOwner.get();
}

void GuardedOwner::releaseNewest() {
    GuardedOwner* owner = newestOwner.get();
    if (!owner) return;
    newestOwner.set(owner->older_);
    owner->release();
}

void GuardedOwner::releaseNewerThan(const GuardedOwner* mark) {
    for (GuardedOwner* owner = newest(); owner && owner != mark; owner = newest()) releaseNewest();
}
