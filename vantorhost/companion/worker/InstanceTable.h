// The instances the companion holds for its pages. Each belongs to the
// connection that embedded it; another connection cannot name it. Each holds
// one of the module's instance slots, and one page holds at most its share.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vantorhost/companion/worker/Overlay.h"
#include "vantorhost/core/PluginHost.h"

namespace companion {

struct HostedInstance {
    int64_t id = 0;
    uint64_t connection = 0;
    vantorhost::Instance instance;           // goes with the entry
    NPObject* script = nullptr;              // the page's reference on the script object
    Overlay overlay;
    HWND pointerCapture = nullptr;           // the window of a press from the page in progress
};

// Whether a connection may have one more instance, and if not, which limit it met.
enum class Admission { Admitted, PageFull, ModuleFull };

class InstanceTable {
public:
    explicit InstanceTable(int perPage) : perPage_(perPage) {}

    Admission admit(uint64_t connection) const;
    int perPage() const { return perPage_; }
    static int moduleSlots();
    // Only after admit() answered Admitted. `id` is the instance's number when it was given one
    // (0: the table's next).
    HostedInstance& add(uint64_t connection, int64_t id = 0);
    // The instance `id` if `connection` owns it, else null.
    HostedInstance* find(uint64_t connection, int64_t id);
    void remove(int64_t id);
    std::vector<int64_t> idsOf(uint64_t connection) const;
    std::vector<int64_t> allIds() const;
    const std::map<int64_t, std::unique_ptr<HostedInstance>>& all() const { return instances_; }
    size_t size() const { return instances_.size(); }

private:
    int perPage_;
    int64_t nextId_ = 1;  // never reused, so a stale id names nothing
    std::map<int64_t, std::unique_ptr<HostedInstance>> instances_;
};

}  // namespace companion
