#include "script/MethodTable.h"

#include "script/MethodIndex.h"

#include "host/HostFuncs.h"
#include "script/Conversion.h"
#include "script/AnalysisDrawing.h"
#include "script/ConfigurationFiles.h"
#include "script/DeviceSession.h"
#include "script/DisplayImage.h"
#include "script/PlaybackDownload.h"

namespace {

constexpr int32_t M = MethodKindMethod;
constexpr int32_t W = MethodKindWritable;

}  // namespace

MethodEntry MethodTable[kMethodCount] = {
    {M, "AddEventListener", nullptr, &Plugin::AddEventListener},
    {M, "SetTranslateString", nullptr, &Plugin::forward<SetTranslateStringCall>},
    {W, "lVideoWindNum", nullptr, &Plugin::forward<lVideoWindNumCall>},
    {W, "SetLanguage", nullptr, &Plugin::forward<SetLanguageCall>},
    {W, "SetHostPort", nullptr, &Plugin::forward<SetHostPortCall>},
    {W, "SetLangFromIP", nullptr, &Plugin::forward<SetLangFromIPCall>},
    {W, "VideoWindBarColor", nullptr, &Plugin::forward<VideoWindBarColorCall>},
    {W, "VideoWindTextColor", nullptr, &Plugin::forward<VideoWindTextColorCall>},
    {W, "IsShowPreviewBtn", nullptr, &Plugin::forward<IsShowPreviewBtnCall>},
    {M, "SetFilter", nullptr, &Plugin::forward<SetFilterCall>},
    {M, "SetFilename", nullptr, &Plugin::forward<SetFilenameCall>},
    {M, "GetFilename", nullptr, &Plugin::forward<GetFilenameCall>},
    {M, "GetExportFileName", nullptr, &Plugin::forward<GetExportFileNameCall>},
    {M, "LoginDevice", nullptr, &Plugin::forward<LoginDeviceCall>},
    {M, "ConnectRealVideo", nullptr, &Plugin::forward<ConnectRealVideoCall>},
    {M, "DisConnectRealVideo", nullptr, &Plugin::forward<DisConnectRealVideoCall>},
    {M, "ControlPtz", nullptr, &Plugin::forward<ControlPtzCall>},
    {M, "SetColor", nullptr, &Plugin::forward<SetColorCall>},
    {M, "LogoutDevice", nullptr, &Plugin::forward<LogoutDeviceCall>},
    {M, "GetColor", nullptr, &Plugin::forward<GetColorCall>},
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
    {M, "SetConfigPath", nullptr, &Plugin::forward<SetConfigPathCall>},
    {M, "GetConfigPath", nullptr, &Plugin::forward<GetConfigPathCall>},
    {M, "GetConvertStringFunc", nullptr, &Plugin::acknowledgeCall},
    {M, "SetAFEnable", nullptr, &Plugin::forward<SetAFEnableCall>},
    {M, "GetObjectIndex", nullptr, &Plugin::forward<GetObjectIndexCall>},
    {M, "SetAutoChange", nullptr, &Plugin::acknowledgeCall},
    {M, "SwitchOSDMenu", nullptr, &Plugin::forward<SwitchOSDMenuCall>},
    {M, "ControlOSDMenu", nullptr, &Plugin::forward<ControlOSDMenuCall>},
    {M, "SetCfgJScript", nullptr, &Plugin::forward<SetCfgJScriptCall>},
    {M, "ShowSave", nullptr, &Plugin::requestFileDialog<2>},
    {M, "ShowOpen", nullptr, &Plugin::requestFileDialog<1>},
    {M, "GetFilter", nullptr, &Plugin::forward<GetFilterCall>},
    {M, "ShowFileBrowse", nullptr, &Plugin::requestFileDialog<3>},
    {M, "WriteFile", nullptr, &Plugin::forward<WriteFileCall>},
    {M, "ReadFile", nullptr, &Plugin::forward<ReadFileCall>},
    {M, "ControlPtzFisheye", nullptr, &Plugin::forward<ControlPtzFisheyeCall>},
    {M, "SetFisheyeParams", nullptr, &Plugin::forward<SetFisheyeParamsCall>},
    {M, "ControlFisheye", nullptr, &Plugin::forward<ControlFisheyeCall>},
    {M, "SetDeNoiseParams", nullptr, &Plugin::forward<SetDeNoiseParamsCall>},
    {M, "ControlDeNoise", nullptr, &Plugin::forward<ControlDeNoiseCall>},
    {M, "SetDelayTime", nullptr, &Plugin::forward<SetDelayTimeCall>},
    {M, "SetDelayTimeEx", nullptr, &Plugin::forward<SetDelayTimeExCall>},
    {M, "OnFullScreenClk", nullptr, &Plugin::forward<OnFullScreenClkCall>},
    {M, "GetPicSize", nullptr, &Plugin::forward<GetPicSizeCall>},
    {M, "SetRegionNum", nullptr, &Plugin::forward<SetRegionNumCall>},
    {M, "SetSelRegionByIndex", nullptr, &Plugin::forward<SetSelRegionByIndexCall>},
    {M, "DelSelReg", nullptr, &Plugin::forward<DelSelRegCall>},
    {M, "SetWindowText", nullptr, &Plugin::forward<SetWindowTextCall>},
    {M, "SetRegionAttributeByIndex", nullptr, &Plugin::forward<SetRegionAttributeByIndexCall>},
    {M, "SetVideoAnalyseInfo", nullptr, &Plugin::forward<SetVideoAnalyseInfoCall>},
    {M, "ShowConfigWnd", nullptr, &Plugin::ShowConfigWnd},
    {M, "ShowIVSDlg", nullptr, &Plugin::forward<ShowIVSDlgCall>},
    {M, "SetCurDirection", nullptr, &Plugin::forward<SetCurDirectionCall>},
    {M, "SetCurName", nullptr, &Plugin::forward<SetCurNameCall>},
    {M, "ReDrawCurShape", nullptr, &Plugin::forward<ReDrawCurShapeCall>},
    {M, "DeleteShape", nullptr, &Plugin::forward<DeleteShapeCall>},
    {M, "SetCurShape", nullptr, &Plugin::forward<SetCurShapeCall>},
    {M, "SetMaxPntNum", nullptr, &Plugin::forward<SetMaxPntNumCall>},
    {M, "SetFilterAndModeType", nullptr, &Plugin::forward<SetFilterAndModeTypeCall>},
    {M, "SetIVSConfig", nullptr, &Plugin::forward<SetIVSConfigCall>},
    {M, "SetCurPtzID", nullptr, &Plugin::forward<SetCurPtzIDCall>},
    {M, "SetCurEnable", nullptr, &Plugin::forward<SetCurEnableCall>},
    {M, "AddShape", nullptr, &Plugin::forward<AddShapeCall>},
    {M, "SetModuleIndex", nullptr, &Plugin::forward<SetModuleIndexCall>},
    {M, "AddExcludeRegion", nullptr, &Plugin::forward<AddExcludeRegionCall>},
    {M, "DelExcludeRegion", nullptr, &Plugin::forward<DelExcludeRegionCall>},
    {M, "SetCurModule", nullptr, &Plugin::forward<SetCurModuleCall>},
    {M, "AddDetectionRegion", nullptr, &Plugin::forward<AddDetectionRegionCall>},
    {M, "DelDetectRegionShape", nullptr, &Plugin::forward<DelDetectRegionShapeCall>},
    {M, "PlayBackByRecordFileEx", nullptr, &Plugin::forward<PlayBackByRecordFileExCall>},
    {M, "PausePlayBack", nullptr, &Plugin::forward<PausePlayBackCall>},
    {M, "ResumePlayBack", nullptr, &Plugin::forward<ResumePlayBackCall>},
    {M, "StopPlayBack", nullptr, &Plugin::forward<StopPlayBackCall>},
    {M, "FastPlayBack", nullptr, &Plugin::forward<FastPlayBackCall>},
    {M, "SlowPlayBack", nullptr, &Plugin::forward<SlowPlayBackCall>},
    {M, "SingleFramePlayBack", nullptr, &Plugin::forward<SingleFramePlayBackCall>},
    {M, "PlayStopSound", nullptr, &Plugin::forward<PlayStopSoundCall>},
    {M, "PlaySetVolume", nullptr, &Plugin::forward<PlaySetVolumeCall>},
    {M, "PlayOpenSound", nullptr, &Plugin::forward<PlayOpenSoundCall>},
    {M, "DownloadByRecordFile", nullptr, &Plugin::forward<DownloadByRecordFileCall>},
    {M, "StopDownload", nullptr, &Plugin::forward<StopDownloadCall>},
    {M, "GetPlaybackMsg", nullptr, &Plugin::forward<GetPlaybackMsgCall>},
    {M, "DownloadByTime", nullptr, &Plugin::forward<DownloadByTimeCall>},
    {M, "GetPlayTime", nullptr, &Plugin::forward<GetPlayTimeCall>},
    {M, "EnableRenderBkColor", nullptr, &Plugin::forward<EnableRenderBkColorCall>},
    {M, "GetDecodePort", nullptr, &Plugin::forward<GetDecodePortCall>},
    {M, "OpenAudioFile", nullptr, &Plugin::forward<OpenAudioFileCall>},
    {M, "SetModuleMode", nullptr, &Plugin::SetModuleMode},
    {M, "SetGridNum", nullptr, &Plugin::forward<SetGridNumCall>},
    {M, "SetFuntionInfo", nullptr, &Plugin::forward<SetFuntionInfoCall>},
    {M, "SetCurrentDrawId", nullptr, &Plugin::forward<SetCurrentDrawIdCall>},
    {M, "SetCommonCfg", nullptr, &Plugin::forward<SetCommonCfgCall>},
};

void fillMethodIdentifiers() {
    for (MethodEntry& row : MethodTable) row.id = NPN_GetStringIdentifier(row.name);
    buildMethodIndex();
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
