// The description of a simulated device, read from its JSON text (the format
// is described in KorvessaTestApi.h).
#pragma once

#include <string>
#include <vector>

namespace kvs {

struct DeviceUser {
    std::string name;
    std::string password;
};

struct DeviceRecording {
    std::string file;
    int channel = 0;
    std::string start;  // "YYYY-MM-DD HH:MM:SS"
    std::string end;
    long long startSeconds = 0;  // the same times as seconds since 1970 (no time zone)
    long long endSeconds = 0;
    long long size = 0;
};

struct DeviceFile {
    std::string name;
    std::string address;
    int port = 0;
    std::vector<DeviceUser> users;
    std::vector<int> channels;  // channel numbers, in the order given
    std::vector<DeviceRecording> recordings;
    int tickMs = 500;
    int width = 1920;
    int height = 1080;

    bool hasChannel(int channel) const;
};

// Answers false with a one-line reason that never shows a value from the text.
bool parseDeviceFile(const std::string& text, DeviceFile* device, std::string* error);
// The device as JSON text, without passwords.
std::string describeDeviceFile(const DeviceFile& device);
// What the device tells a user who logged in, as short JSON text.
std::string deviceInfoText(const DeviceFile& device, const std::string& user);

}  // namespace kvs
