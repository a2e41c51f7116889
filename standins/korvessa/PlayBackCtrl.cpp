// The stand-in's CPlayBackCtrlCtrl: each member journals its call and steers the simulated device's playback.
#include "control/KorvessaCtrl.h"

#include "standins/korvessa/Device.h"
#include "standins/korvessa/Recording.h"

using kvs::recordNumeric;
using kvs::recordText;

namespace {

// The pointer must be the RecordedObject that newPlayback answered, since the cast from void
// checks nothing.
kvs::RecordedObject& my(void* state) { return *static_cast<kvs::RecordedObject*>(state); }

using kvs::device::Steering;

// Recording comes first, so a fault or stall asked for by a test strikes before the device changes
// its state. The tabled answer is used only when the device gives none.
int steered(void* state, const char* function, Steering steering) {
    const long tabled = recordNumeric(my(state), function);
    return static_cast<int>(kvs::device::steer(state, steering).value_or(tabled));
}

}  // namespace

CPlayBackCtrlCtrl::CPlayBackCtrlCtrl() : state_(kvs::newPlayback()) {
    kvs::record(my(state_), "CPlayBackCtrlCtrl");
}

// The order matters: the journal entry needs the object's name, and the device must drop its key
// before the memory behind it is freed.
CPlayBackCtrlCtrl::~CPlayBackCtrlCtrl() {
    kvs::record(my(state_), "~CPlayBackCtrlCtrl");
    kvs::device::forgetPlayback(state_);
    kvs::dropPlayback(&my(state_));
}

long CPlayBackCtrlCtrl::SetPlayWndParam(HWND videoWindow, long loginId, long value, long decodePort) {
    const long tabled = recordNumeric(my(state_), "SetPlayWndParam", videoWindow, loginId, value, decodePort);
    // Ties this playback to the login; the window, value and port go only to the journal.
    kvs::device::bindPlayback(state_, loginId);
    return tabled;
}
long CPlayBackCtrlCtrl::PlayBackByRecordFileEx(const char* file, const char* info) {
    const long tabled = recordNumeric(my(state_), "PlayBackByRecordFileEx", file, info);
    // The journal receives a null file as it came, while the device gets an empty string, because
    // a std::string cannot be built from null.
    return kvs::device::play(state_, file ? file : "").value_or(tabled);
}
int CPlayBackCtrlCtrl::PausePlayBack() { return steered(state_, "PausePlayBack", Steering::Pause); }
int CPlayBackCtrlCtrl::ResumePlayBack() { return steered(state_, "ResumePlayBack", Steering::Resume); }
int CPlayBackCtrlCtrl::StopPlayBack() { return steered(state_, "StopPlayBack", Steering::Stop); }
int CPlayBackCtrlCtrl::FastPlayBack() { return steered(state_, "FastPlayBack", Steering::Fast); }
int CPlayBackCtrlCtrl::SlowPlayBack() { return steered(state_, "SlowPlayBack", Steering::Slow); }
int CPlayBackCtrlCtrl::SingleFramePlayBack() { return steered(state_, "SingleFramePlayBack", Steering::SingleFrame); }
int CPlayBackCtrlCtrl::PlayStopSound() { return recordNumeric(my(state_), "PlayStopSound"); }
int CPlayBackCtrlCtrl::PlaySetVolume(long volume) { return recordNumeric(my(state_), "PlaySetVolume", volume); }
int CPlayBackCtrlCtrl::PlayOpenSound() { return recordNumeric(my(state_), "PlayOpenSound"); }
long CPlayBackCtrlCtrl::DownloadByRecordFile(const char* file, const char* info, const char* target) {
    const long tabled = recordNumeric(my(state_), "DownloadByRecordFile", file, info, target);
    return kvs::device::download(state_, file ? file : "").value_or(tabled);
}
int CPlayBackCtrlCtrl::StopDownload(long id) {
    const long tabled = recordNumeric(my(state_), "StopDownload", id);
    return kvs::device::stopDownload(state_, id).value_or(tabled);
}
long CPlayBackCtrlCtrl::GetPlaybackMsg(long kind) {
    const long tabled = recordNumeric(my(state_), "GetPlaybackMsg", kind);
    return kvs::device::playbackPercent(state_).value_or(tabled);
}
long CPlayBackCtrlCtrl::DownloadByTime(long channel, const char* start, const char* end, const char* target,
                                       const char* info) {
    const long tabled = recordNumeric(my(state_), "DownloadByTime", channel, start, end, target, info);
    return kvs::device::downloadByTime(state_, channel, start ? start : "", end ? end : "").value_or(tabled);
}
const wchar_t* CPlayBackCtrlCtrl::GetPlayTime() {
    kvs::RecordedObject& state = my(state_);
    const wchar_t* tabled = recordText(state, "GetPlayTime");
    const std::optional<std::wstring> simulated = kvs::device::playTime(state_);
    if (!simulated) return tabled;
    // This is the same slot in which recordText has just kept the tabled text, so `tabled` must
    // not be used once it is overwritten. The answered pointer holds until the next GetPlayTime on
    // this object or its destruction.
    std::wstring& kept = state.texts["GetPlayTime"];
    kept = *simulated;
    return kept.c_str();
}
