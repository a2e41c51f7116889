#include "apidoc/HandlerNotes.h"

#include <string>

#include "script/AnalysisDrawing.h"
#include "script/ConfigurationFiles.h"
#include "script/DeviceSession.h"
#include "script/DisplayImage.h"
#include "script/PlaybackDownload.h"

namespace {

template <const CallRow& Row>
constexpr HandlerNote forwards() {
    return {&Plugin::forward<Row>, HandlerTakes::Row, &Row, nullptr, nullptr};
}

const std::string kLoginWithoutControl = "the number " + std::to_string(kLoginWithoutControlAnswer) +
                                         ", at once and whatever the arguments";

const HandlerNote kNotes[] = {
    {&Plugin::AddEventListener, HandlerTakes::Listener, nullptr,
     "Registers `listener` for the event `eventName`, replacing the listener registered before under that name. "
     "A name that is not an event name is accepted and ignored.",
     nullptr},
    {&Plugin::acknowledgeCall, HandlerTakes::Nothing, nullptr,
     "Does nothing: the name is kept for pages written for earlier releases.", nullptr},
    {&Plugin::LoginDeviceEx, HandlerTakes::Row, &LoginDeviceExCall,
     "After the login, whatever it answered, hands the login to the playback control (the live view's video "
     "window, login ID and decoding port) and hooks the analysis object to the live view. Playback and analysis "
     "drawing follow a login made this way.",
     kLoginWithoutControl.c_str()},
    {&Plugin::SetModuleMode, HandlerTakes::Row, &SetModuleModeCall,
     "Stops what plays first: mode 3, or an instance without playback control, disconnects every live channel; "
     "any other mode stops playback. Then switches the live-view control to `mode`.",
     nullptr},
    {&Plugin::ShowConfigWnd, HandlerTakes::Nothing, nullptr,
     "Shows a message box titled \"ShowConfigWnd\" and returns when the user closes it.", nullptr},
    {&Plugin::requestFileDialog<1>, HandlerTakes::Nothing, nullptr,
     "Asks for the control's open dialog, which opens after the call has returned. The chosen file arrives as the "
     "`FileDialogInfo` event. Before the plug-in has its window the request is lost.",
     nullptr},
    {&Plugin::requestFileDialog<2>, HandlerTakes::Nothing, nullptr,
     "Asks for the control's save dialog, which opens after the call has returned. The chosen file arrives as the "
     "`FileDialogInfo` event. Before the plug-in has its window the request is lost.",
     nullptr},
    {&Plugin::requestFileDialog<3>, HandlerTakes::Nothing, nullptr,
     "Asks for the control's folder browser, which opens after the call has returned. The choice arrives as the "
     "`FileDialogInfo` event. Before the plug-in has its window the request is lost.",
     nullptr},

    // Device session and live view
    forwards<LoginDeviceCall>(),
    forwards<LoginDeviceSSLCall>(),
    forwards<LogoutDeviceCall>(),
    forwards<ConnectRealVideoCall>(),
    forwards<DisConnectRealVideoCall>(),
    forwards<ConnectAllChannleCall>(),
    forwards<DisConnectAllChannelCall>(),
    forwards<ConnectAllChannelExCall>(),
    forwards<ControlPtzCall>(),
    forwards<ControlTalkingCall>(),
    forwards<SetDeviceModeCall>(),
    forwards<SetVolumeCall>(),
    forwards<GetVolumeCall>(),
    forwards<GetLoginIDCall>(),
    forwards<SubVideoWndCtrlCall>(),
    forwards<SetDelayTimeCall>(),
    forwards<SetDelayTimeExCall>(),
    forwards<GetDecodePortCall>(),
    forwards<OpenAudioFileCall>(),

    // Display and image processing
    forwards<lVideoWindNumCall>(),
    forwards<VideoWindBarColorCall>(),
    forwards<VideoWindTextColorCall>(),
    forwards<IsShowPreviewBtnCall>(),
    forwards<SetColorCall>(),
    forwards<GetColorCall>(),
    forwards<SetAFEnableCall>(),
    forwards<GetObjectIndexCall>(),
    forwards<SwitchOSDMenuCall>(),
    forwards<ControlOSDMenuCall>(),
    forwards<ControlPtzFisheyeCall>(),
    forwards<SetFisheyeParamsCall>(),
    forwards<ControlFisheyeCall>(),
    forwards<SetDeNoiseParamsCall>(),
    forwards<ControlDeNoiseCall>(),
    forwards<OnFullScreenClkCall>(),
    forwards<GetPicSizeCall>(),
    forwards<SetRegionNumCall>(),
    forwards<SetSelRegionByIndexCall>(),
    forwards<DelSelRegCall>(),
    forwards<SetWindowTextCall>(),
    forwards<SetRegionAttributeByIndexCall>(),
    forwards<EnableRenderBkColorCall>(),
    forwards<SetGridNumCall>(),
    forwards<SetCurrentDrawIdCall>(),

    // Configuration, language and files
    forwards<SetLanguageCall>(),
    forwards<SetHostPortCall>(),
    forwards<SetLangFromIPCall>(),
    forwards<SetTranslateStringCall>(),
    forwards<SetFilterCall>(),
    forwards<SetFilenameCall>(),
    forwards<GetFilenameCall>(),
    forwards<GetExportFileNameCall>(),
    forwards<SetConfigPathCall>(),
    forwards<GetConfigPathCall>(),
    forwards<SetCfgJScriptCall>(),
    forwards<GetFilterCall>(),
    forwards<WriteFileCall>(),
    forwards<ReadFileCall>(),
    forwards<SetFuntionInfoCall>(),
    forwards<SetCommonCfgCall>(),

    // Playback and download
    forwards<PlayBackByRecordFileExCall>(),
    forwards<PausePlayBackCall>(),
    forwards<ResumePlayBackCall>(),
    forwards<StopPlayBackCall>(),
    forwards<FastPlayBackCall>(),
    forwards<SlowPlayBackCall>(),
    forwards<SingleFramePlayBackCall>(),
    forwards<PlayStopSoundCall>(),
    forwards<PlaySetVolumeCall>(),
    forwards<PlayOpenSoundCall>(),
    forwards<DownloadByRecordFileCall>(),
    forwards<StopDownloadCall>(),
    forwards<GetPlaybackMsgCall>(),
    forwards<DownloadByTimeCall>(),
    forwards<GetPlayTimeCall>(),

    // Analysis drawing
    forwards<SetVideoAnalyseInfoCall>(),
    forwards<ShowIVSDlgCall>(),
    forwards<SetCurDirectionCall>(),
    forwards<SetCurNameCall>(),
    forwards<ReDrawCurShapeCall>(),
    forwards<DeleteShapeCall>(),
    forwards<SetCurShapeCall>(),
    forwards<SetMaxPntNumCall>(),
    forwards<SetFilterAndModeTypeCall>(),
    forwards<SetIVSConfigCall>(),
    forwards<SetCurPtzIDCall>(),
    forwards<SetCurEnableCall>(),
    forwards<AddShapeCall>(),
    forwards<SetModuleIndexCall>(),
    forwards<AddExcludeRegionCall>(),
    forwards<DelExcludeRegionCall>(),
    forwards<SetCurModuleCall>(),
    forwards<AddDetectionRegionCall>(),
    forwards<DelDetectRegionShapeCall>(),
};

}  // namespace

const HandlerNote* findHandlerNote(Plugin::Handler handler) {
    for (const HandlerNote& note : kNotes) {
        if (note.handler == handler) return &note;
    }
    return nullptr;
}
