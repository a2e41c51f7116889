// The stand-in's CKorvessaCtrlCtrl: each member journals its call and answers from the device or the answers.
#include "control/KorvessaCtrl.h"

#include "standins/korvessa/Device.h"
#include "standins/korvessa/DisplayWindows.h"
#include "standins/korvessa/InstallPath.h"
#include "standins/korvessa/Recording.h"
#include "standins/korvessa/VideoWindow.h"

using kvs::recordNumeric;
using kvs::recordText;
using kvs::Secret;

namespace {

// There is no null check: state_ must hold what kvs::newControl answered, which is true from the
// constructor's initialiser until dropControl in the destructor. Members must not be called
// outside that span.
kvs::ControlState& my(void* state) { return *static_cast<kvs::ControlState*>(state); }

// A null text becomes an empty one, so the device is never handed a null pointer. The journal is
// given the original pointers, so a null address still prints there as null.
kvs::device::Login loginOf(const char* address, long port, const char* user, const char* password) {
    return kvs::device::Login{address ? address : "", port, user ? user : "", password ? password : ""};
}

}  // namespace

// The state is made in the initialiser because the record call in the body already needs it. With
// slot 0, the first control since a reset journals as "ctrl#1 CKorvessaCtrlCtrl(0)".
CKorvessaCtrlCtrl::CKorvessaCtrlCtrl(int slot) : state_(kvs::newControl(slot)) {
    kvs::record(my(state_), "CKorvessaCtrlCtrl", slot);
}

// The order matters: the entry is written while the state still exists, then the device lets go of
// the serial, then the display is closed. dropControl comes last because the three steps before it
// all read the state.
CKorvessaCtrlCtrl::~CKorvessaCtrlCtrl() {
    kvs::ControlState& state = my(state_);
    kvs::record(state, "~CKorvessaCtrlCtrl");
    kvs::device::forgetControl(state.serial);
    kvs::closeDisplay(state);
    kvs::dropControl(&state);
}

// ---- Start-up and plumbing ----

long CKorvessaCtrlCtrl::initSuveillanceDll(HWND window) {
    // The window is kept whatever the answer is, so notifications can be posted to it even after a
    // failed start. Only an answer of 0 opens the display: with the answer set to -1, the caller
    // gets -1 and openDisplay is not called.
    kvs::ControlState& state = my(state_);
    const long started = recordNumeric(state, "initSuveillanceDll", window);
    state.window = window;
    if (started == 0) kvs::openDisplay(state, window);
    return started;
}

// The answer comes from the install folder and not from the answer tables. CString copies the
// characters within this statement, so the caller's text does not depend on how long the folder
// string lives.
CString CKorvessaCtrlCtrl::GetInstallPath() {
    kvs::record(my(state_), "GetInstallPath");
    return CString(kvs::installFolder().c_str());
}

long CKorvessaCtrlCtrl::GetTranslateFunc() { return recordNumeric(my(state_), "GetTranslateFunc"); }

// Callback and user value are stored as a pair, replacing any earlier pair, and are used later by
// KvsFireRegionChanged. Registering null switches the callback off, and firing then answers 0.
void CKorvessaCtrlCtrl::RegisterRegionChangedHandleFunc(RegionChangedHandleFunc callback, long user) {
    kvs::ControlState& state = my(state_);
    kvs::record(state, "RegisterRegionChangedHandleFunc", callback, user);
    state.regionCallback = callback;
    state.regionUser = user;
}

// Answers the handle held in the state, so KvsSetAnswer has no influence here or in
// GetVideoWndHandle.
HWND CKorvessaCtrlCtrl::GetDisplayDlgHandle() {
    kvs::record(my(state_), "GetDisplayDlgHandle");
    return my(state_).dialog;
}

HWND CKorvessaCtrlCtrl::GetVideoWndHandle() {
    kvs::record(my(state_), "GetVideoWndHandle");
    return my(state_).video;
}

