// The device's sessions: logins, live video and talking.
#include "standins/korvessa/Device.h"

#include <algorithm>
#include <memory>

#include "standins/korvessa/DeviceState.h"

namespace kvs {
namespace device {
namespace {

// Null while no device is loaded. load, unload and describe hold deviceMutex() whenever they touch
// it, and a new load replaces the whole device, sessions and jobs included.
std::unique_ptr<SimulatedDevice> loaded;

// The pointer refers to the entry inside device.sessions, so it must not be used after endSession
// has erased that control.
Session* sessionOf(SimulatedDevice& device, int control) {
    auto found = device.sessions.find(control);
    return found == device.sessions.end() ? nullptr : &found->second;
}

Session* onlineSessionOf(SimulatedDevice& device, int control) {
    Session* session = sessionOf(device, control);
    return session && session->online ? session : nullptr;
}

// Drops the session without reporting anything. The jobs go first because they are found by the
// login id, which is lost once the session is erased.
void endSession(SimulatedDevice& device, int control) {
    Session* session = sessionOf(device, control);
    if (!session) return;
    endJobsOfLogin(device, session->loginId);
    device.sessions.erase(control);
}

// Finds the lowest window number that no open channel holds, counting up from 0. With windows 0
// and 2 taken it answers 1; with none open it answers 0.
int freeWindow(const Session& session) {
    int window = 0;
    while (std::any_of(session.windows.begin(), session.windows.end(),
                       [window](const std::pair<const int, int>& open) { return open.second == window; }))
        ++window;
    return window;
}

long openChannel(SimulatedDevice& device, Session& session, long channel, Reports& reports) {
    // A channel the device lacks changes nothing and is not reported; the caller just gets 0.
    if (!device.file.hasChannel(static_cast<int>(channel))) return 0;
    auto open = session.windows.find(static_cast<int>(channel));
    // A channel that is already open keeps its window number, so opening it twice does not use up
    // a second window. It is still reported as open again and becomes the shown channel.
    const int window = open != session.windows.end() ? open->second : freeWindow(session);
    session.windows[static_cast<int>(channel)] = window;
    session.shownChannel = static_cast<int>(channel);
    reports.push_back(reports::windowInfo(session.control, window, session.loginId, channel, WindowOpen));
    return 1;
}

void closeChannel(Session& session, int channel, Reports& reports) {
    auto open = session.windows.find(channel);
    if (open == session.windows.end()) return;
    // The report comes before the erase because it reads the window number from the entry that is
    // about to go.
    reports.push_back(reports::windowInfo(session.control, open->second, session.loginId, channel, WindowClosed));
    session.windows.erase(open);
    if (session.shownChannel == channel) {
        // When the shown channel closes, the open channel with the highest number takes over. With
        // 1, 4 and 6 open and 6 shown, closing 6 shows 4. After the last one the value is -1,
        // which picture() takes as no live video.
        session.shownChannel = session.windows.empty() ? -1 : session.windows.rbegin()->first;
    }
}

// A logout ends the session's live video as the control library closes it:
// each window still open reports itself closed before the logout is reported.
void closeLiveVideoAtLogout(Session& session, Reports& reports) {
    while (!session.windows.empty()) closeChannel(session, session.windows.begin()->first, reports);
}

}  // namespace

// The mutex must be recursive: load() holds it while it calls unload(), which locks it again on
// the same thread.
std::recursive_mutex& deviceMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

SimulatedDevice* loadedDevice() { return loaded.get(); }

// Null means that the login has ended. Jobs and playback objects keep only a login id and come
// through here to see whether it still stands.
Session* SimulatedDevice::sessionWithLogin(long loginId) {
    for (auto& entry : sessions)
        if (entry.second.loginId == loginId) return &entry.second;
    return nullptr;
}

void load(const DeviceFile& file) {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex());
    // The old device must be gone before the pointer is replaced, so that its clock window and
    // timers are not left behind to tick into the jobs of the new one.
    unload();
    loaded.reset(new SimulatedDevice);
    loaded->file = file;
}

void unload() {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex());
    if (!loaded) return;
    // The clock window is not destroyed by freeing the device, so it has to be stopped while its
    // handle can still be reached.
    stopClock(*loaded);
    loaded.reset();
}

std::optional<std::string> describe() {
    std::lock_guard<std::recursive_mutex> lock(deviceMutex());
    if (!loaded) return std::nullopt;
    return describeDeviceFile(loaded->file);
}

