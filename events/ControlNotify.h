// The message the control library delivers to the plug-in window, and what the
// module reads of the heap records (ControlNotify) it carries. Records are
// little-endian; the receiver frees each with HeapFree on the process heap.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr UINT WM_PLUGIN_NOTIFY = WM_USER + 1;

// wParam of the file-dialog requests the window posts to itself.
constexpr WPARAM kOpenFileRequest = 1;
constexpr WPARAM kSaveFileRequest = 2;
constexpr WPARAM kFileBrowseRequest = 3;

// Status record: carried by every code without a layout of its own.
constexpr size_t kStatusFieldAOffset = 0;
constexpr size_t kStatusFieldASize = 64;
constexpr size_t kStatusSubCodeOffset = 76;
constexpr size_t kStatusFieldBOffset = 80;
constexpr size_t kStatusFieldBSize = 2048;
// The play state that sub-code 20 hands to the control instead of the page.
constexpr int32_t kPlayStatusSubCode = 20;
constexpr size_t kPlayStatusOffset = 72;

inline uint32_t readRecordUint32(const unsigned char* record, size_t offset) {
    const unsigned char* bytes = record + offset;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline int32_t readRecordInt32(const unsigned char* record, size_t offset) {
    return static_cast<int32_t>(readRecordUint32(record, offset));
}

inline int16_t readRecordInt16(const unsigned char* record, size_t offset) {
    const unsigned char* bytes = record + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

inline void freeNotifyRecord(void* record) {
    if (record) HeapFree(GetProcessHeap(), 0, record);
}
