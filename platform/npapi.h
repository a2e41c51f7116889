// Our own declarations of the browser plug-in interface (NPAPI and npruntime),
// written from the published interface for 32-bit Windows. Gates, host functions
// and NPClass functions use the compiler's default (cdecl) convention; the three
// module entry points are __stdcall.
#pragma once

#include <cstddef>
#include <cstdint>

// The callee clears the stack under __stdcall and the caller under cdecl, so a function declared
// with the wrong one leaves the stack pointer off after the call.
#define NP_ENTRY __stdcall

typedef unsigned char NPBool;
typedef int16_t NPError;
typedef int16_t NPReason;
typedef char* NPMIMEType;
typedef char NPUTF8;
// Opaque handle. The host gives the same handle for the same name, so identifiers are compared by
// value and their content is not read.
typedef void* NPIdentifier;

// One record per plug-in instance, allocated by the host. Its address identifies the instance in
// calls both ways, and pdata carries the plug-in's object from one gate call to the next.
struct NPP_t {
    void* pdata;  // owned by the plug-in
    void* ndata;  // owned by the host
};
typedef NPP_t* NPP;

// The fixed underlying type keeps these constants as wide as the 16-bit error result. Zero is the
// one success value.
enum : NPError {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
    NPERR_INVALID_PARAM = 9,
};

// Values of the mode argument of NPP_New: embedded in a page, or filling the view by itself.
enum { NP_EMBED = 1, NP_FULL = 2 };

// The host owns this record. end is the expected length in bytes, and 0 when the length is not
// known beforehand, so it can't serve as proof of an empty stream.
struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
};

// buf passes to the host, which frees it, so it has to come from NPN_MemAlloc and not from new.
struct NPSavedData {
    int32_t len;
    void* buf;
};

// Top comes before left, and the members are 16 bits wide. A Win32 RECT starts with left and uses
// 32 bits, so convert member by member, never by a cast.
struct NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
};

enum NPWindowType { NPWindowTypeWindow = 1, NPWindowTypeDrawable = 2 };

// window holds an HWND for a windowed instance, which is how Plugin::init reads it; for a drawable
// it is a device context. type tells the two apart.
struct NPWindow {
    void* window;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    NPWindowType type;
};

struct NPPrint;  // only passed through

// The variable decides what the untyped value argument points to: a char pointer for the two
// strings, an NPObject pointer for the scriptable object. The numbers are fixed by the interface,
// hence the gap before 15.
enum NPPVariable {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginScriptableNPObject = 15,
};

enum NPNVariable {
    NPNVnetscapeWindow = 3,
};

// npruntime
struct NPObject;
// Declared ahead because the two types refer to each other: an object points to its class, and the
// class functions take objects.
struct NPClass;

// Tells which union member of NPVariant holds the value. Void and Null use none of them.
enum NPVariantType {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6,
};

// UTF8Length counts bytes, not characters, and the text need not end in a zero. Copy by length
// before handing it to code that expects a terminated string.
struct NPString {
    const NPUTF8* UTF8Characters;
    uint32_t UTF8Length;
};

// The double aligns the union to 8, so 4 bytes of padding follow the 4-byte type: 4 + 4 + 8 = 16.
// Check type before reading value. A string or object received as a result is given back with
// NPN_ReleaseVariantValue.
struct NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32_t intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

// A class whose objects carry more than the NPObject header needs this function, because the
// host's own allocation covers just the header.
typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
// Runs when the reference count drops to zero, and has to match the way allocate obtained the
// memory.
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
// Called when the instance goes away while references to the object remain; afterwards the object
// must not reach for its instance.
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
// The caller owns args, and they hold just for the length of the call; anything kept longer must
// be copied or retained. The callee fills result.
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32_t argCount, NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
// The callee allocates the identifier array with NPN_MemAlloc, and the caller frees it.
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                       NPVariant* result);

// Tells the host how far the class table reaches: version 2 ends with enumerate, version 3 adds
// construct.
enum { NP_CLASS_STRUCT_VERSION_ENUM = 2, NP_CLASS_STRUCT_VERSION_CTOR = 3 };

