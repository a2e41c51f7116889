// What the control library sends back: posted notification records and the
// region-changed callback.
#include <cstring>

#include "standins/korvessa/KorvessaTestApi.h"
#include "standins/korvessa/Notifications.h"
#include "standins/korvessa/Objects.h"

namespace {

const UINT notifyMessage = WM_USER + 1;  // 1025

}  // namespace

namespace kvs {

// Once posted, the block belongs to the receiver, which must free it from the process heap. A null
// answer alone does not mean failure, since a message without a record also has no block; *posted
// tells the two apart.
void* postRecord(HWND window, unsigned code, const void* record, int size, bool* posted) {
    *posted = false;
    // A negative size must stop here, as the cast to SIZE_T would turn it into a huge one.
    if (!window || size < 0) return nullptr;
    void* block = nullptr;
    if (record && size > 0) {
        block = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size));
        if (!block) return nullptr;
        std::memcpy(block, record, static_cast<size_t>(size));
    }
    if (!PostMessageA(window, notifyMessage, code, reinterpret_cast<LPARAM>(block))) {
        // No receiver will get the block after a failed post, so it is freed here.
        if (block) HeapFree(GetProcessHeap(), 0, block);
        return nullptr;
    }
    *posted = true;
    return block;
}

}  // namespace kvs

KVS_TEST_API void* KvsPostNotify(int control, unsigned code, const void* record, int size) {
    kvs::ControlState* found = kvs::findControl(control);
    bool posted = false;
    return found ? kvs::postRecord(found->window, code, record, size, &posted) : nullptr;
}

// The callback runs directly on the calling thread, before this function answers 1.
KVS_TEST_API int KvsFireRegionChanged(int control, short value1, long value2, long value3, long value4,
                                      long value5) {
    kvs::ControlState* found = kvs::findControl(control);
    if (!found || !found->regionCallback) return 0;
    found->regionCallback(value1, value2, value3, value4, value5, found->regionUser);
    return 1;
}
