#include "stress/PageNames.h"

namespace stress {

const PageName kPageNames[kPageNameCount] = {
    {"AddEventListener", false}, {"SetTranslateString", false}, {"lVideoWindNum", true},
    {"SetLanguage", true}, {"SetHostPort", true}, {"SetLangFromIP", true},
    {"VideoWindBarColor", true}, {"VideoWindTextColor", true}, {"IsShowPreviewBtn", true},
    {"SetFilter", false}, {"SetFilename", false}, {"GetFilename", false},
    {"GetExportFileName", false}, {"LoginDevice", false}, {"ConnectRealVideo", false},
    {"DisConnectRealVideo", false}, {"ControlPtz", false}, {"SetColor", false},
    {"LogoutDevice", false}, {"GetColor", false}, {"ControlTalking", false},
    {"ShowBurning", false}, {"GetDevConfig", false}, {"CloseLocalPlay", false},
    {"ConnectAllChannle", false}, {"DisConnectAllChannel", false}, {"SetDeviceMode", false},
    {"LoginDeviceEx", false}, {"LoginDeviceSSL", false}, {"ConnectAllChannelEx", false},
    {"CtlAlarmOut", false}, {"setLangUrl", false}, {"SetVolume", false},
    {"GetVolume", false}, {"GetLoginID", false}, {"SubVideoWndCtrl", false},
    {"SetConfigPath", false}, {"GetConfigPath", false}, {"GetConvertStringFunc", false},
    {"SetAFEnable", false}, {"GetObjectIndex", false}, {"SetAutoChange", false},
    {"SwitchOSDMenu", false}, {"ControlOSDMenu", false}, {"SetCfgJScript", false},
    {"ShowSave", false}, {"ShowOpen", false}, {"GetFilter", false},
    {"ShowFileBrowse", false}, {"WriteFile", false}, {"ReadFile", false},
    {"ControlPtzFisheye", false}, {"SetFisheyeParams", false}, {"ControlFisheye", false},
    {"SetDeNoiseParams", false}, {"ControlDeNoise", false}, {"SetDelayTime", false},
    {"SetDelayTimeEx", false}, {"OnFullScreenClk", false}, {"GetPicSize", false},
    {"SetRegionNum", false}, {"SetSelRegionByIndex", false}, {"DelSelReg", false},
    {"SetWindowText", false}, {"SetRegionAttributeByIndex", false}, {"SetVideoAnalyseInfo", false},
    {"ShowConfigWnd", false}, {"ShowIVSDlg", false}, {"SetCurDirection", false},
    {"SetCurName", false}, {"ReDrawCurShape", false}, {"DeleteShape", false},
    {"SetCurShape", false}, {"SetMaxPntNum", false}, {"SetFilterAndModeType", false},
    {"SetIVSConfig", false}, {"SetCurPtzID", false}, {"SetCurEnable", false},
    {"AddShape", false}, {"SetModuleIndex", false}, {"AddExcludeRegion", false},
    {"DelExcludeRegion", false}, {"SetCurModule", false}, {"AddDetectionRegion", false},
    {"DelDetectRegionShape", false}, {"PlayBackByRecordFileEx", false}, {"PausePlayBack", false},
    {"ResumePlayBack", false}, {"StopPlayBack", false}, {"FastPlayBack", false},
    {"SlowPlayBack", false}, {"SingleFramePlayBack", false}, {"PlayStopSound", false},
    {"PlaySetVolume", false}, {"PlayOpenSound", false}, {"DownloadByRecordFile", false},
    {"StopDownload", false}, {"GetPlaybackMsg", false}, {"DownloadByTime", false},
    {"GetPlayTime", false}, {"EnableRenderBkColor", false}, {"GetDecodePort", false},
    {"OpenAudioFile", false}, {"SetModuleMode", false}, {"SetGridNum", false},
    {"SetFuntionInfo", false}, {"SetCurrentDrawId", false}, {"SetCommonCfg", false},
};

const char* const kEventNames[kEventNameCount] = {
    "StateChanged",     "DeviceDisconnected", "ReturnWindInfo",   "ReturnPlayState",
    "ReturnDevInfo",    "Talk",               "DeviceReconnected", "RButtonDown",
    "ConfigJScript",    "RegionChanged",      "OutPutShapeRect",  "OutPutModuleRect",
    "OutPutFilterRect", "OutPutGlobalRect",   "ResolutionChange", "PlaybackRecordfileFailed",
    "RecordDiskFull",   "FileDialogInfo",     "VideoMouseEvent",  "OutPutStringInfo",
};

const int32_t kStatusSubCodes[9] = {0, 1, 2, 3, 4, 5, 11, 20, 125};

}  // namespace stress
