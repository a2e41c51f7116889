// The one list of what a page can name: every script name of the method table,
// in row order, with what it does and what each argument means, and every event
// with what each value its listener receives means. The method table, the data
// rows' declarations, apidoc's reference and declarations, the fuzzer's names
// and the event names all come from here.
//
// Included several times, no include guard: the includer defines the line
// macros it needs (the others expand to nothing) and the file undefines them.
//
//   VANTOR_ROW(Name, Kind, does, (arguments))
//       a data row, `NameCall` in its family's .cpp, served by Plugin::forward
//   VANTOR_HANDLED(Name, Kind, handler, takes, does, (arguments))
//       a handler written out in Plugin (maintainers' page: where they live);
//       takes is OwnRow (its data row is `NameCall`), Nothing or Listener
//   VANTOR_EVENT(Name, does, (values))
//   VANTOR_ARG(name, meaning) and VANTOR_VALUE(name, meaning), one per argument
//       or value in order; VANTOR_CODED(name, meaning, CODES) for a value whose
//       numbers are listed in events/EventValues.h
//
// Kind is Method or Property. Where the closed library's meaning is not known
// the line says so, and says what the simulated device does.

#ifndef VANTOR_ROW
#define VANTOR_ROW(Name, Kind, does, arguments)
#endif
#ifndef VANTOR_HANDLED
// The empty default suits an includer that wants only the other lines. The row count in
// MethodTable.h and the array in MethodTable.cpp must both define this macro and VANTOR_ROW: if
// the array left one out, its last rows would be zero-filled, with a null name handed to
// NPN_GetStringIdentifier. `takes` is pasted onto VANTOR_DATA_ROW_OF_ in DataRows.h, so a new word
// there needs a macro of its own. `handler` is placed after &Plugin::, which is why
// requestFileDialog<2> works; a handler with a comma between its angle brackets would be split
// into two macro arguments.
#define VANTOR_HANDLED(Name, Kind, handler, takes, does, arguments)
#endif
#ifndef VANTOR_EVENT
// Event lines must vanish where rows are counted or built, since an event has no handler and no
// place in the method table. The value list is in parentheses so that its commas stay within one
// macro argument; an event without values still writes (). VANTOR_ARG, VANTOR_VALUE and
// VANTOR_CODED get no default here: they stand inside that last argument, which disappears
// unexpanded unless the includer uses it. An includer that does use it has to define them first.
#define VANTOR_EVENT(Name, does, values)
#endif

// This has to stay a string literal, not a constant: the lines below put it right after another
// literal, as in "a port number; " VANTOR_UNKNOWN, and the compiler joins adjacent literals into
// one text. It is undefined at the end together with the line macros, so the name does not reach
// the includer's own code.
#define VANTOR_UNKNOWN "its meaning in the video system is not known; the simulated device only records it"

// This line must stay first: dispatchMethod serves the kind MethodKindDefault from MethodTable[0]
// without looking up an identifier, so a line put above it would take over those calls. Below it,
// order matters only between lines with the same name and kind, where the first is the one found.
// Each line adds one row, and MethodIndex.cpp stops the build at 255. As an example, the
// LoginDevice line becomes the row {MethodKindMethod, "LoginDevice", nullptr,
// &Plugin::forward<LoginDeviceCall>}; the null is filled by fillMethodIdentifiers. A Property line
// becomes MethodKindWritable, so it is found for assignment but not for reading.
VANTOR_HANDLED(AddEventListener, Method, AddEventListener, Listener,
    "Registers `listener` for the event `eventName`, replacing the listener registered before under that name. "
    "A name that is not an event name is accepted and ignored.",
    (VANTOR_ARG("eventName", "the event to listen to"),
     VANTOR_ARG("listener", "the function called with the event's values")))
VANTOR_ROW(SetTranslateString, Method,
    "Hands the control the texts of its own buttons and menus in the page's language.",
    (VANTOR_ARG("text", "the translations, in the control's own format (not known; the simulated device only records it)")))
