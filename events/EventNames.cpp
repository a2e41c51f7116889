#include "events/EventNames.h"

const char* const EventNames[EventCount] = {
    "StateChanged",
    "DeviceDisconnected",
    "ReturnWindInfo",
    "ReturnPlayState",
    "ReturnDevInfo",
    "Talk",
    "DeviceReconnected",
    "RButtonDown",
    "ConfigJScript",
    "RegionChanged",
    "OutPutShapeRect",
    "OutPutModuleRect",
    "OutPutFilterRect",
    "OutPutGlobalRect",
    "ResolutionChange",
    "PlaybackRecordfileFailed",
    "RecordDiskFull",
    "FileDialogInfo",
    "VideoMouseEvent",
    "OutPutStringInfo",
};
