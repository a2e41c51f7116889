// The analysis-settings object that the analysis library makes, one per plug-in
// instance. Its first member points to a table of 24 member functions called with
// the 32-bit Windows member-function convention; slot n is the n-th function here.
// Slot 0 is a plain placeholder (never called), so no destructor shifts the slots.
#pragma once

#include <windows.h>

class AnalysisSettings {
public:
    virtual void Reserved() = 0;                                                          // 0
    virtual void SetVideoWnd(HWND videoWindow, int value) = 0;                            // 1
    virtual void GetDrawFunc(int* drawFunc, int* drawUser) = 0;                           // 2
    virtual int GetEventHandleFunc() = 0;                                                 // 3
    virtual int SetVideoAnalyseInfo(const char* info) = 0;                                // 4
    virtual int ShowIVSDlg(int value1, int value2, int value3, const char* text, int value4) = 0;  // 5
    virtual void SetMaxPntNum(int value1, int value2) = 0;                                // 6
    virtual void SetFilterAndModeType(int filter, int mode) = 0;                          // 7
    virtual void SetIVSConfig(const char* config, int value) = 0;                         // 8
    virtual void SetTranslateFunc(int translateFunc) = 0;                                 // 9
    virtual void SetCurDirection(const char* direction, int value) = 0;                   // 10
    virtual void SetCurName(const char* name) = 0;                                        // 11
    virtual void ReDrawCurShape(const char* shape, const char* info) = 0;                 // 12
    virtual int DeleteShape(const char* shape) = 0;                                       // 13
    virtual void SetCurShape(const char* shape) = 0;                                      // 14
    virtual void SetCurPtzID(int id) = 0;                                                 // 15
    virtual void SetCurEnable(int enable) = 0;                                            // 16
    virtual int AddShape(int kind, const char* name, const char* points, int value1, int value2) = 0;  // 17
    virtual void SetModuleIndex(int index) = 0;                                           // 18
    virtual void AddExcludeRegion(const char* region, int value) = 0;                     // 19
    virtual void DelExcludeRegion(const char* region, int value) = 0;                     // 20
    virtual void SetCurModule(int module) = 0;                                            // 21
    virtual void AddDetectionRegion(const char* region, int value) = 0;                   // 22
    virtual void DelDetectRegionShape() = 0;                                              // 23

protected:
    ~AnalysisSettings() = default;  // given back through the library, never deleted here
};

// The library's two exports, looked up by these plain names.
typedef AnalysisSettings*(WINAPI* CreateIVSSettingFunc)(int slot);
typedef void(WINAPI* ReleaseIVSStingFunc)(AnalysisSettings* settings);
