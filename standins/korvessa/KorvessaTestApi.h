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

// ---- Objects ---------------------------------------------------------------
KVS_TEST_API int KvsLiveControls();    // CKorvessaCtrlCtrl objects alive now
KVS_TEST_API int KvsLivePlaybacks();   // CPlayBackCtrlCtrl objects alive now
KVS_TEST_API int KvsLiveAnalysis();    // analysis-settings objects not yet given back
// Serial N of the live control built with this slot (the newest one), or 0.
KVS_TEST_API int KvsControlForSlot(int slot);
// The window given to initSuveillanceDll of control N, or null.
KVS_TEST_API HWND KvsControlWindow(int control);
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
