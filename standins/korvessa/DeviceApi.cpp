// The test interface of the simulated device.
#include <algorithm>
#include <cstring>
#include <string>

#include "standins/korvessa/Device.h"
#include "standins/korvessa/DeviceFile.h"
#include "standins/korvessa/KorvessaTestApi.h"

namespace {

// Copies as much as fits with a terminator; answers the full length.
int copyOut(const std::string& text, char* buffer, int capacity) {
    if (buffer && capacity > 0) {
        // One byte is kept for the terminator. With a capacity of 4, "hello" is stored as "hel"
        // while the answer is still 5, so a caller sees the cut when the answer is not below its
        // capacity.
        const size_t count = std::min(text.size(), static_cast<size_t>(capacity) - 1);
        std::memcpy(buffer, text.data(), count);
        buffer[count] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace

KVS_TEST_API int KvsDeviceLoad(const char* jsonText, char* error, int capacity) {
    std::string reason;
    kvs::DeviceFile file;
    if (!jsonText) {
        reason = "no device text";
    } else if (kvs::parseDeviceFile(jsonText, &file, &reason)) {
        // The device is replaced only after the whole text was accepted; a refused text leaves the
        // loaded one running.
        kvs::device::load(file);
        // Writes an empty text, so that no message from an earlier failure stays in the caller's
        // buffer.
        copyOut(std::string(), error, capacity);
        return 1;
    }
    copyOut(reason, error, capacity);
    return 0;
}

KVS_TEST_API void KvsDeviceUnload() { kvs::device::unload(); }

KVS_TEST_API int KvsDeviceTrigger(const char* event, const char* argumentsJson) {
    if (!event) return 0;
    return kvs::device::trigger(event, argumentsJson ? argumentsJson : "") ? 1 : 0;
}

KVS_TEST_API int KvsDeviceDescribe(char* buffer, int capacity) {
    const std::optional<std::string> described = kvs::device::describe();
    // -1 stands for no loaded device, which no text length can be confused with.
    return described ? copyOut(*described, buffer, capacity) : -1;
}
