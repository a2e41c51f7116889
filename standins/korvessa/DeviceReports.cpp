// The simulated device's notifications, laid out as events/NotifyRecords.h says, and their delivery.
#include "standins/korvessa/DeviceReports.h"

#include <mutex>

#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"
#include "records/RecordBuilder.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "standins/korvessa/Notifications.h"
#include "standins/korvessa/Objects.h"

namespace kvs {
namespace {

using records::RecordBuilder;

// The field after the kind has no size of its own; the device's values are short.
const size_t stringValueSize = 64;

// A text cut so that its field keeps a terminating zero.
std::string fitted(const std::string& text, size_t field) {
    // Keeps at most field - 1 bytes, so a 64-byte field takes 63 characters, and a shorter text
    // passes unchanged. The field size must be at least 1: with 0 the subtraction wraps round to a
    // huge count and nothing is cut.
    return text.substr(0, field - 1);
}

// The common start of the status reports: a record of the full status size with its sub-code
// filled in. The builders below chain their own fields onto the returned record.
RecordBuilder status(int32_t subCode) {
    RecordBuilder record(kStatusRecordSize);
    record.i32(kStatusSubCodeOffset, subCode);
    return record;
}

// The report holds the bytes in a vector of its own, so it can be queued and delivered after the
// builder is gone.
Report made(int control, unsigned code, const RecordBuilder& record) { return Report{control, code, record.bytes()}; }

// Guards the two fields below as a pair, so that a function is not called with the user pointer
// that belonged to another one.
std::mutex watcherMutex;
KvsReportWatcher watcher = nullptr;
void* watcherUser = nullptr;

}  // namespace

namespace reports {

Report stateChanged(int control, long loginId, long state, long value) {
    return made(control, kNotifyStatus,
                status(kStatusStateChanged)
                    .i32(kStateChangedLoginIdOffset, loginId)
                    .i32(kStateChangedStateOffset, state)
                    .i32(kStateChangedValueOffset, value));
}

// The open flag takes 16 bits in the record, while the other three values take 32 bits each, so it
// goes through i16.
Report windowInfo(int control, long window, long loginId, long channel, short open) {
    return made(control, kNotifyStatus,
                status(kStatusWindowInfo)
                    .i32(kWindowInfoWindowOffset, window)
                    .i32(kWindowInfoLoginIdOffset, loginId)
                    .i32(kWindowInfoChannelOffset, channel)
                    .i16(kWindowInfoOpenOffset, open));
}

// Text of kStatusFieldBSize bytes or more loses its end here.
Report deviceInfo(int control, const std::string& text) {
    return made(control, kNotifyStatus, status(kStatusDeviceInfo).text(kStatusFieldBOffset, fitted(text, kStatusFieldBSize)));
}

Report playState(int control, long state) {
    return made(control, kNotifyStatus, status(kStatusPlayState).i32(kPlayStateOffset, state));
}

Report talk(int control, long loginId, long talking) {
    return made(control, kNotifyStatus,
                status(kStatusTalk).i32(kTalkLoginIdOffset, loginId).i32(kTalkTalkingOffset, talking));
}

Report deviceDisconnected(int control, const std::string& address, long loginId) {
    return made(control, kNotifyStatus,
                status(kStatusDisconnected)
                    .text(kStatusFieldAOffset, fitted(address, kStatusFieldASize))
                    .i32(kDisconnectedLoginIdOffset, loginId));
}

Report deviceReconnected(int control, const std::string& address, const std::string& detail) {
    return made(control, kNotifyStatus,
                status(kStatusReconnected)
                    .text(kStatusFieldAOffset, fitted(address, kStatusFieldASize))
                    .text(kStatusFieldBOffset, fitted(detail, kStatusFieldBSize)));
}

// The record ends exactly 64 bytes after the value's offset, so a value of up to 63 characters
// arrives whole and a longer one is cut.
Report stringInfo(int control, const std::string& key, const std::string& value) {
    return made(control, kNotifyStringInfo,
                RecordBuilder(kStringInfoValueOffset + stringValueSize)
                    .text(kStringInfoKindOffset, fitted(key, kStringInfoKindSize))
                    .text(kStringInfoValueOffset, fitted(value, stringValueSize)));
}

Report resolutionChange(int control, long width, long height) {
    return made(control, kNotifyResolutionChange,
                RecordBuilder(kResolutionRecordSize)
                    .i32(kResolutionWidthOffset, width)
                    .i32(kResolutionHeightOffset, height));
}

// The empty record makes deliver post a null pointer with size 0.
Report playbackFailed(int control) { return Report{control, kNotifyPlaybackFailed, {}}; }

Report recordDiskFull(int control) { return Report{control, kNotifyDiskFull, {}}; }

}  // namespace reports

// Works through the reports in order, and one that cannot be posted does not stop those after it.
// The simulate template calls this once its own lock on the device is released, so the reports of
// a step go out after the whole step is done.
void deliver(const std::vector<Report>& reports) {
    for (const Report& report : reports) {
        // A report carries a serial and not a pointer, so a control that is gone by now is simply
        // not found.
        ControlState* control = findControl(report.control);
        if (!control) continue;
        bool posted = false;
        const int size = static_cast<int>(report.record.size());
        void* block = postRecord(control->window, report.code, report.record.empty() ? nullptr : report.record.data(),
                                 size, &posted);
        // Success is read from the flag and not from the block, so a posted notification with a
        // null block still reaches the watcher, with size 0.
        if (!posted) continue;
        KvsReportWatcher seen = nullptr;
        void* user = nullptr;
        {
            // The pair is copied under the lock and called after it is released. A watcher may
            // therefore call KvsDeviceWatch itself, which would otherwise block on this
            // non-recursive mutex. A watcher replaced after the copy can still get this one
            // report.
            std::lock_guard<std::mutex> lock(watcherMutex);
            seen = watcher;
            user = watcherUser;
        }
        // Still unread: the window's thread (this one, for every caller here)
        // takes it only in its message loop.
        if (seen) seen(report.control, report.code, block, block ? size : 0, user);
    }
}

void clearReportWatcher() {
    std::lock_guard<std::mutex> lock(watcherMutex);
    watcher = nullptr;
    watcherUser = nullptr;
}

}  // namespace kvs

// Replaces the earlier watcher, as there is room for one; a null function turns watching off. The
// user pointer is handed back as it is, so it must stay valid while reports can still arrive.
KVS_TEST_API void KvsDeviceWatch(KvsReportWatcher seen, void* user) {
    std::lock_guard<std::mutex> lock(kvs::watcherMutex);
    kvs::watcher = seen;
    kvs::watcherUser = user;
}
