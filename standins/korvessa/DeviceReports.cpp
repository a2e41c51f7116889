#include "standins/korvessa/DeviceReports.h"

#include <mutex>

#include "standins/korvessa/KorvessaTestApi.h"
#include "standins/korvessa/Notifications.h"
#include "standins/korvessa/Objects.h"
#include "testhost/RecordBuilder.h"

namespace kvs {
namespace {

using testhost::RecordBuilder;

const unsigned statusCode = 0;
const unsigned stringInfoCode = 2039;
const unsigned resolutionCode = 2033;
const unsigned playbackFailedCode = 2034;
const unsigned diskFullCode = 2035;

const size_t statusRecordSize = 2152;
const size_t fieldA = 0, fieldASize = 64;
const size_t fieldB = 80, fieldBSize = 2048;
const size_t subCodeOffset = 76;

enum SubCode : int32_t {
    disconnectedSubCode = 0,
    stateSubCode = 1,
    windowInfoSubCode = 2,
    deviceInfoSubCode = 3,
    playStateSubCode = 4,
    talkSubCode = 5,
    reconnectedSubCode = 125,
};

const size_t stringKeySize = 32;
const size_t stringValueSize = 64;

// A text cut so that its field keeps a terminating zero.
std::string fitted(const std::string& text, size_t field) {
    return text.substr(0, field - 1);
}

RecordBuilder status(SubCode subCode) {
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
    return made(control, statusCode, status(stateSubCode).i32(68, loginId).i32(72, state).i32(2136, value));
}

Report windowInfo(int control, long window, long loginId, long channel, short open) {
    return made(control, statusCode,
                status(windowInfoSubCode).i32(2136, window).i32(68, loginId).i32(2132, channel).i16(2140, open));
}

Report deviceInfo(int control, const std::string& text) {
    return made(control, statusCode, status(deviceInfoSubCode).text(fieldB, fitted(text, fieldBSize)));
}

Report playState(int control, long state) {
    return made(control, statusCode, status(playStateSubCode).i32(2128, state));
}

Report talk(int control, long loginId, long talking) {
    return made(control, statusCode, status(talkSubCode).i32(2144, loginId).i32(2148, talking));
}

Report deviceDisconnected(int control, const std::string& address, long loginId) {
    return made(control, statusCode, status(disconnectedSubCode).text(fieldA, fitted(address, fieldASize)).i32(64, loginId));
}

Report deviceReconnected(int control, const std::string& address, const std::string& detail) {
    return made(control, statusCode,
                status(reconnectedSubCode)
                    .text(fieldA, fitted(address, fieldASize))
                    .text(fieldB, fitted(detail, fieldBSize)));
}

Report stringInfo(int control, const std::string& key, const std::string& value) {
    return made(control, stringInfoCode,
                RecordBuilder(stringKeySize + stringValueSize)
                    .text(0, fitted(key, stringKeySize))
                    .text(stringKeySize, fitted(value, stringValueSize)));
}

Report resolutionChange(int control, long width, long height) {
    return made(control, resolutionCode, RecordBuilder(8).i32(0, width).i32(4, height));
}

Report playbackFailed(int control) { return Report{control, playbackFailedCode, {}}; }

Report recordDiskFull(int control) { return Report{control, diskFullCode, {}}; }

}  // namespace reports

void deliver(const std::vector<Report>& reports) {
    for (const Report& report : reports) {
        ControlState* control = findControl(report.control);
        if (!control) continue;
        bool posted = false;
        const int size = static_cast<int>(report.record.size());
        void* block = postRecord(control->window, report.code, report.record.empty() ? nullptr : report.record.data(),
                                 size, &posted);
        if (!posted) continue;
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

KVS_TEST_API void KvsDeviceWatch(KvsReportWatcher seen, void* user) {
    std::lock_guard<std::mutex> lock(kvs::watcherMutex);
    kvs::watcher = seen;
    kvs::watcherUser = user;
}
