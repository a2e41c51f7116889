// The plug-in window's procedure: notifications and deferred dialogs for the
// instance, size changes for the control's display, everything passed on to
// the procedure the instance replaced.
#include "events/WindowProcedure.h"

#include "events/ControlNotify.h"
#include "host/ModuleState.h"
#include "host/Plugin.h"
#include "platform/mfc_lite.h"

namespace {

// Holds the replaced procedure on the window itself, so that a window which
// outlives its instance (or keeps ours because another procedure was put in
// front of it) still reaches the right one.
const char kReplacedProcedureProperty[] = "vantorplug.ReplacedWndProc";

// The instance attached to each window. The window's user data carries the
// same instance for whoever reads it; the procedure looks here instead,
// because asking the system for the user data costs about as much as the
// whole translation of a notification. Both are written together at attach
// and cleared together at detach and when the window goes. At most one
// window per slot is attached at a time.
struct AttachedWindow {
    HWND window;
    Plugin* plugin;
};
AttachedWindow AttachedWindows[kInstanceSlots] = {};

AttachedWindow* entryOf(HWND window) {
    for (AttachedWindow& attached : AttachedWindows) {
        if (attached.window == window) return &attached;
    }
    return nullptr;
}

Plugin* instanceOf(HWND window) {
    const AttachedWindow* attached = window ? entryOf(window) : nullptr;
    return attached ? attached->plugin : nullptr;
}

void rememberInstance(HWND window, Plugin* plugin) {
    AttachedWindow* attached = entryOf(window);
    if (!attached) attached = entryOf(nullptr);
    if (attached) *attached = {window, plugin};
}

void forgetWindow(HWND window) {
    if (AttachedWindow* attached = window ? entryOf(window) : nullptr) *attached = {nullptr, nullptr};
}

void forgetInstance(const Plugin* plugin) {
    for (AttachedWindow& attached : AttachedWindows) {
        if (attached.plugin == plugin) attached = {nullptr, nullptr};
    }
}

WNDPROC replacedProcedure(HWND window, const Plugin* plugin) {
    if (plugin && plugin->prevWndProc) return plugin->prevWndProc;
    if (WNDPROC saved = reinterpret_cast<WNDPROC>(GetPropA(window, kReplacedProcedureProperty))) return saved;
    return PrevWndProc;
}

bool isFileDialogRequest(WPARAM code) {
    return code == kOpenFileRequest || code == kSaveFileRequest || code == kFileBrowseRequest;
}

}  // namespace

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Plugin* plugin = instanceOf(window);
    // Read before the instance runs anything: a dialog's own message loop may
    // let page script destroy it.
    const WNDPROC previous = replacedProcedure(window, plugin);

    if (plugin && message == WM_PLUGIN_NOTIFY) {
        if (!isFileDialogRequest(wParam)) return plugin->onControlNotify(wParam, lParam);
        plugin->showFileDialog(wParam);
    } else if (plugin && message == WM_SIZE) {
        RECT client;
        if (!GetClientRect(plugin->getWindow(), &client)) SetRectEmpty(&client);
        CRect display;
        CopyRect(&display, &client);
        plugin->adjustDisplay(display);
    } else if (message == WM_NCDESTROY) {
        RemovePropA(window, kReplacedProcedureProperty);
        forgetWindow(window);
    }

    if (!previous) return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

void Plugin::attachWindowProcedure() {
    // Ours is still on a window that an instance had before, or that another
    // instance has now: installing it again would pass messages on to itself.
    WNDPROC replaced = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kReplacedProcedureProperty));
    if (!replaced) {
        replaced = reinterpret_cast<WNDPROC>(
            SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(PluginWndProc)));
        SetPropA(hwnd, kReplacedProcedureProperty, reinterpret_cast<HANDLE>(replaced));
    }
    PrevWndProc = replaced;
    prevWndProc = replaced;
    SetWindowLongA(hwnd, GWL_USERDATA, reinterpret_cast<LONG>(this));
    rememberInstance(hwnd, this);
}

// The window may outlive the instance: it must never reach it again.
void Plugin::detachWindowProcedure() {
    if (!hwnd || !IsWindow(hwnd)) {
        forgetInstance(this);
        return;
    }
    // A window the host has given to another instance since stays that one's.
    if (instanceOf(hwnd) != this) return;
    SetWindowLongA(hwnd, GWL_USERDATA, 0);
    forgetWindow(hwnd);
    // Another procedure put in front of ours would lose its place if ours were
    // taken out; ours then stays and passes messages on through the property.
    if (reinterpret_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_WNDPROC)) == PluginWndProc) {
        SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(prevWndProc));
        RemovePropA(hwnd, kReplacedProcedureProperty);
    }
}
