// The optional test interface of a stand-in control library, found by name in
// the Korvessa.dll the module loaded. The video system's own library has none:
// then every function answers as if nothing were there. The simulated device,
// the journal of received calls and posted notifications are reached only here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantorhost::standin {

bool deviceAvailable();
// Makes the device described by the JSON text the one the library talks to;
// false with a one-line reason.
bool loadDevice(const std::string& jsonText, std::string* error);
// The same from a device file; the reason names the file.
bool loadDeviceFile(const std::string& path, std::string* error);
void unloadDevice();
// Answers what the library answered, or 0 when it has no device.
int triggerDevice(const char* event, const char* argumentsJson);
// The device without passwords, as JSON; false when there is none.
bool describeDevice(std::string* json);

bool journalAvailable();
int journalCount();  // entries, or 0
std::string journalLine(int index);
void clearJournal();
// Off, the library keeps no journal (its calls are not recorded at all).
void setJournalEnabled(bool enabled);

// From now on every call of the control library's member `function` faults with an access
// violation, or blocks for good; false when the library has no such switch.
bool setFault(const char* function);
bool setStall(const char* function);

int liveControls();  // or -1 when unknown
// The control started on `window` (its serial), or 0.
int controlOfWindow(HWND window);
// Posts WM_PLUGIN_NOTIFY with `code` and a copy of `record` (none when empty)
// to the control's window; answers the copy, or null when nothing was posted
// (also null for an empty record that was posted: see `posted`).
void* postNotify(int control, unsigned code, const std::vector<uint8_t>& record, bool* posted = nullptr);

}  // namespace vantorhost::standin
