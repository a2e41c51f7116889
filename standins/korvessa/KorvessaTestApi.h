// Test interface of the stand-in control library. The module never calls these;
// the test host links to them to read the journal of calls, set answers and make
// the stand-in deliver notifications. The stand-in analysis library (Quorvane)
// records into the same journal, so one journal shows the order across both.
#pragma once

#include <windows.h>

#ifdef KORVESSA_BUILDING_LIBRARY
#define KVS_TEST_API extern "C" __declspec(dllexport)
#else
#define KVS_TEST_API extern "C" __declspec(dllimport)
#endif

// ---- Journal ---------------------------------------------------------------
// One entry per call received, in arrival order. Each entry prints as one line:
//   "<object> <Function>(<arg>, <arg>, ...)"
// where <object> is "ctrl#N" (CKorvessaCtrlCtrl), "play#N" (CPlayBackCtrlCtrl)
// or "ivs#N" (analysis-settings object), N counting from 1 per kind since the
// last KvsReset. Arguments print as:
//   32-bit and 16-bit integers: decimal, as the parameter received them ("-25536");
//   bool parameters: true / false;
//   texts: quoted, bytes outside 0x20..0x7E and the quote and backslash as \xNN
//          ("\xC3\xA9"); a null text prints as null;
//   passwords: *** (never in the clear; read them with KvsCallText);
//   window handles: HWND(0x<hex>), lower-case hex, null as HWND(0x0);
//   rectangles: {left,top,right,bottom};
//   the region-changed callback: 0x<hex> (its address).
// A member that answers something journals only its arguments, not its answer.
// Constructors and destructors are entries too: "ctrl#1 CKorvessaCtrlCtrl(0)",
// "ctrl#1 ~CKorvessaCtrlCtrl()", "play#1 CPlayBackCtrlCtrl()",
// "ivs#1 CreateIVSSetting(0)", "ivs#1 ReleaseIVSSting()".
// The display dialog's WM_CLOSE is the entry "ctrl#N DisplayDialog.WM_CLOSE()".
KVS_TEST_API int KvsCallCount();
// Writes entry `index` as its line (zero-terminated, cut to capacity); answers the
// line's full length, or -1 for an index out of range.
KVS_TEST_API int KvsCallLine(int index, char* buffer, int capacity);
// The raw bytes of text argument `arg` (0-based among all arguments) of entry
// `index`, passwords included; answers the byte count, or -1 when that argument
// is not a text or the index is out of range. A null text answers -1. The bytes
// are written as KvsCallLine writes a line (zero-terminated, cut to capacity).
KVS_TEST_API int KvsCallText(int index, int arg, char* buffer, int capacity);
KVS_TEST_API void KvsClearCalls();
// Non-zero (the default) journals every call; zero journals nothing from now
// on, so that a measurement sees the caller's own cost. Answers, objects and
// notifications work the same either way.
KVS_TEST_API void KvsSetJournalEnabled(int enabled);
// Clears the journal, every set answer, the install path and the serial
// counters, and switches the journal back on.
KVS_TEST_API void KvsReset();

// ---- Answers ---------------------------------------------------------------
// Sets what `function` answers from now on, for every object (numeric and bool
// results; a bool result is true when the value is non-zero). Names are the
// member names ("LoginDevice", "initSuveillanceDll", "DeleteShape", ...).
// The analysis object's GetDrawFunc stores the answers of "GetDrawFunc.drawFunc"
// and "GetDrawFunc.drawUser"; CreateIVSSetting of the variant that answers null
// ignores answers.
KVS_TEST_API void KvsSetAnswer(const char* function, long value);
// Sets the UTF-16 text that a text-returning function answers. The stand-in
// copies it; each object keeps the text it answered valid until its next call
// of that function (or its destruction). A null text makes the function answer
// a null pointer.
KVS_TEST_API void KvsSetTextAnswer(const char* function, const wchar_t* text);
// The folder GetInstallPath answers (no trailing backslash); null restores the
// default, the folder of Korvessa.dll itself.
KVS_TEST_API void KvsSetInstallPath(const char* folder);
// For the stand-ins themselves: the answer set for `function`, else `fallback`.
KVS_TEST_API long KvsAnswerFor(const char* function, long fallback);

// ---- Faults ----------------------------------------------------------------
// From now on every call of `function` (a member name, as for KvsSetAnswer)
// faults with an access violation right after it is journaled, as a closed
// library that reads through a bad pointer. KvsReset clears it.
KVS_TEST_API void KvsSetFault(const char* function);
// From now on every call of `function` blocks for good right after it is journaled, serving no
// messages, as a closed library whose call never returns. KvsReset clears it.
KVS_TEST_API void KvsSetStall(const char* function);

