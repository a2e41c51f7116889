#include "script/MethodTable.h"

#include "host/HostFuncs.h"
#include "script/Conversion.h"
#include "script/DeviceSession.h"

namespace {

constexpr int32_t M = MethodKindMethod;
constexpr int32_t W = MethodKindWritable;

}  // namespace

// Rows without a handler are known names whose calls are not served yet.
MethodEntry MethodTable[kMethodCount] = {
    {M, "AddEventListener", nullptr, &Plugin::AddEventListener},
    {M, "SetTranslateString", nullptr, nullptr},
    {W, "lVideoWindNum", nullptr, nullptr},
    {W, "SetLanguage", nullptr, nullptr},
    {W, "SetHostPort", nullptr, nullptr},
    {W, "SetLangFromIP", nullptr, nullptr},
    {W, "VideoWindBarColor", nullptr, nullptr},
    {W, "VideoWindTextColor", nullptr, nullptr},
    {W, "IsShowPreviewBtn", nullptr, nullptr},
    {M, "SetFilter", nullptr, nullptr},
    {M, "SetFilename", nullptr, nullptr},
    {M, "GetFilename", nullptr, nullptr},
    {M, "GetExportFileName", nullptr, nullptr},
    {M, "LoginDevice", nullptr, &Plugin::forward<LoginDeviceCall>},
    {M, "ConnectRealVideo", nullptr, &Plugin::forward<ConnectRealVideoCall>},
    {M, "DisConnectRealVideo", nullptr, &Plugin::forward<DisConnectRealVideoCall>},
    {M, "ControlPtz", nullptr, &Plugin::forward<ControlPtzCall>},
    {M, "SetColor", nullptr, nullptr},
    {M, "LogoutDevice", nullptr, &Plugin::forward<LogoutDeviceCall>},
    {M, "GetColor", nullptr, nullptr},
    {M, "ControlTalking", nullptr, &Plugin::forward<ControlTalkingCall>},
    {M, "ShowBurning", nullptr, &Plugin::acknowledgeCall},
    {M, "GetDevConfig", nullptr, &Plugin::acknowledgeCall},
    {M, "CloseLocalPlay", nullptr, &Plugin::acknowledgeCall},
    {M, "ConnectAllChannle", nullptr, &Plugin::forward<ConnectAllChannleCall>},
    {M, "DisConnectAllChannel", nullptr, &Plugin::forward<DisConnectAllChannelCall>},
    {M, "SetDeviceMode", nullptr, &Plugin::forward<SetDeviceModeCall>},
    {M, "LoginDeviceEx", nullptr, &Plugin::LoginDeviceEx},
    {M, "LoginDeviceSSL", nullptr, &Plugin::forward<LoginDeviceSSLCall>},
    {M, "ConnectAllChannelEx", nullptr, &Plugin::forward<ConnectAllChannelExCall>},
    {M, "CtlAlarmOut", nullptr, &Plugin::acknowledgeCall},
    {M, "setLangUrl", nullptr, &Plugin::acknowledgeCall},
    {M, "SetVolume", nullptr, &Plugin::forward<SetVolumeCall>},
    {M, "GetVolume", nullptr, &Plugin::forward<GetVolumeCall>},
    {M, "GetLoginID", nullptr, &Plugin::forward<GetLoginIDCall>},
    {M, "SubVideoWndCtrl", nullptr, &Plugin::forward<SubVideoWndCtrlCall>},
    {M, "SetConfigPath", nullptr, nullptr},
    {M, "GetConfigPath", nullptr, nullptr},
    {M, "GetConvertStringFunc", nullptr, &Plugin::acknowledgeCall},
    {M, "SetAFEnable", nullptr, nullptr},
    {M, "GetObjectIndex", nullptr, nullptr},
    {M, "SetAutoChange", nullptr, &Plugin::acknowledgeCall},
    {M, "SwitchOSDMenu", nullptr, nullptr},
    {M, "ControlOSDMenu", nullptr, nullptr},
    {M, "SetCfgJScript", nullptr, nullptr},
    {M, "ShowSave", nullptr, &Plugin::requestFileDialog<2>},
    {M, "ShowOpen", nullptr, &Plugin::requestFileDialog<1>},
    {M, "GetFilter", nullptr, nullptr},
    {M, "ShowFileBrowse", nullptr, &Plugin::requestFileDialog<3>},
    {M, "WriteFile", nullptr, nullptr},
    {M, "ReadFile", nullptr, nullptr},
    {M, "ControlPtzFisheye", nullptr, nullptr},
    {M, "SetFisheyeParams", nullptr, nullptr},
    {M, "ControlFisheye", nullptr, nullptr},
    {M, "SetDeNoiseParams", nullptr, nullptr},
    {M, "ControlDeNoise", nullptr, nullptr},
    {M, "SetDelayTime", nullptr, &Plugin::forward<SetDelayTimeCall>},
    {M, "SetDelayTimeEx", nullptr, &Plugin::forward<SetDelayTimeExCall>},
    {M, "OnFullScreenClk", nullptr, nullptr},
    {M, "GetPicSize", nullptr, nullptr},
    {M, "SetRegionNum", nullptr, nullptr},
    {M, "SetSelRegionByIndex", nullptr, nullptr},
    {M, "DelSelReg", nullptr, nullptr},
    {M, "SetWindowText", nullptr, nullptr},
    {M, "SetRegionAttributeByIndex", nullptr, nullptr},
    {M, "SetVideoAnalyseInfo", nullptr, nullptr},
    {M, "ShowConfigWnd", nullptr, nullptr},
    {M, "ShowIVSDlg", nullptr, nullptr},
    {M, "SetCurDirection", nullptr, nullptr},
    {M, "SetCurName", nullptr, nullptr},
    {M, "ReDrawCurShape", nullptr, nullptr},
    {M, "DeleteShape", nullptr, nullptr},
    {M, "SetCurShape", nullptr, nullptr},
    {M, "SetMaxPntNum", nullptr, nullptr},
    {M, "SetFilterAndModeType", nullptr, nullptr},
    {M, "SetIVSConfig", nullptr, nullptr},
    {M, "SetCurPtzID", nullptr, nullptr},
    {M, "SetCurEnable", nullptr, nullptr},
    {M, "AddShape", nullptr, nullptr},
    {M, "SetModuleIndex", nullptr, nullptr},
    {M, "AddExcludeRegion", nullptr, nullptr},
    {M, "DelExcludeRegion", nullptr, nullptr},
    {M, "SetCurModule", nullptr, nullptr},
    {M, "AddDetectionRegion", nullptr, nullptr},
    {M, "DelDetectRegionShape", nullptr, nullptr},
    {M, "PlayBackByRecordFileEx", nullptr, nullptr},
    {M, "PausePlayBack", nullptr, nullptr},
    {M, "ResumePlayBack", nullptr, nullptr},
    {M, "StopPlayBack", nullptr, nullptr},
    {M, "FastPlayBack", nullptr, nullptr},
    {M, "SlowPlayBack", nullptr, nullptr},
    {M, "SingleFramePlayBack", nullptr, nullptr},
    {M, "PlayStopSound", nullptr, nullptr},
    {M, "PlaySetVolume", nullptr, nullptr},
    {M, "PlayOpenSound", nullptr, nullptr},
    {M, "DownloadByRecordFile", nullptr, nullptr},
    {M, "StopDownload", nullptr, nullptr},
    {M, "GetPlaybackMsg", nullptr, nullptr},
    {M, "DownloadByTime", nullptr, nullptr},
    {M, "GetPlayTime", nullptr, nullptr},
    {M, "EnableRenderBkColor", nullptr, nullptr},
    {M, "GetDecodePort", nullptr, &Plugin::forward<GetDecodePortCall>},
    {M, "OpenAudioFile", nullptr, &Plugin::forward<OpenAudioFileCall>},
    {M, "SetModuleMode", nullptr, &Plugin::SetModuleMode},
    {M, "SetGridNum", nullptr, nullptr},
    {M, "SetFuntionInfo", nullptr, nullptr},
    {M, "SetCurrentDrawId", nullptr, nullptr},
    {M, "SetCommonCfg", nullptr, nullptr},
};

