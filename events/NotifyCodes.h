// The codes of WM_PLUGIN_NOTIFY and the sub-codes of its status record, by the
// event each delivers: the module translates them (events/EventTable.cpp) and
// the stand-in's simulated device sends them.
#pragma once

#include <cstdint>

// Codes with a record layout of their own; every other code carries a status record.
constexpr unsigned kNotifyShapeRect = 2028;
constexpr unsigned kNotifyModuleRect = 2029;
constexpr unsigned kNotifyFilterRect = 2030;
constexpr unsigned kNotifyGlobalRect = 2031;
constexpr unsigned kNotifyResolutionChange = 2033;
constexpr unsigned kNotifyPlaybackFailed = 2034;
constexpr unsigned kNotifyDiskFull = 2035;
constexpr unsigned kNotifyFileDialog = 2036;
constexpr unsigned kNotifyVideoMouse = 2038;
constexpr unsigned kNotifyStringInfo = 2039;
constexpr unsigned kNotifyStatus = 0;  // what the simulated device sends a status record with

// Sub-codes of the status record.
constexpr int32_t kStatusDisconnected = 0;
constexpr int32_t kStatusStateChanged = 1;
constexpr int32_t kStatusWindowInfo = 2;
constexpr int32_t kStatusDeviceInfo = 3;
constexpr int32_t kStatusPlayState = 4;
constexpr int32_t kStatusTalk = 5;
constexpr int32_t kStatusRightButton = 11;
constexpr int32_t kStatusReconnected = 125;
// No event: the play state goes to the control instead of the page.
constexpr int32_t kPlayStatusSubCode = 20;
