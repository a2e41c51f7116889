// Language settings, translations, configuration paths and scripts, filters,
// file names, and reading and writing files through the live-view control.
// Paths and the translation text go to the control in the system's ANSI code
// page; every other text as the script's UTF-8 bytes.
#include "script/DataRows.h"

#include "script/MemberRow.h"

namespace {

constexpr ArgKind N = ArgKind::Number;
constexpr ArgKind S = ArgKind::String;
constexpr ArgKind A = ArgKind::AnsiString;

typedef CKorvessaCtrlCtrl C;

}  // namespace

const CallRow SetLanguageCall = memberRow<&C::SetLanguage, S>(ResultForm::None);
const CallRow SetHostPortCall = memberRow<&C::SetHostPort, ArgKind::AnyNumber>(ResultForm::None);
const CallRow SetLangFromIPCall = memberRow<&C::SetLangFromIP, S>(ResultForm::None);

const CallRow SetTranslateStringCall = memberRow<&C::SetTranslateString, A>(ResultForm::None);
const CallRow SetFilterCall = memberRow<&C::SetFilter, S>(ResultForm::None);
const CallRow SetFilenameCall = memberRow<&C::SetFilename, S>(ResultForm::None);
const CallRow GetFilenameCall = memberRow<&C::GetFilename>(ResultForm::String);
const CallRow GetExportFileNameCall = memberRow<&C::GetExportFileName>(ResultForm::String);
const CallRow SetConfigPathCall = memberRow<&C::SetConfigPath, N, A>(ResultForm::Bool);
const CallRow GetConfigPathCall = memberRow<&C::GetConfigPath, N>(ResultForm::String);
const CallRow SetCfgJScriptCall = memberRow<&C::SetCfgJScript, N, S>(ResultForm::None);
const CallRow GetFilterCall = memberRow<&C::GetFilter>(ResultForm::String);
const CallRow WriteFileCall = memberRow<&C::WriteFile, A, A, S>(ResultForm::Int32);
const CallRow ReadFileCall = memberRow<&C::ReadFile, A>(ResultForm::String);
const CallRow SetFuntionInfoCall = memberRow<&C::SetFuntionInfo, S, S>(ResultForm::Bool);
// The control's bool reaches the script as the Int32 1 or 0.
const CallRow SetCommonCfgCall = memberRow<&C::SetCommonCfg, S, S, S>(ResultForm::Int32);

// A box with one OK button and no owner; the script call waits until it closes.
bool Plugin::ShowConfigWnd(const NPVariant*, uint32_t, NPVariant*) {
    MessageBoxA(nullptr, "ShowConfigWnd", "ShowConfigWnd", MB_OK);
    return true;
}
