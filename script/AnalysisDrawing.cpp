// Editing the analysis rules drawn over the picture: shapes, their names and
// directions, detection and exclusion regions, modules, filters and point
// limits, each one operation of the instance's analysis-settings object. Only
// four operations' answers reach the script.
#include "script/DataRows.h"

#include "script/MemberRow.h"

namespace {

// The letters after a member are the script arguments in order, which runCall checks by position:
// N, N, N, S, N wants three numbers, a text and a number.
constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;

// The rows need the analysis object, so runCall returns false without calling anything while
// plugin.analysis is null.
typedef AnalysisSettings A;

}  // namespace

const CallRow SetVideoAnalyseInfoCall = memberRow<&A::SetVideoAnalyseInfo, S>(ResultForm::Bool);
const CallRow ShowIVSDlgCall = memberRow<&A::ShowIVSDlg, N, N, N, S, N>(ResultForm::Bool);
// With ResultForm::None nothing is written, so the script sees the preset false even after a call
// that went through.
const CallRow SetCurDirectionCall = memberRow<&A::SetCurDirection, S, N>(ResultForm::None);
const CallRow SetCurNameCall = memberRow<&A::SetCurName, S>(ResultForm::None);
const CallRow ReDrawCurShapeCall = memberRow<&A::ReDrawCurShape, S, S>(ResultForm::None);
const CallRow DeleteShapeCall = memberRow<&A::DeleteShape, S>(ResultForm::Bool);
const CallRow SetCurShapeCall = memberRow<&A::SetCurShape, S>(ResultForm::None);
const CallRow SetMaxPntNumCall = memberRow<&A::SetMaxPntNum, N, N>(ResultForm::None);
const CallRow SetFilterAndModeTypeCall = memberRow<&A::SetFilterAndModeType, N, N>(ResultForm::None);
const CallRow SetIVSConfigCall = memberRow<&A::SetIVSConfig, S, N>(ResultForm::None);
const CallRow SetCurPtzIDCall = memberRow<&A::SetCurPtzID, N>(ResultForm::None);
// Only a script true or false passes here; a 1 is refused before the library is called.
const CallRow SetCurEnableCall = memberRow<&A::SetCurEnable, ArgKind::Boolean>(ResultForm::None);
// Both texts are copied to host memory before the call and released after it, so the pointers hold
// only while AddShape runs.
const CallRow AddShapeCall = memberRow<&A::AddShape, N, S, S, N, N>(ResultForm::Bool);
const CallRow SetModuleIndexCall = memberRow<&A::SetModuleIndex, N>(ResultForm::None);
const CallRow AddExcludeRegionCall = memberRow<&A::AddExcludeRegion, S, N>(ResultForm::None);
const CallRow DelExcludeRegionCall = memberRow<&A::DelExcludeRegion, S, N>(ResultForm::None);
const CallRow SetCurModuleCall = memberRow<&A::SetCurModule, N>(ResultForm::None);
const CallRow AddDetectionRegionCall = memberRow<&A::AddDetectionRegion, S, N>(ResultForm::None);
// With no kinds listed, the row needs no arguments and ignores those the script passes.
const CallRow DelDetectRegionShapeCall = memberRow<&A::DelDetectRegionShape>(ResultForm::None);
