// Which page holds which instance, and the slots each page may take.
#include "vantorhost/companion/worker/InstanceTable.h"

#include "host/InstanceSlots.h"

namespace companion {

int InstanceTable::moduleSlots() {
    return kInstanceSlots;
}

// The module takes a slot at an instance's first window and frees it at its destruction: every
// instance in the table holds one, and one beyond them would get no control.
Admission InstanceTable::admit(uint64_t connection) const {
    if (static_cast<int>(idsOf(connection).size()) >= perPage_) return Admission::PageFull;
    if (static_cast<int>(instances_.size()) >= kInstanceSlots) return Admission::ModuleFull;
    return Admission::Admitted;
}

HostedInstance& InstanceTable::add(uint64_t connection, int64_t id) {
    std::unique_ptr<HostedInstance> hosted(new HostedInstance());
    hosted->id = id > 0 ? id : nextId_++;
    hosted->connection = connection;
    HostedInstance& added = *hosted;
    instances_[added.id] = std::move(hosted);
    return added;
}

HostedInstance* InstanceTable::find(uint64_t connection, int64_t id) {
    auto found = instances_.find(id);
    if (found == instances_.end() || found->second->connection != connection) return nullptr;
    return found->second.get();
}

void InstanceTable::remove(int64_t id) {
    instances_.erase(id);
}

std::vector<int64_t> InstanceTable::idsOf(uint64_t connection) const {
    std::vector<int64_t> ids;
    for (const auto& entry : instances_) {
        if (entry.second->connection == connection) ids.push_back(entry.first);
    }
    return ids;
}

std::vector<int64_t> InstanceTable::allIds() const {
    std::vector<int64_t> ids;
    for (const auto& entry : instances_) ids.push_back(entry.first);
    return ids;
}

}  // namespace companion
