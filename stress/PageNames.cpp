// The script names, event names and status sub-codes that the fuzzer picks from.
#include "stress/PageNames.h"

namespace stress {

// Fills the fuzzer's name tables by expanding script/PageNameList.h under row macros defined here,
// the same list that the header counts to size both arrays.
#define VANTOR_ASSIGNABLE_Method false
#define VANTOR_ASSIGNABLE_Property true
#define VANTOR_ROW(Name, Kind, does, arguments) {#Name, VANTOR_ASSIGNABLE_##Kind},
#define VANTOR_HANDLED(Name, Kind, handler, takes, does, arguments) {#Name, VANTOR_ASSIGNABLE_##Kind},
const PageName kPageNames[kPageNameCount] = {
#include "script/PageNameList.h"
};

#define VANTOR_EVENT(Name, does, values) #Name,
const char* const kEventNames[kEventNameCount] = {
#include "script/PageNameList.h"
};

// Random::pick takes its range from the array type, so the declared size must match the entries.
const int32_t kStatusSubCodes[9] = {kStatusDisconnected, kStatusStateChanged, kStatusWindowInfo,
                                    kStatusDeviceInfo,   kStatusPlayState,    kStatusTalk,
                                    kStatusRightButton,  kPlayStatusSubCode,  kStatusReconnected};

}  // namespace stress
