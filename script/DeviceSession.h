// Data rows of the device-session and live-view methods, for the method table.
#pragma once

#include "script/CallSpec.h"

extern const CallSpec LoginDeviceCall;
extern const CallSpec LoginDeviceExCall;  // served by Plugin::LoginDeviceEx, which wires the login
extern const CallSpec LoginDeviceSSLCall;
extern const CallSpec LogoutDeviceCall;
extern const CallSpec ConnectRealVideoCall;
extern const CallSpec DisConnectRealVideoCall;
extern const CallSpec ConnectAllChannleCall;
extern const CallSpec DisConnectAllChannelCall;
extern const CallSpec ConnectAllChannelExCall;
extern const CallSpec ControlPtzCall;
extern const CallSpec ControlTalkingCall;
extern const CallSpec SetDeviceModeCall;
extern const CallSpec SetVolumeCall;
extern const CallSpec GetVolumeCall;
extern const CallSpec GetLoginIDCall;
extern const CallSpec SubVideoWndCtrlCall;
extern const CallSpec SetDelayTimeCall;
extern const CallSpec SetDelayTimeExCall;
extern const CallSpec GetDecodePortCall;
extern const CallSpec OpenAudioFileCall;
extern const CallSpec SetModuleModeCall;  // served by Plugin::SetModuleMode
