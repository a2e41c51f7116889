// Logging in and out, live video, PTZ, talk-back, volume and delay, decoding
// ports, audio files and the control's mode: each a call on the live-view control.
#include "script/DataRows.h"

#include "script/MemberRow.h"

namespace {

constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;
constexpr ArgKind P = ArgKind::Port;

constexpr int32_t kDisconnectOnlyMode = 3;

typedef CKorvessaCtrlCtrl C;

}  // namespace

const CallRow LoginDeviceCall = memberRow<&C::LoginDevice, S, P, S, S>(ResultForm::Int32);
const CallRow LoginDeviceExCall = memberRow<&C::LoginDeviceEx, S, P, S, S, N>(ResultForm::Int32);
const CallRow LoginDeviceSSLCall = memberRow<&C::LoginDeviceSSL, S, P, S, S, N>(ResultForm::Bool);
const CallRow LogoutDeviceCall = memberRow<&C::LogoutDevice>(ResultForm::Bool);
const CallRow ConnectRealVideoCall = memberRow<&C::ConnectRealVideo, N, N>(ResultForm::Bool);
const CallRow DisConnectRealVideoCall = memberRow<&C::DisConnectRealVideo, N>(ResultForm::Bool);
const CallRow ConnectAllChannleCall = memberRow<&C::ConnectAllChannle>(ResultForm::Bool);
const CallRow DisConnectAllChannelCall = memberRow<&C::DisConnectAllChannel>(ResultForm::Bool);
const CallRow ConnectAllChannelExCall = memberRow<&C::ConnectAllChannelEx, N>(ResultForm::Bool);
const CallRow ControlPtzCall = memberRow<&C::ControlPtz, N, N, N, N, N>(ResultForm::Bool);
// The control takes a 32-bit value here, but only its low 16 bits count.
const CallRow ControlTalkingCall = memberRow<&C::ControlTalking, ArgKind::Low16>(ResultForm::Bool);
const CallRow SetDeviceModeCall = memberRow<&C::SetDeviceMode, N, N>(ResultForm::Bool);
const CallRow SetVolumeCall = memberRow<&C::SetVolume, N>(ResultForm::Bool);
const CallRow GetVolumeCall = memberRow<&C::GetVolume>(ResultForm::Int32);
const CallRow GetLoginIDCall = memberRow<&C::GetLoginID>(ResultForm::Int32);
const CallRow SubVideoWndCtrlCall = memberRow<&C::SubVideoWndCtrl, N, N>(ResultForm::Bool);
const CallRow SetDelayTimeCall = memberRow<&C::SetDelayTime, N>(ResultForm::Bool);
const CallRow SetDelayTimeExCall = memberRow<&C::SetDelayTimeEx, N, N>(ResultForm::Bool);
const CallRow GetDecodePortCall = memberRow<&C::GetDecodePort, N>(ResultForm::Int32);
const CallRow OpenAudioFileCall = memberRow<&C::OpenAudioFile, ArgKind::AnsiString>(ResultForm::Bool);

// Live video or playback stops before the mode changes. The value is taken
// whatever its type, and the script always receives false.
const CallRow SetModuleModeCall = {
    CallTarget::Control, 1, {ArgKind::AnyNumber}, ResultForm::None,
    [](Plugin& p, const CallArgs& a) -> CallAnswer {
        const int32_t mode = a.num(0);
        if (mode == kDisconnectOnlyMode || !p.playback) {
            p.control->DisConnectAllChannel();
        } else {
            p.playback->StopPlayBack();
        }
        p.control->SetModuleMode(mode);
        return CallAnswer();
    }};