VANTOR_ROW(lVideoWindNum, Property,
    "Sets how many video windows the live view shows (1, 4, 9, 16, ...).",
    (VANTOR_ARG("count", "the number of video windows")))
VANTOR_ROW(SetLanguage, Property,
    "Sets the language of the control's own texts.",
    (VANTOR_ARG("language", "a language name such as \"English\"; " VANTOR_UNKNOWN)))
VANTOR_ROW(SetHostPort, Property,
    "Sets the port of the page's web server, which the control uses for its language files.",
    (VANTOR_ARG("port", "a port number; " VANTOR_UNKNOWN)))
VANTOR_ROW(SetLangFromIP, Property,
    "Sets the address the control loads its language files from.",
    (VANTOR_ARG("address", "a host address; " VANTOR_UNKNOWN)))
VANTOR_ROW(VideoWindBarColor, Property,
    "Sets the colour of the video windows' title bars.",
    (VANTOR_ARG("color", "a colour such as \"#203040\"")))
VANTOR_ROW(VideoWindTextColor, Property,
    "Sets the colour of the video windows' title texts.",
    (VANTOR_ARG("color", "a colour such as \"#E0E0E0\"")))
VANTOR_ROW(IsShowPreviewBtn, Property,
    "Shows (1) or hides (0) the preview buttons of the video windows.",
    (VANTOR_ARG("shown", "1 to show, 0 to hide")))
VANTOR_ROW(SetFilter, Method,
    "Sets the file filter of the control's next open or save dialog.",
    (VANTOR_ARG("filter", "a filter such as \"*.dav\"")))
VANTOR_ROW(SetFilename, Method,
    "Sets the file name that the control's next save dialog proposes.",
    (VANTOR_ARG("name", "a file name")))
VANTOR_ROW(GetFilename, Method, "Answers the file chosen in the control's last file dialog.", ())
VANTOR_ROW(GetExportFileName, Method, "Answers the file that the control's last export wrote.", ())
VANTOR_ROW(LoginDevice, Method,
    "Logs in to a recorder or camera, without handing the login to playback or analysis (use `LoginDeviceEx` for those).",
    (VANTOR_ARG("address", "the device's address, such as \"192.0.2.10\""),
     VANTOR_ARG("port", "the device's port, such as 37777"),
     VANTOR_ARG("userName", "the user to log in as"),
     VANTOR_ARG("password", "that user's password")))
VANTOR_ROW(ConnectRealVideo, Method,
    "Opens live video of one channel in the next free video window; `ReturnWindInfo` reports the window.",
    (VANTOR_ARG("channel", "the device's channel, from 0"),
     VANTOR_ARG("stream", "which stream of the channel (in pages 0 main, 1 sub stream); the simulated device ignores it")))
VANTOR_ROW(DisConnectRealVideo, Method,
    "Closes the live video of one channel; `ReturnWindInfo` reports its window closed.",
    (VANTOR_ARG("channel", "the channel to close")))
VANTOR_ROW(ControlPtz, Method,
    "Steers a PTZ camera: starts a movement, or stops it when `stop` is 1.",
    (VANTOR_ARG("command", "the movement (the examples use 2 for left); the closed library's numbering is not known"),
     VANTOR_ARG("step", "how far to move"),
     VANTOR_ARG("speed", "how fast to move"),
     VANTOR_ARG("extra", "a third value of the movement, 0 when unused"),
     VANTOR_ARG("stop", "0 to start the movement, 1 to stop it")))
VANTOR_ROW(SetColor, Method,
    "Sets the picture's colours in one video window.",
    (VANTOR_ARG("brightness", "the brightness"), VANTOR_ARG("contrast", "the contrast"), VANTOR_ARG("hue", "the hue"),
     VANTOR_ARG("saturation", "the saturation"), VANTOR_ARG("window", "the video window, from 0")))
