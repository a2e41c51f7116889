// The video-control library's two classes, declared as the module uses them.
// The library (Korvessa.dll) implements every member; the module imports them.
// Widths follow the library's declarations: long is 32-bit, short is a signed
// 16-bit parameter, text in is zero-terminated 8-bit, text out is UTF-16 that
// the control keeps owning.
#pragma once

#include <windows.h>

#include "platform/mfc_lite.h"

#ifdef KORVESSA_BUILDING_LIBRARY
// The library's own build takes this branch and exports the members from the same declarations the
// module imports, so both sides work from one set of signatures.
#define KORVESSA_API __declspec(dllexport)
#else
#define KORVESSA_API __declspec(dllimport)
#endif

// The member-wise copy operations come with the class declarations; the plug-in
// module defines and exports them (control/KorvessaCopy.cpp). Nothing calls them.
#define KORVESSA_COPY_API __declspec(dllexport)

// Called by the library on the host's window thread when a region changes;
// the last argument is the user value given at registration.
typedef void(CALLBACK* RegionChangedHandleFunc)(short value1, long value2, long value3, long value4,
                                                long value5, long user);

// No member is virtual, so an object holds just the state_ pointer: 4 bytes in a 32-bit build, 8
// in a 64-bit one. The module reserves that size and the library's constructor works on it, so a
// field or virtual function added on one side only would break the layout they share.
class CKorvessaCtrlCtrl {
public:
    // Being explicit, this keeps a bare int from turning into a temporary control where a const
    // CKorvessaCtrlCtrl& is expected.
    KORVESSA_API explicit CKorvessaCtrlCtrl(int slot);
    KORVESSA_API ~CKorvessaCtrlCtrl();
    // Declaring the copy operations suppresses the implicit moves, so moving from a control copies
    // it as well.
    KORVESSA_COPY_API CKorvessaCtrlCtrl(const CKorvessaCtrlCtrl&);
    KORVESSA_COPY_API CKorvessaCtrlCtrl& operator=(const CKorvessaCtrlCtrl&);

    // Start-up and the plumbing the module needs.
    KORVESSA_API long initSuveillanceDll(HWND window);
    // The string crosses the module boundary by value and is destroyed by the caller, so both
    // sides must agree on CString's layout and on how its buffer is freed.
    KORVESSA_API CString GetInstallPath();
    KORVESSA_API long GetTranslateFunc();
    // The user value is a 32-bit long, so a pointer fits only where addresses fit that width. The
    // callback must keep the CALLBACK convention, because in 32-bit builds the called function
    // clears the stack.
    KORVESSA_API void RegisterRegionChangedHandleFunc(RegionChangedHandleFunc callback, long user);
    KORVESSA_API HWND GetDisplayDlgHandle();
    KORVESSA_API HWND GetVideoWndHandle();
    KORVESSA_API void AdjustDisplayWnd(CRect rect);
    // Both values are plain long here, unlike the typed callback above, so the compiler cannot
    // check the signature of a function whose address is passed.
    KORVESSA_API void SetIVSSettingDrawFunc(long drawFunc, long drawUser);
    KORVESSA_API void SetIVSEventHandleFunc(long eventHandleFunc);
    // Plugin::onControlNotify calls this with the integer at offset 72 of a status record whose
    // sub-code is 20. No page listener is called for that record.
    KORVESSA_API void HandlePlayStatusChanged(long state);
    KORVESSA_API void ShowOpen();
    KORVESSA_API void ShowSave();
    KORVESSA_API void ShowFileBrowse();

    // Device session and live view.
    KORVESSA_API long LoginDevice(const char* address, long port, const char* user, const char* password);
    // LoginDeviceSSL has the same parameter list, so calling one in place of the other compiles
    // without complaint.
    KORVESSA_API long LoginDeviceEx(const char* address, long port, const char* user, const char* password,
                                    short mode);
    KORVESSA_API long LoginDeviceSSL(const char* address, long port, const char* user, const char* password,
                                     short mode);
    KORVESSA_API long LogoutDevice();
    KORVESSA_API long ConnectRealVideo(long channel, long stream);
    KORVESSA_API long DisConnectRealVideo(long channel);
    // The spelling is part of the name the linker looks up in the library, so it must stay exactly
    // as exported.
    KORVESSA_API long ConnectAllChannle();
    KORVESSA_API long DisConnectAllChannel();
    KORVESSA_API long ConnectAllChannelEx(long stream);
    KORVESSA_API long ControlPtz(long command, long param1, long param2, long param3, long stop);
    KORVESSA_API long ControlTalking(long talking);
    KORVESSA_API long SetDeviceMode(long mode, long value);
    KORVESSA_API long SetVolume(long volume);
    KORVESSA_API long GetVolume();
    KORVESSA_API long GetLoginID();
    KORVESSA_API long SubVideoWndCtrl(long command, short value);
    KORVESSA_API long SetDelayTime(short delay);
    KORVESSA_API long SetDelayTimeEx(long delay, long value);
    KORVESSA_API long GetDecodePort(long channel);
    KORVESSA_API long OpenAudioFile(const char* path);
    KORVESSA_API long SetModuleMode(long mode);