// Function order is part of the binary interface. The version and 12 pointers make 4 + 12 * 4 = 52
// bytes, with construct last at 48.
struct NPClass {
    uint32_t structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

// Script objects start with this header, so the host can handle them through an NPObject pointer.
// The count is changed through NPN_RetainObject and NPN_ReleaseObject, not by hand.
struct NPObject {
    NPClass* _class;
    uint32_t referenceCount;
};

// Plug-in side function table, filled by NP_GetEntryPoints.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                                  char* argn[], char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
// stype is an output: the plug-in chooses through it how the stream is delivered.
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                        uint16_t* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
// Asked before Write; the answer is the number of bytes the plug-in can take.
typedef int32_t (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
// Returns the bytes consumed. Fewer than len makes the host offer the rest again, and a negative
// value ends the stream.
typedef int32_t (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16_t (*NPP_HandleEventProcPtr)(NPP instance, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP instance, const char* url, NPReason reason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP instance, NPPVariable variable, void* ret_value);
typedef NPError (*NPP_SetValueProcPtr)(NPP instance, NPNVariable variable, void* value);
typedef NPBool (*NPP_GotFocusPtr)(NPP instance, int direction);
typedef void (*NPP_LostFocusPtr)(NPP instance);
typedef void (*NPP_URLRedirectNotifyPtr)(NPP instance, const char* url, int32_t status, void* notifyData);
typedef NPError (*NPP_ClearSiteDataPtr)(const char* site, uint64_t flags, uint64_t maxAge);
typedef char** (*NPP_GetSitesWithDataPtr)(void);

// The host finds each gate by offset, so members can't be reordered or dropped. Two 16-bit fields
// and 19 pointers give 4 + 19 * 4 = 80 bytes.
struct NPPluginFuncs {
    uint16_t size;
    uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    // Holds its place even when unused: without it getvalue would move from 52 to 48.
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
    NPP_GotFocusPtr gotfocus;
    NPP_LostFocusPtr lostfocus;
    NPP_URLRedirectNotifyPtr urlredirectnotify;
    NPP_ClearSiteDataPtr clearsitedata;
    NPP_GetSitesWithDataPtr getsiteswithdata;
};

// Host side function table, handed over by NP_Initialize. Members are typed
// where the module or the test host calls them; the rest are plain slots.
typedef void* (*NPN_MemAllocProcPtr)(uint32_t size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP npp, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* obj);
typedef bool (*NPN_InvokeDefaultProcPtr)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                                         NPVariant* result);
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant* variant);
// Meant for other threads: the host runs func later on the plug-in thread, so userData has to live
// until then.
typedef void (*NPN_PluginThreadAsyncCallProcPtr)(NPP instance, void (*func)(void*), void* userData);
// As wide as a function pointer, so it keeps later offsets right; calling such a member first
// needs a proper type.
typedef void* NPN_Slot;

// The size field tells how much of the table a given host really has, so check it before reading a
// member. In full it is 4 + 58 * 4 = 236 bytes.
struct NPNetscapeFuncs {
    uint16_t size;
    uint16_t version;
    NPN_Slot geturl;
    NPN_Slot posturl;
    NPN_Slot requestread;
    NPN_Slot newstream;
    NPN_Slot write;
    NPN_Slot destroystream;
    NPN_Slot status;
    NPN_Slot uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_Slot memflush;
    NPN_Slot reloadplugins;
    NPN_Slot getJavaEnv;
    NPN_Slot getJavaPeer;
    NPN_Slot geturlnotify;
    NPN_Slot posturlnotify;
    NPN_Slot getvalue;
    NPN_Slot setvalue;
    NPN_Slot invalidaterect;
    NPN_Slot invalidateregion;
    NPN_Slot forceredraw;
    // 21 pointers come before this one: 4 + 21 * 4 = 88.
    NPN_GetStringIdentifierProcPtr getstringidentifier;
    NPN_Slot getstringidentifiers;
    NPN_Slot getintidentifier;
    NPN_Slot identifierisstring;
    NPN_Slot utf8fromidentifier;
    NPN_Slot intfromidentifier;
    NPN_CreateObjectProcPtr createobject;
    NPN_RetainObjectProcPtr retainobject;
    NPN_ReleaseObjectProcPtr releaseobject;
    NPN_Slot invoke;
    NPN_InvokeDefaultProcPtr invokeDefault;
    NPN_Slot evaluate;
    NPN_Slot getproperty;
    NPN_Slot setproperty;
    NPN_Slot removeproperty;
    NPN_Slot hasproperty;
    NPN_Slot hasmethod;
    NPN_ReleaseVariantValueProcPtr releasevariantvalue;
    NPN_Slot setexception;
    NPN_Slot pushpopupsenabledstate;
    NPN_Slot poppopupsenabledstate;
    NPN_Slot enumerate;
    // The last member copyHostFuncs takes over. It ends at 176 + 4 = 180, so a host table of that
    // size or more is copied up to here.
    NPN_PluginThreadAsyncCallProcPtr pluginthreadasynccall;
    // From here on, members stay null in HostFuncs, whatever the host offers. Using one means
    // moving the end of the copy loop.
    NPN_Slot construct;
    NPN_Slot getvalueforurl;
    NPN_Slot setvalueforurl;
    NPN_Slot getauthenticationinfo;
    NPN_Slot scheduletimer;
    NPN_Slot unscheduletimer;
    NPN_Slot popupcontextmenu;
    NPN_Slot convertpoint;
    NPN_Slot handleevent;
    NPN_Slot unfocusinstance;
    NPN_Slot urlredirectresponse;
    NPN_Slot initasyncsurface;
    NPN_Slot finalizeasyncsurface;
    NPN_Slot setcurrentasyncsurface;
};

// The module's entry points.
typedef NPError(NP_ENTRY* NP_GetEntryPointsFunc)(NPPluginFuncs* pFuncs);
typedef NPError(NP_ENTRY* NP_InitializeFunc)(NPNetscapeFuncs* bFuncs);
typedef NPError(NP_ENTRY* NP_ShutdownFunc)(void);

// The numbers below count 4-byte pointers, so a 64-bit build stops here.
static_assert(sizeof(void*) == 4, "32-bit Windows only");
static_assert(sizeof(NPP_t) == 8, "NPP_t layout");
static_assert(sizeof(NPString) == 8, "NPString layout");
static_assert(sizeof(NPVariant) == 16, "NPVariant layout");
static_assert(offsetof(NPVariant, value) == 8, "NPVariant value offset");
static_assert(sizeof(NPWindow) == 32, "NPWindow layout");
static_assert(offsetof(NPWindow, type) == 28, "NPWindow type offset");
static_assert(sizeof(NPRect) == 8, "NPRect layout");
static_assert(sizeof(NPStream) == 28, "NPStream layout");
static_assert(sizeof(NPClass) == 52, "NPClass v3 layout");
static_assert(offsetof(NPClass, construct) == 48, "NPClass construct offset");
static_assert(sizeof(NPObject) == 8, "NPObject layout");
static_assert(offsetof(NPPluginFuncs, javaClass) == 48, "NPPluginFuncs javaClass offset");
// The table size needed to hold the gates up to and including setvalue.
static_assert(offsetof(NPPluginFuncs, setvalue) + sizeof(void*) == 60, "NPPluginFuncs through setvalue");
static_assert(sizeof(NPPluginFuncs) == 80, "NPPluginFuncs through getsiteswithdata");
// A slot lost or added before a checked member shifts it by 4 and stops the build. Two swapped
// slots of equal width go unnoticed, so their order needs checking by eye.
static_assert(offsetof(NPNetscapeFuncs, memalloc) == 36, "NPNetscapeFuncs memalloc offset");
static_assert(offsetof(NPNetscapeFuncs, getstringidentifier) == 88, "NPNetscapeFuncs identifier offset");
static_assert(offsetof(NPNetscapeFuncs, createobject) == 112, "NPNetscapeFuncs createobject offset");
static_assert(offsetof(NPNetscapeFuncs, invokeDefault) == 128, "NPNetscapeFuncs invokeDefault offset");
static_assert(offsetof(NPNetscapeFuncs, releasevariantvalue) == 156, "NPNetscapeFuncs releasevariantvalue offset");
static_assert(offsetof(NPNetscapeFuncs, pluginthreadasynccall) == 176, "NPNetscapeFuncs async call offset");
static_assert(sizeof(NPNetscapeFuncs) == 236, "NPNetscapeFuncs full table");
