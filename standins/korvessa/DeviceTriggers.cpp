// What the device can be made to report on its own: a lost connection, a full
// disk and the like, posted to every control logged in to it.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "standins/korvessa/Device.h"
#include "standins/korvessa/DeviceState.h"
#include "standins/korvessa/JsonText.h"

namespace kvs {
namespace device {
namespace {

using nlohmann::json;

// Holds what the caller may set for one event. The zero width and height don't last: readArguments
// puts the device's own size there first.
struct Arguments {
    int control = 0;  // 0: every control logged in
    long talking = 1;
    long width = 0;
    long height = 0;
    long channel = -1;  // -1: whatever the session shows
};

// One row for each event that can be set off. trigger picks the row by name, readArguments checks
// the keys against it, and happen then runs once for each session that fits.
struct Trigger {
    const char* event;
    std::initializer_list<const char*> keys;  // besides "control"
    // What happens to one session; the session is online unless `offline` is set.
    void (*happen)(SimulatedDevice& device, Session& session, const Arguments& arguments, Reports& reports);
    // The state a session must be in beforehand: true picks sessions that are offline, false those
    // that are online.
    bool offline;
};

// Only marks the session offline. The session keeps its login ID and open channels, which is why
// reconnect can bring the same login back. A second disconnect in a row reports nothing, as
// trigger then skips the session.
void disconnect(SimulatedDevice& device, Session& session, const Arguments&, Reports& reports) {
    session.online = false;
    // The parameter and the namespace share the name reports; before :: the compiler looks only
    // for namespaces and types, so this finds the namespace.
    reports.push_back(reports::deviceDisconnected(session.control, device.file.address, session.loginId));
}

// The login ID travels as decimal text in the detail field here, whereas deviceDisconnected
// carries it as a number.
void reconnect(SimulatedDevice& device, Session& session, const Arguments&, Reports& reports) {
    session.online = true;
    reports.push_back(
        reports::deviceReconnected(session.control, device.file.address, std::to_string(session.loginId)));
}

void diskFull(SimulatedDevice&, Session& session, const Arguments&, Reports& reports) {
    reports.push_back(reports::recordDiskFull(session.control));
}

void talkState(SimulatedDevice&, Session& session, const Arguments& arguments, Reports& reports) {
    reports.push_back(reports::talk(session.control, session.loginId, arguments.talking));
}

void resolution(SimulatedDevice&, Session& session, const Arguments& arguments, Reports& reports) {
    // With a channel given, only sessions that have it open get the report; without one (-1) each
    // session that trigger hands over does. The report itself doesn't name the channel.
    if (arguments.channel >= 0 && !session.windows.count(static_cast<int>(arguments.channel))) return;
    reports.push_back(reports::resolutionChange(session.control, arguments.width, arguments.height));
}

void deviceInfo(SimulatedDevice& device, Session& session, const Arguments&, Reports& reports) {
    reports.push_back(reports::deviceInfo(session.control, deviceInfoText(device.file, session.user)));
}

void playbackFailed(SimulatedDevice& device, Session& session, const Arguments&, Reports& reports) {
    // The IDs are gathered first, so that endJob may change device.jobs without upsetting the loop
    // over it. Downloads of the same login are left running, and the report goes out once for the
    // session, however many playbacks ended, even none.
    std::vector<UINT_PTR> failed;
    for (const auto& entry : device.jobs)
        if (entry.second.loginId == session.loginId && entry.second.kind == Job::Kind::Playback)
            failed.push_back(entry.first);
    for (UINT_PTR id : failed) endJob(device, id);
    reports.push_back(reports::playbackFailed(session.control));
}

// A key listed here also needs its own branch in readArguments, otherwise every call that uses it
// is refused. "control" is accepted for each event and isn't listed.
const Trigger triggers[] = {
    {"disconnect", {}, disconnect, false},
    {"reconnect", {}, reconnect, true},
    {"diskFull", {}, diskFull, false},
    {"talk", {"talking"}, talkState, false},
    {"resolutionChange", {"width", "height", "channel"}, resolution, false},
    {"deviceInfo", {}, deviceInfo, false},
    {"playbackFailed", {}, playbackFailed, false},
};

// Takes whole numbers only, so 1.0 is refused, and both limits are inclusive. On failure the
// target keeps its old value.
bool readInteger(const json& value, long lowest, long highest, long* out) {
    if (!value.is_number_integer()) return false;
    const long long number = value.get<long long>();
    // An unsigned number too big for long long has turned negative above: 18446744073709551615
    // reads as -1. Comparing it unsigned keeps it out even when the range allows negatives.
    if (value.is_number_unsigned() && value.get<json::number_unsigned_t>() > static_cast<json::number_unsigned_t>(highest))
        return false;
    if (number < lowest || number > highest) return false;
    *out = static_cast<long>(number);
    return true;
}

// Answers false for arguments that are not an object of the event's keys with whole numbers.
bool readArguments(const Trigger& trigger, const std::string& text, const DeviceFile& file, Arguments* arguments) {
    // Set before anything is read, so that a missing text or a missing key means the device's own
    // size.
    arguments->width = file.width;
    arguments->height = file.height;
    if (text.empty()) return true;
    json parsed;
    try {
        parsed = parseJson(text);
    } catch (const std::exception&) {
        return false;
    }
    // A JSON null counts as no arguments, like an empty text.
    if (parsed.is_null()) return true;
    if (!parsed.is_object()) return false;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const std::string& key = it.key();
        long control = 0;
        // Stays false for a key that the row allows but no branch below reads, which makes the
        // call fail rather than ignore the key.
        bool read = false;
        if (key == "control") {
            // 0 is refused because inside Arguments it stands for every control; leaving the key
            // out is the way to ask for that.
            read = readInteger(*it, 1, 0x7FFFFFFF, &control);
            arguments->control = static_cast<int>(control);
        } else if (std::none_of(trigger.keys.begin(), trigger.keys.end(), [&](const char* known) { return key == known; })) {
            // A key that belongs to another event is refused too, such as "width" with "talk".
            return false;
        } else if (key == "talking") {
            read = readInteger(*it, 0, 1, &arguments->talking);
        } else if (key == "width") {
            read = readInteger(*it, 1, 16384, &arguments->width);
        } else if (key == "height") {
            read = readInteger(*it, 1, 16384, &arguments->height);
        } else if (key == "channel") {
            // Being in range isn't enough: the loaded device must have the channel.
            read = readInteger(*it, 0, 65535, &arguments->channel) && file.hasChannel(static_cast<int>(arguments->channel));
        }
        if (!read) return false;
    }
    return true;
}

}  // namespace

// Answers whether the event was accepted, not whether it reached anyone: with no matching session,
// or a control serial that isn't logged in, it is still true. An unknown event, bad arguments or
// no loaded device give false.
bool trigger(const std::string& event, const std::string& argumentText) {
    const Trigger* found = std::find_if(std::begin(triggers), std::end(triggers),
                                        [&](const Trigger& known) { return event == known.event; });
    if (found == std::end(triggers)) return false;
    // simulate runs this step under the device lock and delivers the collected reports afterwards.
    // The answer is empty when no device is loaded.
    const std::optional<bool> happened = simulate<bool>([&](SimulatedDevice& device, Reports& reports) {
        Arguments arguments;
        // All arguments are read before the first session is touched, so a refused call changes
        // and reports nothing.
        if (!readArguments(*found, argumentText, device.file, &arguments)) return false;
        // The handlers work on the map's own sessions while it is being walked, so they may change
        // a session but must not add or remove one.
        for (auto& entry : device.sessions) {
            Session& session = entry.second;
            if (arguments.control && session.control != arguments.control) continue;
            // Equal flags mean the wrong state: an online session (true) is skipped for
            // "reconnect" (true), an offline one (false) for the others (false).
            if (session.online == found->offline) continue;
            found->happen(device, session, arguments, reports);
        }
        return true;
    });
    return happened.value_or(false);
}

}  // namespace device
}  // namespace kvs
