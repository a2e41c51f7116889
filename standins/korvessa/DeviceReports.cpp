/*
 * Builds the simulated device's notifications as flat records and hands them to the controls'
 * windows. The functions in reports only lay out bytes at fixed offsets, with status as the common
 * start for events that share one layout, and nothing is sent until deliver walks a list of them.
 * deliver looks up each control afresh, posts the record and then shows it to the single watcher,
 * a callback and its user pointer kept together under watcherMutex.
 */
#include "standins/korvessa/DeviceReports.h"

#include <mutex>

#include "events/NotifyCodes.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "standins/korvessa/Notifications.h"
#include "standins/korvessa/Objects.h"
#include "testhost/RecordBuilder.h"

namespace kvs {
namespace {

using testhost::RecordBuilder;

// The slots fill this size: text A in bytes 0 to 63, numbers from 64, the sub-code at 76, text B
// in 80 to 2127 (80 + 2048 = 2128), then numbers from 2128 up to the last at 2148, which ends at
// 2152. Events use the number slots differently; even the login ID moves between 64, 68 and 2144.
const size_t statusRecordSize = 2152;
const size_t fieldA = 0, fieldASize = 64;
const size_t fieldB = 80, fieldBSize = 2048;
const size_t subCodeOffset = 76;


const size_t stringKeySize = 32;
const size_t stringValueSize = 64;

// A text cut so that its field keeps a terminating zero.
std::string fitted(const std::string& text, size_t field) {
    // A 70-character address for the 64-byte field comes back as 63 characters. The field size
    // must be at least 1: with 0 the subtraction wraps round and nothing is cut.
    return text.substr(0, field - 1);
}

RecordBuilder status(int32_t subCode) {
    RecordBuilder record(statusRecordSize);
    record.i32(subCodeOffset, subCode);
    return record;
}

Report made(int control, unsigned code, const RecordBuilder& record) { return Report{control, code, record.bytes()}; }

std::mutex watcherMutex;
KvsReportWatcher watcher = nullptr;
void* watcherUser = nullptr;

}  // namespace

namespace reports {

Report stateChanged(int control, long loginId, long state, long value) {
    return made(control, kNotifyStatus, status(kStatusStateChanged).i32(68, loginId).i32(72, state).i32(2136, value));
}

Report windowInfo(int control, long window, long loginId, long channel, short open) {
    return made(control, kNotifyStatus,
                status(kStatusWindowInfo).i32(2136, window).i32(68, loginId).i32(2132, channel).i16(2140, open));
}

Report deviceInfo(int control, const std::string& text) {
    return made(control, kNotifyStatus, status(kStatusDeviceInfo).text(fieldB, fitted(text, fieldBSize)));
}

Report playState(int control, long state) {
    return made(control, kNotifyStatus, status(kStatusPlayState).i32(2128, state));
}

Report talk(int control, long loginId, long talking) {
    return made(control, kNotifyStatus, status(kStatusTalk).i32(2144, loginId).i32(2148, talking));
}

Report deviceDisconnected(int control, const std::string& address, long loginId) {
    return made(control, kNotifyStatus, status(kStatusDisconnected).text(fieldA, fitted(address, fieldASize)).i32(64, loginId));
}

Report deviceReconnected(int control, const std::string& address, const std::string& detail) {
    return made(control, kNotifyStatus,
                status(kStatusReconnected)
                    .text(fieldA, fitted(address, fieldASize))
                    .text(fieldB, fitted(detail, fieldBSize)));
}

// The key takes bytes 0 to 31 and the value 32 to 95, so at most 31 and 63 characters of them
// survive.
Report stringInfo(int control, const std::string& key, const std::string& value) {
    return made(control, kNotifyStringInfo,
                RecordBuilder(stringKeySize + stringValueSize)
                    .text(0, fitted(key, stringKeySize))
                    .text(stringKeySize, fitted(value, stringValueSize)));
}

Report resolutionChange(int control, long width, long height) {
    return made(control, kNotifyResolutionChange, RecordBuilder(8).i32(0, width).i32(4, height));
}

Report playbackFailed(int control) { return Report{control, kNotifyPlaybackFailed, {}}; }

Report recordDiskFull(int control) { return Report{control, kNotifyDiskFull, {}}; }

}  // namespace reports

void deliver(const std::vector<Report>& reports) {
    for (const Report& report : reports) {
        ControlState* control = findControl(report.control);
        // A report for a control that can't be found is dropped, and the rest of the list still
        // goes out.
        if (!control) continue;
        bool posted = false;
        const int size = static_cast<int>(report.record.size());
        void* block = postRecord(control->window, report.code, report.record.empty() ? nullptr : report.record.data(),
                                 size, &posted);
        if (!posted) continue;
        // Copied under the lock but called after its release, so that a watcher can itself call
        // KvsDeviceWatch without locking watcherMutex a second time.
        KvsReportWatcher seen = nullptr;
        void* user = nullptr;
        {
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

// Replaces the previous watcher; null ends the watching. Both values change under one lock, so
// deliver can't pair a callback with another one's user pointer.
KVS_TEST_API void KvsDeviceWatch(KvsReportWatcher seen, void* user) {
    std::lock_guard<std::mutex> lock(kvs::watcherMutex);
    kvs::watcher = seen;
    kvs::watcherUser = user;
}
