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
class MethodInfo;
class ScopeChain;
class ScriptObject;
class String;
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

    // Links the VTable once: the Traits' override checks and declaring scope
    // when not resolved yet, the initialiser's environment, and one method
    // environment per method binding (the base VTable's for a method the
    // Traits inherits unchanged).
    void resolveSignatures(ScopeChain* scope);
    // A new environment of method in scope, registered in the scope's pool
    // environment when it is the method's first.
    MethodEnv* makeMethodEnv(MethodInfo* method, ScopeChain* scope);
    // The memory estimate content reads through class objects: 36, the base
    // VTable's estimate, and 56 plus 8 per declared parameter for each method
    // the Traits binds anew.
    uint64_t bytesUsed() const;
    // The slot descriptor word (SlotDescriptor::storage: offset and storage
    // kind) of the slot named by a NUL-terminated UTF-8 name in any
    // namespace, searched in the Traits' bindings and then its bases'; 0
    // for a name that binds no slot (or is no valid UTF-8). Player natives
    // look their slots up once and keep the word.
    uint32_t slotOffsetByName(const char* name);
    // The environment of an empty dispatch id: its invoker raises
    // VerifyError 1107.
    MethodEnv* makeEmptySlotEnv(ScopeChain* scope);
    // The class VTable of a parameterised type made from this template class
    // VTable (Vector.<*>'s) for the parameter's instance Traits; fullName is
    // the type's name ("Vector.<T>"). Its class Traits, named fullName and
    // "$", is found by name when an earlier application made it, else made
    // beside the template's class Traits, with the instance Traits the
    // pool's parameterised-type creation gives. New class and instance
    // VTables are made every time, over the template's base class VTable
    // and its instance VTable, in clones of the toplevel's Vector scope
    // chains, the instance side sharing the template's initialiser; both
    // are linked.
    VTable* newParameterizedVTable(Traits* param, String* fullName);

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
    // The Traits' dynamic-table offset once a read has found the instances'
    // table inline and set up (dynamic Traits without the heap-table flag),
    // 0 until then: the own-property read reaches the table from here with
    // one load instead of three. Written by ScriptObject's general read
    // path only; instance layouts are final once instances exist.
    uint32_t inlineTableOffset = 0;
    // The interface binding function of the Traits' class, copied from
    // Traits::aotClassEntry when the VTable is made: an interface-method
    // number in, the dispatch id (counting from 1) of the method that
    // implements it out, -1 for a number the class does not implement. Null
    // for a class that implements no interface method.
    using InterfaceBindings = int32_t (*)(int32_t number);
    InterfaceBindings interfaceBindings = nullptr;
    // One per method binding (room for one when there is none); the
    // allocation extends the array.
    MethodEnv* methodEnvs[1] = {};
};

}  // namespace tolvane