MethodIndexTable MethodIndex = {{}, 2654435761u, false};

namespace {

constexpr int kMultipliersTried = 4096;
static_assert(kMethodCount < 255, "a slot holds a row number plus one in a byte");

// Places every row with the current multiplier; answers false when two
// different keys met and `ownSlots` asked that they must not.
bool placeRows(bool ownSlots) {
    for (uint8_t& slot : MethodIndex.slots) slot = 0;
    for (int rowNumber = 0; rowNumber < kMethodCount; ++rowNumber) {
        const MethodEntry& row = MethodTable[rowNumber];
        if (!row.id) continue;  // a name the host gave no identifier for is never found
        for (unsigned slot = methodSlotOf(row.id, row.kind);; slot = (slot + 1) % kMethodIndexSlots) {
            const uint8_t held = MethodIndex.slots[slot];
            if (held == 0) {
                MethodIndex.slots[slot] = static_cast<uint8_t>(rowNumber + 1);
                break;
            }
            const MethodEntry& holder = MethodTable[held - 1];
            if (holder.id == row.id && holder.kind == row.kind) break;  // the first row keeps the key
            if (ownSlots) return false;
        }
    }
    return true;
}

}  // namespace

void fillMethodIdentifiers() {
    for (MethodEntry& row : MethodTable) row.id = NPN_GetStringIdentifier(row.name);
    uint32_t candidate = 2654435761u;
    for (int attempt = 0; attempt < kMultipliersTried; ++attempt) {
        MethodIndex.multiplier = candidate | 1u;
        if (placeRows(true)) {
            MethodIndex.ownSlots = true;
            return;
        }
        candidate = candidate * 1664525u + 1013904223u;
    }
    MethodIndex.multiplier = 2654435761u;
    MethodIndex.ownSlots = false;
    placeRows(false);
}

// A null npp is a script object whose instance has gone; it is answered like a
// handle without a Plugin, touching neither.
bool dispatchMethod(NPP npp, NPIdentifier id, int32_t kind, const NPVariant* args, uint32_t count,
                    NPVariant* result) {
    NPVariant scratch;
    NPVariant* answer = result ? result : &scratch;
    writeBoolResult(answer, false);

    const MethodEntry* row = kind == MethodKindDefault ? &MethodTable[0] : findMethod(id, kind);
    if (!row || !row->handler) return false;
    if (!npp || !npp->pdata) return false;
    Plugin* plugin = static_cast<Plugin*>(npp->pdata);
    const bool served = (plugin->*row->handler)(args, count, answer);

    // An assignment's result never reaches the script; text written there is ours to free.
    if (answer == &scratch && scratch.type == NPVariantType_String) {
        NPN_MemFree(const_cast<NPUTF8*>(scratch.value.stringValue.UTF8Characters));
    }
    return served;
}

bool Plugin::acknowledgeCall(const NPVariant*, uint32_t, NPVariant*) {
    return true;
}
