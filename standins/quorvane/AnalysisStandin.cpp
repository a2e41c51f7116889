// The stand-in analysis-settings object: each operation journaled and answered as the tests set.
#include "standins/quorvane/AnalysisStandin.h"

#include <cstring>

#include "standins/korvessa/KorvessaTestApi.h"

namespace {

// A fallback answer for one function name, used when it should differ from the usual 1.
struct Default {
    const char* function;
    long value;
};

// Every operation not listed answers 1.
const Default defaults[] = {
    {"GetDrawFunc.drawFunc", 0x1111},
    {"GetDrawFunc.drawUser", 0x2222},
    {"GetEventHandleFunc", 0x3333},
};

// Finds the fallback and hands it to KvsAnswerFor, which has the last word. DeleteShape is not in
// the table and offers 1; GetEventHandleFunc offers 0x3333.
int answerFor(const char* function) {
    long fallback = 1;
    for (const Default& entry : defaults)
        if (std::strcmp(entry.function, function) == 0) fallback = entry.value;
    return static_cast<int>(KvsAnswerFor(function, fallback));
}

// One overload for each argument type that the operations pass; an operation with a new type needs
// another one here.
void appendArg(int value) { KvsArgInt(value); }
void appendArg(const char* text) { KvsArgText(text); }
void appendArg(HWND handle) { KvsArgHandle(handle); }

}  // namespace

// The serial comes from KvsAnalysisMade, so the first object after a reset is "ivs#1".
AnalysisStandin::AnalysisStandin(int serial) : name_("ivs#" + std::to_string(serial)) {}

// Opens the entry, then appends the arguments to it one by one. The fold over the comma runs from
// left to right, so they appear in the order given; with no arguments only the opening call
// remains.
template <typename... Args>
void AnalysisStandin::record(const char* function, Args... args) const {
    KvsBeginCall(name_.c_str(), function);
    (appendArg(args), ...);
}

// The entry is complete before the answer is looked up.
template <typename... Args>
int AnalysisStandin::recordAndAnswer(const char* function, Args... args) const {
    record(function, args...);
    return answerFor(function);
}

void AnalysisStandin::Reserved() { record("Reserved"); }
void AnalysisStandin::SetVideoWnd(HWND videoWindow, int value) { record("SetVideoWnd", videoWindow, value); }
// One call gives one entry but two answers, each under its own name so that a test can set them
// apart. Either pointer may be null and is then skipped; the pointers themselves are not
// journaled.
void AnalysisStandin::GetDrawFunc(int* drawFunc, int* drawUser) {
    record("GetDrawFunc");
    if (drawFunc) *drawFunc = answerFor("GetDrawFunc.drawFunc");
    if (drawUser) *drawUser = answerFor("GetDrawFunc.drawUser");
}
int AnalysisStandin::GetEventHandleFunc() { return recordAndAnswer("GetEventHandleFunc"); }
int AnalysisStandin::SetVideoAnalyseInfo(const char* info) { return recordAndAnswer("SetVideoAnalyseInfo", info); }
int AnalysisStandin::ShowIVSDlg(int value1, int value2, int value3, const char* text, int value4) {
    return recordAndAnswer("ShowIVSDlg", value1, value2, value3, text, value4);
}
// Operations without a result are only journaled, and no answer is looked up for them.
void AnalysisStandin::SetMaxPntNum(int value1, int value2) { record("SetMaxPntNum", value1, value2); }
void AnalysisStandin::SetFilterAndModeType(int filter, int mode) { record("SetFilterAndModeType", filter, mode); }
void AnalysisStandin::SetIVSConfig(const char* config, int value) { record("SetIVSConfig", config, value); }
void AnalysisStandin::SetTranslateFunc(int translateFunc) { record("SetTranslateFunc", translateFunc); }
void AnalysisStandin::SetCurDirection(const char* direction, int value) {
    record("SetCurDirection", direction, value);
}
void AnalysisStandin::SetCurName(const char* name) { record("SetCurName", name); }
void AnalysisStandin::ReDrawCurShape(const char* shape, const char* info) { record("ReDrawCurShape", shape, info); }
int AnalysisStandin::DeleteShape(const char* shape) { return recordAndAnswer("DeleteShape", shape); }
void AnalysisStandin::SetCurShape(const char* shape) { record("SetCurShape", shape); }
void AnalysisStandin::SetCurPtzID(int id) { record("SetCurPtzID", id); }
void AnalysisStandin::SetCurEnable(int enable) { record("SetCurEnable", enable); }
// The arguments are journaled in the order of the parameters, so a reordering here would change
// what tests read.
int AnalysisStandin::AddShape(int kind, const char* name, const char* points, int value1, int value2) {
    return recordAndAnswer("AddShape", kind, name, points, value1, value2);
}
void AnalysisStandin::SetModuleIndex(int index) { record("SetModuleIndex", index); }
void AnalysisStandin::AddExcludeRegion(const char* region, int value) { record("AddExcludeRegion", region, value); }
void AnalysisStandin::DelExcludeRegion(const char* region, int value) { record("DelExcludeRegion", region, value); }
void AnalysisStandin::SetCurModule(int module) { record("SetCurModule", module); }
void AnalysisStandin::AddDetectionRegion(const char* region, int value) {
    record("AddDetectionRegion", region, value);
}
void AnalysisStandin::DelDetectRegionShape() { record("DelDetectRegionShape"); }
