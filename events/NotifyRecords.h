// The layouts of the records the control library posts with WM_PLUGIN_NOTIFY,
// byte for byte: the module reads them (events/EventTable.cpp) and the
// stand-in's simulated device writes them (standins/korvessa/DeviceReports.cpp).
// Offsets count bytes from the record's start; integers are little-endian,
// texts 8-bit. Each field is named by the listener value it becomes.
#pragma once

#include <cstdint>

// The status record: carried by every code without a layout of its own
// (events/NotifyCodes.h). Its sub-code says which event it delivers, and each
// event reads its own fields of it.
constexpr uint16_t kStatusRecordSize = 2152;  // nothing at or beyond is read
constexpr uint16_t kStatusFieldAOffset = 0;   // text, zero-terminated within the field
constexpr uint16_t kStatusFieldASize = 64;
constexpr uint16_t kStatusSubCodeOffset = 76;
constexpr uint16_t kStatusFieldBOffset = 80;  // text, zero-terminated within the field
constexpr uint16_t kStatusFieldBSize = 2048;

// DeviceDisconnected: the address is field A.
constexpr uint16_t kDisconnectedLoginIdOffset = 64;
// StateChanged.
constexpr uint16_t kStateChangedLoginIdOffset = 68;
constexpr uint16_t kStateChangedStateOffset = 72;
constexpr uint16_t kStateChangedValueOffset = 2136;
// ReturnWindInfo; the open state is 16-bit, and the two bytes after it are not read.
constexpr uint16_t kWindowInfoWindowOffset = 2136;
constexpr uint16_t kWindowInfoLoginIdOffset = 68;
constexpr uint16_t kWindowInfoChannelOffset = 2132;
constexpr uint16_t kWindowInfoOpenOffset = 2140;
// ReturnDevInfo: the text is field B.
// ReturnPlayState.
constexpr uint16_t kPlayStateOffset = 2128;
// Talk.
constexpr uint16_t kTalkLoginIdOffset = 2144;
constexpr uint16_t kTalkTalkingOffset = 2148;
// RButtonDown.
constexpr uint16_t kRightButtonWindowOffset = 72;
// DeviceReconnected: the address is field A, the login field B.
// The play state that the control takes instead of the page (kPlayStatusSubCode).
constexpr uint16_t kPlayStatusOffset = 72;

// OutPutShapeRect, OutPutModuleRect and OutPutGlobalRect: one zero-terminated text.
constexpr uint16_t kDrawnTextOffset = 0;
// OutPutFilterRect: four 32-bit floats.
constexpr uint16_t kFilterLeftOffset = 0;
constexpr uint16_t kFilterTopOffset = 4;
constexpr uint16_t kFilterRightOffset = 8;
constexpr uint16_t kFilterBottomOffset = 12;
// ResolutionChange.
constexpr uint16_t kResolutionRecordSize = 8;
constexpr uint16_t kResolutionWidthOffset = 0;
constexpr uint16_t kResolutionHeightOffset = 4;
// FileDialogInfo: three zero-terminated texts, the first two in fields of their own.
constexpr uint16_t kFileDialogPathOffset = 0;
constexpr uint16_t kFileDialogPathSize = 260;
constexpr uint16_t kFileDialogNameOffset = 260;
constexpr uint16_t kFileDialogNameSize = 1024;
constexpr uint16_t kFileDialogFilterOffset = 1284;
// VideoMouseEvent: seven 32-bit integers; the listener receives the button first.
constexpr uint16_t kVideoMouseRecordSize = 28;
constexpr uint16_t kVideoMouseWindowOffset = 0;
constexpr uint16_t kVideoMouseButtonOffset = 4;
constexpr uint16_t kVideoMouseXOffset = 8;
constexpr uint16_t kVideoMouseYOffset = 12;
constexpr uint16_t kVideoMouseValue1Offset = 16;
constexpr uint16_t kVideoMouseValue2Offset = 20;
constexpr uint16_t kVideoMouseValue3Offset = 24;
// OutPutStringInfo: two zero-terminated texts, the kind in a field of its own.
constexpr uint16_t kStringInfoKindOffset = 0;
constexpr uint16_t kStringInfoKindSize = 32;
constexpr uint16_t kStringInfoValueOffset = 32;

static_assert(kStatusFieldAOffset + kStatusFieldASize <= kDisconnectedLoginIdOffset &&
                  kStatusFieldBOffset + kStatusFieldBSize <= kPlayStateOffset,
              "the status record's texts end before its integers");
static_assert(kFileDialogPathOffset + kFileDialogPathSize == kFileDialogNameOffset &&
                  kFileDialogNameOffset + kFileDialogNameSize == kFileDialogFilterOffset,
              "the file dialog's fields follow each other");