VANTOR_ROW(LogoutDevice, Method,
    "Logs out, ending the session's live video, playback and downloads; `StateChanged` reports it.", ())
VANTOR_ROW(GetColor, Method,
    "Answers the selected window's colours as \"brightness,contrast,hue,saturation\".", ())
VANTOR_ROW(ControlTalking, Method,
    "Starts (1) or stops (0) talking back to the device; `Talk` reports it.",
    (VANTOR_ARG("talking", "1 to start, 0 to stop")))
VANTOR_HANDLED(ShowBurning, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_HANDLED(GetDevConfig, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_HANDLED(CloseLocalPlay, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_ROW(ConnectAllChannle, Method,
    "Opens live video of every channel of the device, one per video window.", ())
VANTOR_ROW(DisConnectAllChannel, Method, "Closes the live video of every channel.", ())
VANTOR_ROW(SetDeviceMode, Method,
    "Sets a mode of the device.",
    (VANTOR_ARG("mode", "which mode; " VANTOR_UNKNOWN), VANTOR_ARG("value", "its value; " VANTOR_UNKNOWN)))
VANTOR_HANDLED(LoginDeviceEx, Method, LoginDeviceEx, OwnRow,
    "Logs in to a recorder or camera. After the login, whatever it answered, hands the login to the playback "
    "control (the live view's video window, login ID and decoding port) and hooks the analysis object to the live "
    "view. Playback and analysis drawing follow a login made this way.",
    (VANTOR_ARG("address", "the device's address, such as \"192.0.2.10\""),
     VANTOR_ARG("port", "the device's port, such as 37777"),
     VANTOR_ARG("userName", "the user to log in as"),
     VANTOR_ARG("password", "that user's password"),
     VANTOR_ARG("mode", "a login mode, 0 in every known page; " VANTOR_UNKNOWN)))
VANTOR_ROW(LoginDeviceSSL, Method,
    "Logs in over an encrypted connection, without handing the login to playback or analysis.",
    (VANTOR_ARG("address", "the device's address"),
     VANTOR_ARG("port", "the device's encrypted port, such as 443"),
     VANTOR_ARG("userName", "the user to log in as"),
     VANTOR_ARG("password", "that user's password"),
     VANTOR_ARG("mode", "a login mode, 0 in every known page; " VANTOR_UNKNOWN)))
VANTOR_ROW(ConnectAllChannelEx, Method,
    "Opens live video of every channel in the given stream.",
    (VANTOR_ARG("stream", "which stream (in pages 0 main, 1 sub stream); the simulated device ignores it")))
VANTOR_HANDLED(CtlAlarmOut, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_HANDLED(setLangUrl, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_ROW(SetVolume, Method,
    "Sets the volume of the live view's sound.",
    (VANTOR_ARG("volume", "the volume (the stand-in's default is 50 of 100)")))
VANTOR_ROW(GetVolume, Method, "Answers the volume of the live view's sound.", ())
VANTOR_ROW(GetLoginID, Method, "Answers the current login's ID, or 0 without a login.", ())
VANTOR_ROW(SubVideoWndCtrl, Method,
    "Acts on a video window of the live view.",
    (VANTOR_ARG("command", "what to do; " VANTOR_UNKNOWN), VANTOR_ARG("value", "its value; " VANTOR_UNKNOWN)))
VANTOR_ROW(SetConfigPath, Method,
    "Sets a folder the control keeps things in.",
    (VANTOR_ARG("kind", "which folder (records, pictures, ...); " VANTOR_UNKNOWN),
     VANTOR_ARG("path", "the folder")))
VANTOR_ROW(GetConfigPath, Method,
    "Answers a folder the control keeps things in.",
    (VANTOR_ARG("kind", "which folder, as for `SetConfigPath`")))
VANTOR_HANDLED(GetConvertStringFunc, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_ROW(SetAFEnable, Method,
    "Switches the camera's autofocus on or off.",
    (VANTOR_ARG("enabled", "`true` for on")))
VANTOR_ROW(GetObjectIndex, Method, "Answers the index of the selected video window.", ())
VANTOR_HANDLED(SetAutoChange, Method, acknowledgeCall, Nothing, "Does nothing: the name is kept for pages written for earlier releases.", ())
VANTOR_ROW(SwitchOSDMenu, Method,
    "Shows or hides the camera's on-screen menu.",
    (VANTOR_ARG("shown", "`true` to show")))
VANTOR_ROW(ControlOSDMenu, Method,
    "Moves within the camera's on-screen menu.",
    (VANTOR_ARG("command", "the key to press; " VANTOR_UNKNOWN)))
VANTOR_ROW(SetCfgJScript, Method,
    "Hands the control a configuration script.",
    (VANTOR_ARG("kind", "which configuration; " VANTOR_UNKNOWN), VANTOR_ARG("script", "the script text")))
VANTOR_HANDLED(ShowSave, Method, requestFileDialog<2>, Nothing,
    "Asks for the control's save dialog, which opens after the call has returned. The chosen file arrives as the "
    "`FileDialogInfo` event. Before the plug-in has its window the request is lost.", ())
VANTOR_HANDLED(ShowOpen, Method, requestFileDialog<1>, Nothing,
    "Asks for the control's open dialog, which opens after the call has returned. The chosen file arrives as the "
    "`FileDialogInfo` event. Before the plug-in has its window the request is lost.", ())
VANTOR_ROW(GetFilter, Method, "Answers the file filter of the control's file dialogs.", ())
VANTOR_HANDLED(ShowFileBrowse, Method, requestFileDialog<3>, Nothing,
    "Asks for the control's folder browser, which opens after the call has returned. The choice arrives as the "
    "`FileDialogInfo` event. Before the plug-in has its window the request is lost.", ())
VANTOR_ROW(WriteFile, Method,
    "Writes a text file through the control.",
    (VANTOR_ARG("folder", "the folder to write in"), VANTOR_ARG("name", "the file's name"),
     VANTOR_ARG("content", "the text to write")))
VANTOR_ROW(ReadFile, Method,
    "Reads a text file through the control.",
    (VANTOR_ARG("path", "the file to read")))
VANTOR_ROW(ControlPtzFisheye, Method,
    "Steers the virtual PTZ view of a fisheye camera.",
    (VANTOR_ARG("command", "the movement; " VANTOR_UNKNOWN), VANTOR_ARG("value1", "its first value"),
     VANTOR_ARG("value2", "its second value"), VANTOR_ARG("value3", "its third value")))
VANTOR_ROW(SetFisheyeParams, Method,
    "Sets how a fisheye picture is unwarped.",
    (VANTOR_ARG("value1", VANTOR_UNKNOWN), VANTOR_ARG("value2", VANTOR_UNKNOWN), VANTOR_ARG("value3", VANTOR_UNKNOWN),
     VANTOR_ARG("value4", VANTOR_UNKNOWN), VANTOR_ARG("value5", VANTOR_UNKNOWN)))
VANTOR_ROW(ControlFisheye, Method,
    "Switches fisheye unwarping on or off, or to a mode.",
    (VANTOR_ARG("mode", "`true`/`false` or a mode number; " VANTOR_UNKNOWN)))
VANTOR_ROW(SetDeNoiseParams, Method,
    "Sets the strength of the picture's noise reduction.",
    (VANTOR_ARG("value1", VANTOR_UNKNOWN), VANTOR_ARG("value2", VANTOR_UNKNOWN)))
VANTOR_ROW(ControlDeNoise, Method,
    "Switches the picture's noise reduction on or off.",
    (VANTOR_ARG("enabled", "`true` for on")))
VANTOR_ROW(SetDelayTime, Method,
    "Sets how long the live view buffers before it shows a picture.",
    (VANTOR_ARG("delay", "the delay; its unit is not known, and the simulated device only records it")))
VANTOR_ROW(SetDelayTimeEx, Method,
    "Sets the live view's buffering delay with a second value.",
    (VANTOR_ARG("delay", "the delay, as for `SetDelayTime`"), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(OnFullScreenClk, Method, "Switches the live view to full screen and back.", ())
VANTOR_ROW(GetPicSize, Method, "Answers the picture size of the selected window as \"width*height\".", ())
VANTOR_ROW(SetRegionNum, Method,
    "Sets how many selection regions can be drawn over the picture.",
    (VANTOR_ARG("count", "the number of regions")))
VANTOR_ROW(SetSelRegionByIndex, Method,
    "Places one selection region over the picture.",
    (VANTOR_ARG("index", "the region, from 0"), VANTOR_ARG("left", "its left edge"), VANTOR_ARG("top", "its top edge"),
     VANTOR_ARG("right", "its right edge"), VANTOR_ARG("bottom", "its bottom edge")))
VANTOR_ROW(DelSelReg, Method,
    "Deletes one selection region.",
    (VANTOR_ARG("index", "the region, from 0")))
VANTOR_ROW(SetWindowText, Method,
    "Sets the text shown in the selected video window.",
    (VANTOR_ARG("text", "the text")))
VANTOR_ROW(SetRegionAttributeByIndex, Method,
    "Names one selection region and sets four values of it.",
    (VANTOR_ARG("index", "the region, from 0"), VANTOR_ARG("name", "its name"), VANTOR_ARG("value1", VANTOR_UNKNOWN),
     VANTOR_ARG("value2", VANTOR_UNKNOWN), VANTOR_ARG("value3", VANTOR_UNKNOWN), VANTOR_ARG("value4", VANTOR_UNKNOWN)))
VANTOR_ROW(SetVideoAnalyseInfo, Method,
    "Hands the analysis object the device's analysis rules to draw.",
    (VANTOR_ARG("rules", "the rules as the device gives them")))
VANTOR_HANDLED(ShowConfigWnd, Method, ShowConfigWnd, Nothing,
    "Shows a message box titled \"ShowConfigWnd\" and returns when the user closes it.", ())
VANTOR_ROW(ShowIVSDlg, Method,
    "Shows the analysis object's settings dialog.",
    (VANTOR_ARG("value1", VANTOR_UNKNOWN), VANTOR_ARG("value2", VANTOR_UNKNOWN), VANTOR_ARG("value3", VANTOR_UNKNOWN),
     VANTOR_ARG("title", "a text for the dialog"), VANTOR_ARG("value4", VANTOR_UNKNOWN)))
VANTOR_ROW(SetCurDirection, Method,
    "Sets the direction of the current analysis shape (which way a crossing counts).",
    (VANTOR_ARG("direction", "the direction, such as \"left\""), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(SetCurName, Method,
    "Names the current analysis shape.",
    (VANTOR_ARG("name", "the shape's new name")))
VANTOR_ROW(ReDrawCurShape, Method,
    "Draws the current analysis shape again from the given points.",
    (VANTOR_ARG("shape", "the shape's name"), VANTOR_ARG("points", "its points, in the analysis object's format")))
VANTOR_ROW(DeleteShape, Method,
    "Deletes an analysis shape.",
    (VANTOR_ARG("shape", "the shape's name")))
VANTOR_ROW(SetCurShape, Method,
    "Makes a shape the current analysis shape.",
    (VANTOR_ARG("shape", "the shape's name")))
VANTOR_ROW(SetMaxPntNum, Method,
    "Sets how many points a shape may have.",
    (VANTOR_ARG("kind", "which shape kind; " VANTOR_UNKNOWN), VANTOR_ARG("count", "the most points")))
VANTOR_ROW(SetFilterAndModeType, Method,
    "Sets the analysis object's object filter and drawing mode.",
    (VANTOR_ARG("filter", VANTOR_UNKNOWN), VANTOR_ARG("mode", VANTOR_UNKNOWN)))
VANTOR_ROW(SetIVSConfig, Method,
    "Hands the analysis object a configuration.",
    (VANTOR_ARG("config", "the configuration text"), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(SetCurPtzID, Method,
    "Sets the PTZ preset the analysis rules belong to.",
    (VANTOR_ARG("preset", "the preset's number")))
VANTOR_ROW(SetCurEnable, Method,
    "Enables or disables the current analysis shape.",
    (VANTOR_ARG("enabled", "`true` to enable")))
VANTOR_ROW(AddShape, Method,
    "Adds an analysis shape (a line or a region) drawn over the picture.",
    (VANTOR_ARG("kind", "the shape's kind (the examples use 1 for a tripwire); the closed library's numbering is not known"),
     VANTOR_ARG("name", "the shape's name, by which later calls find it"),
     VANTOR_ARG("points", "its points, such as \"10,10;200,10\""),
     VANTOR_ARG("value1", VANTOR_UNKNOWN), VANTOR_ARG("value2", VANTOR_UNKNOWN)))
VANTOR_ROW(SetModuleIndex, Method,
    "Selects an analysis module by its index.",
    (VANTOR_ARG("index", "the module, from 0")))
VANTOR_ROW(AddExcludeRegion, Method,
    "Adds a region where the analysis ignores what happens.",
    (VANTOR_ARG("region", "the region's points"), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(DelExcludeRegion, Method,
    "Deletes an exclusion region.",
    (VANTOR_ARG("region", "the region's points"), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(SetCurModule, Method,
    "Makes an analysis module the current one.",
    (VANTOR_ARG("module", "the module's number")))
VANTOR_ROW(AddDetectionRegion, Method,
    "Adds a region where the analysis detects.",
    (VANTOR_ARG("region", "the region's points"), VANTOR_ARG("value", VANTOR_UNKNOWN)))
VANTOR_ROW(DelDetectRegionShape, Method, "Deletes the detection region.", ())
VANTOR_ROW(PlayBackByRecordFileEx, Method,
    "Plays a recording of the device in the live view's window; `ReturnPlayState` and `OutPutStringInfo` report its progress.",
    (VANTOR_ARG("file", "the recording's file name on the device"),
     VANTOR_ARG("info", "the recording as JSON text {\"channel\", \"start\", \"end\"} (times \"YYYY-MM-DD HH:MM:SS\"); the simulated device reads only `file`")))
VANTOR_ROW(PausePlayBack, Method, "Pauses the playback.", ())
VANTOR_ROW(ResumePlayBack, Method, "Resumes a paused playback.", ())
VANTOR_ROW(StopPlayBack, Method, "Stops the playback.", ())
VANTOR_ROW(FastPlayBack, Method, "Plays twice as fast, up to 8 times the normal pace.", ())
VANTOR_ROW(SlowPlayBack, Method, "Plays half as fast, down to an eighth of the normal pace.", ())
VANTOR_ROW(SingleFramePlayBack, Method, "Steps the playback one frame on and pauses it.", ())
VANTOR_ROW(PlayStopSound, Method, "Mutes the playback's sound.", ())
VANTOR_ROW(PlaySetVolume, Method,
    "Sets the volume of the playback's sound.",
    (VANTOR_ARG("volume", "the volume")))
VANTOR_ROW(PlayOpenSound, Method, "Turns the playback's sound on.", ())
VANTOR_ROW(DownloadByRecordFile, Method,
    "Downloads a recording; `OutPutStringInfo` reports its progress as \"DownloadProgress\".",
    (VANTOR_ARG("file", "the recording's file name on the device"),
     VANTOR_ARG("info", "the recording as JSON text, as for `PlayBackByRecordFileEx`"),
     VANTOR_ARG("target", "the local file to write (the simulated device writes nothing)")))
VANTOR_ROW(StopDownload, Method,
    "Stops a download.",
    (VANTOR_ARG("downloadId", "the ID that the download's call answered")))
VANTOR_ROW(GetPlaybackMsg, Method,
    "Answers a figure of the playback, such as its progress in percent.",
    (VANTOR_ARG("kind", "which figure; the simulated device answers the progress for any")))
VANTOR_ROW(DownloadByTime, Method,
    "Downloads what a channel recorded within a span of time.",
    (VANTOR_ARG("channel", "the channel, from 0"),
     VANTOR_ARG("start", "the span's start, \"YYYY-MM-DD HH:MM:SS\""),
     VANTOR_ARG("end", "the span's end, \"YYYY-MM-DD HH:MM:SS\""),
     VANTOR_ARG("target", "the local file to write (the simulated device writes nothing)"),
     VANTOR_ARG("info", "further settings as text; " VANTOR_UNKNOWN)))
VANTOR_ROW(GetPlayTime, Method,
    "Answers the playback's position as \"YYYY-MM-DD HH:MM:SS\", or \"\" without a playback.", ())
VANTOR_ROW(EnableRenderBkColor, Method,
    "Switches the video windows' background colour on or off.",
    (VANTOR_ARG("enabled", "`true` for on")))
VANTOR_ROW(GetDecodePort, Method,
    "Answers the decoder port that shows a channel.",
    (VANTOR_ARG("channel", "the channel, from 0")))
VANTOR_ROW(OpenAudioFile, Method,
    "Plays a local sound file.",
    (VANTOR_ARG("path", "the file")))
VANTOR_HANDLED(SetModuleMode, Method, SetModuleMode, OwnRow,
    "Stops what plays first: mode 3, or an instance without playback control, disconnects every live channel; "
    "any other mode stops playback. Then switches the live-view control to `mode`.",
    (VANTOR_ARG("mode", "the mode; 3 disconnects live video before switching, the others' meaning is not known")))
VANTOR_ROW(SetGridNum, Method,
    "Lays the video windows out as a grid, such as 2 by 2 for a wall of four.",
    (VANTOR_ARG("rows", "rows of windows"), VANTOR_ARG("columns", "columns of windows")))
VANTOR_ROW(SetFuntionInfo, Method,
    "Hands the control a named setting of one of its functions.",
    (VANTOR_ARG("name", "the function; " VANTOR_UNKNOWN), VANTOR_ARG("info", "its setting")))
VANTOR_ROW(SetCurrentDrawId, Method,
    "Selects what the next drawing on the picture belongs to.",
    (VANTOR_ARG("id", VANTOR_UNKNOWN)))
VANTOR_ROW(SetCommonCfg, Method,
    "Sets one value of the control's common configuration.",
    (VANTOR_ARG("section", "the configuration's section"), VANTOR_ARG("name", "the value's name"),
     VANTOR_ARG("value", "the value")))

VANTOR_EVENT(StateChanged, "The login's state changed.",
    (VANTOR_VALUE("loginId", "the login (0 for a refused login)"),
     VANTOR_CODED("state", "what happened", VANTOR_LOGIN_STATES),
     VANTOR_CODED("value", "logged in: the device's channel count; refused: why", VANTOR_LOGIN_REFUSALS)))
VANTOR_EVENT(DeviceDisconnected, "The network connection to the device dropped; live video and playback wait.",
    (VANTOR_VALUE("address", "the device's address"), VANTOR_VALUE("loginId", "the login")))
VANTOR_EVENT(ReturnWindInfo, "A video window opened or closed a channel.",
    (VANTOR_VALUE("window", "the video window's number"), VANTOR_VALUE("loginId", "the login"),
     VANTOR_VALUE("channel", "the channel"), VANTOR_CODED("open", "whether it opened", VANTOR_WINDOW_STATES)))
VANTOR_EVENT(ReturnPlayState, "The playback's state changed.",
    (VANTOR_CODED("state", "the new state", VANTOR_PLAY_STATES)))
VANTOR_EVENT(ReturnDevInfo, "The device described itself after a login.",
    (VANTOR_VALUE("info", "JSON text {\"name\", \"address\", \"port\", \"channels\", \"user\"}")))
VANTOR_EVENT(Talk, "Talking back started or stopped.",
    (VANTOR_VALUE("loginId", "the login"), VANTOR_CODED("talking", "whether it talks", VANTOR_TALK_STATES)))
VANTOR_EVENT(DeviceReconnected, "The connection to the device is back; live video and playback go on.",
    (VANTOR_VALUE("address", "the device's address"), VANTOR_VALUE("loginId", "the login, as decimal text")))
VANTOR_EVENT(RButtonDown, "The right mouse button went down over a video window.",
    (VANTOR_VALUE("window", "the video window; the simulated device never reports it")))
VANTOR_EVENT(ConfigJScript, "Never delivered.", ())
VANTOR_EVENT(RegionChanged, "A selection region over the picture changed; the simulated device reports it only when a test asks.",
    (VANTOR_VALUE("region", "the region's index"), VANTOR_VALUE("left", "its left edge"),
     VANTOR_VALUE("top", "its top edge"), VANTOR_VALUE("right", "its right edge"),
     VANTOR_VALUE("bottom", "its bottom edge"), VANTOR_VALUE("user", "the plug-in's own value; ignore it")))
VANTOR_EVENT(OutPutShapeRect, "An analysis shape was drawn; the simulated device never reports it.",
    (VANTOR_VALUE("shape", "the shape, in the analysis object's format")))
VANTOR_EVENT(OutPutModuleRect, "An analysis module's region was drawn; the simulated device never reports it.",
    (VANTOR_VALUE("module", "the region, in the analysis object's format")))
VANTOR_EVENT(OutPutFilterRect, "An object filter's box was drawn; the simulated device never reports it.",
    (VANTOR_VALUE("left", "its left edge"), VANTOR_VALUE("top", "its top edge"),
     VANTOR_VALUE("right", "its right edge"), VANTOR_VALUE("bottom", "its bottom edge")))
VANTOR_EVENT(OutPutGlobalRect, "The analysis' whole-picture region was drawn; the simulated device never reports it.",
    (VANTOR_VALUE("region", "the region, in the analysis object's format")))
VANTOR_EVENT(ResolutionChange, "The picture's size changed.",
    (VANTOR_VALUE("width", "the new width in pixels"), VANTOR_VALUE("height", "the new height in pixels")))
VANTOR_EVENT(PlaybackRecordfileFailed, "The device has no such recording.", ())
VANTOR_EVENT(RecordDiskFull, "The device's recording disk is full.", ())
VANTOR_EVENT(FileDialogInfo, "A file dialog of the control closed with a choice.",
    (VANTOR_VALUE("path", "the chosen file or folder"), VANTOR_VALUE("name", "its name"),
     VANTOR_VALUE("filter", "the filter it was chosen with")))
VANTOR_EVENT(VideoMouseEvent, "The mouse acted over a video window; the simulated device never reports it.",
    (VANTOR_VALUE("button", "the button or action; " VANTOR_UNKNOWN), VANTOR_VALUE("window", "the video window"),
     VANTOR_VALUE("x", "the pointer's x"), VANTOR_VALUE("y", "the pointer's y"),
     VANTOR_VALUE("value1", VANTOR_UNKNOWN), VANTOR_VALUE("value2", VANTOR_UNKNOWN),
     VANTOR_VALUE("value3", VANTOR_UNKNOWN)))
VANTOR_EVENT(OutPutStringInfo, "A named report: the progress of a playback or a download.",
    (VANTOR_VALUE("kind", "\"PlayProgress\" or \"DownloadProgress\""),
     VANTOR_VALUE("value", "the percent, as text; a download's as \"<download ID>,<percent>\"")))

#undef VANTOR_UNKNOWN
#undef VANTOR_ROW
#undef VANTOR_HANDLED
#undef VANTOR_EVENT