// ---- Objects ---------------------------------------------------------------
KVS_TEST_API int KvsLiveControls();    // CKorvessaCtrlCtrl objects alive now
KVS_TEST_API int KvsLivePlaybacks();   // CPlayBackCtrlCtrl objects alive now
KVS_TEST_API int KvsLiveAnalysis();    // analysis-settings objects not yet given back
// Serial N of the live control built with this slot (the newest one), or 0.
KVS_TEST_API int KvsControlForSlot(int slot);
// The window given to initSuveillanceDll of control N, or null.
KVS_TEST_API HWND KvsControlWindow(int control);
// Serial N of the live control whose window (given to initSuveillanceDll) is `window`, or 0.
KVS_TEST_API int KvsControlOfWindow(HWND window);
// The display dialog of control N (created by initSuveillanceDll), or null.
KVS_TEST_API HWND KvsDisplayDialog(int control);
// The video window of control N (a child of the plug-in window made at start).
KVS_TEST_API HWND KvsVideoWindow(int control);

// ---- Notifications ---------------------------------------------------------
// Copies `size` bytes of `record` into a new block on the process heap and posts
// WM_PLUGIN_NOTIFY (1025) with `code` and the block to control N's window, as
// the real library does. A null record or size 0 posts lParam 0. Answers the
// block (so that a test can see it freed), or null when nothing was posted.
KVS_TEST_API void* KvsPostNotify(int control, unsigned code, const void* record, int size);
// Calls control N's registered region-changed callback with its user value.
// Answers 0 when none is registered.
KVS_TEST_API int KvsFireRegionChanged(int control, short value1, long value2, long value3, long value4,
                                      long value5);

// ---- Simulated device ----------------------------------------------------------
// With a device loaded, the members that talk to a device answer from it
// instead of from the answer tables (which still decide every other member),
// and the device reports back with WM_PLUGIN_NOTIFY records laid out as the
// module reads them. Every member is journaled as before, passwords as ***.
//
// Device file (JSON object; unknown keys are refused):
//   "address"     text, required: the address a login must name
//   "port"        1..65535, required: the port a login must name
//   "users"       required, at least one: [{"name": text, "password": text}]
//   "channels"    required: a count N (channels 0..N-1, N from 1 to 256) or a
//                 list of distinct channel numbers [0, 1, 5]
//   "recordings"  optional list: [{"file": text, "channel": one of the
//                 channels, "start": "YYYY-MM-DD HH:MM:SS", "end": a later
//                 time, "size": bytes (optional, default 0)}]
//   "name"        optional text, default "Simulated device"
//   "tickMs"      optional 10..60000, default 500: the pace of playback and
//                 download reports
//   "width", "height"  optional 1..16384, default 1920 x 1080: what
//                 "resolutionChange" reports unless told otherwise
//
// Reports, as the page's listeners receive them (event: arguments):
//   StateChanged: (login ID, state, value); state 1 = logged in (value: the
//     channel count), 0 = logged out, 2 = login refused (login ID 0; value 1 =
//     wrong user or password, 2 = unknown address or port)
//   ReturnDevInfo: (JSON text {"name","address","port","channels","user"})
//   ReturnWindInfo: (video sub-window, login ID, channel, open 1 / closed 0)
//   Talk: (login ID, talking 1 / 0)
//   ReturnPlayState: (state) 1 = playing, 2 = paused, 0 = stopped, 3 = finished
//   OutPutStringInfo: ("PlayProgress", "<percent>") or
//     ("DownloadProgress", "<download ID>,<percent>"), one per tick
//   PlaybackRecordfileFailed: () a recording that is not on the device
//   DeviceDisconnected: (address, login ID)
//   DeviceReconnected: (address, login ID as decimal text)
//   RecordDiskFull: ()   ResolutionChange: (width, height)
//
// Members (a control has at most one session; a new login ends the old one):
//   LoginDevice, LoginDeviceEx, LoginDeviceSSL: a matching address, port, user
//     and password answer a new login ID (1, 2, ... since the load) and report
//     StateChanged(logged in) and ReturnDevInfo; anything else answers 0 (the
//     failure value) and reports StateChanged(refused).
//   LogoutDevice: 1, ReturnWindInfo(closed) for each channel still open, then
//     StateChanged(logged out), ending the session's live video, playback and
//     downloads; 0 without a session.
//   GetLoginID: the session's login ID, or 0.
//   ConnectRealVideo(channel, stream): 1 and ReturnWindInfo(open) for a channel
//     of the device while online; otherwise 0 and no report.
//   ConnectAllChannle, ConnectAllChannelEx: every channel, as above; 1 online.
//   DisConnectRealVideo, DisConnectAllChannel: ReturnWindInfo(closed) for each
//     open channel; 1 when there was one (all: when there is a session).
//   ControlTalking(on): 1 and Talk while online, else 0. ControlPtz: 1 while
//     online, else 0.
//   Playback and downloads need the login that LoginDeviceEx hands the
//   playback object (SetPlayWndParam), online:
//   PlayBackByRecordFileEx(file, info): 1 and ReturnPlayState(playing) for a
//     listed file, then progress each tick and ReturnPlayState(finished); an
//     unlisted file answers 0 and reports PlaybackRecordfileFailed.
//   PausePlayBack, ResumePlayBack, StopPlayBack, SingleFramePlayBack (pauses a
//     step further on): 1 and ReturnPlayState; FastPlayBack, SlowPlayBack: 1,
//     double or halve the pace (up to 8 times); each 0 without a playback.
//   GetPlayTime: the playback's position "YYYY-MM-DD HH:MM:SS" within its
//     recording, or "" without one. GetPlaybackMsg(kind): its percent, or 0.
//   DownloadByRecordFile(file, info, target): a download ID (1, 2, ...) for a
//     listed file, then DownloadProgress each tick up to 100; 0 otherwise.
//     Nothing is written to `target`.
//   DownloadByTime(channel, start, end, target, info): as above, for the first
//     recording of the channel that the span overlaps; 0 when none does.
//   StopDownload(id): 1 for a running download of this object, else 0.
// While disconnected, live video, talking, PTZ, new playbacks and downloads
// answer 0 and the running playbacks and downloads wait; a reconnection
// carries on. A finished playback keeps its end time until it is stopped.
// Reports are posted by the call that causes them. Ticks come as WM_TIMER to a
// hidden window of the stand-in made by the first playback or download since
// the load, so that thread must run its message loop for them to come.

