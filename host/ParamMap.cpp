// The copies of an instance's embed parameters, in name order until init consumes them.
#include <cstring>
#include <utility>

#include "guard/GuardedOwner.h"
#include "host/Plugin.h"

bool ByteStringLess::operator()(const char* a, const char* b) const {
    return std::strcmp(a, b) < 0;
}

namespace {

// A fresh zero-filled copy; a missing text (some hosts pass null for an
// attribute without a value) is kept as the empty string.
char* copyText(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    char* copy = new char[length + 1];
    std::memset(copy, 0, length + 1);
    if (length) std::memcpy(copy, text, length);
    return copy;
}

}  // namespace

ParamMap::~ParamMap() {
    clear();
}

// Every copy is stored or freed, also when making a copy or storing the pair
// runs out of memory.
void ParamMap::set(const char* name, const char* value) {
    OwnedArray<char> valueCopy(copyText(value));
    auto found = entries_.find(const_cast<char*>(name ? name : ""));
    if (found != entries_.end()) {
        delete[] std::exchange(found->second, valueCopy.take());
        return;
    }
    OwnedArray<char> nameCopy(copyText(name));
    entries_.emplace(nameCopy.get(), valueCopy.get());
    nameCopy.take();
    valueCopy.take();
}

void ParamMap::clear() {
    for (auto& entry : entries_) {
        delete[] entry.first;
        delete[] entry.second;
    }
    entries_.clear();
}
