// The simulated device: while one is loaded, the members that talk to a device
// answer from it and it reports back like a real one. Each function answers
// nothing (an empty optional) when no device is loaded, and the member then
// answers from the answer tables as before.
#pragma once

#include <optional>
#include <string>

namespace kvs {

struct DeviceFile;

namespace device {

struct Login {
    std::string address;
    long port;
    std::string user;
    std::string password;
};

void load(const DeviceFile& file);
void unload();
bool trigger(const std::string& event, const std::string& arguments);
std::optional<std::string> describe();

// Members of a control object, by its serial.
std::optional<long> login(int control, const Login& login);
std::optional<long> logout(int control);
std::optional<long> loginId(int control);
std::optional<long> connectVideo(int control, long channel);
std::optional<long> disconnectVideo(int control, long channel);
std::optional<long> connectAll(int control);
std::optional<long> disconnectAll(int control);
std::optional<long> talk(int control, long talking);
// 1 while the control's session is online, else 0 (PTZ and the like).
std::optional<long> online(int control);
void forgetControl(int control);

// What the control's video window shows: a live channel while the session is online, else its
// playback's channel at the playback's position. `advancing` while the frames move on.
struct Picture {
    int channel = -1;
    std::string time;  // the device's time of the picture, "YYYY-MM-DD HH:MM:SS"
    bool advancing = false;
};
std::optional<Picture> picture(int control);

// Members of a playback object, by its address.
enum class Steering { Pause, Resume, Stop, Fast, Slow, SingleFrame };
void bindPlayback(const void* playback, long loginId);
std::optional<long> play(const void* playback, const std::string& file);
std::optional<long> steer(const void* playback, Steering steering);
std::optional<long> download(const void* playback, const std::string& file);
std::optional<long> downloadByTime(const void* playback, long channel, const std::string& start,
                                   const std::string& end);
std::optional<long> stopDownload(const void* playback, long id);
std::optional<long> playbackPercent(const void* playback);
std::optional<std::wstring> playTime(const void* playback);
void forgetPlayback(const void* playback);

}  // namespace device
}  // namespace kvs
