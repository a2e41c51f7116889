// Playback and downloads of the device's recordings. Each runs as a job that a
// timer on a hidden window of the stand-in moves on, so that its reports come
// while the page's thread runs its message loop.
#include <algorithm>
#include <mutex>

#include "standins/korvessa/Device.h"
#include "standins/korvessa/DeviceState.h"
#include "standins/korvessa/DeviceTime.h"
#include "standins/korvessa/InstallPath.h"

namespace kvs {
namespace device {
namespace {

const char clockClass[] = "KorvessaDeviceClock";
const int fullPermille = 1000;
const int stepPermille = 100;  // per tick at normal speed: ten reports per recording
const int fastest = 3;         // eight times as fast
const int slowest = -3;        // eight times as slow
const int singleFramePermille = 1;

void tick(UINT_PTR id);

LRESULT CALLBACK clockProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        // The timer's id is the job's id, as startJob set it, so the message alone tells which job
        // to move on.
        tick(static_cast<UINT_PTR>(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND clockOf(SimulatedDevice& device) {
    // The window class belongs to the process and can be registered under its name only once. The
    // flag therefore outlives any single device, while each device gets a window of its own.
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = clockProcedure;
        windowClass.hInstance = ownModule();
        windowClass.lpszClassName = clockClass;
        RegisterClassA(&windowClass);
    });
    // The window is made when the first job starts, by the thread that starts it, and its timer
    // messages arrive in that thread's message loop. A message-only parent keeps it off the
    // screen.
    if (!device.clock)
        device.clock = CreateWindowExA(0, clockClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ownModule(), nullptr);
    return device.clock;
}

// Rounds down, so 999 gives "99" and "100" appears only when the job is through.
std::string percentOf(const Job& job) { return std::to_string(job.permille / 10); }

// Several downloads can run for one control, so their progress carries the download id in front:
// "7,40" is download 7 at 40 percent.
Report progress(const Job& job) {
    return job.kind == Job::Kind::Playback
               ? reports::stringInfo(job.control, "PlayProgress", percentOf(job))
               : reports::stringInfo(job.control, "DownloadProgress", std::to_string(job.downloadId) + "," + percentOf(job));
}

int stepOf(const Job& job) {
    // Each speed step doubles or halves the advance. Speed 2 gives 400 a tick, so a recording ends
    // on the third; speed -3 gives 12, rounded down from 12.5, and takes 84 ticks. The two
    // branches are needed because shifting by a negative count is undefined.
    return job.speed >= 0 ? stepPermille << job.speed : stepPermille >> -job.speed;
}

// Moves a job on by one tick; a finished playback stays for GetPlayTime until it is stopped.
void advance(SimulatedDevice& device, UINT_PTR id, Reports& reports) {
    auto found = device.jobs.find(id);
    // A timer message that was already queued when its job ended still arrives, as KillTimer does
    // not take it back. It finds no job and is dropped here.
    if (found == device.jobs.end()) {
        if (device.clock) KillTimer(device.clock, id);
        return;
    }
    Job& job = found->second;
    Session* session = device.sessionWithLogin(job.loginId);
    // The timer runs on during a pause and its ticks are ignored, so resuming needs no more than
    // clearing the flag.
    if (job.paused || job.finished || !session || !session->online) return;
    job.permille = std::min(fullPermille, job.permille + stepOf(job));
    reports.push_back(progress(job));
    if (job.permille < fullPermille) return;
    if (job.kind == Job::Kind::Download) {
        // The job reference is dead after this call, so nothing may read it afterwards. The last
        // report of a download is its progress of 100 percent.
        endJob(device, id);
        return;
    }
    job.finished = true;
    KillTimer(device.clock, id);
    reports.push_back(reports::playState(job.control, PlayFinished));
}

void tick(UINT_PTR id) {
    simulate<long>([id](SimulatedDevice& device, Reports& reports) -> long {
        advance(device, id, reports);
        return 0;
    });
}

// The online session that the playback object was given with its window, or null.
Session* sessionOf(SimulatedDevice& device, const void* playback) {
    auto bound = device.playbackLogins.find(playback);
    if (bound == device.playbackLogins.end()) return nullptr;
    // The binding holds a login id, not a control. After a new login of the same control the old
    // id finds nothing, and the playback object must be bound again.
    Session* session = device.sessionWithLogin(bound->second);
    return session && session->online ? session : nullptr;
}

// File names need not be unique in the device file; the first recording with the name is taken.
const DeviceRecording* recordingNamed(const DeviceFile& file, const std::string& name) {
    for (const DeviceRecording& recording : file.recordings)
        if (recording.file == name) return &recording;
    return nullptr;
}

// The job is stored only once its timer runs, so a failure leaves no job that would never move.
// Ids must not be 0, which playbackOf uses for "none".
long startJob(SimulatedDevice& device, Job job) {
    const UINT_PTR id = device.nextJobId++;
    if (!SetTimer(clockOf(device), id, static_cast<UINT>(device.file.tickMs), nullptr)) return 0;
    device.jobs[id] = job;
    return 1;
}

// play() ends an object's earlier playback before starting another, so there is at most one to
// find.
UINT_PTR playbackOf(SimulatedDevice& device, const void* playback) {
    for (const auto& entry : device.jobs)
        if (entry.second.owner == playback && entry.second.kind == Job::Kind::Playback) return entry.first;
    return 0;
}

Job jobFor(const void* playback, const Session& session, Job::Kind kind, const DeviceRecording& span) {
    Job job;
    job.kind = kind;
    job.owner = playback;
    job.control = session.control;
    job.loginId = session.loginId;
    // The span is copied into the job, because downloadByTime passes a local one that it has cut
    // to size.
    job.span = span;
    return job;
}

long startDownload(SimulatedDevice& device, const void* playback, const Session& session,
                   const DeviceRecording& span) {
    Job job = jobFor(playback, session, Job::Kind::Download, span);
    // The id is only read here and counted up after the start succeeded, so a failed start does
    // not use up a number.
    job.downloadId = device.nextDownloadId;
    if (!startJob(device, job)) return 0;
    return device.nextDownloadId++;
}

long steerPlayback(SimulatedDevice& device, Job& job, UINT_PTR id, Steering steering, Reports& reports) {
    switch (steering) {
    case Steering::Pause:
        if (job.finished) return 0;
        job.paused = true;
        reports.push_back(reports::playState(job.control, PlayPaused));
        return 1;
    case Steering::Resume:
        if (job.finished) return 0;
        // The position is kept, so playback goes on from where it was paused.
        job.paused = false;
        reports.push_back(reports::playState(job.control, Playing));
        return 1;
    case Steering::Stop:
        // The report must come before endJob, which erases the very job that the reference points
        // to.
        reports.push_back(reports::playState(job.control, PlayStopped));
        endJob(device, id);
        return 1;
    case Steering::Fast:
        // Speed stays within -3 to 3: from 2, Fast gives 3, and a further Fast leaves it there. A
        // change counts from the next tick on and is not reported.
        job.speed = std::min(fastest, job.speed + 1);
        return 1;
    case Steering::Slow:
        job.speed = std::max(slowest, job.speed - 1);
        return 1;
    case Steering::SingleFrame:
        if (job.finished) return 0;
        job.paused = true;
        // Stops at 999, so stepping through frames never finishes a recording; only a tick can.
        // The job is left paused until Resume.
        job.permille = std::min(fullPermille - 1, job.permille + singleFramePermille);
        reports.push_back(reports::playState(job.control, PlayPaused));
        return 1;
    }
    return 0;
}

}  // namespace

// The id is taken by value on purpose: stopDownload passes the key of the entry that is erased
// here, and it must last until the end of the call.
void endJob(SimulatedDevice& device, UINT_PTR id) {
    if (device.clock) KillTimer(device.clock, id);
    device.jobs.erase(id);
}

void endJobsOfLogin(SimulatedDevice& device, long loginId) {
    // The ids are collected first, because endJob erases from the map that the loop walks through.
    std::vector<UINT_PTR> ended;
    for (const auto& entry : device.jobs)
        if (entry.second.loginId == loginId) ended.push_back(entry.first);
    for (UINT_PTR id : ended) endJob(device, id);
}

void stopClock(SimulatedDevice& device) {
    if (device.clock) DestroyWindow(device.clock);  // its timers go with it
    device.clock = nullptr;
    // All jobs go without a report. The handle is null by now, so a later job would get a new
    // window from clockOf.
    device.jobs.clear();
}

void bindPlayback(const void* playback, long loginId) {
    simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        // The login is not checked here. An unknown or ended one shows only when a playback or
        // download is started and finds no session.
        device.playbackLogins[playback] = loginId;
        return 0;
    });
}

