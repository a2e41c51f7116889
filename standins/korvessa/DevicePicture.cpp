// What a control's video window shows, for the test card.
#include <windows.h>

#include <cstdio>

#include "standins/korvessa/Device.h"
#include "standins/korvessa/DeviceState.h"

namespace kvs {
namespace device {
namespace {

std::string localTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    // The text takes 19 characters, so it fits the buffer with its terminator. It has the same
    // form as the times that positionOf gives for a playback.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

}  // namespace

std::optional<Picture> picture(int control) {
    return simulate<Picture>([&](SimulatedDevice& device, Reports&) -> Picture {
        Picture shown;
        auto session = device.sessions.find(control);
        // Live video goes before playback: while a channel is shown in an online session, the
        // control's playback jobs are not looked at. A shown channel of -1 means that no window is
        // open.
        if (session != device.sessions.end() && session->second.online && session->second.shownChannel >= 0) {
            shown.channel = session->second.shownChannel;
            shown.time = localTime();
            shown.advancing = true;
            return shown;
        }
        for (const auto& entry : device.jobs) {
            const Job& job = entry.second;
            // Downloads have no picture, so they are skipped; the first playback job found for the
            // control decides.
            if (job.kind != Job::Kind::Playback || job.control != control) continue;
            shown.channel = job.span.channel;
            shown.time = positionOf(job);
            // A paused or finished playback still gives its channel and time, only as a still
            // picture.
            shown.advancing = !job.paused && !job.finished;
            return shown;
        }
        // With neither live video nor playback the picture keeps its defaults, channel -1 and no
        // time.
        return shown;
    });
}

}  // namespace device
}  // namespace kvs
