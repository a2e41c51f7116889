// Control-library notifications turned into calls of the page's listeners.
#include <windows.h>

#include <cstring>
#include <utility>

#include "control/KorvessaCtrl.h"
#include "events/ControlNotify.h"
#include "events/EventArguments.h"
#include "events/EventTable.h"
#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"
#include "guard/GuardedOwner.h"
#include "events/ListenerCall.h"
#include "host/Plugin.h"

namespace {

// The window procedure answers this for every notification it translates.
constexpr LRESULT kNotifyHandled = 1;

// A delivered record is the receiver's; it goes back to the heap once, however
// the delivery ends.
class DeliveredRecord : public GuardedOwner {
public:
    explicit DeliveredRecord(unsigned char* record) : record_(record) {}
    ~DeliveredRecord() { release(); }
    unsigned char* get() const { return record_; }
    void free() { release(); }

private:
    void release() override {
        if (unsigned char* record = std::exchange(record_, nullptr)) freeNotifyRecord(record);
    }

    unsigned char* record_;
};

}  // namespace

LRESULT Plugin::onControlNotify(WPARAM code, LPARAM lParam) {
    unsigned char* const delivered = reinterpret_cast<unsigned char*>(lParam);

    const EventRow* row = findCodeEvent(code);
    // Codes that carry no record leave lParam alone.
    DeliveredRecord record(row && row->record == RecordUse::None ? nullptr : delivered);
    if (!row) {
        if (!record.get()) return kNotifyHandled;
        const int32_t subCode = readRecordInt32(record.get(), kStatusSubCodeOffset);
        if (subCode == kPlayStatusSubCode) {
            if (control) control->HandlePlayStatusChanged(readRecordInt32(record.get(), kPlayStatusOffset));
            return kNotifyHandled;
        }
        row = findStatusEvent(subCode);
        if (!row) return kNotifyHandled;
    } else if (row->record == RecordUse::Read && !record.get()) {
        return kNotifyHandled;
    }

    // A record whose few bytes are copied goes back to the heap before the lookup.
    // The block is blanked only then: every other notification would pay for it.
    unsigned char copied[kMaxCopiedRecord];
    const unsigned char* source = record.get();
    if (row->record == RecordUse::CopiedFirst) {
        std::memset(copied, 0, sizeof copied);
        if (record.get()) std::memcpy(copied, record.get(), bytesRead(*row));
        record.free();
        source = copied;
    }

    if (NPObject* listener = findListener(row->event)) {
        if (row->enablesRenderBackground && control) control->EnableRenderBkColor(1);
        EventArguments arguments;
        for (uint32_t index = 0; index < row->argumentCount; ++index) arguments.add(row->arguments[index], source);
        // The listener may destroy this instance: from here on only locals are used.
        callListener(npp, listener, arguments.values(), arguments.count(), Guard::On, row->failureMessage);
    }
    return kNotifyHandled;
}