std::optional<long> play(const void* playback, const std::string& file) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = sessionOf(device, playback);
        if (!session) return 0;
        // The earlier playback ends before the new file is looked up, so a failed play stops it
        // too, and no PlayStopped is reported for it.
        if (const UINT_PTR previous = playbackOf(device, playback)) endJob(device, previous);
        const DeviceRecording* recording = recordingNamed(device.file, file);
        if (!recording || !startJob(device, jobFor(playback, *session, Job::Kind::Playback, *recording))) {
            reports.push_back(reports::playbackFailed(session->control));
            return 0;
        }
        reports.push_back(reports::playState(session->control, Playing));
        return 1;
    });
}

std::optional<long> steer(const void* playback, Steering steering) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        const UINT_PTR id = playbackOf(device, playback);
        return id ? steerPlayback(device, device.jobs[id], id, steering, reports) : 0;
    });
}

// Unlike play(), a failure is not reported to the control, only answered with 0. Downloads do not
// replace each other, so one playback object may have several.
std::optional<long> download(const void* playback, const std::string& file) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        Session* session = sessionOf(device, playback);
        const DeviceRecording* recording = recordingNamed(device.file, file);
        return session && recording ? startDownload(device, playback, *session, *recording) : 0;
    });
}

std::optional<long> downloadByTime(const void* playback, long channel, const std::string& start,
                                   const std::string& end) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        Session* session = sessionOf(device, playback);
        DeviceRecording span;
        if (!session || !parseTime(start, &span.startSeconds) || !parseTime(end, &span.endSeconds) ||
            span.endSeconds <= span.startSeconds)
            return 0;
        // The first recording of the channel that the time span overlaps, cut to the span.
        for (const DeviceRecording& recording : device.file.recordings) {
            // Spans that only touch do not overlap: a recording that ends at 10:30:00 is passed
            // over for a span starting then.
            if (recording.channel != channel || recording.endSeconds <= span.startSeconds ||
                recording.startSeconds >= span.endSeconds)
                continue;
            span.file = recording.file;
            span.channel = recording.channel;
            // A span from 10:30 to 12:00 on a recording from 10:00 to 11:00 becomes 10:30 to
            // 11:00. Later recordings within the span are not fetched, as the loop returns with
            // this one.
            span.startSeconds = std::max(span.startSeconds, recording.startSeconds);
            span.endSeconds = std::min(span.endSeconds, recording.endSeconds);
            span.start = formatTime(span.startSeconds);
            span.end = formatTime(span.endSeconds);
            return startDownload(device, playback, *session, span);
        }
        return 0;
    });
}

