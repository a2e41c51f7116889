// The state all instances share, guarded by ModuleLock.
#include "host/ModuleState.h"

CMutex ModuleLock;
int InstanceCount = 0;
int InstanceSlotTable[kInstanceSlots] = {};
HMODULE AnalysisLibrary = nullptr;
int AnalysisLibraryLoaded = 0;
WNDPROC PrevWndProc = nullptr;
