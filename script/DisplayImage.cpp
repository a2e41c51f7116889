// The number of video windows, bar and text colours, preview buttons, picture
// colours, AF, the OSD menu, fisheye and its PTZ, de-noising, full screen, the
// picture size, selection regions, the window text, background rendering, the
// grid and the drawing id: each a call on the live-view control.
#include "script/DataRows.h"

#include "script/MemberRow.h"

namespace {

constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;
constexpr ArgKind B = ArgKind::Boolean;
constexpr ArgKind Any = ArgKind::AnyNumber;
constexpr ArgKind Cut = ArgKind::Low16;

typedef CKorvessaCtrlCtrl C;

}  // namespace

// The number properties take whatever is assigned through the number
// conversion; the colour properties refuse anything but a String.
const CallRow lVideoWindNumCall = memberRow<&C::SetVideoWindNum, Any>(ResultForm::None);
const CallRow VideoWindBarColorCall = memberRow<&C::SetVideoWindBarColor, S>(ResultForm::None);
const CallRow VideoWindTextColorCall = memberRow<&C::SetVideoWindTextColor, S>(ResultForm::None);
const CallRow IsShowPreviewBtnCall = memberRow<&C::SetShowPreviewState, Any>(ResultForm::None);

const CallRow SetColorCall = memberRow<&C::SetColor, N, N, N, N, N>(ResultForm::Bool);
const CallRow GetColorCall = memberRow<&C::GetColor>(ResultForm::String);
const CallRow SetAFEnableCall = memberRow<&C::SetAFEnable, B>(ResultForm::None);
const CallRow GetObjectIndexCall = memberRow<&C::GetObjectIndex>(ResultForm::Int32);
const CallRow SwitchOSDMenuCall = memberRow<&C::SwitchOSDMenu, B>(ResultForm::None);
const CallRow ControlOSDMenuCall = memberRow<&C::ControlOSDMenu, N>(ResultForm::None);
const CallRow ControlPtzFisheyeCall = memberRow<&C::ControlPtzFisheye, N, N, N, N>(ResultForm::Bool);
const CallRow SetFisheyeParamsCall = memberRow<&C::SetFisheyeParams, N, N, N, N, N>(ResultForm::Bool);
const CallRow ControlFisheyeCall = memberRow<&C::ControlFisheye, ArgKind::LowByte>(ResultForm::Bool);
const CallRow SetDeNoiseParamsCall = memberRow<&C::SetDeNoiseParams, N, N>(ResultForm::Bool);
const CallRow ControlDeNoiseCall = memberRow<&C::ControlDeNoise, B>(ResultForm::Bool);
const CallRow OnFullScreenClkCall = memberRow<&C::OnFullScreenClk>(ResultForm::None);
const CallRow GetPicSizeCall = memberRow<&C::GetPicSize>(ResultForm::String);
const CallRow SetRegionNumCall = memberRow<&C::SetRegionNum, N>(ResultForm::None);
// The control's answer is not reported: the script receives false either way.
const CallRow SetSelRegionByIndexCall = memberRow<&C::SetSelRegionByIndex, N, N, N, N, N>(ResultForm::None);
const CallRow DelSelRegCall = memberRow<&C::DelSelReg, N>(ResultForm::None);
const CallRow SetWindowTextCall = memberRow<&C::SetWindowTextA, ArgKind::AnsiString>(ResultForm::Bool);
// The four values are 32-bit parameters of which only the low 16 bits count.
const CallRow SetRegionAttributeByIndexCall =
    memberRow<&C::SetRegionAttributeByIndex, N, ArgKind::AnsiString, Cut, Cut, Cut, Cut>(ResultForm::Bool);
const CallRow EnableRenderBkColorCall = memberRow<&C::EnableRenderBkColor, B>(ResultForm::None);
const CallRow SetGridNumCall = memberRow<&C::SetGridNum, N, N>(ResultForm::Bool);
const CallRow SetCurrentDrawIdCall = memberRow<&C::SetCurrentDrawId, N>(ResultForm::Bool);