std::optional<long> login(int control, const Login& login) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        // Any earlier session of this control ends here, before the new login is checked. A
        // refused login therefore also costs the control its old session, and no logout or closed
        // window is reported for it.
        endSession(device, control);
        const DeviceFile& file = device.file;
        // Address and port must match the file exactly, as text and number. They are checked
        // before the user, so a wrong address gives UnknownDevice whatever the name and password
        // are.
        if (login.address != file.address || login.port != file.port) {
            reports.push_back(reports::stateChanged(control, 0, LoginRefused, UnknownDevice));
            return 0;
        }
        // Name and password must match within one entry. The file may list a name twice with
        // different passwords, and then either password logs in.
        const bool known = std::any_of(file.users.begin(), file.users.end(), [&](const DeviceUser& user) {
            return user.name == login.user && user.password == login.password;
        });
        if (!known) {
            reports.push_back(reports::stateChanged(control, 0, LoginRefused, WrongUserOrPassword));
            return 0;
        }
        Session& session = device.sessions[control];
        session.control = control;
        // The number only counts up, so a job or playback bound to an earlier login of the same
        // control never matches the new session.
        session.loginId = device.nextLoginId++;
        session.user = login.user;
        // The login is reported before the device information, and its last argument carries the
        // number of channels.
        reports.push_back(reports::stateChanged(control, session.loginId, LoggedIn,
                                                static_cast<long>(file.channels.size())));
        reports.push_back(reports::deviceInfo(control, deviceInfoText(file, login.user)));
        return session.loginId;
    });
}

std::optional<long> logout(int control) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = sessionOf(device, control);
        if (!session) return 0;
        // The order matters: windows close first, then the logout is reported while the login id
        // can still be read, and only then is the session erased. A second logout finds no session
        // and answers 0 without a report.
        closeLiveVideoAtLogout(*session, reports);
        reports.push_back(reports::stateChanged(control, session->loginId, LoggedOut, 0));
        endSession(device, control);
        return 1;
    });
}

std::optional<long> loginId(int control) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        Session* session = sessionOf(device, control);
        return session ? session->loginId : 0;
    });
}

// Opening needs an online session, while disconnectVideo and disconnectAll accept an offline one
// too, so windows can still be closed then.
std::optional<long> connectVideo(int control, long channel) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = onlineSessionOf(device, control);
        return session ? openChannel(device, *session, channel, reports) : 0;
    });
}

std::optional<long> disconnectVideo(int control, long channel) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = sessionOf(device, control);
        // closeChannel passes silently over a channel that is not open, so the check is made here
        // to answer 0 instead of 1.
        if (!session || !session->windows.count(static_cast<int>(channel))) return 0;
        closeChannel(*session, static_cast<int>(channel), reports);
        return 1;
    });
}

std::optional<long> connectAll(int control) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = onlineSessionOf(device, control);
        if (!session) return 0;
        // Channels open in the order of the file, each taking the lowest free window. With none
        // open before, the list 5, 2 gives channel 5 window 0 and channel 2 window 1, and channel
        // 2 is shown because it was opened last.
        for (int channel : device.file.channels) openChannel(device, *session, channel, reports);
        return 1;
    });
}

std::optional<long> disconnectAll(int control) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = sessionOf(device, control);
        if (!session) return 0;
        while (!session->windows.empty()) closeChannel(*session, session->windows.begin()->first, reports);
        return 1;
    });
}

std::optional<long> talk(int control, long talking) {
    return simulate<long>([&](SimulatedDevice& device, Reports& reports) -> long {
        Session* session = onlineSessionOf(device, control);
        if (!session) return 0;
        // The talking state is not stored, so each call is reported, even one that repeats the
        // state before it.
        reports.push_back(reports::talk(control, session->loginId, talking != 0 ? TalkOn : TalkOff));
        return 1;
    });
}

std::optional<long> online(int control) {
    return simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        return onlineSessionOf(device, control) ? 1 : 0;
    });
}

// Unlike logout, this reports neither closed windows nor a logout. With no device loaded there is
// nothing to forget, and the empty result is ignored.
void forgetControl(int control) {
    simulate<long>([&](SimulatedDevice& device, Reports&) -> long {
        endSession(device, control);
        return 0;
    });
}

}  // namespace device
}  // namespace kvs
