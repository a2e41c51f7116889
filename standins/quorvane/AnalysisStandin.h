// The stand-in analysis-settings object: journals every operation it receives
// under its own name ("ivs#N") and answers from the control stand-in's answers.
#pragma once

#include <windows.h>

#include <string>

#include "analysis/AnalysisSettings.h"

// One live analysis object as its user sees it through AnalysisSettings. CreateIVSSetting makes it
// and ReleaseIVSSting deletes it, after finding it in the list of live objects.
class AnalysisStandin final : public AnalysisSettings {
public:
    explicit AnalysisStandin(int serial);
    // The reference is valid as long as the object; the exports use it to journal creation and
    // release under the same name as the operations.
    const std::string& name() const { return name_; }

    void Reserved() override;
    void SetVideoWnd(HWND videoWindow, int value) override;
    // Both results go out through the pointers.
    void GetDrawFunc(int* drawFunc, int* drawUser) override;
    int GetEventHandleFunc() override;
    int SetVideoAnalyseInfo(const char* info) override;
    int ShowIVSDlg(int value1, int value2, int value3, const char* text, int value4) override;
    void SetMaxPntNum(int value1, int value2) override;
    void SetFilterAndModeType(int filter, int mode) override;
    void SetIVSConfig(const char* config, int value) override;
    void SetTranslateFunc(int translateFunc) override;
    void SetCurDirection(const char* direction, int value) override;
    void SetCurName(const char* name) override;
    void ReDrawCurShape(const char* shape, const char* info) override;
    int DeleteShape(const char* shape) override;
    void SetCurShape(const char* shape) override;
    void SetCurPtzID(int id) override;
    void SetCurEnable(int enable) override;
    int AddShape(int kind, const char* name, const char* points, int value1, int value2) override;
    void SetModuleIndex(int index) override;
    void AddExcludeRegion(const char* region, int value) override;
    void DelExcludeRegion(const char* region, int value) override;
    void SetCurModule(int module) override;
    void AddDetectionRegion(const char* region, int value) override;
    void DelDetectRegionShape() override;

private:
    // These two templates are defined in the source file, which is enough because only the members
    // there call them; a call from another source file would not link.
    template <typename... Args>
    void record(const char* function, Args... args) const;
    template <typename... Args>
    int recordAndAnswer(const char* function, Args... args) const;

    // Set once in the constructor and not changed afterwards.
    std::string name_;
};
