// Member-wise copy operations of the control classes, exported by the module
// as the class declarations ask. Nothing in the system calls them.
#include "control/KorvessaCtrl.h"

CKorvessaCtrlCtrl::CKorvessaCtrlCtrl(const CKorvessaCtrlCtrl&) = default;
CKorvessaCtrlCtrl& CKorvessaCtrlCtrl::operator=(const CKorvessaCtrlCtrl&) = default;
CPlayBackCtrlCtrl& CPlayBackCtrlCtrl::operator=(const CPlayBackCtrlCtrl&) = default;
