// The base of the platform shell's services object: one counted reference
// to a heap object (stored through the counted write barrier, null at first
// and cleared when the shell goes) and the owner it was made for. The
// services themselves belong to the platform's shell.
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/RCObject.h"
#include "vm/gc/WriteBarrierRC.h"

namespace tolvane {
class ScriptObject;
}

class Shell : public Krgc::GCFinalizedObject {
public:
    // Made on a collector (new (gc)).
    explicit Shell(void* owner);
    ~Shell() noexcept(false) override;

    void* owner() const { return m_owner; }
    Krgc::RCObject* reference() const { return m_reference.value(); }
    void setReference(Krgc::RCObject* object) { m_reference = object; }

    // The three services of the platform's application.
    virtual tolvane::ScriptObject* applicationMenu() = 0;
    virtual void setApplicationMenu(tolvane::ScriptObject* menu) = 0;
    virtual bool performKeyEquivalent(tolvane::ScriptObject* keyEvent) = 0;

private:
    Krgc::WriteBarrierRC<Krgc::RCObject*> m_reference;
    void* m_owner;
};