void CKorvessaCtrlCtrl::AdjustDisplayWnd(CRect rect) {
    kvs::record(my(state_), "AdjustDisplayWnd", rect);
    kvs::fitVideoWindow(my(state_), rect);
}
// Both values arrive as plain numbers and are journaled in decimal. They are not kept in the
// state, so nothing can call back through them later.
void CKorvessaCtrlCtrl::SetIVSSettingDrawFunc(long drawFunc, long drawUser) {
    kvs::record(my(state_), "SetIVSSettingDrawFunc", drawFunc, drawUser);
}
void CKorvessaCtrlCtrl::SetIVSEventHandleFunc(long eventHandleFunc) {
    kvs::record(my(state_), "SetIVSEventHandleFunc", eventHandleFunc);
}
void CKorvessaCtrlCtrl::HandlePlayStatusChanged(long state) {
    kvs::record(my(state_), "HandlePlayStatusChanged", state);
}
void CKorvessaCtrlCtrl::ShowOpen() { kvs::record(my(state_), "ShowOpen"); }
void CKorvessaCtrlCtrl::ShowSave() { kvs::record(my(state_), "ShowSave"); }
void CKorvessaCtrlCtrl::ShowFileBrowse() { kvs::record(my(state_), "ShowFileBrowse"); }

// ---- Device session and live view ----

long CKorvessaCtrlCtrl::LoginDevice(const char* address, long port, const char* user, const char* password) {
    const long tabled = recordNumeric(my(state_), "LoginDevice", address, port, user, Secret{password});
    // value_or falls back only when the device gives no value at all, not when it answers 0. With
    // the table set to 7 and a device loaded, a wrong password yields 0; with no device loaded,
    // the caller gets 7.
    return kvs::device::login(my(state_).serial, loginOf(address, port, user, password)).value_or(tabled);
}
// The mode is journaled but does not reach the device, so this login succeeds or fails exactly as
// LoginDevice does.
long CKorvessaCtrlCtrl::LoginDeviceEx(const char* address, long port, const char* user, const char* password,
                                      short mode) {
    const long tabled = recordNumeric(my(state_), "LoginDeviceEx", address, port, user, Secret{password}, mode);
    return kvs::device::login(my(state_).serial, loginOf(address, port, user, password)).value_or(tabled);
}
// It starts the same simulated session as the other two logins, with no encryption involved. It
// has its own name in the tables, so its answer can be set separately.
long CKorvessaCtrlCtrl::LoginDeviceSSL(const char* address, long port, const char* user, const char* password,
                                       short mode) {
    const long tabled = recordNumeric(my(state_), "LoginDeviceSSL", address, port, user, Secret{password}, mode);
    return kvs::device::login(my(state_).serial, loginOf(address, port, user, password)).value_or(tabled);
}
long CKorvessaCtrlCtrl::LogoutDevice() {
    const long tabled = recordNumeric(my(state_), "LogoutDevice");
    return kvs::device::logout(my(state_).serial).value_or(tabled);
}
// Only the channel reaches the device; the stream shows up in the journal alone.
long CKorvessaCtrlCtrl::ConnectRealVideo(long channel, long stream) {
    const long tabled = recordNumeric(my(state_), "ConnectRealVideo", channel, stream);
    return kvs::device::connectVideo(my(state_).serial, channel).value_or(tabled);
}
long CKorvessaCtrlCtrl::DisConnectRealVideo(long channel) {
    const long tabled = recordNumeric(my(state_), "DisConnectRealVideo", channel);
    return kvs::device::disconnectVideo(my(state_).serial, channel).value_or(tabled);
}
// The quoted name is the key under which tests set answers, faults and stalls, so it must keep the
// member's exact spelling. A corrected spelling in the string would make those settings miss.
long CKorvessaCtrlCtrl::ConnectAllChannle() {
    const long tabled = recordNumeric(my(state_), "ConnectAllChannle");
    return kvs::device::connectAll(my(state_).serial).value_or(tabled);
}
long CKorvessaCtrlCtrl::DisConnectAllChannel() {
    const long tabled = recordNumeric(my(state_), "DisConnectAllChannel");
    return kvs::device::disconnectAll(my(state_).serial).value_or(tabled);
}
// Makes the same device call as ConnectAllChannle, since the stream is only journaled.
long CKorvessaCtrlCtrl::ConnectAllChannelEx(long stream) {
    const long tabled = recordNumeric(my(state_), "ConnectAllChannelEx", stream);
    return kvs::device::connectAll(my(state_).serial).value_or(tabled);
}
// The device is asked only whether the session is online. Command and parameters change nothing
// there, so with a device loaded a nonsense command still answers 1 while online.
long CKorvessaCtrlCtrl::ControlPtz(long command, long param1, long param2, long param3, long stop) {
    const long tabled = recordNumeric(my(state_), "ControlPtz", command, param1, param2, param3, stop);
    return kvs::device::online(my(state_).serial).value_or(tabled);
}
long CKorvessaCtrlCtrl::ControlTalking(long talking) {
    const long tabled = recordNumeric(my(state_), "ControlTalking", talking);
    return kvs::device::talk(my(state_).serial, talking).value_or(tabled);
}
// The answer comes from the table even while a device is loaded, as with the other members here
// that make no kvs::device call.
long CKorvessaCtrlCtrl::SetDeviceMode(long mode, long value) {
    return recordNumeric(my(state_), "SetDeviceMode", mode, value);
}
long CKorvessaCtrlCtrl::SetVolume(long volume) { return recordNumeric(my(state_), "SetVolume", volume); }
// This does not read back what SetVolume was given; a test that expects a certain volume must set
// the answer itself.
long CKorvessaCtrlCtrl::GetVolume() { return recordNumeric(my(state_), "GetVolume"); }
long CKorvessaCtrlCtrl::GetLoginID() {
    const long tabled = recordNumeric(my(state_), "GetLoginID");
    return kvs::device::loginId(my(state_).serial).value_or(tabled);
}
long CKorvessaCtrlCtrl::SubVideoWndCtrl(long command, short value) {
    return recordNumeric(my(state_), "SubVideoWndCtrl", command, value);
}
long CKorvessaCtrlCtrl::SetDelayTime(short delay) { return recordNumeric(my(state_), "SetDelayTime", delay); }
long CKorvessaCtrlCtrl::SetDelayTimeEx(long delay, long value) {
    return recordNumeric(my(state_), "SetDelayTimeEx", delay, value);
}
long CKorvessaCtrlCtrl::GetDecodePort(long channel) { return recordNumeric(my(state_), "GetDecodePort", channel); }
long CKorvessaCtrlCtrl::OpenAudioFile(const char* path) { return recordNumeric(my(state_), "OpenAudioFile", path); }
long CKorvessaCtrlCtrl::SetModuleMode(long mode) { return recordNumeric(my(state_), "SetModuleMode", mode); }

