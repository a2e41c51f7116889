// The names a page can use on the script object (from script/PageNameList.h):
// the 108 names of the object (7 of them assignable properties), the twenty
// event names, and the notification codes and sub-codes of the control library.
#pragma once

#include <cstdint>

#include "events/NotifyCodes.h"
#include "events/NotifyRecords.h"

namespace stress {

struct PageName {
    const char* name;
    bool assignable;  // reached by assignment; every other name by a method call
};

#define VANTOR_ROW(...) +1
#define VANTOR_HANDLED(...) +1
constexpr int kPageNameCount = 0
#include "script/PageNameList.h"
    ;
extern const PageName kPageNames[kPageNameCount];

#define VANTOR_EVENT(...) +1
constexpr int kEventNameCount = 0
#include "script/PageNameList.h"
    ;
extern const char* const kEventNames[kEventNameCount];
constexpr int kRegionChangedEvent = 9;  // index of "RegionChanged" in kEventNames

// Notification codes that carry a record of their own layout.
constexpr unsigned kCodeShapeRect = kNotifyShapeRect, kCodeModuleRect = kNotifyModuleRect,
                   kCodeFilterRect = kNotifyFilterRect, kCodeGlobalRect = kNotifyGlobalRect,
                   kCodeResolution = kNotifyResolutionChange, kCodePlaybackFailed = kNotifyPlaybackFailed,
                   kCodeDiskFull = kNotifyDiskFull, kCodeFileDialog = kNotifyFileDialog, kCodeMouse = kNotifyVideoMouse,
                   kCodeStringInfo = kNotifyStringInfo;
// Status-record sub-codes that mean something.
extern const int32_t kStatusSubCodes[9];

}  // namespace stress
