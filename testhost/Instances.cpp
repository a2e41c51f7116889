// Embedded objects of the test host: made and destroyed by the host program's
// plug-in host, their records kept until reset().
#include "testhost/HostState.h"
#include "testhost/HostWindows.h"

namespace testhost {

namespace {

vantorhost::PluginHost& core() {
    return vantorhost::PluginHost::get();
}

}  // namespace

Instance& Host::create(const std::vector<std::pair<std::string, std::string>>& params) {
    state_->embedded.push_back(std::make_unique<Instance>());
    Instance& instance = *state_->embedded.back();
    core().create(instance, params);
    return instance;
}

NPError Host::attach(Instance& instance, int width, int height, int procedure) {
    if (!state_->owns(instance) || instance.destroyed) return NPERR_INVALID_INSTANCE_ERROR;
    const char* windowClass = detail::recordingClass(procedure);
    if (!windowClass) return NPERR_INVALID_PARAM;
    return core().attach(instance, width, height, windowClass);
}

NPError Host::setWindow(Instance& instance, NPWindow* window) {
    return core().setWindow(instance, window);
}

NPError Host::destroy(Instance& instance) {
    if (!state_->owns(instance)) return NPERR_INVALID_INSTANCE_ERROR;
    // The windows stay on the record, as tests look at them afterwards.
    const std::vector<HWND> windows = instance.windows;
    const NPError result = core().destroy(instance);
    instance.windows = windows;
    return result;
}

Instance& Host::embed(const std::vector<std::pair<std::string, std::string>>& params) {
    Instance& instance = create(params);
    attach(instance);
    return instance;
}

void Host::resize(Instance& instance, int width, int height) {
    core().resize(instance, width, height);
}

NPObject* Host::scriptObject(Instance& instance) {
    NPObject* object = core().scriptObject(instance);
    if (object) state_->handedOut.push_back(object);
    return object;
}

}  // namespace testhost
