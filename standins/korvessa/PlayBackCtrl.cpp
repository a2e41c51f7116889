#include "control/KorvessaCtrl.h"

#include "standins/korvessa/Recording.h"

using kvs::recordNumeric;
using kvs::recordText;

namespace {

kvs::RecordedObject& my(void* state) { return *static_cast<kvs::RecordedObject*>(state); }

}  // namespace

CPlayBackCtrlCtrl::CPlayBackCtrlCtrl() : state_(kvs::newPlayback()) {
    kvs::record(my(state_), "CPlayBackCtrlCtrl");
}

CPlayBackCtrlCtrl::~CPlayBackCtrlCtrl() {
    kvs::record(my(state_), "~CPlayBackCtrlCtrl");
    kvs::dropPlayback(&my(state_));
}

long CPlayBackCtrlCtrl::SetPlayWndParam(HWND videoWindow, long loginId, long value, long decodePort) {
    return recordNumeric(my(state_), "SetPlayWndParam", videoWindow, loginId, value, decodePort);
}
long CPlayBackCtrlCtrl::PlayBackByRecordFileEx(const char* file, const char* info) {
    return recordNumeric(my(state_), "PlayBackByRecordFileEx", file, info);
}
int CPlayBackCtrlCtrl::PausePlayBack() { return recordNumeric(my(state_), "PausePlayBack"); }
int CPlayBackCtrlCtrl::ResumePlayBack() { return recordNumeric(my(state_), "ResumePlayBack"); }
int CPlayBackCtrlCtrl::StopPlayBack() { return recordNumeric(my(state_), "StopPlayBack"); }
int CPlayBackCtrlCtrl::FastPlayBack() { return recordNumeric(my(state_), "FastPlayBack"); }
int CPlayBackCtrlCtrl::SlowPlayBack() { return recordNumeric(my(state_), "SlowPlayBack"); }
int CPlayBackCtrlCtrl::SingleFramePlayBack() { return recordNumeric(my(state_), "SingleFramePlayBack"); }
int CPlayBackCtrlCtrl::PlayStopSound() { return recordNumeric(my(state_), "PlayStopSound"); }
int CPlayBackCtrlCtrl::PlaySetVolume(long volume) { return recordNumeric(my(state_), "PlaySetVolume", volume); }
int CPlayBackCtrlCtrl::PlayOpenSound() { return recordNumeric(my(state_), "PlayOpenSound"); }
long CPlayBackCtrlCtrl::DownloadByRecordFile(const char* file, const char* info, const char* target) {
    return recordNumeric(my(state_), "DownloadByRecordFile", file, info, target);
}
int CPlayBackCtrlCtrl::StopDownload(long id) { return recordNumeric(my(state_), "StopDownload", id); }
long CPlayBackCtrlCtrl::GetPlaybackMsg(long kind) { return recordNumeric(my(state_), "GetPlaybackMsg", kind); }
long CPlayBackCtrlCtrl::DownloadByTime(long channel, const char* start, const char* end, const char* target,
                                       const char* info) {
    return recordNumeric(my(state_), "DownloadByTime", channel, start, end, target, info);
}
const wchar_t* CPlayBackCtrlCtrl::GetPlayTime() { return recordText(my(state_), "GetPlayTime"); }
