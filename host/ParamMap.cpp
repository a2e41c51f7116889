#include <cstring>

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

void ParamMap::set(const char* name, const char* value) {
    char* nameCopy = copyText(name);
    char* valueCopy = copyText(value);
    auto found = entries_.find(nameCopy);
    if (found != entries_.end()) {
        delete[] found->second;
        found->second = valueCopy;
        delete[] nameCopy;
        return;
    }
    entries_.emplace(nameCopy, valueCopy);
}

void ParamMap::clear() {
    for (auto& entry : entries_) {
        delete[] entry.first;
        delete[] entry.second;
    }
    entries_.clear();
}
