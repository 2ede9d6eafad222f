// The run-time type of script objects: one VTable per Traits and toplevel.
// It holds the toplevel every operation on its objects reaches, the method
// environment of the Traits' initialiser, the base VTable, for a class
// object's VTable the VTable of its instances, the Traits, the hook through
// which instances are created, and one method environment per method binding
// of the Traits, indexed by the binding's dispatch index.
//
// The core allocates VTables (AvmCore::newVTable) with room for every method
// binding; linking fills the method environments.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

namespace tolvane {

class ClassClosure;
class MethodEnv;
class ScriptObject;
class Toplevel;
class Traits;

class VTable final : public Krgc::GCObject {
public:
    // Creates one instance of the instance VTable's type for a class object.
    using CreateInstanceHook = ScriptObject* (*)(ClassClosure* cls, VTable* ivtable);

    // A new VTable of traits over base; its hook is the default one.
    VTable(Traits* traits, VTable* base, Toplevel* toplevel);

    // The method environment of dispatch index index (no bounds check: the
    // index comes from a binding of the VTable's Traits).
    MethodEnv* methodEnv(uint32_t index) const { return methodEnvs[index]; }
    // Stores the environment of a dispatch index through the marking
    // barrier on this VTable.
    void setMethodEnv(uint32_t index, MethodEnv* env);

    // ---- Fields, in order
    Krgc::WriteBarrier<Toplevel*> toplevel;
    Krgc::WriteBarrier<MethodEnv*> initEnvironment;
    Krgc::WriteBarrier<VTable*> baseVTable;
    Krgc::WriteBarrier<VTable*> instanceVTable;
    Krgc::WriteBarrier<Traits*> traits;
    CreateInstanceHook createInstanceHook;
    // Set by createInstance when it made a plain object; read by the default
    // hook to choose the next hook. Nothing else reads or writes it.
    uint8_t plainCreation = 0;
    uint8_t linked = 0;
    // One per method binding (room for one when there is none); the
    // allocation extends the array.
    MethodEnv* methodEnvs[1] = {};
};

}  // namespace tolvane
