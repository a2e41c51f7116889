// Data rows of the device-session and live-view methods, for the method table.
#pragma once

#include "script/CallRow.h"

extern const CallRow LoginDeviceCall;
extern const CallRow LoginDeviceExCall;  // served by Plugin::LoginDeviceEx, which wires the login
// What "LoginDeviceEx" answers at once on an instance without a control: the
// page can tell a control that is not ready from a failed login.
constexpr int32_t kLoginWithoutControlAnswer = -3;
extern const CallRow LoginDeviceSSLCall;
extern const CallRow LogoutDeviceCall;
extern const CallRow ConnectRealVideoCall;
extern const CallRow DisConnectRealVideoCall;
extern const CallRow ConnectAllChannleCall;
extern const CallRow DisConnectAllChannelCall;
extern const CallRow ConnectAllChannelExCall;
extern const CallRow ControlPtzCall;
extern const CallRow ControlTalkingCall;
extern const CallRow SetDeviceModeCall;
extern const CallRow SetVolumeCall;
extern const CallRow GetVolumeCall;
extern const CallRow GetLoginIDCall;
extern const CallRow SubVideoWndCtrlCall;
extern const CallRow SetDelayTimeCall;
extern const CallRow SetDelayTimeExCall;
extern const CallRow GetDecodePortCall;
extern const CallRow OpenAudioFileCall;
extern const CallRow SetModuleModeCall;  // served by Plugin::SetModuleMode
