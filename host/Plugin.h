// One Plugin stands for each embedded object on a page: it attaches to the
// host's window, owns the two control objects, the analysis-settings object and
// the script object, and serves every script method through its handlers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "events/EventListenerMap.h"
#include "platform/npapi.h"
#include "script/CallRow.h"

class CKorvessaCtrlCtrl;
class CPlayBackCtrlCtrl;
class AnalysisSettings;

// The record that NPP_New hands to createPlugin.
struct PluginCreateData {
    NPP npp;
    NPMIMEType type;
    uint16_t mode;
    int16_t argc;
    char** argn;
    char** argv;
    NPSavedData* saved;
};

// Orders zero-terminated byte strings as strcmp does.
struct ByteStringLess {
    bool operator()(const char* a, const char* b) const;
};

// Copies of the embed parameters until init consumes them. Owns its strings.
class ParamMap {
public:
    ParamMap() = default;
    ~ParamMap();
    ParamMap(const ParamMap&) = delete;
    ParamMap& operator=(const ParamMap&) = delete;

    // Stores copies of name and value; a repeated name replaces the earlier value.
    void set(const char* name, const char* value);
    bool empty() const { return entries_.empty(); }
    // Visits every entry in name order, then frees all copies.
    template <typename Visit>
    void consume(Visit visit) {
        for (auto& entry : entries_) visit(entry.first, entry.second);
        clear();
    }

private:
    void clear();
    std::map<char*, char*, ByteStringLess> entries_;
};

// The operations the NPP gates call, with their defaults.
class PluginBase {
public:
    virtual bool init(NPWindow* window) = 0;
    virtual void shut() = 0;
    virtual bool isInitialized() = 0;
    virtual ~PluginBase() = default;
    virtual NPError SetWindow(NPWindow* window);
    virtual NPError NewStream(NPMIMEType type, NPStream* stream, NPBool seekable, uint16_t* stype);
    virtual NPError DestroyStream(NPStream* stream, NPReason reason);
    virtual void StreamAsFile(NPStream* stream, const char* fname);
    virtual int32_t WriteReady(NPStream* stream);
    virtual int32_t Write(NPStream* stream, int32_t offset, int32_t len, void* buffer);
    virtual void Print(NPPrint* printInfo);
    virtual int16_t HandleEvent(void* event);
    virtual void URLNotify(const char* url, NPReason reason, void* notifyData);
    virtual NPError GetValue(NPPVariable variable, void* value);
    virtual NPError SetValue(NPNVariable variable, void* value);
};

// Plugin's members are defined beside the part of the module whose rules they
// keep, one file per family: the instance's life in host/, the script object
// and the method handlers in script/, the window, its procedure and the event
// translation in events/, loading the analysis library in analysis/. So those
// folders include this header while host/ includes theirs (this header the
// listener map and the call row): folders that include each other by design,
// never a header that comes round to itself. Defining the window's and the
// events' members here would not end it, since events/ and script/ still call
// the host through host/HostFuncs.h.
class Plugin : public PluginBase {
public:
    typedef bool (Plugin::*Handler)(const NPVariant* args, uint32_t count, NPVariant* result);

    explicit Plugin(NPP npp);
    ~Plugin() override;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool init(NPWindow* window) override;
    void shut() override;
    bool isInitialized() override;
    NPError SetWindow(NPWindow* window) override;
    NPError GetValue(NPPVariable variable, void* value) override;

    // Gives back everything the instance holds, under ModuleLock. A failure
    // may cut it short; run again, it goes on with what is left.
    void teardown();

    // Script object (script/)
    NPObject* getScriptableObject();

    // Window (events/)
    HWND getWindow() const { return hwnd; }
    HWND getDisplayDialog();
    void showFileDialog(WPARAM code);
    void adjustDisplay(const RECT& rect);
    LRESULT onControlNotify(WPARAM code, LPARAM record);

    // Listener registry (events/)
    void prefillListeners();
    NPObject* findListener(EventId event) const;
    void releaseListeners();

    // Analysis-settings library (analysis/)
    void loadAnalysisLibrary();

    // Handlers of the method table. Data rows go through forward<Row>; the rest
    // are written out because their steps differ.
    template <const CallRow& Row>
    bool forward(const NPVariant* args, uint32_t count, NPVariant* result) {
        return runCall(Row, args, count, result);
    }
    // Serves a data row; true when every check passed and the call was made.
    bool runCall(const CallRow& row, const NPVariant* args, uint32_t count, NPVariant* result);

    bool acknowledgeCall(const NPVariant* args, uint32_t count, NPVariant* result);
    bool AddEventListener(const NPVariant* args, uint32_t count, NPVariant* result);
    bool LoginDeviceEx(const NPVariant* args, uint32_t count, NPVariant* result);
    bool SetModuleMode(const NPVariant* args, uint32_t count, NPVariant* result);
    bool ShowConfigWnd(const NPVariant* args, uint32_t count, NPVariant* result);
    template <WPARAM DialogCode>
    bool requestFileDialog(const NPVariant*, uint32_t, NPVariant*) {
        postFileDialogRequest(DialogCode);
        return true;
    }

    // Fields, in the order the instance's life uses them.
    NPP npp;
    uint8_t initialized;
    HWND hwnd;
    NPObject* scriptObject;
    EventListenerMap listeners;
    CKorvessaCtrlCtrl* control;
    CPlayBackCtrlCtrl* playback;
    AnalysisSettings* analysis;
    int32_t slot;
    int32_t drawFunc;
    int32_t drawUser;
    ParamMap params;

    // The window procedure this instance replaced; its window's messages go on to it.
    WNDPROC prevWndProc;

private:
    // Set once the instance is complete and counted in InstanceCount.
    bool counted;

    void postFileDialogRequest(WPARAM code);
    // Deletes the control objects and gives the analysis object back.
    void releaseLibraryObjects();
    void attachWindowProcedure();
    void detachWindowProcedure();
    void wireLogin();
};

Plugin* createPlugin(const PluginCreateData* data);
void destroyPlugin(Plugin* plugin);
