// Playing back and downloading recordings: each a call on the instance's
// playback control, with texts as the script's UTF-8 bytes.
#include "script/DataRows.h"

#include "script/MemberRow.h"

namespace {

constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;

typedef CPlayBackCtrlCtrl P;

}  // namespace

const CallRow PlayBackByRecordFileExCall = memberRow<&P::PlayBackByRecordFileEx, S, S>(ResultForm::Int32);
const CallRow PausePlayBackCall = memberRow<&P::PausePlayBack>(ResultForm::Bool);
const CallRow ResumePlayBackCall = memberRow<&P::ResumePlayBack>(ResultForm::Bool);
const CallRow StopPlayBackCall = memberRow<&P::StopPlayBack>(ResultForm::Bool);
const CallRow FastPlayBackCall = memberRow<&P::FastPlayBack>(ResultForm::Bool);
const CallRow SlowPlayBackCall = memberRow<&P::SlowPlayBack>(ResultForm::Bool);
const CallRow SingleFramePlayBackCall = memberRow<&P::SingleFramePlayBack>(ResultForm::Bool);
const CallRow PlayStopSoundCall = memberRow<&P::PlayStopSound>(ResultForm::Bool);
const CallRow PlaySetVolumeCall = memberRow<&P::PlaySetVolume, N>(ResultForm::Bool);
const CallRow PlayOpenSoundCall = memberRow<&P::PlayOpenSound>(ResultForm::Bool);
const CallRow DownloadByRecordFileCall = memberRow<&P::DownloadByRecordFile, S, S, S>(ResultForm::Int32);
// These two answer with the control's number, not a Bool.
const CallRow StopDownloadCall = memberRow<&P::StopDownload, N>(ResultForm::Int32);
const CallRow GetPlaybackMsgCall = memberRow<&P::GetPlaybackMsg, N>(ResultForm::Int32);
const CallRow DownloadByTimeCall = memberRow<&P::DownloadByTime, N, S, S, S, S>(ResultForm::Int32);
const CallRow GetPlayTimeCall = memberRow<&P::GetPlayTime>(ResultForm::String);
