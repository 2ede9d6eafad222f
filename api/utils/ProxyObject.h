// Proxy: every property read, write, delete, presence test, call,
// descendants query and enumeration step on an instance becomes a call of
// the matching method declared in the proxy namespace, found in the
// receiver's own method table so that a subclass's override is what runs.
//
// The class object looks the nine interceptor bindings up once, in the
// instance Traits of Proxy itself, when it creates its first instance; a
// script subclass's instances are made by the same class object (the
// nearest native base), so they share those bindings.
#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

namespace tolvane {

class Multiname;
class Namespace;
class ProxyClass;

// The URI of the proxy namespace; the API block's zinth_proxy constant and
// the interceptors' declarations use the same string.
inline constexpr const char* kProxyNamespaceUri = "http://cosvela.org/2006/actionscript/zinth/proxy";

class ProxyObject : public ScriptObject {
public:
    ProxyObject(VTable* vtable, ScriptObject* delegate, ProxyClass* proxyClass);

    // The native isAttribute: a QName object whose name is an attribute.
    bool isAttribute(Atom name);

    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool deleteUintProperty(uint32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    ProxyClass* proxyClass() const { return m_proxyClass; }

private:
    // The interceptor of binding word slot (a ProxyClass::Interceptor) run
    // on this object with argc arguments after the receiver.
    Atom intercept(uint32_t slot, int32_t argc, Atom* args);
    Atom intercept1(uint32_t slot, Atom a) { return intercept(slot, 1, &a); }
    Atom intercept2(uint32_t slot, Atom a, Atom b)
    {
        Atom args[] = {a, b};
        return intercept(slot, 2, args);
    }
    Atom nameOf(const Multiname* name);
    Atom indexName(uint32_t index);

    ProxyClass* m_proxyClass;
};

class ProxyClass final : public ClassClosure {
public:
    // The API class id of Proxy.
    static constexpr int32_t kClassId = 8;

    // The interceptors, in the order of the bindings.
    enum Interceptor : uint32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kCallProperty,
        kDeleteProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextName,
        kNextValue,
        kInterceptorCount,
    };
    // Their local names, in the same order.
    static const char* const kInterceptorNames[kInterceptorCount];

    explicit ProxyClass(VTable* cvtable);

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The binding word of an interceptor (valid once an instance exists).
    uint32_t binding(uint32_t interceptor) const { return m_bindings[interceptor]; }
    bool bindingsResolved() const { return m_resolved; }

private:
    void resolveBindings();

    uintptr_t m_bindings[kInterceptorCount] = {};
    bool m_resolved = false;
};

}  // namespace tolvane