// ---- Display and image processing ----

void CKorvessaCtrlCtrl::SetVideoWindNum(long count) { kvs::record(my(state_), "SetVideoWindNum", count); }
void CKorvessaCtrlCtrl::SetVideoWindBarColor(const char* color) {
    kvs::record(my(state_), "SetVideoWindBarColor", color);
}
void CKorvessaCtrlCtrl::SetVideoWindTextColor(const char* color) {
    kvs::record(my(state_), "SetVideoWindTextColor", color);
}
void CKorvessaCtrlCtrl::SetShowPreviewState(long state) { kvs::record(my(state_), "SetShowPreviewState", state); }
long CKorvessaCtrlCtrl::SetColor(long brightness, long contrast, long hue, long saturation, long window) {
    return recordNumeric(my(state_), "SetColor", brightness, contrast, hue, saturation, window);
}
const wchar_t* CKorvessaCtrlCtrl::GetColor() { return recordText(my(state_), "GetColor"); }
void CKorvessaCtrlCtrl::SetAFEnable(long enable) { kvs::record(my(state_), "SetAFEnable", enable); }
long CKorvessaCtrlCtrl::GetObjectIndex() { return recordNumeric(my(state_), "GetObjectIndex"); }
void CKorvessaCtrlCtrl::SwitchOSDMenu(long on) { kvs::record(my(state_), "SwitchOSDMenu", on); }
void CKorvessaCtrlCtrl::ControlOSDMenu(long command) { kvs::record(my(state_), "ControlOSDMenu", command); }
long CKorvessaCtrlCtrl::ControlPtzFisheye(long command, long param1, long param2, long param3) {
    return recordNumeric(my(state_), "ControlPtzFisheye", command, param1, param2, param3);
}
long CKorvessaCtrlCtrl::SetFisheyeParams(long param1, long param2, long param3, long param4, long param5) {
    return recordNumeric(my(state_), "SetFisheyeParams", param1, param2, param3, param4, param5);
}
long CKorvessaCtrlCtrl::ControlFisheye(long value) { return recordNumeric(my(state_), "ControlFisheye", value); }
long CKorvessaCtrlCtrl::SetDeNoiseParams(long param1, long param2) {
    return recordNumeric(my(state_), "SetDeNoiseParams", param1, param2);
}
long CKorvessaCtrlCtrl::ControlDeNoise(long enable) { return recordNumeric(my(state_), "ControlDeNoise", enable); }
void CKorvessaCtrlCtrl::OnFullScreenClk() { kvs::record(my(state_), "OnFullScreenClk"); }
const wchar_t* CKorvessaCtrlCtrl::GetPicSize() { return recordText(my(state_), "GetPicSize"); }
// The parameter is a short, and the journal shows what it received: a caller passing 40000 is
// journaled as -25536.
void CKorvessaCtrlCtrl::SetRegionNum(short count) { kvs::record(my(state_), "SetRegionNum", count); }
// Any non-zero answer counts as true, so a table value of 2 or -1 gives true and only 0 gives
// false.
bool CKorvessaCtrlCtrl::SetSelRegionByIndex(short index, long left, long top, long right, long bottom) {
    return recordNumeric(my(state_), "SetSelRegionByIndex", index, left, top, right, bottom) != 0;
}
void CKorvessaCtrlCtrl::DelSelReg(short index) { kvs::record(my(state_), "DelSelReg", index); }
bool CKorvessaCtrlCtrl::SetWindowTextA(const char* text) {
    return recordNumeric(my(state_), "SetWindowTextA", text) != 0;
}
// The name is the second argument, so KvsCallText reads it with arg 1; the numbers around it
// answer -1 there.
bool CKorvessaCtrlCtrl::SetRegionAttributeByIndex(short index, const char* name, long value1, long value2,
                                                  long value3, long value4) {
    return recordNumeric(my(state_), "SetRegionAttributeByIndex", index, name, value1, value2, value3, value4) != 0;
}
void CKorvessaCtrlCtrl::EnableRenderBkColor(long enable) { kvs::record(my(state_), "EnableRenderBkColor", enable); }
long CKorvessaCtrlCtrl::SetGridNum(long rows, long columns) {
    return recordNumeric(my(state_), "SetGridNum", rows, columns);
}
long CKorvessaCtrlCtrl::SetCurrentDrawId(long id) { return recordNumeric(my(state_), "SetCurrentDrawId", id); }

