// The thread's stack of owners that the failure guard gives back when it abandons their frames.
#include "guard/GuardedOwner.h"

#include <windows.h>
#include <winternl.h>

namespace {

// The newest owner of each thread, in a thread-local slot of its own: taking
// it allocates nothing, so it works while memory runs out. Every script call
// and notification passes here several times, so a slot among the thread
// block's first 64 is read and written in place, as TlsGetValue itself does,
// without the call.
class NewestOwnerSlot {
public:
    NewestOwnerSlot() : index_(TlsAlloc()) {}
    ~NewestOwnerSlot() {
        if (usable()) TlsFree(index_);
    }
    NewestOwnerSlot(const NewestOwnerSlot&) = delete;
    NewestOwnerSlot& operator=(const NewestOwnerSlot&) = delete;

    GuardedOwner* get() const {
        if (inThreadBlock()) return static_cast<GuardedOwner*>(threadBlock()->TlsSlots[index_]);
        return usable() ? static_cast<GuardedOwner*>(TlsGetValue(index_)) : nullptr;
    }
    void set(GuardedOwner* owner) const {
        if (inThreadBlock()) {
            threadBlock()->TlsSlots[index_] = owner;
        } else if (usable()) {
            TlsSetValue(index_, owner);
        }
    }

private:
    static constexpr DWORD kThreadBlockSlots = 64;

    static TEB* threadBlock() { return reinterpret_cast<TEB*>(NtCurrentTeb()); }
    bool usable() const { return index_ != TLS_OUT_OF_INDEXES; }
    bool inThreadBlock() const { return index_ < kThreadBlockSlots; }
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
