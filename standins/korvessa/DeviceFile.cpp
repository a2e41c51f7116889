// Reads a simulated device's JSON description, refusing what it does not know with a reason that shows no value.
#include "standins/korvessa/DeviceFile.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <stdexcept>

#include "standins/korvessa/DeviceTime.h"
#include "standins/korvessa/JsonText.h"

namespace kvs {
namespace {

using nlohmann::json;

const int maxChannels = 256;

// A reason for refusing the file. It names the place, never the value found there.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// It never returns, and callers rely on that: member() dereferences its iterator right after the
// check for a missing key.
void refuse(const std::string& where, const std::string& what) { throw Refusal(where + ": " + what); }

// Refusing unknown keys turns a misspelt optional key, such as "tickms" for "tickMs", into an
// error instead of a silent default. An empty place means the top level.
void onlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* key) { return it.key() == key; });
        if (!known) refuse(where.empty() ? "the device" : where, "unknown key \"" + it.key() + "\"");
    }
}

// Here the place is a prefix that brings its own dot: "users[0]." and "name" give "users[0].name",
// while the top level passes an empty text.
const json& member(const json& object, const char* key, const std::string& where) {
    auto found = object.find(key);
    if (found == object.end()) refuse(where + key, "missing");
    return *found;
}

std::string text(const json& value, const std::string& where, bool mayBeEmpty) {
    if (!value.is_string()) refuse(where, "a text is needed");
    const std::string result = value.get<std::string>();
    if (!mayBeEmpty && result.empty()) refuse(where, "may not be empty");
    return result;
}

long long integer(const json& value, const std::string& where, long long lowest, long long highest) {
    if (!value.is_number_integer()) refuse(where, "a whole number is needed");
    // The JSON library keeps parsed numbers without a minus sign as unsigned. They are compared
    // with the highest value before the cast, since 18446744073709551615 would become -1 as a
    // signed number. This needs a highest value that is not negative. A number written as 5.0 is
    // not an integer and is refused above.
    const bool inRange = value.is_number_unsigned()
                             ? value.get<json::number_unsigned_t>() <= static_cast<json::number_unsigned_t>(highest) &&
                                   static_cast<long long>(value.get<json::number_unsigned_t>()) >= lowest
                             : value.get<long long>() >= lowest && value.get<long long>() <= highest;
    if (!inRange) refuse(where, "must be from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return value.get<long long>();
}

// Only a missing key gives the fallback; a key that is there with null or a text is refused. The
// limits must fit an int, because the result is cast to one.
int optionalInteger(const json& object, const char* key, int fallback, int lowest, int highest) {
    auto found = object.find(key);
    return found == object.end() ? fallback : static_cast<int>(integer(*found, key, lowest, highest));
}

std::vector<int> readChannels(const json& value) {
    std::vector<int> channels;
    if (value.is_number_integer()) {
        const int count = static_cast<int>(integer(value, "channels", 1, maxChannels));
        // A plain count numbers the channels from 0, so 4 stands for 0, 1, 2 and 3.
        for (int channel = 0; channel < count; ++channel) channels.push_back(channel);
        return channels;
    }
    if (!value.is_array() || value.empty()) refuse("channels", "a count or a list of channel numbers is needed");
    if (value.size() > static_cast<size_t>(maxChannels)) refuse("channels", "too many");
    std::set<int> seen;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = "channels[" + std::to_string(i) + "]";
        const int channel = static_cast<int>(integer(value[i], where, 0, 65535));
        // insert answers false for a number already seen. A channel listed twice would otherwise
        // be opened twice by connectAll.
        if (!seen.insert(channel).second) refuse(where, "listed twice");
        channels.push_back(channel);
    }
    return channels;
}

std::vector<DeviceUser> readUsers(const json& value) {
    if (!value.is_array() || value.empty()) refuse("users", "a list of at least one user is needed");
    std::vector<DeviceUser> users;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = "users[" + std::to_string(i) + "]";
        if (!value[i].is_object()) refuse(where, "an object with name and password is needed");
        onlyKeys(value[i], where, {"name", "password"});
        DeviceUser user;
        user.name = text(member(value[i], "name", where + "."), where + ".name", false);
        // A password must be given but may be empty; a name may not be.
        user.password = text(member(value[i], "password", where + "."), where + ".password", true);
        users.push_back(user);
    }
    return users;
}

long long readTime(const json& object, const char* key, const std::string& where) {
    long long seconds = 0;
    const std::string name = where + "." + key;
    if (!parseTime(text(member(object, key, where + "."), name, false), &seconds))
        refuse(name, "a time \"YYYY-MM-DD HH:MM:SS\" is needed");
    return seconds;
}

