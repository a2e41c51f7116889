// Data rows of the configuration, language and file methods and properties, for the method table.
#pragma once

#include "script/CallRow.h"

// Properties, reached only by assignment.
extern const CallRow SetLanguageCall;
extern const CallRow SetHostPortCall;
extern const CallRow SetLangFromIPCall;

extern const CallRow SetTranslateStringCall;
extern const CallRow SetFilterCall;
extern const CallRow SetFilenameCall;
extern const CallRow GetFilenameCall;
extern const CallRow GetExportFileNameCall;
extern const CallRow SetConfigPathCall;
extern const CallRow GetConfigPathCall;
extern const CallRow SetCfgJScriptCall;
extern const CallRow GetFilterCall;
extern const CallRow WriteFileCall;
extern const CallRow ReadFileCall;
extern const CallRow SetFuntionInfoCall;
extern const CallRow SetCommonCfgCall;
