// Embedded objects: NPP_New, the windows the host gives them, NPP_Destroy.
#include "testhost/HostState.h"
#include "testhost/HostWindows.h"

namespace testhost {

Instance& Host::create(const std::vector<std::pair<std::string, std::string>>& params) {
    State& state = *state_;
    state.embedded.push_back(std::make_unique<EmbeddedObject>());
    EmbeddedObject& object = *state.embedded.back();
    Instance& instance = object.instance;
    instance.npp.ndata = &object;
    if (!state.loaded || !state.pluginFuncs.newp) {
        instance.newResult = NPERR_MODULE_LOAD_FAILED_ERROR;
        instance.destroyed = true;
        return instance;
    }
    // Filled completely before any pointer into them is taken.
    for (const auto& param : params) {
        object.names.push_back(param.first);
        object.values.push_back(param.second);
    }
    std::vector<char*> names, values;
    for (size_t i = 0; i < params.size(); ++i) {
        names.push_back(object.names[i].data());
        values.push_back(object.values[i].data());
    }
    instance.newResult = state.pluginFuncs.newp(state.mimeType.data(), &instance.npp, NP_EMBED,
                                                static_cast<int16_t>(params.size()), names.data(), values.data(),
                                                nullptr);
    // A browser forgets an object whose NPP_New failed.
    instance.destroyed = instance.newResult != NPERR_NO_ERROR;
    return instance;
}

NPError Host::attach(Instance& instance, int width, int height, int procedure) {
    EmbeddedObject* object = state_->find(instance);
    if (!object || instance.destroyed) return NPERR_INVALID_INSTANCE_ERROR;
    if (!hostProcedure(procedure)) return NPERR_INVALID_PARAM;
    HWND window = detail::createPluginWindow(state_->frame, procedure, width, height);
    if (!window) return NPERR_GENERIC_ERROR;
    object->windows.push_back(window);
    instance.hwnd = window;
    instance.window = NPWindow{};
    instance.window.window = window;
    instance.window.x = 0;
    instance.window.y = 0;
    instance.window.width = static_cast<uint32_t>(width);
    instance.window.height = static_cast<uint32_t>(height);
    instance.window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    instance.window.type = NPWindowTypeWindow;
    return setWindow(instance, &instance.window);
}

NPError Host::setWindow(Instance& instance, NPWindow* window) {
    if (instance.destroyed || !state_->pluginFuncs.setwindow) return NPERR_INVALID_INSTANCE_ERROR;
    return state_->pluginFuncs.setwindow(&instance.npp, window);
}

NPError Host::destroy(Instance& instance) {
    EmbeddedObject* object = state_->find(instance);
    if (!object || instance.destroyed || !state_->pluginFuncs.destroy) return NPERR_INVALID_INSTANCE_ERROR;
    NPSavedData* saved = nullptr;
    const NPError result = state_->pluginFuncs.destroy(&instance.npp, &saved);
    instance.destroyed = true;
    if (saved && state_->hostTable.memfree) {
        // Saved data belongs to the host once handed over.
        state_->hostTable.memfree(saved->buf);
        state_->hostTable.memfree(saved);
    }
    for (HWND window : object->windows) {
        if (IsWindow(window)) DestroyWindow(window);
    }
    return result;
}

Instance& Host::embed(const std::vector<std::pair<std::string, std::string>>& params) {
    Instance& instance = create(params);
    attach(instance);
    return instance;
}

void Host::resize(Instance& instance, int width, int height) {
    if (!instance.hwnd || !IsWindow(instance.hwnd)) return;
    instance.window.width = static_cast<uint32_t>(width);
    instance.window.height = static_cast<uint32_t>(height);
    instance.window.clipRect = {0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    MoveWindow(instance.hwnd, instance.window.x, instance.window.y, width, height, TRUE);
}

NPObject* Host::scriptObject(Instance& instance) {
    if (instance.destroyed || !state_->pluginFuncs.getvalue) return nullptr;
    NPObject* object = nullptr;
    if (state_->pluginFuncs.getvalue(&instance.npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR) {
        return nullptr;
    }
    if (object) state_->handedOut.push_back(object);
    return object;
}

}  // namespace testhost