// ---- Configuration, language and files ----

void CKorvessaCtrlCtrl::SetLanguage(const char* language) { kvs::record(my(state_), "SetLanguage", language); }
void CKorvessaCtrlCtrl::SetHostPort(long port) { kvs::record(my(state_), "SetHostPort", port); }
void CKorvessaCtrlCtrl::SetLangFromIP(const char* address) { kvs::record(my(state_), "SetLangFromIP", address); }
void CKorvessaCtrlCtrl::SetTranslateString(const char* text) {
    kvs::record(my(state_), "SetTranslateString", text);
}
void CKorvessaCtrlCtrl::SetFilter(const char* filter) { kvs::record(my(state_), "SetFilter", filter); }
void CKorvessaCtrlCtrl::SetFilename(const char* name) { kvs::record(my(state_), "SetFilename", name); }
// The text comes from KvsSetTextAnswer and not from an earlier SetFilename. GetFilter is likewise
// independent of SetFilter.
const wchar_t* CKorvessaCtrlCtrl::GetFilename() { return recordText(my(state_), "GetFilename"); }
const wchar_t* CKorvessaCtrlCtrl::GetExportFileName() { return recordText(my(state_), "GetExportFileName"); }
// Narrowing the long answer to int loses nothing on Windows, where both have 32 bits.
int CKorvessaCtrlCtrl::SetConfigPath(long kind, const char* path) {
    return recordNumeric(my(state_), "SetConfigPath", kind, path);
}
// One text is set per function, not per kind, so kinds 1 and 2 get the same text. The second call
// also ends the validity of the pointer that the first one answered.
const wchar_t* CKorvessaCtrlCtrl::GetConfigPath(long kind) { return recordText(my(state_), "GetConfigPath", kind); }
void CKorvessaCtrlCtrl::SetCfgJScript(long kind, const char* script) {
    kvs::record(my(state_), "SetCfgJScript", kind, script);
}
const wchar_t* CKorvessaCtrlCtrl::GetFilter() { return recordText(my(state_), "GetFilter"); }
// The three texts go to the journal and the result comes from the table; nothing is written to the
// path.
long CKorvessaCtrlCtrl::WriteFile(const char* path, const char* name, const char* content) {
    return recordNumeric(my(state_), "WriteFile", path, name, content);
}
// The path is journaled and not opened; the text is whatever was set for "ReadFile".
const wchar_t* CKorvessaCtrlCtrl::ReadFile(const char* path) { return recordText(my(state_), "ReadFile", path); }
int CKorvessaCtrlCtrl::SetFuntionInfo(const char* name, const char* info) {
    return recordNumeric(my(state_), "SetFuntionInfo", name, info);
}
bool CKorvessaCtrlCtrl::SetCommonCfg(const char* kind, const char* name, const char* value) {
    return recordNumeric(my(state_), "SetCommonCfg", kind, name, value) != 0;
}
