// The life of one plug-in instance: creation with the embed parameters,
// attaching to the host's window, teardown.
#include "host/Plugin.h"

#include <cstring>
#include <new>
#include <utility>

#include "analysis/AnalysisLibrary.h"
#include "control/KorvessaCtrl.h"
#include "guard/GuardedOwner.h"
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
      prevWndProc(nullptr),
      counted(false) {
    prefillListeners();
    // Counted only once complete: a constructor that throws runs no destructor.
    ModuleLockHold lock;
    ++InstanceCount;
    counted = true;
}

Plugin::~Plugin() {
    teardown();
}

// Each step forgets what it gives back before calling out, so that a run that
// a failure cut short can be finished by running it again.
void Plugin::teardown() {
    ModuleLockHold lock;
    if (counted) {
        counted = false;
        --InstanceCount;
        OutputDebugStringA("Plugin::shut()");
    }

    if (NPObject* object = scriptObject) {
        scriptObject = nullptr;
        // The host may keep the object; from now on it answers as for no instance.
        static_cast<ScriptableObject*>(object)->detach();
        NPN_ReleaseObject(object);
    }
    releaseListeners();
    if (slot >= 0 && slot < kInstanceSlots) InstanceSlotTable[slot] = 0;
    slot = -1;
    if (initialized) detachWindowProcedure();

    releaseLibraryObjects();
    if (InstanceCount == 0 && AnalysisLibraryLoaded == 1) {
        unloadAnalysisLibrary();
        AnalysisLibraryLoaded = 0;
    }
    initialized = 0;
}

bool Plugin::init(NPWindow* window) {
    ModuleLockHold lock;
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
    delete std::exchange(control, nullptr);
    delete std::exchange(playback, nullptr);
    if (AnalysisSettings* settings = std::exchange(analysis, nullptr)) ReleaseIVSSting(settings);
}

void Plugin::shut() {}

bool Plugin::isInitialized() {
    return initialized != 0;
}

NPError Plugin::SetWindow(NPWindow*) {
    return NPERR_NO_ERROR;
}

namespace {

// An instance owned by the frame that creates or destroys it. Teardown comes
// before the delete, so that an owner released after a failure cut teardown
// short finishes it.
class OwnedInstance : public GuardedOwner {
public:
    explicit OwnedInstance(Plugin* plugin) : plugin_(plugin) {}
    ~OwnedInstance() { release(); }
    Plugin* get() const { return plugin_; }
    Plugin* take() { return std::exchange(plugin_, nullptr); }

private:
    void release() override {
        if (!plugin_) return;
        plugin_->teardown();
        delete std::exchange(plugin_, nullptr);
    }

    Plugin* plugin_;
};

}  // namespace

Plugin* createPlugin(const PluginCreateData* data) {
    if (!data) return nullptr;
    // Running out of memory answers the host with an error; nothing is thrown into it.
    try {
        OwnedInstance plugin(new Plugin(data->npp));
        for (int16_t index = 0; index < data->argc; ++index) {
            plugin.get()->params.set(data->argn ? data->argn[index] : nullptr,
                                     data->argv ? data->argv[index] : nullptr);
        }
        return plugin.take();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void destroyPlugin(Plugin* plugin) {
    OwnedInstance owned(plugin);
    if (HWND dialog = plugin->getDisplayDialog()) SendMessageA(dialog, WM_CLOSE, 0, 0);
}
