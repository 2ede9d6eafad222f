/*
 * Turns native property operations on an instance into calls of script methods. An operation first
 * makes its name an Atom (a QName for a Multiname, a string for an index, an int for an
 * enumeration step), then intercept finds the method and invokes it with the receiver in front.
 * callProperty does the same with its own array, since its argument count varies. The bindings all
 * of this relies on are resolved by createInstance before the object exists.
 */
#include "api/utils/ProxyObject.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TraitsBindings.h"
#include "vm/objects/VTable.h"
#include "vm/xml/QNameObject.h"

namespace tolvane {

// The order must match the Interceptor enum, because resolveBindings stores the binding of name i
// at index i: "callProperty" stands at 3, which is kCallProperty.
const char* const ProxyClass::kInterceptorNames[kInterceptorCount] = {
    "getProperty",    "setProperty",    "hasProperty", "callProperty", "deleteProperty",
    "getDescendants", "nextNameIndex", "nextName",    "nextValue",
};

ProxyObject::ProxyObject(VTable* vtable, ScriptObject* delegate, ProxyClass* proxyClass)
    : ScriptObject(vtable, delegate), m_proxyClass(proxyClass)
{
    // Reads by Atom name are intercepted too.
    useClassReads();
}

bool ProxyObject::isAttribute(Atom name)
{
    // A value that is not a QName object gives null here and so answers false.
    QNameObject* qname = asQNameObject(name);
    return qname && qname->getMultiname().isAttr();
}

Atom ProxyObject::intercept(uint32_t slot, int32_t argc, Atom* args)
{
    // The receiver's own table at Proxy's dispatch index: an override runs.
    MethodEnv* method = vtable->methodEnv(bindingIndex(static_cast<uint32_t>(m_proxyClass->binding(slot))));
    // Room for the receiver and at most two arguments. invoke's count leaves out the receiver: a
    // read passes argc 1 with {this, name, undefined}, a write argc 2 with {this, name, value}.
    Atom argv[3] = {toAtom(), argc > 0 ? args[0] : kUndefinedAtom, argc > 1 ? args[1] : kUndefinedAtom};
    return method->invoke(argc, argv);
}

Atom ProxyObject::nameOf(const Multiname* name)
{
    // A fresh QName per access, keeping the namespace, local name and
    // attribute marking of the name.
    return QNameObject::create(toplevel(), *name)->toAtom();
}

Atom ProxyObject::indexName(uint32_t index)
{
    // Index 7 reaches the method as the string "7", not as a number or a QName.
    return core()->uintToString(index)->toAtom();
}

namespace {

// The presence and delete interceptors answer false only for Boolean false.
bool unlessFalse(Atom result)
{
    // Undefined, null and 0 are different Atoms from false, so a method that returns one of them
    // counts as answering true.
    return result != kFalseAtom;
}

}  // namespace

Atom ProxyObject::getDescendants(const Multiname* name)
{
    return intercept1(ProxyClass::kGetDescendants, nameOf(name));
}

Atom ProxyObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    // receiver, the QName, then the call's argc arguments; an array too large
    // for the collector takes its too-large abort.
    Krgc::GC* gc = Krgc::GC::GetGC(this);
    // Widened to 64 bits before the multiplication, so the byte count cannot wrap at 32 bits.
    const uint64_t extra = (static_cast<uint64_t>(static_cast<uint32_t>(argc))) * sizeof(Atom);
    // Zeroed because nameOf allocates while the array is only partly filled: a collection at that
    // point must find empty words, not stray pointers.
    auto* array = static_cast<Atom*>(gc->allocWithExtra(2 * sizeof(Atom), static_cast<size_t>(extra),
                                                        Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    array[0] = toAtom();
    array[1] = nameOf(name);
    // argv[0] is the caller's receiver and is skipped. With argc 2, argv[1] and argv[2] go to
    // array[2] and array[3], and invoke is given 3: the QName and two arguments.
    for (int32_t i = 0; i < argc; ++i)
        array[i + 2] = argv[i + 1];
    MethodEnv* method =
        vtable->methodEnv(bindingIndex(static_cast<uint32_t>(m_proxyClass->binding(ProxyClass::kCallProperty))));
    return method->invoke(argc + 1, array);
}

Atom ProxyObject::getAtomPropertyVirtual(Atom name)
{
    // The Atom is passed as it came; unlike the Multiname paths, no QName is made for it.
    return intercept1(ProxyClass::kGetProperty, name);
}

void ProxyObject::setAtomProperty(Atom name, Atom value)
{
    // What the method returns is dropped, as a write has no result.
    intercept2(ProxyClass::kSetProperty, name, value);
}

bool ProxyObject::deleteAtomProperty(Atom name)
{
    return unlessFalse(intercept1(ProxyClass::kDeleteProperty, name));
}

bool ProxyObject::hasAtomProperty(Atom name)
{
    return unlessFalse(intercept1(ProxyClass::kHasProperty, name));
}

Atom ProxyObject::getMultinameProperty(const Multiname* name)
{
    return intercept1(ProxyClass::kGetProperty, nameOf(name));
}

void ProxyObject::setMultinameProperty(const Multiname* name, Atom value)
{
    intercept2(ProxyClass::kSetProperty, nameOf(name), value);
}

bool ProxyObject::deleteMultinameProperty(const Multiname* name)
{
    return unlessFalse(intercept1(ProxyClass::kDeleteProperty, nameOf(name)));
}

bool ProxyObject::hasMultinameProperty(const Multiname* name)
{
    return unlessFalse(intercept1(ProxyClass::kHasProperty, nameOf(name)));
}

Atom ProxyObject::getUintProperty(uint32_t index)
{
    return intercept1(ProxyClass::kGetProperty, indexName(index));
}

void ProxyObject::setUintProperty(uint32_t index, Atom value)
{
    intercept2(ProxyClass::kSetProperty, indexName(index), value);
}

bool ProxyObject::deleteUintProperty(uint32_t index)
{
    return unlessFalse(intercept1(ProxyClass::kDeleteProperty, indexName(index)));
}

Atom ProxyObject::nextName(int32_t index)
{
    return intercept1(ProxyClass::kNextName, core()->intToAtom(index));
}

Atom ProxyObject::nextValue(int32_t index)
{
    return intercept1(ProxyClass::kNextValue, core()->intToAtom(index));
}

int32_t ProxyObject::nextNameIndex(int32_t index)
{
    // The method's result is converted to int32, since the enumeration's caller needs a plain
    // index; 0 ends the walk.
    return core()->atomToInt32(intercept1(ProxyClass::kNextNameIndex, core()->intToAtom(index)));
}

ProxyClass::ProxyClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

void ProxyClass::resolveBindings()
{
    // The bindings are the same for later instances, so the lookups run once per class object.
    if (m_resolved)
        return;
    AvmCore* c = core();
    Namespace* ns =
        c->internNamespace(c->newNamespace(c->internConstantCString(kProxyNamespaceUri), Namespace::kPublic, 0));
    // Proxy's own instance Traits: this class object is Proxy's.
    Traits* traits = ivtable()->traits;
    for (uint32_t i = 0; i < kInterceptorCount; ++i) {
        const Multiname name(ns, c->internConstantCString(kInterceptorNames[i]));
        // Looked up in Proxy's own Traits but used on the receiver's method table: an override
        // keeps the dispatch index of the method it replaces.
        m_bindings[i] = toplevel()->getBinding(traits, &name);
    }
    m_resolved = true;
}

ScriptObject* ProxyClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    // Must come before the instance is made: intercept and callProperty read the bindings without
    // testing that they are resolved.
    resolveBindings();
    return ClassClosure::createSized<ProxyObject>(ivtable, prototype, this);
}

}  // namespace tolvane
