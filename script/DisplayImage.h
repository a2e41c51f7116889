// Data rows of the display and image-processing methods and properties, for the method table.
#pragma once

#include "script/CallRow.h"

// Properties, reached only by assignment.
extern const CallRow lVideoWindNumCall;
// The method table pastes `Call` onto the script name in the name list, so the name here must be
// exactly that script name plus `Call`. Renaming a row means changing the list line and the
// definition with it.
extern const CallRow VideoWindBarColorCall;
extern const CallRow VideoWindTextColorCall;
extern const CallRow IsShowPreviewBtnCall;

// Methods from here on. Their list lines say Method, so a lookup with the assignment kind does not
// find them.
extern const CallRow SetColorCall;
extern const CallRow GetColorCall;
// Its form is None: the script reads the false that dispatchMethod writes before the handler runs,
// which says nothing about success.
extern const CallRow SetAFEnableCall;
extern const CallRow GetObjectIndexCall;
extern const CallRow SwitchOSDMenuCall;
extern const CallRow ControlOSDMenuCall;
extern const CallRow ControlPtzFisheyeCall;
extern const CallRow SetFisheyeParamsCall;
extern const CallRow ControlFisheyeCall;
extern const CallRow SetDeNoiseParamsCall;
extern const CallRow ControlDeNoiseCall;
extern const CallRow OnFullScreenClkCall;
extern const CallRow GetPicSizeCall;
extern const CallRow SetRegionNumCall;
extern const CallRow SetSelRegionByIndexCall;
extern const CallRow DelSelRegCall;
extern const CallRow SetWindowTextCall;
extern const CallRow SetRegionAttributeByIndexCall;
extern const CallRow EnableRenderBkColorCall;
extern const CallRow SetGridNumCall;
extern const CallRow SetCurrentDrawIdCall;
