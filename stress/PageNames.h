// The names a page can use on the script object (from script/PageNameList.h):
// the 108 names of the object (7 of them assignable properties), the twenty
// event names, and the notification codes and sub-codes of the control library.
#pragma once

#include <cstdint>

namespace stress {

struct PageName {
    const char* name;
    bool assignable;  // reached by assignment; every other name by a method call
};

constexpr int kPageNameCount = 108;
extern const PageName kPageNames[kPageNameCount];

constexpr int kEventNameCount = 20;
extern const char* const kEventNames[kEventNameCount];
constexpr int kRegionChangedEvent = 9;  // index of "RegionChanged" in kEventNames

// Notification codes that carry a record of their own layout.
constexpr unsigned kCodeShapeRect = 2028, kCodeModuleRect = 2029, kCodeFilterRect = 2030,
                   kCodeGlobalRect = 2031, kCodeResolution = 2033, kCodePlaybackFailed = 2034,
                   kCodeDiskFull = 2035, kCodeFileDialog = 2036, kCodeMouse = 2038, kCodeStringInfo = 2039;
// Status-record sub-codes that mean something.
extern const int32_t kStatusSubCodes[9];
constexpr uint32_t kStatusRecordSize = 2152;  // bytes the translation reads at most
constexpr uint32_t kStatusSubCodeOffset = 76;

}  // namespace stress
