// The host's functions of the plug-in interface, with the host's accounts of what it handed out.
#include "vantorhost/core/HostFunctions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vantorhost/core/Variants.h"

namespace vantorhost {

namespace {

std::string addressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

NPIdentifier getStringIdentifier(const NPUTF8* name) {
    return internIdentifier(name);
}

}  // namespace

HostAccounts& hostAccounts() {
    static HostAccounts* accounts = new HostAccounts();  // outlives every static destructor that might still call in
    return *accounts;
}

void recordMisuse(const std::string& what) {
    HostAccounts& accounts = hostAccounts();
    // The count goes on past the kept lines: after 1200 misuses it reads 1200, while the list
    // holds the first 1000.
    ++accounts.misuseCount;
    if (accounts.misuses.size() < kKeptMisuseLines) accounts.misuses.push_back(what);
}

void* memAlloc(uint32_t size) {
    // malloc(0) may return null, which a module would take for lack of memory; asking for one byte
    // gives even an empty block an address of its own to account for.
    void* block = std::malloc(size ? size : 1);
    if (block) hostAccounts().liveBlocks.insert(block);
    return block;
}

void memFree(void* block) {
    if (!block) return;
    if (hostAccounts().liveBlocks.erase(block) == 0) {
        // Not freed: the block may belong to someone else, or be freed already.
        recordMisuse("NPN_MemFree of a block the host did not hand out or already took back: " + addressText(block));
        return;
    }
    std::free(block);
}

NPObject* createObject(NPP npp, NPClass* objectClass) {
    if (!objectClass) return nullptr;
    // A class with its own allocate can return a larger structure that starts with an NPObject;
    // without one the block comes from malloc, which matches the free in releaseObject.
    NPObject* object = objectClass->allocate ? objectClass->allocate(npp, objectClass)
                                             : static_cast<NPObject*>(std::malloc(sizeof(NPObject)));
    if (!object) return nullptr;
    object->_class = objectClass;
    object->referenceCount = 1;
    hostAccounts().objects[object] = 1;
    return object;
}

NPObject* retainObject(NPObject* object) {
    if (!object) return nullptr;
    auto found = hostAccounts().objects.find(object);
    if (found == hostAccounts().objects.end()) {
        recordMisuse("NPN_RetainObject of an object that is not alive: " + addressText(object));
        return object;
    }
    // The count in the account decides; the field in the object is only a copy, overwritten at
    // each retain and release, so a module that changes it does not change the object's lifetime.
    object->referenceCount = ++found->second;
    return object;
}

void releaseObject(NPObject* object) {
    if (!object) return;
    HostAccounts& accounts = hostAccounts();
    auto found = accounts.objects.find(object);
    if (found == accounts.objects.end()) {
        recordMisuse("NPN_ReleaseObject of an object that is not alive: " + addressText(object));
        return;
    }
    object->referenceCount = --found->second;
    // With two references, the first release leaves 1 and returns here; the second reaches 0 and
    // goes on to destroy the object.
    if (found->second > 0) return;
    accounts.objects.erase(found);  // first: deallocate may release further objects
    if (object->_class && object->_class->deallocate) {
        object->_class->deallocate(object);
    } else {
        std::free(object);
    }
}

bool invokeDefault(NPP, NPObject* object, const NPVariant* args, uint32_t argCount, NPVariant* result) {
    if (!result) {
        recordMisuse("NPN_InvokeDefault without a result variant");
        return false;
    }
    *result = voidValue();
    if (!object || hostAccounts().objects.count(object) == 0) {
        recordMisuse("NPN_InvokeDefault on an object that is not alive: " + addressText(object));
        return false;
    }
    if (!object->_class || !object->_class->invokeDefault) return false;
    return object->_class->invokeDefault(object, args, argCount, result);
}

void releaseVariant(NPVariant* variant) {
    if (!variant) return;
    // Only strings and objects hold something to give back. The variant ends as void, so a second
    // release of it finds nothing to do.
    if (variant->type == NPVariantType_String && variant->value.stringValue.UTF8Characters) {
        memFree(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
    } else if (variant->type == NPVariantType_Object) {
        releaseObject(variant->value.objectValue);
    }
    *variant = voidValue();
}

void fillHostTable(NPNetscapeFuncs* table) {
    std::memset(table, 0, sizeof *table);
    table->size = sizeof *table;
    table->version = kHostVersion;
    table->memalloc = memAlloc;
    table->memfree = memFree;
    table->getstringidentifier = getStringIdentifier;
    table->createobject = createObject;
    table->retainobject = retainObject;
    table->releaseobject = releaseObject;
    table->invokeDefault = invokeDefault;
    table->releasevariantvalue = releaseVariant;
}

NPIdentifier internIdentifier(const char* name) {
    if (!name) return nullptr;
    // insert returns the existing entry when the name is known, so equal names share one address
    // and identifiers can be compared as pointers. A std::set does not move its elements, so the
    // address holds while later names are added.
    const std::string& interned = *hostAccounts().identifiers.insert(name).first;
    return const_cast<std::string*>(&interned);
}

NPIdentifier knownIdentifier(const std::string& name) {
    const std::set<std::string>& interned = hostAccounts().identifiers;
    auto found = interned.find(name);
    return found == interned.end() ? nullptr : const_cast<std::string*>(&*found);
}

const char* identifierName(NPIdentifier id) {
    // An identifier is the address of its interned name.
    return id ? static_cast<const std::string*>(id)->c_str() : nullptr;
}

NPUTF8* utf8FromIdentifier(NPIdentifier identifier) {
    if (!identifier) return nullptr;
    const std::string* name = static_cast<const std::string*>(identifier);
    // One byte more for the terminator; taken from memAlloc so that the receiver can give it back
    // through memFree.
    NPUTF8* text = static_cast<NPUTF8*>(memAlloc(static_cast<uint32_t>(name->size() + 1)));
    if (text) std::memcpy(text, name->c_str(), name->size() + 1);
    return text;
}

int liveAllocations() {
    return static_cast<int>(hostAccounts().liveBlocks.size());
}

int liveObjectReferences() {
    int references = 0;
    // Counts references, not objects: two objects with 1 and 3 references give 4.
    for (const auto& object : hostAccounts().objects) references += static_cast<int>(object.second);
    return references;
}

int objectReferences(NPObject* object) {
    const auto& objects = hostAccounts().objects;
    auto found = objects.find(object);
    return found == objects.end() ? 0 : static_cast<int>(found->second);
}

bool isLiveObject(NPObject* object) {
    return hostAccounts().objects.count(object) != 0;
}

}  // namespace vantorhost
