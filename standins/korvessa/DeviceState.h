// The loaded device's state, shared by the session and playback halves of the
// simulation. Everything here is used under deviceMutex().
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/EventValues.h"
#include "standins/korvessa/DeviceFile.h"
#include "standins/korvessa/DeviceReports.h"

namespace kvs {
namespace device {


struct Session {
    int control = 0;
    long loginId = 0;
    std::string user;
    bool online = true;
    std::map<int, int> windows;  // open live channel -> video sub-window showing it
    int shownChannel = -1;       // the live channel the video window shows: the newest opened
};

struct Job {
    enum class Kind { Playback, Download } kind = Kind::Playback;
    const void* owner = nullptr;  // the playback object
    int control = 0;              // whose window gets the reports
    long loginId = 0;
    DeviceRecording span;         // what is played or downloaded
    long downloadId = 0;
    int permille = 0;
    int speed = 0;  // steps per tick: 2 to the power of speed
    bool paused = false;
    bool finished = false;
};

struct SimulatedDevice {
    DeviceFile file;
    std::map<int, Session> sessions;           // by control serial
    std::map<const void*, long> playbackLogins;  // playback object -> login it was given
    std::map<UINT_PTR, Job> jobs;              // by job ID, which is also its timer's ID
    long nextLoginId = 1;
    long nextDownloadId = 1;
    UINT_PTR nextJobId = 1;
    HWND clock = nullptr;  // hidden window whose timers pace the jobs

    Session* sessionWithLogin(long loginId);
};

typedef std::vector<Report> Reports;

std::recursive_mutex& deviceMutex();
SimulatedDevice* loadedDevice();

// Runs `step` on the loaded device under the lock, then delivers what it reported.
template <typename Answer, typename Step>
std::optional<Answer> simulate(Step step) {
    Reports reports;
    std::optional<Answer> answer;
    {
        std::lock_guard<std::recursive_mutex> lock(deviceMutex());
        SimulatedDevice* device = loadedDevice();
        if (!device) return answer;
        answer = step(*device, reports);
    }
    deliver(reports);
    return answer;
}

// The jobs' half (DevicePlayback.cpp).
void endJob(SimulatedDevice& device, UINT_PTR id);
void endJobsOfLogin(SimulatedDevice& device, long loginId);
void stopClock(SimulatedDevice& device);
// Where a playback is within its recording.
std::string positionOf(const Job& job);

}  // namespace device
}  // namespace kvs
