// The life of one plug-in instance: creation with the embed parameters,
// attaching to the host's window, teardown.
#include "host/Plugin.h"

#include <cstring>
#include <new>

#include "analysis/AnalysisLibrary.h"
#include "control/KorvessaCtrl.h"
#include "events/RegionChanged.h"
#include "host/HostFuncs.h"
#include "host/ModuleState.h"
#include "script/ScriptableObject.h"

namespace {

const char kBarColorParam[] = "videowindbarcolor";
const char kTextColorParam[] = "videowindtextcolor";

// First free entry of the slot table, taken; -1 when all are in use.
int32_t takeFreeSlot() {
    for (int32_t index = 0; index < kInstanceSlots; ++index) {
        if (InstanceSlotTable[index] == 0) {
            InstanceSlotTable[index] = 1;
            return index;
        }
    }
    return -1;
}

}  // namespace

Plugin::Plugin(NPP instance)
    : npp(instance),
      initialized(0),
      hwnd(nullptr),
      scriptObject(nullptr),
      control(nullptr),
      playback(nullptr),
      analysis(nullptr),
      slot(-1),
      drawFunc(-1),
      drawUser(-1),
      prevWndProc(nullptr) {
    {
        CSingleLock lock(ModuleLock);
        ++InstanceCount;
    }
    prefillListeners();
}

Plugin::~Plugin() {
    CSingleLock lock(ModuleLock);
    --InstanceCount;
    OutputDebugStringA("Plugin::shut()");

    if (scriptObject) {
        // The host may keep the object; from now on it answers as for no instance.
        static_cast<ScriptableObject*>(scriptObject)->detach();
        NPN_ReleaseObject(scriptObject);
        scriptObject = nullptr;
    }
    releaseListeners();
    if (slot >= 0 && slot < kInstanceSlots) InstanceSlotTable[slot] = 0;
    if (initialized) detachWindowProcedure();

    releaseLibraryObjects();
    if (InstanceCount == 0 && AnalysisLibraryLoaded == 1) {
        unloadAnalysisLibrary();
        AnalysisLibraryLoaded = 0;
    }
    initialized = 0;
}

bool Plugin::init(NPWindow* window) {
    CSingleLock lock(ModuleLock);
    OutputDebugStringA("Plugin::init()");
    if (initialized) return true;

    hwnd = static_cast<HWND>(window->window);
    if (!hwnd) return false;

    // A retry after a failed start keeps the slot the instance already holds.
    if (slot < 0) {
        slot = takeFreeSlot();
        if (slot < 0) return true;
    }

    if (!control) control = new (std::nothrow) CKorvessaCtrlCtrl(slot);
    if (!control) return false;
    if (!playback) playback = new (std::nothrow) CPlayBackCtrlCtrl();
    if (!playback) return false;

    if (InstanceCount == 1 || AnalysisLibraryLoaded == 0) {
        loadAnalysisLibrary();
        AnalysisLibraryLoaded = 1;
    }
    if (!analysis) {
        analysis = CreateIVSSetting(slot);
        if (analysis) analysis->SetTranslateFunc(static_cast<int>(control->GetTranslateFunc()));
    }

    params.consume([this](const char* name, const char* value) {
        if (std::strcmp(name, kBarColorParam) == 0) {
            control->SetVideoWindBarColor(value);
        } else if (std::strcmp(name, kTextColorParam) == 0) {
            control->SetVideoWindTextColor(value);
        }
    });

    if (control->initSuveillanceDll(hwnd) == 0) {
        control->RegisterRegionChangedHandleFunc(onRegionChanged, reinterpret_cast<long>(this));
        attachWindowProcedure();
        initialized = 1;
        return true;
    }

    releaseLibraryObjects();
    return true;
}

void Plugin::releaseLibraryObjects() {
    delete control;
    control = nullptr;
    delete playback;
    playback = nullptr;
    if (analysis) {
        ReleaseIVSSting(analysis);
        analysis = nullptr;
    }
}

void Plugin::shut() {}

bool Plugin::isInitialized() {
    return initialized != 0;
}

NPError Plugin::SetWindow(NPWindow*) {
    return NPERR_NO_ERROR;
}

Plugin* createPlugin(const PluginCreateData* data) {
    if (!data) return nullptr;
    Plugin* plugin = nullptr;
    // Running out of memory answers the host with an error; nothing is thrown into it.
    try {
        plugin = new Plugin(data->npp);
        for (int16_t index = 0; index < data->argc; ++index) {
            plugin->params.set(data->argn ? data->argn[index] : nullptr, data->argv ? data->argv[index] : nullptr);
        }
    } catch (const std::bad_alloc&) {
        delete plugin;
        return nullptr;
    }
    return plugin;
}

void destroyPlugin(Plugin* plugin) {
    if (HWND dialog = plugin->getDisplayDialog()) SendMessageA(dialog, WM_CLOSE, 0, 0);
    delete plugin;
}