// Needs the device's channels filled in already, since it asks hasChannel for every entry.
std::vector<DeviceRecording> readRecordings(const json& value, const DeviceFile& device) {
    if (!value.is_array()) refuse("recordings", "a list is needed");
    std::vector<DeviceRecording> recordings;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = "recordings[" + std::to_string(i) + "]";
        const json& entry = value[i];
        if (!entry.is_object()) refuse(where, "an object is needed");
        onlyKeys(entry, where, {"file", "channel", "start", "end", "size"});
        DeviceRecording recording;
        recording.file = text(member(entry, "file", where + "."), where + ".file", false);
        recording.channel = static_cast<int>(integer(member(entry, "channel", where + "."), where + ".channel", 0, 65535));
        if (!device.hasChannel(recording.channel)) refuse(where + ".channel", "not one of the device's channels");
        recording.startSeconds = readTime(entry, "start", where);
        recording.endSeconds = readTime(entry, "end", where);
        // Equal times are refused as well, so each recording lasts at least one second.
        if (recording.endSeconds <= recording.startSeconds) refuse(where, "ends before it starts");
        // The texts are written anew from the parsed seconds, so both forms of a time always say
        // the same.
        recording.start = formatTime(recording.startSeconds);
        recording.end = formatTime(recording.endSeconds);
        auto size = entry.find("size");
        if (size != entry.end()) recording.size = integer(*size, where + ".size", 0, 1LL << 50);
        recordings.push_back(recording);
    }
    return recordings;
}

DeviceFile readDevice(const json& root) {
    if (!root.is_object()) refuse("the device", "a JSON object is needed");
    onlyKeys(root, "", {"name", "address", "port", "users", "channels", "recordings", "tickMs", "width", "height"});
    DeviceFile device;
    auto name = root.find("name");
    device.name = name == root.end() ? "Simulated device" : text(*name, "name", false);
    device.address = text(member(root, "address", ""), "address", false);
    device.port = static_cast<int>(integer(member(root, "port", ""), "port", 1, 65535));
    device.users = readUsers(member(root, "users", ""));
    device.channels = readChannels(member(root, "channels", ""));
    auto recordings = root.find("recordings");
    if (recordings != root.end()) device.recordings = readRecordings(*recordings, device);
    // The fallback is the value the DeviceFile was created with, here 500, so the defaults stand
    // in one place, the struct.
    device.tickMs = optionalInteger(root, "tickMs", device.tickMs, 10, 60000);
    device.width = optionalInteger(root, "width", device.width, 1, 16384);
    device.height = optionalInteger(root, "height", device.height, 1, 16384);
    return device;
}

// Line and column of a byte offset, both counted from 1.
std::string placeOf(const std::string& text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool DeviceFile::hasChannel(int channel) const {
    return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

bool parseDeviceFile(const std::string& text, DeviceFile* device, std::string* error) {
    // The handlers go from special to general: Refusal is itself a std::exception, so the last
    // handler would swallow its reason if it came first. The parser counts its byte position from
    // 1, while placeOf expects an offset from 0.
    try {
        *device = readDevice(parseJson(text));
        return true;
    } catch (const json::parse_error& failure) {
        // nlohmann's own message quotes the text read last, which may be a password.
        *error = "not valid JSON at " + placeOf(text, failure.byte == 0 ? 0 : failure.byte - 1);
    } catch (const JsonTooDeep& tooDeep) {
        *error = std::string("the device: ") + tooDeep.what();
    } catch (const Refusal& refusal) {
        *error = refusal.what();
    } catch (const std::exception&) {
        *error = "the device file could not be read";
    }
    return false;
}

std::string describeDeviceFile(const DeviceFile& device) {
    nlohmann::ordered_json users = nlohmann::ordered_json::array();
    for (const DeviceUser& user : device.users) users.push_back(user.name);
    nlohmann::ordered_json recordings = nlohmann::ordered_json::array();
    for (const DeviceRecording& recording : device.recordings) {
        // Each inner pair starts with a text, which makes the JSON library build an object from
        // the braces and not an array.
        recordings.push_back({{"file", recording.file},
                              {"channel", recording.channel},
                              {"start", recording.start},
                              {"end", recording.end},
                              {"size", recording.size}});
    }
    const nlohmann::ordered_json described = {{"name", device.name},         {"address", device.address},
                            {"port", device.port},         {"users", users},
                            {"channels", device.channels}, {"recordings", recordings},
                            {"tickMs", device.tickMs},     {"width", device.width},
                            {"height", device.height}};
    // -1 puts everything on one line. The replace handler swaps bytes that are not valid UTF-8 for
    // a replacement character, where the default would throw.
    return described.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string deviceInfoText(const DeviceFile& device, const std::string& user) {
    const nlohmann::ordered_json info = {{"name", device.name},
                       {"address", device.address},
                       {"port", device.port},
                       {"channels", device.channels},
                       {"user", user}};
    return info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kvs
