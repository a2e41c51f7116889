// The analysis drawing methods as a page uses them: each reaches one operation
// of the instance's analysis-settings object, and only four answers reach the page.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "standins/korvessa/KorvessaTestApi.h"
#include "tests/support/ScriptCallTest.h"
#include "tests/support/ScriptValues.h"

namespace {

using testhost::Bool;

std::vector<CallCase> analysisMethods() {
    // The values are picked to show conversions. 3.3 arrives as 3 and 2.7 as 2, so fractions are
    // cut off, not rounded; -5 keeps its sign; 70000 arrives whole, where sixteen bits would leave
    // 4464. Booleans arrive as 1 or 0, an empty text is still passed on, and DelDetectRegionShape
    // drops the two arguments it is given.
    return {
        {"SetVideoAnalyseInfo", "s", {S("{rules}")}, "ivs#1 SetVideoAnalyseInfo(\"{rules}\")", Bool(true), 1},
        {"SetVideoAnalyseInfo", "s", {S("")}, "ivs#1 SetVideoAnalyseInfo(\"\")", Bool(false), 0},
        {"ShowIVSDlg", "nnnsn", {I(1), I(2), D(3.3), S("t"), I(-5)}, "ivs#1 ShowIVSDlg(1, 2, 3, \"t\", -5)", Bool(true),
         9},
        {"SetCurDirection", "sn", {S("left"), I(1)}, "ivs#1 SetCurDirection(\"left\", 1)", Bool(false)},
        {"SetCurName", "s", {S("Door")}, "ivs#1 SetCurName(\"Door\")", Bool(false)},
        {"ReDrawCurShape", "ss", {S("line"), S("1,2")}, "ivs#1 ReDrawCurShape(\"line\", \"1,2\")", Bool(false)},
        {"DeleteShape", "s", {S("s1")}, "ivs#1 DeleteShape(\"s1\")", Bool(true), 5},
        {"DeleteShape", "s", {S("s1")}, "ivs#1 DeleteShape(\"s1\")", Bool(false), 0},
        {"SetCurShape", "s", {S("poly")}, "ivs#1 SetCurShape(\"poly\")", Bool(false)},
        {"SetMaxPntNum", "nn", {I(8), I(70000)}, "ivs#1 SetMaxPntNum(8, 70000)", Bool(false)},
        {"SetFilterAndModeType", "nn", {I(1), I(2)}, "ivs#1 SetFilterAndModeType(1, 2)", Bool(false)},
        {"SetIVSConfig", "sn", {S("cfg"), I(4)}, "ivs#1 SetIVSConfig(\"cfg\", 4)", Bool(false)},
        {"SetCurPtzID", "n", {I(6)}, "ivs#1 SetCurPtzID(6)", Bool(false)},
        {"SetCurEnable", "b", {B(true)}, "ivs#1 SetCurEnable(1)", Bool(false)},
        {"SetCurEnable", "b", {B(false)}, "ivs#1 SetCurEnable(0)", Bool(false)},
        {"AddShape", "nssnn", {D(2.7), S("n"), S("0,0;9,9"), I(3), I(4)}, "ivs#1 AddShape(2, \"n\", \"0,0;9,9\", 3, 4)",
         Bool(true), 1},
        {"SetModuleIndex", "n", {I(2)}, "ivs#1 SetModuleIndex(2)", Bool(false)},
        {"AddExcludeRegion", "sn", {S("r"), I(1)}, "ivs#1 AddExcludeRegion(\"r\", 1)", Bool(false)},
        {"DelExcludeRegion", "sn", {S("r"), I(1)}, "ivs#1 DelExcludeRegion(\"r\", 1)", Bool(false)},
        {"SetCurModule", "n", {I(3)}, "ivs#1 SetCurModule(3)", Bool(false)},
        {"AddDetectionRegion", "sn", {S("d"), I(0)}, "ivs#1 AddDetectionRegion(\"d\", 0)", Bool(false)},
        {"DelDetectRegionShape", "", {S("ignored"), I(1)}, "ivs#1 DelDetectRegionShape()", Bool(false)},
    };
}

// Adds nothing to its base; it only gives these tests a suite name of their own.
class AnalysisDrawingTest : public ScriptCallTest {};

TEST_F(AnalysisDrawingTest, EachMethodCallsItsOperationOnceWithWhatTheRulesGive) {
    // The rows expect ivs#1, so the instance has to be attached before they run.
    attach();
    expectFamily(analysisMethods());
}

// Uses the same rows, including those that expect true once an object exists.
TEST_F(AnalysisDrawingTest, BeforeTheWindowEveryMethodAnswersFalse) {
    createWithoutWindow();
    expectRefusedWithoutTarget(analysisMethods());
}

// Here the instance is attached, so the missing analysis object alone has to account for the
// refusal.
TEST_F(AnalysisDrawingTest, WithoutAnAnalysisObjectEveryMethodAnswersFalse) {
    attachWithoutAnalysis();
    expectRefusedWithoutTarget(analysisMethods());
}

}  // namespace
