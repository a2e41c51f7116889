// The script object each instance hands to the page, and the class through
// which the host reaches it.
#pragma once

#include "platform/npapi.h"

class ScriptableObjectBase : public NPObject {
public:
    explicit ScriptableObjectBase(NPP instance) : npp(instance) {
        _class = nullptr;
        referenceCount = 0;
    }
    virtual ~ScriptableObjectBase() = default;
    virtual void invalidate() {}
    virtual bool hasMethod(NPIdentifier) { return false; }
    virtual bool invoke(NPIdentifier, const NPVariant*, uint32_t, NPVariant*) { return false; }
    virtual bool invokeDefault(const NPVariant*, uint32_t, NPVariant*) { return false; }
    virtual bool hasProperty(NPIdentifier) { return false; }
    virtual bool getProperty(NPIdentifier, NPVariant*) { return false; }
    virtual bool setProperty(NPIdentifier, const NPVariant*) { return false; }
    virtual bool removeProperty(NPIdentifier) { return false; }
    virtual bool enumerate(NPIdentifier**, uint32_t*) { return false; }
    virtual bool construct(const NPVariant*, uint32_t, NPVariant*) { return false; }

    // The instance handle; null once the instance is gone.
    NPP npp;
};

class ScriptableObject : public ScriptableObjectBase {
public:
    explicit ScriptableObject(NPP instance) : ScriptableObjectBase(instance) {}
    bool hasMethod(NPIdentifier name) override;
    bool invoke(NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result) override;
    bool invokeDefault(const NPVariant* args, uint32_t count, NPVariant* result) override;
    bool hasProperty(NPIdentifier name) override;
    bool getProperty(NPIdentifier name, NPVariant* result) override;
    bool setProperty(NPIdentifier name, const NPVariant* value) override;

    // Called by the instance at teardown: from then on every call answers as
    // for an object without an instance, touching neither it nor its NPP.
    void detach() { npp = nullptr; }
};

// The class handed to NPN_CreateObject.
extern NPClass ScriptableObjectClass;
