// Every data row of the method table, declared from the one list of script
// names; each is defined in its family's .cpp (DeviceSession, DisplayImage,
// ConfigurationFiles, PlaybackDownload, AnalysisDrawing).
#pragma once

#include "script/CallRow.h"

#define VANTOR_ROW(Name, Kind, does, arguments) extern const CallRow Name##Call;
#define VANTOR_DATA_ROW_OF_OwnRow(Name) extern const CallRow Name##Call;
#define VANTOR_DATA_ROW_OF_Nothing(Name)
#define VANTOR_DATA_ROW_OF_Listener(Name)
#define VANTOR_HANDLED(Name, Kind, handler, takes, does, arguments) VANTOR_DATA_ROW_OF_##takes(Name)
#include "script/PageNameList.h"
#undef VANTOR_DATA_ROW_OF_OwnRow
#undef VANTOR_DATA_ROW_OF_Nothing
#undef VANTOR_DATA_ROW_OF_Listener

// What "LoginDeviceEx" answers at once on an instance without a control: the
// page can tell a control that is not ready from a failed login.
constexpr int32_t kLoginWithoutControlAnswer = -3;
