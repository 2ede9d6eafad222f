// A name reference as the ABC format and compiled code state it: a local
// name and a namespace, or a local name and a namespace set, either of which
// may be supplied at run time. A multiname is a small value record, usually
// on the stack: its name (interned; null for any name), its namespace or
// namespace set (null for any namespace), its flags and the multiname index of
// a type argument.
#pragma once

#include <cassert>
#include <cstdint>

namespace Krgc {
class GC;
}

namespace tolvane {

class Multiname;
class Namespace;
class NamespaceSet;
class PrintWriter;
class String;

class Multiname {
public:
    enum Flags : uint32_t {
        // An attribute name (the "@" forms).
        kAttribute = 0x01,
        // The entry named one namespace.
        kQualified = 0x02,
        // The namespace is supplied at run time.
        kRuntimeNamespace = 0x04,
        // The name is supplied at run time.
        kRuntimeName = 0x08,
        // The second word is a NamespaceSet.
        kNamespaceSet = 0x10,
        // A type application (Vector.<T>): the type-parameter index is valid.
        kTypeParameter = 0x20,
    };

    Multiname() = default;
    // A qualified name in one namespace.
    Multiname(Namespace* ns, String* name) : m_name(name), m_ns(ns), m_flags(kQualified) {}
    // A name searched in a namespace set.
    Multiname(NamespaceSet* set, String* name) : m_name(name), m_nsset(set), m_flags(kNamespaceSet) {}

    String* getName() const { return m_name; }
    void setName(String* name) { m_name = name; }

    // The one namespace of a reference without a set.
    Namespace* getNamespace() const
    {
        assert(!isNsset());
        return m_ns;
    }
    NamespaceSet* getNsset() const
    {
        assert(isNsset());
        return m_nsset;
    }
    // Either word clears what the other flavour left behind.
    void setNamespace(Namespace* ns)
    {
        m_flags &= ~uint32_t{kNamespaceSet};
        m_ns = ns;
    }
    void setNsset(NamespaceSet* set)
    {
        m_flags |= kNamespaceSet;
        m_nsset = set;
    }

    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    void setFlag(Flags flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~uint32_t{flag}); }

    bool isAttr() const { return m_flags & kAttribute; }
    bool isQName() const { return m_flags & kQualified; }
    bool isRtns() const { return m_flags & kRuntimeNamespace; }
    bool isRtname() const { return m_flags & kRuntimeName; }
    bool isNsset() const { return m_flags & kNamespaceSet; }
    bool isParameterizedType() const { return m_flags & kTypeParameter; }
    // Names or namespaces still to be supplied at run time.
    bool isRuntime() const { return m_flags & (kRuntimeNamespace | kRuntimeName); }
    bool isAnyName() const { return !isRtname() && m_name == nullptr; }
    bool isAnyNamespace() const { return !isRtns() && m_ns == nullptr; }
    // A name dynamic properties can have: no attribute, no runtime name, a
    // local name, and a public namespace with the empty URI (or a namespace
    // set that holds one).
    bool isValidDynamicName() const;

    // Print forms: the full form, and the message form in which a name
    // searched in several namespaces shows its bare name.
    enum PrintForm : uint32_t {
        kFullForm = 0,
        kMessageForm = 1,
    };
    PrintWriter& print(PrintWriter& out, uint32_t form = kFullForm) const;

    // Whether this pattern matches a qualified name (the E4X name test of
    // child, attribute and descendant lookups): attribute names match only
    // attributes; an unqualified any-name matches everything; names are
    // compared by identity (both sides are interned); namespaces by URI
    // string and kind. qname may be null (an unnamed node).
    bool matches(const Multiname* qname) const;

    uint32_t getTypeParameter() const
    {
        assert(isParameterizedType());
        return m_typeParameter;
    }
    void setTypeParameter(uint32_t index)
    {
        m_flags |= kTypeParameter;
        m_typeParameter = index;
    }

private:
    friend void storeMultinameField(Krgc::GC* gc, const void* container, Multiname* field, const Multiname& from);

    String* m_name = nullptr;
    union {
        Namespace* m_ns = nullptr;
        NamespaceSet* m_nsset;
    };
    uint32_t m_flags = 0;
    uint32_t m_typeParameter = 0;
};

// Copies a multiname into one held inside a heap object (container): the
// name and a single namespace are counted, a namespace set is held uncounted
// behind the marking barrier. The owner releases the counted words when it
// goes.
void storeMultinameField(Krgc::GC* gc, const void* container, Multiname* field, const Multiname& from);
// The same for a field whose container is found from the field's address.
void storeMultinameField(Multiname* field, const Multiname& from);

}  // namespace tolvane
