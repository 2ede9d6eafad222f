// The class object of SharedObject: the static natives (getLocal binding one
// script object per local shared object, the folder operations, the default
// object encoding) over the native side of api/net/SharedObjectObject.
// Included by the compiled class library, which sees the generated slot
// structures.
#pragma once

#include "api/net/SharedObjectObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

// The data getter as the declaration's Object (the native answers the
// object itself).
struct SharedObjectNatives {
    static Atom get_data(SharedObjectObject* self)
    {
        ScriptObject* data = self->get_data();
        return data ? data->toAtom() : kNullObjectAtom;
    }
};

class SharedObjectClass final : public ClassClosure {
public:
    explicit SharedObjectClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    // A new instance takes the default object encoding.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SharedObjectObject>(ivtable, prototype, m_defaultObjectEncoding);
    }

    // ---- Natives
    // The open object of the name and path, else a new instance made
    // through this class (its compiled constructor run) and bound.
    SharedObjectObject* getLocal(String* name, String* localPath, bool secure);
    // The same for a remote object of the URI and persistence.
    SharedObjectObject* getRemote(String* name, String* remotePath, Atom persistence, bool secure);
    int32_t deleteAll(String* url);
    int32_t getDiskUsage(String* url);
    uint32_t get_defaultObjectEncoding() const { return m_defaultObjectEncoding; }
    // Stored without a check.
    void set_defaultObjectEncoding(uint32_t version) { m_defaultObjectEncoding = version; }

private:
    // A new instance through the class (its compiled constructor run).
    SharedObjectObject* makeInstance();

    uint32_t m_defaultObjectEncoding = 3;

public:
    // kConnect ... kClear, embedded as the last member.
    aot::api::SharedObjectClassSlots slots;
};

}  // namespace tolvane
