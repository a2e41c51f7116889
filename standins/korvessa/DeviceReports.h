// The notifications the simulated device sends, each laid out byte for byte
// as the module reads it, and their delivery to the controls' windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvs {

struct Report {
    int control = 0;  // serial of the control whose window gets it
    unsigned code = 0;
    std::vector<uint8_t> record;  // empty: the notification carries no record
};

namespace reports {

// Status records (code 0), by the event their sub-code names.
Report stateChanged(int control, long loginId, long state, long value);
Report windowInfo(int control, long window, long loginId, long channel, short open);
Report deviceInfo(int control, const std::string& text);
Report playState(int control, long state);
Report talk(int control, long loginId, long talking);
Report deviceDisconnected(int control, const std::string& address, long loginId);
Report deviceReconnected(int control, const std::string& address, const std::string& detail);
// Records of their own codes.
Report stringInfo(int control, const std::string& key, const std::string& value);
Report resolutionChange(int control, long width, long height);
Report playbackFailed(int control);
Report recordDiskFull(int control);

}  // namespace reports

// Posts each report to its control's window (a control without one gets
// nothing) and shows each posted one to the watcher set by the test interface.
void deliver(const std::vector<Report>& reports);
void clearReportWatcher();

}  // namespace kvs
