// The message the control library delivers to the plug-in window, and how the
// module reads the heap records (ControlNotify) it carries, laid out as
// events/NotifyRecords.h says; the receiver frees each with HeapFree on the
// process heap.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr UINT WM_PLUGIN_NOTIFY = WM_USER + 1;

// wParam of the file-dialog requests the window posts to itself.
constexpr WPARAM kOpenFileRequest = 1;
constexpr WPARAM kSaveFileRequest = 2;
constexpr WPARAM kFileBrowseRequest = 3;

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
