// The rows that say which event each notification delivers and where its listener's values lie in the record.
#include "events/EventTable.h"

#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"

namespace {

constexpr ArgumentSource int32At(uint16_t offset) { return {ArgumentKind::Int32, offset, 0}; }
constexpr ArgumentSource int16At(uint16_t offset) { return {ArgumentKind::Int16, offset, 0}; }
constexpr ArgumentSource floatAt(uint16_t offset) { return {ArgumentKind::Float, offset, 0}; }
constexpr ArgumentSource convertedAt(uint16_t offset) { return {ArgumentKind::ConvertedText, offset, 0}; }
constexpr ArgumentSource storedAt(uint16_t offset) { return {ArgumentKind::StoredText, offset, 0}; }
constexpr ArgumentSource fieldA() { return {ArgumentKind::FieldText, kStatusFieldAOffset, kStatusFieldASize}; }
constexpr ArgumentSource fieldB() { return {ArgumentKind::FieldText, kStatusFieldBOffset, kStatusFieldBSize}; }

constexpr RecordUse R = RecordUse::Read;

struct KeyedRow {
    int32_t key;  // notification code or status sub-code
    EventRow row;
};

constexpr KeyedRow CodeEvents[] = {
    {kNotifyShapeRect, {EventOutPutShapeRect, R, false, "Event : OutPutShapeRect fail\n", 1,
            {convertedAt(kDrawnTextOffset)}}},
    {kNotifyModuleRect, {EventOutPutModuleRect, R, false, "Event : OutPutModuleRect fail\n", 1,
            {convertedAt(kDrawnTextOffset)}}},
    {kNotifyFilterRect, {EventOutPutFilterRect, R, false, "Event : OutPutFilterRect fail\n", 4,
            {floatAt(kFilterLeftOffset), floatAt(kFilterTopOffset), floatAt(kFilterRightOffset),
             floatAt(kFilterBottomOffset)}}},
    {kNotifyGlobalRect, {EventOutPutGlobalRect, R, false, "Event : OutPutGlobalRect fail\n", 1,
            {convertedAt(kDrawnTextOffset)}}},
    {kNotifyResolutionChange, {EventResolutionChange, R, false, "Event : ResolutionChange fail\n", 2,
            {int32At(kResolutionWidthOffset), int32At(kResolutionHeightOffset)}}},
    {kNotifyPlaybackFailed, {EventPlaybackRecordfileFailed, RecordUse::None, true, "Event : PlaybackRecordfileFailed fail\n", 0, {}}},
    {kNotifyDiskFull, {EventRecordDiskFull, RecordUse::None, false, "Event : RecordDiskFull fail\n", 0, {}}},
    {kNotifyFileDialog, {EventFileDialogInfo, R, false, "Event : FileDialogInfo fail\n", 3,
            {convertedAt(kFileDialogPathOffset), convertedAt(kFileDialogNameOffset), convertedAt(kFileDialogFilterOffset)}}},
    {kNotifyVideoMouse, {EventVideoMouseEvent, RecordUse::CopiedFirst, false, "Event : VideoMouseEvent fail\n", 7,
            {int32At(kVideoMouseButtonOffset), int32At(kVideoMouseWindowOffset), int32At(kVideoMouseXOffset),
             int32At(kVideoMouseYOffset), int32At(kVideoMouseValue1Offset), int32At(kVideoMouseValue2Offset),
             int32At(kVideoMouseValue3Offset)}}},
    {kNotifyStringInfo, {EventOutPutStringInfo, R, false, "Event : OutPutStringInfo fail\n", 2,
            {storedAt(kStringInfoKindOffset), storedAt(kStringInfoValueOffset)}}},
};

constexpr KeyedRow StatusEvents[] = {
    {kStatusDisconnected, {EventDeviceDisconnected, R, false, "Event : DeviceDisconnected fail\n", 2,
         {fieldA(), int32At(kDisconnectedLoginIdOffset)}}},
    {kStatusStateChanged, {EventStateChanged, R, false, "Event : StateChanged fail\n", 3,
         {int32At(kStateChangedLoginIdOffset), int32At(kStateChangedStateOffset),
          int32At(kStateChangedValueOffset)}}},
    {kStatusWindowInfo, {EventReturnWindInfo, R, false, "Event : ReturnWindInfo fail\n", 4,
         {int32At(kWindowInfoWindowOffset), int32At(kWindowInfoLoginIdOffset), int32At(kWindowInfoChannelOffset),
          int16At(kWindowInfoOpenOffset)}}},
    {kStatusDeviceInfo, {EventReturnDevInfo, R, false, "Event : ReturnDevInfo fail\n", 1, {fieldB()}}},
    {kStatusPlayState, {EventReturnPlayState, R, false, "Event : ReturnPlayState fail\n", 1,
         {int32At(kPlayStateOffset)}}},
    {kStatusTalk, {EventTalk, R, false, "Event : Talk fail\n", 2,
         {int32At(kTalkLoginIdOffset), int32At(kTalkTalkingOffset)}}},
    {kStatusRightButton, {EventRButtonDown, R, false, "Event : RButtonDown fail\n", 1,
         {int32At(kRightButtonWindowOffset)}}},
    {kStatusReconnected, {EventDeviceReconnected, R, false, "Event : DeviceReconnected fail\n", 2, {fieldA(), fieldB()}}},
};

// The first match wins, so a second row with the same key would never be found.
template <size_t Count>
const EventRow* findRow(const KeyedRow (&rows)[Count], int64_t key) {
    for (const KeyedRow& keyed : rows) {
        if (keyed.key == key) return &keyed.row;
    }
    return nullptr;
}

constexpr uint32_t bytesOf(const ArgumentSource& source) {
    switch (source.kind) {
    case ArgumentKind::Int16:
        return 2;
    case ArgumentKind::Int32:
    case ArgumentKind::Float:
        return 4;
    case ArgumentKind::FieldText:
        return source.fieldSize;
    case ArgumentKind::ConvertedText:
    case ArgumentKind::StoredText:
        // A zero-terminated text has no length known at compile time, so it counts as 0 bytes and
        // adds only its offset to readEnd.
        break;
    }
    return 0;
}

// Takes the largest end, not the last one, because arguments need not be in offset order. The
// video mouse row starts at offset 4 but its furthest integer is at 24, giving 24 + 4 = 28 bytes.
constexpr uint32_t readEnd(const EventRow& row) {
    uint32_t end = 0;
    for (uint32_t index = 0; index < row.argumentCount; ++index) {
        const uint32_t argumentEnd = row.arguments[index].offset + bytesOf(row.arguments[index]);
        if (argumentEnd > end) end = argumentEnd;
    }
    return end;
}

// Guards the memcpy in onControlNotify, which copies bytesRead bytes into a block of
// kMaxCopiedRecord bytes. A row that reads further stops the build.
constexpr bool copiedRecordsFit() {
    for (const KeyedRow& keyed : CodeEvents) {
        if (keyed.row.record == RecordUse::CopiedFirst && readEnd(keyed.row) > kMaxCopiedRecord) return false;
    }
    return true;
}
static_assert(copiedRecordsFit(), "a record copied before the call must fit the local block");

}  // namespace

const EventRow* findCodeEvent(WPARAM code) {
    // Widening to 64 bits keeps a large code distinct: in a 64-bit build, 0x100000001 cut to 32
    // bits would match a key of 1.
    return findRow(CodeEvents, static_cast<int64_t>(code));
}

const EventRow* findStatusEvent(int32_t subCode) {
    return findRow(StatusEvents, subCode);
}

// Searches by event rather than key, so it must go through both tables.
const EventRow* findEventRow(EventId event) {
    for (const KeyedRow& keyed : CodeEvents) {
        if (keyed.row.event == event) return &keyed.row;
    }
    for (const KeyedRow& keyed : StatusEvents) {
        if (keyed.row.event == event) return &keyed.row;
    }
    return nullptr;
}

uint32_t bytesRead(const EventRow& row) {
    return readEnd(row);
}
