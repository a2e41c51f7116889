// The device-session handlers whose steps go beyond one data row.
#include "analysis/AnalysisSettings.h"
#include "control/KorvessaCtrl.h"
#include "host/Plugin.h"
#include "script/Conversion.h"
#include "script/DataRows.h"

bool Plugin::LoginDeviceEx(const NPVariant* args, uint32_t count, NPVariant* result) {
    if (!control) {
        writeInt32Result(result, kLoginWithoutControlAnswer);
        return true;
    }
    if (!runCall(LoginDeviceExCall, args, count, result)) return false;
    wireLogin();
    return true;
}

// Hands the new login to playback and hooks the analysis object to the live
// view, whatever the login answered.
void Plugin::wireLogin() {
    if (playback) {
        const HWND videoWindow = control->GetVideoWndHandle();
        const long loginId = control->GetLoginID();
        const long decodePort = control->GetDecodePort(0);
        playback->SetPlayWndParam(videoWindow, loginId, 0, decodePort);
    }
    if (analysis) {
        analysis->GetDrawFunc(&drawFunc, &drawUser);
        analysis->SetVideoWnd(control->GetVideoWndHandle(), 0);
        control->SetIVSSettingDrawFunc(drawFunc, drawUser);
        control->SetIVSEventHandleFunc(analysis->GetEventHandleFunc());
    }
}

bool Plugin::SetModuleMode(const NPVariant* args, uint32_t count, NPVariant* result) {
    return runCall(SetModuleModeCall, args, count, result);
}