    // Display and image processing.
    KORVESSA_API void SetVideoWindNum(long count);
    KORVESSA_API void SetVideoWindBarColor(const char* color);
    KORVESSA_API void SetVideoWindTextColor(const char* color);
    KORVESSA_API void SetShowPreviewState(long state);
    KORVESSA_API long SetColor(long brightness, long contrast, long hue, long saturation, long window);
    KORVESSA_API const wchar_t* GetColor();
    KORVESSA_API void SetAFEnable(long enable);
    KORVESSA_API long GetObjectIndex();
    KORVESSA_API void SwitchOSDMenu(long on);
    KORVESSA_API void ControlOSDMenu(long command);
    KORVESSA_API long ControlPtzFisheye(long command, long param1, long param2, long param3);
    KORVESSA_API long SetFisheyeParams(long param1, long param2, long param3, long param4, long param5);
    KORVESSA_API long ControlFisheye(long value);
    KORVESSA_API long SetDeNoiseParams(long param1, long param2);
    KORVESSA_API long ControlDeNoise(long enable);
    KORVESSA_API void OnFullScreenClk();
    KORVESSA_API const wchar_t* GetPicSize();
    KORVESSA_API void SetRegionNum(short count);
    // The index is 16 bits wide: a caller's 65537 would arrive as 1, so range checks belong before
    // the conversion.
    KORVESSA_API bool SetSelRegionByIndex(short index, long left, long top, long right, long bottom);
    KORVESSA_API void DelSelReg(short index);
    KORVESSA_API bool SetWindowTextA(const char* text);
    KORVESSA_API bool SetRegionAttributeByIndex(short index, const char* name, long value1, long value2,
                                                long value3, long value4);
    // onControlNotify passes 1 just before it calls the listener for a row marked
    // enablesRenderBackground, and only if that event has a listener.
    KORVESSA_API void EnableRenderBkColor(long enable);
    KORVESSA_API long SetGridNum(long rows, long columns);
    KORVESSA_API long SetCurrentDrawId(long id);

    // Configuration, language and files.
    KORVESSA_API void SetLanguage(const char* language);
    KORVESSA_API void SetHostPort(long port);
    KORVESSA_API void SetLangFromIP(const char* address);
    KORVESSA_API void SetTranslateString(const char* text);
    KORVESSA_API void SetFilter(const char* filter);
    KORVESSA_API void SetFilename(const char* name);
    KORVESSA_API const wchar_t* GetFilename();
    KORVESSA_API const wchar_t* GetExportFileName();
    // int and long have the same width here but different codes in the decorated name, so
    // exchanging them compiles and then fails to link.
    KORVESSA_API int SetConfigPath(long kind, const char* path);
    KORVESSA_API const wchar_t* GetConfigPath(long kind);
    KORVESSA_API void SetCfgJScript(long kind, const char* script);
    KORVESSA_API const wchar_t* GetFilter();
    // Within the class, this name and ReadFile hide the Win32 functions of the same names.
    KORVESSA_API long WriteFile(const char* path, const char* name, const char* content);
    KORVESSA_API const wchar_t* ReadFile(const char* path);
    KORVESSA_API int SetFuntionInfo(const char* name, const char* info);
    // The result is a one-byte C++ bool. Redeclaring it as the four-byte BOOL would read bytes the
    // library need not have set.
    KORVESSA_API bool SetCommonCfg(const char* kind, const char* name, const char* value);

private:
    // The member-wise copies duplicate this pointer and not what it points to, so a copy refers to
    // the same library state as its source.
    void* state_;  // the library's own
};

// Assignment is public while copy construction is private, so outside code can assign one existing
// object to another but cannot pass or return one by value.
class CPlayBackCtrlCtrl {
public:
    KORVESSA_API CPlayBackCtrlCtrl();
    KORVESSA_API ~CPlayBackCtrlCtrl();
    KORVESSA_COPY_API CPlayBackCtrlCtrl& operator=(const CPlayBackCtrlCtrl&);

    // The last three parameters are all long, so arguments in the wrong order compile unnoticed.
    KORVESSA_API long SetPlayWndParam(HWND videoWindow, long loginId, long value, long decodePort);
    KORVESSA_API long PlayBackByRecordFileEx(const char* file, const char* info);
    KORVESSA_API int PausePlayBack();
    KORVESSA_API int ResumePlayBack();
    KORVESSA_API int StopPlayBack();
    KORVESSA_API int FastPlayBack();
    KORVESSA_API int SlowPlayBack();
    KORVESSA_API int SingleFramePlayBack();
    KORVESSA_API int PlayStopSound();
    KORVESSA_API int PlaySetVolume(long volume);
    KORVESSA_API int PlayOpenSound();
    KORVESSA_API long DownloadByRecordFile(const char* file, const char* info, const char* target);
    KORVESSA_API int StopDownload(long id);
    KORVESSA_API long GetPlaybackMsg(long kind);
    KORVESSA_API long DownloadByTime(long channel, const char* start, const char* end, const char* target,
                                     const char* info);
    KORVESSA_API const wchar_t* GetPlayTime();

private:
    CPlayBackCtrlCtrl(const CPlayBackCtrlCtrl&);
    void* state_;  // the library's own
};
