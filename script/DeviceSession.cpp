// Logging in and out, live video, PTZ, talk-back, volume and delay, decoding
// ports, audio files and the control's mode: each a call on the live-view control.
#include "script/DeviceSession.h"

#include "control/KorvessaCtrl.h"
#include "host/Plugin.h"

namespace {

constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;
constexpr ArgKind P = ArgKind::Port;

constexpr int32_t kDisconnectOnlyMode = 3;

CKorvessaCtrlCtrl& control(Plugin& plugin) {
    return *plugin.control;
}

}  // namespace

const CallRow LoginDeviceCall = {
    CallTarget::Control, 4, {S, P, S, S}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDevice(a.text(0), a.num(1), a.text(2), a.text(3));
    }};

const CallRow LoginDeviceExCall = {
    CallTarget::Control, 5, {S, P, S, S, N}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDeviceEx(a.text(0), a.num(1), a.text(2), a.text(3), a.num16(4));
    }};

const CallRow LoginDeviceSSLCall = {
    CallTarget::Control, 5, {S, P, S, S, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDeviceSSL(a.text(0), a.num(1), a.text(2), a.text(3), a.num16(4));
    }};

const CallRow LogoutDeviceCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).LogoutDevice(); }};

const CallRow ConnectRealVideoCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ConnectRealVideo(a.num(0), a.num(1)); }};

const CallRow DisConnectRealVideoCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).DisConnectRealVideo(a.num(0)); }};

const CallRow ConnectAllChannleCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).ConnectAllChannle(); }};

const CallRow DisConnectAllChannelCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).DisConnectAllChannel(); }};

const CallRow ConnectAllChannelExCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ConnectAllChannelEx(a.num(0)); }};

const CallRow ControlPtzCall = {
    CallTarget::Control, 5, {N, N, N, N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).ControlPtz(a.num(0), a.num(1), a.num(2), a.num(3), a.num(4));
    }};

// The control takes a 32-bit value here, but only its low 16 bits count.
const CallRow ControlTalkingCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ControlTalking(a.num16(0)); }};

const CallRow SetDeviceModeCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDeviceMode(a.num(0), a.num(1)); }};

const CallRow SetVolumeCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetVolume(a.num(0)); }};

const CallRow GetVolumeCall = {
    CallTarget::Control, 0, {}, ResultForm::Int32,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).GetVolume(); }};

const CallRow GetLoginIDCall = {
    CallTarget::Control, 0, {}, ResultForm::Int32,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).GetLoginID(); }};

const CallRow SubVideoWndCtrlCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SubVideoWndCtrl(a.num(0), a.num16(1)); }};

const CallRow SetDelayTimeCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDelayTime(a.num16(0)); }};

const CallRow SetDelayTimeExCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDelayTimeEx(a.num(0), a.num(1)); }};

const CallRow GetDecodePortCall = {
    CallTarget::Control, 1, {N}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).GetDecodePort(a.num(0)); }};

const CallRow OpenAudioFileCall = {
    CallTarget::Control, 1, {ArgKind::AnsiString}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).OpenAudioFile(a.text(0)); }};

// Live video or playback stops before the mode changes. The value is taken
// whatever its type, and the script always receives false.
const CallRow SetModuleModeCall = {
    CallTarget::Control, 1, {ArgKind::AnyNumber}, ResultForm::None,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        const int32_t mode = a.num(0);
        if (mode == kDisconnectOnlyMode || !p.playback) {
            control(p).DisConnectAllChannel();
        } else {
            p.playback->StopPlayBack();
        }
        control(p).SetModuleMode(mode);
        return CallAnswer();
    }};
