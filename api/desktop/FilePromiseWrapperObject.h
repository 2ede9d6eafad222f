// The native side of the file-promise wrapper. This device has no
// drag-and-drop file promises: every native of the class does nothing, and
// the object carries no platform state beyond the security context of the
// code that made it, two references kept for the data source's method
// closures (which nothing sets here) and the wrapper's own listeners on the
// data source. The class must exist with its natives
// because the compiled class binds them.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include "api.slots.h"

#include <cstdint>

class SecurityContext;

namespace tolvane {

class EventObject;
class FunctionObject;

class FilePromiseWrapperObject final : public ScriptObject {
public:
    // Keeps the security context of the running code (none when no code
    // runs).
    FilePromiseWrapperObject(VTable* vtable, ScriptObject* delegate);

    // ---- Natives: none reads its arguments, raises, dispatches or changes
    // anything.
    void nativeInitMethodClosures(FunctionObject*, FunctionObject*, FunctionObject*, FunctionObject*, FunctionObject*) {}
    void nativeOnDataSourceEvent(String*) {}
    void nativeOnDataSourceProgress(int32_t, int32_t) {}
    void nativeOnDataSourceIOError(String*, int32_t, EventObject*) {}
    void nativeOnDataSourceSecurityError(String*, int32_t, EventObject*) {}
    void nativeOnHTTPStatus(int32_t, EventObject*) {}

    SecurityContext* securityContext() const { return m_securityContext; }
    ScriptObject* openClosure() const { return m_openClosure.value(); }
    ScriptObject* closeClosure() const { return m_closeClosure.value(); }

    // The wrapper's listeners on its data source, one per event type it
    // relays, made once: removing them needs the closures that were added.
    static constexpr int kSourceListenerCount = 6;
    ScriptObject* sourceListener(int index) const { return m_sourceListeners[index].value(); }
    void setSourceListener(int index, ScriptObject* listener) { m_sourceListeners[index] = listener; }

private:
    SecurityContext* m_securityContext;
    Krgc::WriteBarrierRC<ScriptObject*> m_openClosure;
    Krgc::WriteBarrierRC<ScriptObject*> m_closeClosure;
    Krgc::WriteBarrierRC<ScriptObject*> m_sourceListeners[kSourceListenerCount];

public:
    aot::api::FilePromiseWrapperObjectSlots slots;
};

class FilePromiseWrapperClass final : public ClassClosure {
public:
    explicit FilePromiseWrapperClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<FilePromiseWrapperObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
