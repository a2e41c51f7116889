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

const CallSpec LoginDeviceCall = {
    CallTarget::Control, 4, {S, P, S, S}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDevice(a.text(0), a.num(1), a.text(2), a.text(3));
    }};

const CallSpec LoginDeviceExCall = {
    CallTarget::Control, 5, {S, P, S, S, N}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDeviceEx(a.text(0), a.num(1), a.text(2), a.text(3), a.num16(4));
    }};

const CallSpec LoginDeviceSSLCall = {
    CallTarget::Control, 5, {S, P, S, S, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).LoginDeviceSSL(a.text(0), a.num(1), a.text(2), a.text(3), a.num16(4));
    }};

const CallSpec LogoutDeviceCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).LogoutDevice(); }};

const CallSpec ConnectRealVideoCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ConnectRealVideo(a.num(0), a.num(1)); }};

const CallSpec DisConnectRealVideoCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).DisConnectRealVideo(a.num(0)); }};

const CallSpec ConnectAllChannleCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).ConnectAllChannle(); }};

const CallSpec DisConnectAllChannelCall = {
    CallTarget::Control, 0, {}, ResultForm::Bool,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).DisConnectAllChannel(); }};

const CallSpec ConnectAllChannelExCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ConnectAllChannelEx(a.num(0)); }};

const CallSpec ControlPtzCall = {
    CallTarget::Control, 5, {N, N, N, N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        return control(p).ControlPtz(a.num(0), a.num(1), a.num(2), a.num(3), a.num(4));
    }};

// The control takes a 32-bit value here, but only its low 16 bits count.
const CallSpec ControlTalkingCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).ControlTalking(a.num16(0)); }};

const CallSpec SetDeviceModeCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDeviceMode(a.num(0), a.num(1)); }};

const CallSpec SetVolumeCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetVolume(a.num(0)); }};

const CallSpec GetVolumeCall = {
    CallTarget::Control, 0, {}, ResultForm::Int32,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).GetVolume(); }};

const CallSpec GetLoginIDCall = {
    CallTarget::Control, 0, {}, ResultForm::Int32,
    [](Plugin& p, const CallArgs&) -> CallAnswer { return control(p).GetLoginID(); }};

const CallSpec SubVideoWndCtrlCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SubVideoWndCtrl(a.num(0), a.num16(1)); }};

const CallSpec SetDelayTimeCall = {
    CallTarget::Control, 1, {N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDelayTime(a.num16(0)); }};

const CallSpec SetDelayTimeExCall = {
    CallTarget::Control, 2, {N, N}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).SetDelayTimeEx(a.num(0), a.num(1)); }};

const CallSpec GetDecodePortCall = {
    CallTarget::Control, 1, {N}, ResultForm::Int32,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).GetDecodePort(a.num(0)); }};

const CallSpec OpenAudioFileCall = {
    CallTarget::Control, 1, {ArgKind::AnsiString}, ResultForm::Bool,
    [](Plugin& p, const CallArgs& a) -> CallAnswer { return control(p).OpenAudioFile(a.text(0)); }};

// Live video or playback stops before the mode changes. The value is taken
// whatever its type, and the script always receives false.
const CallSpec SetModuleModeCall = {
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
