// Which event each control-library notification delivers, what its listener
// receives, and the line written when the listener call fails.
#pragma once

#include <windows.h>

#include <cstdint>

#include "events/EventArguments.h"
#include "events/EventNames.h"

enum class RecordUse : uint8_t {
    Read,         // arguments read from the record, freed after the call
    None,         // lParam carries no record: neither read nor freed
    CopiedFirst,  // copied into a zeroed block and freed before the lookup
};

struct EventRow {
    EventId event;
    RecordUse record;
    bool enablesRenderBackground;  // EnableRenderBkColor(1) before the call
    const char* failureMessage;
    uint32_t argumentCount;
    ArgumentSource arguments[kMaxEventArguments];
};

// The row of a notification code with a layout of its own, or null for a status record.
const EventRow* findCodeEvent(WPARAM code);
// The row of a status record's sub-code, or null when it delivers no event.
const EventRow* findStatusEvent(int32_t subCode);
// The row that delivers the event, or null for an event that no notification
// delivers ("RegionChanged" comes through its own callback).
const EventRow* findEventRow(EventId event);
// How many leading bytes of the record the row's arguments read. Rows whose
// record is copied first take fixed-width arguments only, within this size.
constexpr uint32_t kMaxCopiedRecord = 64;
uint32_t bytesRead(const EventRow& row);
