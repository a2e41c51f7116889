// Loads the plug-in module as a browser does and plays the browser's part for its instances.
#include "vantorhost/core/PluginHost.h"

#include <cstdio>

#include "vantorhost/core/HostFunctions.h"
#include "vantorhost/core/ModuleImports.h"
#include "vantorhost/core/Variants.h"
#include "vantorhost/core/VersionResource.h"

namespace vantorhost {

namespace {

// Hosts one NPAPI module for the process: checks its file and MIME type, loads it, runs its entry
// points, then drives instances through the function table the module filled in. A load has to
// succeed before an instance can be created; attach then gives the instance a child window of the
// shared frame, and destroy ends it and removes its windows. Named script calls ask the object's
// class for the method or property before using it.
const char kModuleFileName[] = "vantorplug.dll";
const char kFrameClass[] = "VantorHostFrame";
const char kPluginClass[] = "VantorHostPlugin";
constexpr int kMostMessagesPerPump = 10000;

std::string errorText(const std::string& what, DWORD code) {
    return what + " (error " + std::to_string(code) + ")";
}

// A folder of that name counts as missing. The failure value has all bits set, so it is tested
// apart from the directory bit.
bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A failed load, with the library it imports that Windows did not find, when that is the cause.
std::string loadFailure(const std::string& path, DWORD code) {
    std::string text = errorText("LoadLibraryExA failed for " + path, code);
    // Other codes, such as a module built for another processor, say nothing about imports and
    // keep the plain text.
    if (code != ERROR_MOD_NOT_FOUND) return text;
    std::string missing;
    for (const std::string& name : missingImports(path)) missing += (missing.empty() ? "" : ", ") + name;
    if (missing.empty()) return text + ": a library that it imports, or one that those import, is missing";
    // A comma in the list means several names: "a.dll, b.dll" gives "put them", "a.dll" alone
    // gives "put it".
    return text + ": it imports " + missing + ", found neither beside it nor on the PATH (put " +
           (missing.find(',') == std::string::npos ? "it" : "them") + " beside " + path + ")";
}

// The static runs the registration once, so a failure too is remembered for the rest of the
// process.
bool registerClasses() {
    static const bool registered =
        registerWindowClass(kFrameClass, DefWindowProcA) && registerWindowClass(kPluginClass, DefWindowProcA);
    return registered;
}

// Folds a null object and a null class into one null, so callers have a single pointer to test.
NPClass* classOf(NPObject* object) {
    return object ? object->_class : nullptr;
}

}  // namespace

// For a name already registered the earlier class stays in force, with its own window procedure.
bool registerWindowClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

PluginHost& PluginHost::get() {
    static PluginHost* host = new PluginHost();  // outlives static destructors that may still call in
    return *host;
}

// Setting module_ divides the outcomes. A failure before it (no file, wrong MIME type,
// LoadLibraryExA) can be tried again, even with another path; one after it is kept in loadError_
// and repeated to later callers.
bool PluginHost::load(const std::string& path, std::string* error, const LoadHooks& hooks) {
    const std::string wanted = path.empty() ? programFolder() + "\\" + kModuleFileName : path;
    if (module_) {
        // The paths are compared as text, so the same file spelled with other case or slashes
        // counts as another module.
        if (wanted != modulePath_) {
            if (error) *error = "the host already loaded " + modulePath_;
            return false;
        }
        if (error) *error = loadError_;
        return loaded_;
    }
    auto fail = [&](const std::string& reason) {
        loadError_ = reason;
        if (error) *error = reason;
        return false;
    };
    if (!fileExists(wanted)) {
        return fail("there is no plug-in module " + wanted +
                    (path.empty() ? std::string(" (it is looked for beside the program)") : std::string()));
    }
    std::string types;
    // The MIME type is read from the file's resource first, because loading already runs the
    // module's own start-up code.
    if (!versionString(wanted, "MIMEType", &types)) return fail("no MIMEType in the version resource of " + wanted);
    if (!listsMimeType(types, kMimeType)) {
        return fail(wanted + " registers \"" + types + "\", not \"" + kMimeType + "\"");
    }
    HMODULE module = LoadLibraryExA(wanted.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // The error code is read before loadFailure runs, whose own calls could change it.
    if (!module) return fail(loadFailure(wanted, GetLastError()));
    module_ = module;
    modulePath_ = wanted;
    std::string reason;
    // A refusal here leaves the module in the process with module_ set, so the next load repeats
    // this reason.
    if (hooks.afterLoad && !hooks.afterLoad(module, &reason)) return fail(reason);

    getEntryPoints_ = reinterpret_cast<NP_GetEntryPointsFunc>(
        reinterpret_cast<void*>(GetProcAddress(module, "NP_GetEntryPoints")));
    initialize_ = reinterpret_cast<NP_InitializeFunc>(reinterpret_cast<void*>(GetProcAddress(module, "NP_Initialize")));
    shutdown_ = reinterpret_cast<NP_ShutdownFunc>(reinterpret_cast<void*>(GetProcAddress(module, "NP_Shutdown")));
    if (!getEntryPoints_ || !initialize_ || !shutdown_) {
        return fail(wanted + " does not export NP_GetEntryPoints, NP_Initialize and NP_Shutdown");
    }
    pluginFuncs_ = NPPluginFuncs{};
    // Size and version go in before the call: they tell the module how much of the table it may
    // fill.
    pluginFuncs_.size = sizeof pluginFuncs_;
    pluginFuncs_.version = kHostVersion;
    NPError result = getEntryPoints_(&pluginFuncs_);
    if (result != NPERR_NO_ERROR) return fail("NP_GetEntryPoints answered " + std::to_string(result));
    fillHostTable(&hostTable_);
    // The hook runs after the table is filled, so its entries replace the host's, and before
    // NP_Initialize, where the module may copy the table.
    if (hooks.adjustHostTable) hooks.adjustHostTable(&hostTable_);
    result = initialize_(&hostTable_);
    if (result != NPERR_NO_ERROR) return fail("NP_Initialize answered " + std::to_string(result));
    loaded_ = true;
    loadError_.clear();
    if (error) error->clear();
    return true;
}

// Answers an error until load has found the export. The module is not unloaded here.
NPError PluginHost::shutdown() {
    if (!shutdown_) return NPERR_GENERIC_ERROR;
    return shutdown_();
}

HWND PluginHost::frame() {
    if (!frame_ && registerClasses()) {
        // WS_CLIPCHILDREN keeps the frame's own painting off the plug-in windows. If creation
        // fails, frame_ stays null and the next call tries again.
        frame_ = CreateWindowExA(0, kFrameClass, "vantorhost", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 1280, 960, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    return frame_;
}

void PluginHost::create(Instance& instance, const EmbedParameters& params) {
    instance.npp = NPP_t{};
    // In NPAPI ndata is the browser's field; here it leads from an NPP back to its Instance.
    instance.npp.ndata = &instance;
    if (!loaded_ || !pluginFuncs_.newp) {
        instance.newResult = NPERR_MODULE_LOAD_FAILED_ERROR;
        // Marked destroyed, so attach, setWindow, destroy and scriptObject all refuse this
        // instance.
        instance.destroyed = true;
        return;
    }
    // Filled completely before any pointer into them is taken.
    instance.names.clear();
    instance.values.clear();
    for (const auto& param : params) {
        instance.names.push_back(param.first);
        instance.values.push_back(param.second);
    }
    // Two arrays matched by index: a pair {"width", "640"} at position 1 becomes names[1] and
    // values[1]. The arrays last only for the call; the strings they point to stay in the
    // instance.
    std::vector<char*> names, values;
    for (size_t i = 0; i < params.size(); ++i) {
        names.push_back(instance.names[i].data());
        values.push_back(instance.values[i].data());
    }
    if (mimeType_.empty()) mimeType_ = kMimeType;
    instance.newResult = pluginFuncs_.newp(mimeType_.data(), &instance.npp, NP_EMBED, static_cast<int16_t>(params.size()),
                                           names.data(), values.data(), nullptr);
    // A browser forgets an object whose NPP_New failed.
    instance.destroyed = instance.newResult != NPERR_NO_ERROR;
}

// Attaching again makes a further window, which becomes hwnd; the earlier ones stay listed until
// destroy.
NPError PluginHost::attach(Instance& instance, int width, int height, const char* windowClass) {
    if (instance.destroyed) return NPERR_INVALID_INSTANCE_ERROR;
    if (!registerClasses() || !frame()) return NPERR_GENERIC_ERROR;
    HWND window = CreateWindowExA(0, windowClass ? windowClass : kPluginClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                  height, frame_, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return NPERR_GENERIC_ERROR;
    // Listed before NPP_SetWindow is called, so destroy removes the window even if the plug-in
    // answers with an error.
    instance.windows.push_back(window);
    instance.hwnd = window;
    instance.window = NPWindow{};
    instance.window.window = window;
    instance.window.width = static_cast<uint32_t>(width);
    instance.window.height = static_cast<uint32_t>(height);
    // NPRect runs top, left, bottom, right: 640 x 480 gives {0, 0, 480, 640}. Its fields have 16
    // bits, so sizes must stay within 65535.
    instance.window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    instance.window.type = NPWindowTypeWindow;
    return setWindow(instance, &instance.window);
}

NPError PluginHost::setWindow(Instance& instance, NPWindow* window) {
    if (instance.destroyed || !pluginFuncs_.setwindow) return NPERR_INVALID_INSTANCE_ERROR;
    return pluginFuncs_.setwindow(&instance.npp, window);
}

NPError PluginHost::destroy(Instance& instance) {
    if (instance.destroyed || !pluginFuncs_.destroy) return NPERR_INVALID_INSTANCE_ERROR;
    NPSavedData* saved = nullptr;
    // The plug-in is told first, while its windows still exist, so it can detach from them.
    const NPError result = pluginFuncs_.destroy(&instance.npp, &saved);
    instance.destroyed = true;
    if (saved && hostTable_.memfree) {
        // Saved data belongs to the host once handed over.
        hostTable_.memfree(saved->buf);
        // The block goes after its buffer, because the buffer's pointer is read from it.
        hostTable_.memfree(saved);
    }
    for (HWND window : instance.windows) {
        // The plug-in may have destroyed a window itself.
        if (IsWindow(window)) DestroyWindow(window);
    }
    instance.windows.clear();
    return result;
}

// The stored NPWindow is updated before MoveWindow, so a plug-in that kept the pointer from attach
// reads the new size while handling the resulting WM_SIZE. NPP_SetWindow is not called again.
void PluginHost::resize(Instance& instance, int width, int height) {
    if (!instance.hwnd || !IsWindow(instance.hwnd)) return;
    instance.window.width = static_cast<uint32_t>(width);
    instance.window.height = static_cast<uint32_t>(height);
    instance.window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    MoveWindow(instance.hwnd, instance.window.x, instance.window.y, width, height, TRUE);
}

NPObject* PluginHost::scriptObject(Instance& instance) {
    if (instance.destroyed || !pluginFuncs_.getvalue) return nullptr;
    NPObject* object = nullptr;
    if (pluginFuncs_.getvalue(&instance.npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR) return nullptr;
    return object;
}

NPIdentifier PluginHost::identifier(const char* name) {
    return internIdentifier(name);
}

bool PluginHost::hasMethod(NPObject* object, const char* name) {
    NPClass* objectClass = classOf(object);
    return objectClass && objectClass->hasMethod && objectClass->hasMethod(object, identifier(name));
}

bool PluginHost::hasProperty(NPObject* object, const char* name) {
    NPClass* objectClass = classOf(object);
    return objectClass && objectClass->hasProperty && objectClass->hasProperty(object, identifier(name));
}

bool PluginHost::invoke(NPObject* object, const char* method, const NPVariant* args, uint32_t count, NPVariant* result) {
    *result = voidValue();
    // hasMethod answers false for a null object or class, so the dereference after it is reached
    // only when both exist. The result is already void by then, which gives a refused call a
    // defined value.
    if (!hasMethod(object, method) || !object->_class->invoke) return false;
    return object->_class->invoke(object, identifier(method), args, count, result);
}

bool PluginHost::invokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result) {
    *result = voidValue();
    NPClass* objectClass = classOf(object);
    if (!objectClass || !objectClass->invokeDefault) return false;
    return objectClass->invokeDefault(object, args, count, result);
}

bool PluginHost::setProperty(NPObject* object, const char* name, const NPVariant& value) {
    if (!hasProperty(object, name) || !object->_class->setProperty) return false;
    return object->_class->setProperty(object, identifier(name), &value);
}

bool PluginHost::getProperty(NPObject* object, const char* name, NPVariant* result) {
    *result = voidValue();
    // As in invoke, hasProperty shields the dereference from a null object or class.
    if (!hasProperty(object, name) || !object->_class->getProperty) return false;
    return object->_class->getProperty(object, identifier(name), result);
}

void PluginHost::release(NPObject* object) {
    releaseObject(object);
}

void PluginHost::releaseVariant(NPVariant* variant) {
    vantorhost::releaseVariant(variant);
}

void PluginHost::pump() {
    MSG message;
    int handled = 0;
    // Ends when the queue is empty or at the bound; what is left waits for the next pump. WM_QUIT
    // does not end the loop, it is taken off the queue like other messages.
    for (; handled < kMostMessagesPerPump && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++handled) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The notice also appears when message 10000 happened to be the last one waiting.
    if (handled == kMostMessagesPerPump) {
        std::fprintf(stderr, "vantorhost: pump stopped after %d messages\n", kMostMessagesPerPump);
    }
}

}  // namespace vantorhost
