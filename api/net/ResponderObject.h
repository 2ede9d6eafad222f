// Responder: the two functions that receive the answer to an asynchronous
// request (the result function and the status function) and the security
// context of the code that made it. invokeClosureCatching is how native code
// calls either one: inside an exception frame of its own, so that an error
// the function throws is reported as an uncaught error of the content that
// made the Responder and never unwinds into the network or database code
// that delivered the answer.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

class SecurityContext;

namespace tolvane {

class FunctionObject;

class ResponderObject final : public ScriptObject {
public:
    ResponderObject(VTable* vtable, ScriptObject* delegate);
    ~ResponderObject() override;

    // ---- Natives
    // Stores both functions (either may be null; nothing is checked).
    void ctor(FunctionObject* result, FunctionObject* status);

    FunctionObject* result() const { return m_result.value(); }
    FunctionObject* status() const { return m_status.value(); }
    // The context of the code that was running when the Responder was made;
    // null when none was.
    SecurityContext* securityContext() const { return m_securityContext; }

private:
    Krgc::WriteBarrierRC<FunctionObject*> m_result;
    Krgc::WriteBarrierRC<FunctionObject*> m_status;
    Krgc::WriteBarrier<SecurityContext*> m_securityContext;
};

class ResponderClass final : public ClassClosure {
public:
    explicit ResponderClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

// Calls the function (one of the responder's, as the caller's protocol
// chooses) with a null receiver and the one argument: true when it was
// called and returned; false when the function is null, or when it threw
// (the error is then reported as uncaught in the responder's security
// context).
bool invokeClosureCatching(ResponderObject* responder, FunctionObject* function, Atom argument);

}  // namespace tolvane
