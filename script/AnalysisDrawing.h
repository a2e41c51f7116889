// Data rows of the analysis drawing methods, for the method table.
#pragma once

#include "script/CallRow.h"

// A namespace-scope const has internal linkage by default, so the defining file must see these
// extern declarations first, or the method table could not link to the rows. Rows hold no call
// state; runCall gets the instance separately.
extern const CallRow SetVideoAnalyseInfoCall;
extern const CallRow ShowIVSDlgCall;
extern const CallRow SetCurDirectionCall;
extern const CallRow SetCurNameCall;
extern const CallRow ReDrawCurShapeCall;
extern const CallRow DeleteShapeCall;
extern const CallRow SetCurShapeCall;
extern const CallRow SetMaxPntNumCall;
extern const CallRow SetFilterAndModeTypeCall;
extern const CallRow SetIVSConfigCall;
extern const CallRow SetCurPtzIDCall;
extern const CallRow SetCurEnableCall;
extern const CallRow AddShapeCall;
extern const CallRow SetModuleIndexCall;
extern const CallRow AddExcludeRegionCall;
extern const CallRow DelExcludeRegionCall;
extern const CallRow SetCurModuleCall;
extern const CallRow AddDetectionRegionCall;
extern const CallRow DelDetectRegionShapeCall;