std::optional<long> stopDownload(const void* playback, long id) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        for (const auto& entry : device.jobs) {
            const Job& job = entry.second;
            if (job.owner == playback && job.kind == Job::Kind::Download && job.downloadId == id) {
                endJob(device, entry.first);
                // Returning at once is needed, since the erase has made the loop's entry invalid.
                // An id that belongs to another playback object does not match and gives 0.
                return 1;
            }
        }
        return 0;
    });
}

std::string positionOf(const Job& job) {
    const long long length = job.span.endSeconds - job.span.startSeconds;
    // Multiplying before dividing keeps the fraction. For a recording from 10:00:00 to 10:10:00 at
    // 250 permille, 600 * 250 / 1000 is 150 seconds, so the position is 10:02:30.
    return formatTime(job.span.startSeconds + length * job.permille / fullPermille);
}

std::optional<long> playbackPercent(const void* playback) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        const UINT_PTR id = playbackOf(device, playback);
        // 0 means either no playback or one that has not reached its first percent.
        return id ? device.jobs[id].permille / 10 : 0;
    });
}

std::optional<std::wstring> playTime(const void* playback) {
    return simulate<std::wstring>([&](SimulatedDevice& device, Reports&) -> std::wstring {
        const UINT_PTR id = playbackOf(device, playback);
        // An empty text says that the device is loaded but the object plays nothing; the empty
        // optional is kept for no device at all.
        if (!id) return std::wstring();
        const std::string time = positionOf(device.jobs[id]);
        return std::wstring(time.begin(), time.end());
    });
}

void forgetPlayback(const void* playback) {
    simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        std::vector<UINT_PTR> ended;
        for (const auto& entry : device.jobs)
            if (entry.second.owner == playback) ended.push_back(entry.first);
        for (UINT_PTR id : ended) endJob(device, id);
        // The binding is keyed by address, and a later playback object may be created at the same
        // one. Without the erase it would inherit this login.
        device.playbackLogins.erase(playback);
        return 0;
    });
}

}  // namespace device
}  // namespace kvs
