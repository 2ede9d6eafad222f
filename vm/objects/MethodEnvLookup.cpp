// The scope lookups of method environments: findproperty and its relatives,
// and the first use of a script's global object.
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <cassert>

namespace tolvane {

// The Traits binding and the object's own multiname properties are both tried at each step,
// starting with start itself. A null start answers false.
bool MethodEnv::holdsName(ScriptObject* start, const Multiname* name)
{
    Toplevel* tl = toplevel();
    for (ScriptObject* object = start; object; object = object->getDelegate()) {
        if (tl->getBinding(object->traits(), name) || object->hasMultinameProperty(name))
            return true;
    }
    return false;
}

// The answer is value itself even when a delegate holds the name. kNullObjectAtom means not found,
// and findProperty tests for it to go on to the next scope.
Atom MethodEnv::findWithProperty(Atom value, const Multiname* name)
{
    Toplevel* tl = toplevel();
    if (isNonNullObject(value))
        return holdsName(atomToObject(value), name) ? value : kNullObjectAtom;
    // A primitive: its own Traits first (null and undefined raise), then its
    // class prototype's chain.
    if (tl->getBinding(tl->traitsOfAtom(value), name))
        return value;
    return holdsName(tl->prototypeOfPrimitive(value), name) ? value : kNullObjectAtom;
}

// The index at runs through both local loops, so the second goes on where the with search stopped.
// Position 0 of either chain is left out of the binding loops, because the lowest value present
// serves as the global scope.
Atom MethodEnv::findProperty(const ScopeChain* outer, const Atom* scopes, int32_t count, const Multiname* name,
                             bool strict, const Atom* withBase)
{
    Toplevel* tl = toplevel();
    // Index of the local value being searched, from the top down.
    int32_t at = count - 1;
    if (withBase) {
        // withBase points into scopes, so the difference is an index. With count 5 and withBase at
        // scopes + 3, values 4 and 3 get the dynamic search, then 2 and 1 are matched by Traits
        // binding alone.
        const int32_t firstWith = static_cast<int32_t>(withBase - scopes);
        for (; at >= firstWith; --at) {
            const Atom found = findWithProperty(scopes[at], name);
            if (!atomIsNull(found))
                return found;
        }
    }
    for (; at > 0; --at) {
        if (tl->getBinding(tl->traitsOfAtom(scopes[at]), name))
            return scopes[at];
    }
    const uint32_t outerSize = outer->getSize();
    // Without outer values scopes[0] is the global scope, and the lookup after this block handles
    // it.
    if (outerSize > 0) {
        const ScopeTypeChain* types = outer->scopeTraits();
        if (count > 0) {
            // The bottom local value has the type the outer chain recorded for
            // the position just past its own values, when it recorded one.
            Traits* bottom = types->fullSize() > types->size() ? types->traitsAt(types->size())
                                                                : tl->traitsOfAtom(scopes[0]);
            if (tl->getBinding(bottom, name))
                return scopes[0];
        }
        // With outerSize 3 this tries positions 2 and 1. The check above keeps outerSize - 1 from
        // wrapping around at zero.
        for (uint32_t i = outerSize - 1; i > 0; --i) {
            const Atom value = outer->getScope(i);
            // A with scope is searched by its run-time value, dynamic properties and delegates
            // included. Any other scope is decided by its recorded Traits.
            if (types->isWithAt(i)) {
                const Atom found = findWithProperty(value, name);
                if (!atomIsNull(found))
                    return found;
            } else if (tl->getBinding(types->traitsAt(i), name)) {
                return value;
            }
        }
    }
    assert((outerSize > 0 || count > 0) && "a lookup has a global scope");
    const Atom global = outerSize > 0 ? outer->getScope(0) : scopes[0];
    if (!name->isAttr()) {
        const Atom found = findGlobalProperty(global, name);
        // Null and undefined both count as not found here.
        if (!atomIsNull(found) && found != kUndefinedAtom)
            return found;
        if (!strict)
            return global;
    } else if (!strict) {
        return kUndefinedAtom;
    }
    // Only strict lookups get here. No return follows, so the throw must not come back.
    tl->throwReferenceErrorForName(kUndefinedVarError, name);
}

// found is either the ambiguity mark or a ScriptEnv address, so the mark is ruled out before the
// cast. Callers must rule out 0 first.
ScriptObject* MethodEnv::globalOfDefinition(uintptr_t found, const Multiname* name)
{
    if (found == DomainMgr::kAmbiguous)
        toplevel()->throwReferenceErrorForName(kAmbiguousBindingError, name);
    return reinterpret_cast<ScriptEnv*>(found)->initializedGlobal();
}

Atom MethodEnv::findGlobalProperty(Atom global, const Multiname* name)
{
    if (name->isAnyName() || name->isAnyNamespace())
        return kNullObjectAtom;
    AvmCore* core = method()->pool()->core();
    // A script's definition wins over a dynamic property of global, and the object answered may be
    // another script's global. The first use of that script runs its initialiser inside this
    // lookup.
    if (const uintptr_t found = core->domainMgr->lookupScriptEnvInAbcEnv(abcEnv(), *name))
        return globalOfDefinition(found, name)->toAtom();
    Toplevel* tl = toplevel();
    ScriptObject* start = isNonNullObject(global) ? atomToObject(global) : tl->prototypeOfPrimitive(global);
    // Unlike holdsName, this walk asks for no Traits binding.
    for (ScriptObject* object = start; object; object = object->getDelegate()) {
        if (object->hasMultinameProperty(name))
            return global;
    }
    return kNullObjectAtom;
}

// Only a missing name gives null; an ambiguous one still raises.
ScriptObject* MethodEnv::findDefinitionOrNull(const Multiname* name)
{
    AvmCore* core = method()->pool()->core();
    const uintptr_t found = core->domainMgr->lookupScriptEnvInAbcEnv(abcEnv(), *name);
    return found ? globalOfDefinition(found, name) : nullptr;
}

ScriptObject* MethodEnv::findDefinition(const Multiname* name)
{
    AvmCore* core = method()->pool()->core();
    const uintptr_t found = core->domainMgr->lookupScriptEnvInAbcEnv(abcEnv(), *name);
    if (!found)
        toplevel()->throwReferenceErrorForName(kUndefinedVarError, name);
    return globalOfDefinition(found, name);
}

ScriptObject* ScriptEnv::initializedGlobal()
{
    if (ScriptObject* made = global())
        return made;
    // The global object is stored before the initialiser runs, so that the
    // initialiser's own lookups find it and it runs exactly once.
    ScriptObject* made = initGlobalObject();
    // The receiver is not counted in argc, hence one element and a count of 0.
    Atom argv[1] = {made->toAtom()};
    invoke(0, argv);
    return made;
}

// Each call makes and stores a new object, so initializedGlobal checks for an existing one first.
ScriptObject* ScriptEnv::initGlobalObject()
{
    VTable* scriptVTable = vtable();
    scriptVTable->resolveSignatures(scope());
    // Before Object's class exists the delegate is null. newClass relinks the builtin script's
    // global VTable once it defines Object.
    ClassClosure* objectClass = toplevel()->objectClass;
    ScriptObject* global = ScriptObject::create(scriptVTable, objectClass ? objectClass->prototypePtr() : nullptr);
    setGlobal(global);
    return global;
}

}  // namespace tolvane
