// The twenty event names a page can listen to. These constants are the keys of
// every instance's listener map, and event translation refers to them by id.
#pragma once

enum EventId {
    EventStateChanged,
    EventDeviceDisconnected,
    EventReturnWindInfo,
    EventReturnPlayState,
    EventReturnDevInfo,
    EventTalk,
    EventDeviceReconnected,
    EventRButtonDown,
    EventConfigJScript,
    EventRegionChanged,
    EventOutPutShapeRect,
    EventOutPutModuleRect,
    EventOutPutFilterRect,
    EventOutPutGlobalRect,
    EventResolutionChange,
    EventPlaybackRecordfileFailed,
    EventRecordDiskFull,
    EventFileDialogInfo,
    EventVideoMouseEvent,
    EventOutPutStringInfo,
    EventCount
};

extern const char* const EventNames[EventCount];