// Makes the device described by `jsonText` the one every control talks to from
// now on (ending the sessions of the one before). Answers 1, or 0 with a
// one-line reason in `error` (zero-terminated, cut to capacity), which never
// quotes the text.
KVS_TEST_API int KvsDeviceLoad(const char* jsonText, char* error, int capacity);
// No device: the members answer from the answer tables again. KvsReset unloads too.
KVS_TEST_API void KvsDeviceUnload();
// Makes the device report `event` to every control logged in (or to the one
// that `argumentsJson` names as {"control": N}, N as KvsControlForSlot answers);
// sessions that are offline hear only "reconnect". argumentsJson may be null.
// Events and their further arguments:
//   "disconnect"        DeviceDisconnected to each online session, which goes offline
//   "reconnect"         DeviceReconnected to each offline session, which comes back
//   "diskFull"          RecordDiskFull
//   "talk"              Talk(login ID, talking); {"talking": 0 or 1}, default 1
//   "resolutionChange"  ResolutionChange; {"width": w, "height": h}, default the
//                       file's; with {"channel": c} only where c shows live
//   "deviceInfo"        ReturnDevInfo
//   "playbackFailed"    PlaybackRecordfileFailed, ending the session's playback
// Answers 1, or 0 for an unknown event, arguments that are not such an object
// (unknown keys included), or no device loaded.
KVS_TEST_API int KvsDeviceTrigger(const char* event, const char* argumentsJson);
// The loaded device as JSON text without passwords (users by name only), written
// as KvsCallLine writes a line; answers its full length, or -1 with no device.
KVS_TEST_API int KvsDeviceDescribe(char* buffer, int capacity);
// Called for each report right after it was posted, with the control's serial,
// the code and the posted block (null for codes without a record) and its size.
// The block is still unread then, so a test can track it. Null stops watching;
// KvsReset stops it too.
typedef void(CALLBACK* KvsReportWatcher)(int control, unsigned code, const void* record, int size, void* user);
KVS_TEST_API void KvsDeviceWatch(KvsReportWatcher watcher, void* user);

// ---- For the stand-in analysis library --------------------------------------
// Starts a journal entry; the Arg calls append its arguments in order.
KVS_TEST_API void KvsBeginCall(const char* object, const char* function);
KVS_TEST_API void KvsArgInt(long value);
KVS_TEST_API void KvsArgText(const char* text);
KVS_TEST_API void KvsArgHandle(HWND handle);
// A new analysis-settings object: answers its serial N (1, 2, ... since the last
// KvsReset) and counts it live until KvsAnalysisGivenBack.
KVS_TEST_API int KvsAnalysisMade();
KVS_TEST_API void KvsAnalysisGivenBack();
