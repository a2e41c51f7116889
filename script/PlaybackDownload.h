// Data rows of the playback and download methods, for the method table.
#pragma once

#include "script/CallRow.h"

// A const object at namespace scope is private to its source file by default in C++, so the file
// defining these rows must see the extern declarations first, or other files could not link to
// them.
extern const CallRow PlayBackByRecordFileExCall;
extern const CallRow PausePlayBackCall;
extern const CallRow ResumePlayBackCall;
extern const CallRow StopPlayBackCall;
extern const CallRow FastPlayBackCall;
extern const CallRow SlowPlayBackCall;
extern const CallRow SingleFramePlayBackCall;
extern const CallRow PlayStopSoundCall;
extern const CallRow PlaySetVolumeCall;
extern const CallRow PlayOpenSoundCall;
extern const CallRow DownloadByRecordFileCall;
extern const CallRow StopDownloadCall;
extern const CallRow GetPlaybackMsgCall;
extern const CallRow DownloadByTimeCall;
extern const CallRow GetPlayTimeCall;
