// The optional test interface of a stand-in control library, found by name in the loaded Korvessa.dll.
#include "vantorhost/core/StandInInterface.h"

#include <fstream>
#include <sstream>

namespace vantorhost::standin {

namespace {

// Looked up on every use: the library may have been unloaded and loaded again.
template <typename Function>
Function find(const char* name) {
    // Finds the library only if it is already loaded, and takes no reference on it. There is
    // nothing to free, but the pointer returned below is good only while the library stays loaded.
    HMODULE library = GetModuleHandleA("Korvessa.dll");
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

using DeviceLoad = int (*)(const char* jsonText, char* error, int capacity);
using DeviceUnload = void (*)();
using DeviceTrigger = int (*)(const char* event, const char* argumentsJson);
using DeviceDescribe = int (*)(char* buffer, int capacity);
using CountFunction = int (*)();
using LineFunction = int (*)(int index, char* buffer, int capacity);
using ClearFunction = void (*)();
using WindowFunction = int (*)(HWND);
using SwitchFunction = void (*)(const char*);
using PostFunction = void* (*)(int, unsigned, const void*, int);

// Asks `fill` for the text into a buffer that grows until the text fits.
template <typename Fill>
std::string grownText(Fill fill) {
    std::string text(256, '\0');
    int length = fill(&text[0], static_cast<int>(text.size()));
    // A length equal to the buffer size leaves no room for the terminator, so it counts as too
    // long. A text of 255 fits at once; one of 300 is asked for again with 301 bytes.
    if (length >= static_cast<int>(text.size())) {
        text.assign(static_cast<size_t>(length) + 1, '\0');
        length = fill(&text[0], static_cast<int>(text.size()));
    }
    // Cuts the unused tail of the buffer; a negative answer becomes an empty string.
    text.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return text;
}

}  // namespace

bool deviceAvailable() {
    return find<DeviceLoad>("KvsDeviceLoad") != nullptr;
}

bool loadDevice(const std::string& jsonText, std::string* error) {
    const DeviceLoad function = find<DeviceLoad>("KvsDeviceLoad");
    if (!function) {
        if (error) *error = "the control library beside the module has no simulated device";
        return false;
    }
    // Zeroed so that a refusal which writes no reason is recognised below and gets the general
    // text.
    char reason[512] = {};
    if (function(jsonText.c_str(), reason, sizeof reason)) return true;
    if (error) *error = reason[0] ? reason : "the device refused the file";
    return false;
}

bool loadDeviceFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the device file " + path;
        return false;
    }
    // Read in binary, so the device gets the file's bytes without line end conversion.
    std::stringstream text;
    text << in.rdbuf();
    std::string reason;
    if (loadDevice(text.str(), &reason)) return true;
    if (error) *error = "the device file " + path + " was refused: " + reason;
    return false;
}

void unloadDevice() {
    if (const DeviceUnload function = find<DeviceUnload>("KvsDeviceUnload")) function();
}

int triggerDevice(const char* event, const char* argumentsJson) {
    const DeviceTrigger function = find<DeviceTrigger>("KvsDeviceTrigger");
    return function ? function(event, argumentsJson) : 0;
}

bool describeDevice(std::string* json) {
    const DeviceDescribe function = find<DeviceDescribe>("KvsDeviceDescribe");
    // An empty buffer serves as a probe: a negative answer means there is no device, and `json` is
    // left as it was.
    if (!function || function(nullptr, 0) < 0) return false;
    *json = grownText([function](char* buffer, int capacity) { return function(buffer, capacity); });
    return true;
}

bool journalAvailable() {
    // Both exports are required, since the count gives the range for the line lookup. It also
    // tells a missing journal from an empty one, as journalCount() is 0 for both.
    return find<CountFunction>("KvsCallCount") && find<LineFunction>("KvsCallLine");
}

int journalCount() {
    const CountFunction function = find<CountFunction>("KvsCallCount");
    return function ? function() : 0;
}

std::string journalLine(int index) {
    const LineFunction function = find<LineFunction>("KvsCallLine");
    if (!function) return std::string();
    return grownText([function, index](char* buffer, int capacity) { return function(index, buffer, capacity); });
}

void clearJournal() {
    if (const ClearFunction function = find<ClearFunction>("KvsClearCalls")) function();
}

void setJournalEnabled(bool enabled) {
    using EnableFunction = void (*)(int);
    if (const EnableFunction function = find<EnableFunction>("KvsSetJournalEnabled")) function(enabled ? 1 : 0);
}

int liveControls() {
    const CountFunction function = find<CountFunction>("KvsLiveControls");
    // -1 rather than 0, because 0 is a real answer: no control is alive.
    return function ? function() : -1;
}

int controlOfWindow(HWND window) {
    const WindowFunction function = find<WindowFunction>("KvsControlOfWindow");
    return function && window ? function(window) : 0;
}

void* postNotify(int control, unsigned code, const std::vector<uint8_t>& record, bool* posted) {
    // Cleared first, so the early return for a missing export or control 0 reports nothing posted.
    if (posted) *posted = false;
    const PostFunction function = find<PostFunction>("KvsPostNotify");
    if (!function || !control) return nullptr;
    void* block = function(control, code, record.empty() ? nullptr : record.data(), static_cast<int>(record.size()));
    // An empty record is posted with no block.
    if (posted) *posted = block != nullptr || record.empty();
    return block;
}

bool setFault(const char* function) {
    const SwitchFunction set = find<SwitchFunction>("KvsSetFault");
    // The result tells only that the switch exists, not that `function` names a known member.
    if (set) set(function);
    return set != nullptr;
}

bool setStall(const char* function) {
    const SwitchFunction set = find<SwitchFunction>("KvsSetStall");
    if (set) set(function);
    return set != nullptr;
}

}  // namespace vantorhost::standin
