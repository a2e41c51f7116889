// Control-library notifications turned into calls of the page's listeners.
#include <windows.h>

#include <cstring>

#include "control/KorvessaCtrl.h"
#include "events/ControlNotify.h"
#include "events/EventArguments.h"
#include "events/EventTable.h"
#include "events/ListenerCall.h"
#include "host/Plugin.h"

namespace {

// The window procedure answers this for every notification it translates.
constexpr LRESULT kNotifyHandled = 1;

}  // namespace

LRESULT Plugin::onControlNotify(WPARAM code, LPARAM lParam) {
    unsigned char* record = reinterpret_cast<unsigned char*>(lParam);

    const EventRow* row = findCodeEvent(code);
    if (!row) {
        if (!record) return kNotifyHandled;
        const int32_t subCode = readRecordInt32(record, kStatusSubCodeOffset);
        if (subCode == kPlayStatusSubCode) {
            if (control) control->HandlePlayStatusChanged(readRecordInt32(record, kPlayStatusOffset));
            freeNotifyRecord(record);
            return kNotifyHandled;
        }
        row = findStatusEvent(subCode);
        if (!row) {
            freeNotifyRecord(record);
            return kNotifyHandled;
        }
    } else if (row->record == RecordUse::Read && !record) {
        return kNotifyHandled;
    }

    // A record whose few bytes are copied goes back to the heap before the lookup.
    // The block is blanked only then: every other notification would pay for it.
    unsigned char copied[kMaxCopiedRecord];
    const unsigned char* source = record;
    if (row->record == RecordUse::CopiedFirst) {
        std::memset(copied, 0, sizeof copied);
        if (record) std::memcpy(copied, record, bytesRead(*row));
        freeNotifyRecord(record);
        record = nullptr;
        source = copied;
    }

    if (NPObject* listener = findListener(row->event)) {
        if (row->enablesRenderBackground && control) control->EnableRenderBkColor(1);
        EventArguments arguments;
        for (uint32_t index = 0; index < row->argumentCount; ++index) arguments.add(row->arguments[index], source);
        // The listener may destroy this instance: from here on only locals are used.
        callListener(npp, listener, arguments.values(), arguments.count(), row->failureMessage);
    }

    if (row->record == RecordUse::Read) freeNotifyRecord(record);
    return kNotifyHandled;
}
