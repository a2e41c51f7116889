// What the plug-in window asks of the instance's control.
#include "control/KorvessaCtrl.h"
#include "events/ControlNotify.h"
#include "host/Plugin.h"

HWND Plugin::getDisplayDialog() {
    return control ? control->GetDisplayDlgHandle() : nullptr;
}

void Plugin::adjustDisplay(const RECT& rect) {
    if (control) control->AdjustDisplayWnd(CRect(rect));
}

void Plugin::showFileDialog(WPARAM code) {
    if (!control) return;
    switch (code) {
    case kOpenFileRequest:
        control->ShowOpen();
        break;
    case kSaveFileRequest:
        control->ShowSave();
        break;
    case kFileBrowseRequest:
        control->ShowFileBrowse();
        break;
    default:
        break;
    }
}

// The dialog opens once the window gets to the message, after the script call
// has returned; a request that reaches no window is lost.
void Plugin::postFileDialogRequest(WPARAM code) {
    PostMessageA(hwnd, WM_PLUGIN_NOTIFY, code, 0);
}
