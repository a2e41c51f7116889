// State shared by all plug-in instances of the module, guarded by ModuleLock.
#pragma once

#include <windows.h>

#include "guard/GuardedOwner.h"
#include "host/InstanceSlots.h"
#include "platform/mfc_lite.h"

extern CMutex ModuleLock;
extern int InstanceCount;
extern int InstanceSlotTable[kInstanceSlots];
extern HMODULE AnalysisLibrary;
extern int AnalysisLibraryLoaded;
// The procedure the last attached window had before PluginWndProc; each
// instance also keeps its own (Plugin::prevWndProc), which is what it calls.
extern WNDPROC PrevWndProc;

// Holds ModuleLock for the length of a scope, and gives it back also when a
// failure guard abandons the scope.
class ModuleLockHold : public GuardedOwner {
public:
    ModuleLockHold() : held_(false) { held_ = ModuleLock.Lock(); }
    ~ModuleLockHold() { release(); }

private:
    void release() override {
        if (!held_) return;
        held_ = false;
        ModuleLock.Unlock();
    }

    bool held_;
};
