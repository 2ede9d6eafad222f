// The set of open namespaces that an unqualified name reference searches: a
// header word holding count << 1, with bit 0 set when one member is the public
// namespace with the empty URI, followed by the members in the order of their
// ABC entry. An empty set is the header alone (its storage still has room for
// one null member).
#pragma once

#include "vm/gc/GCObject.h"

#include <cassert>
#include <cstdint>

namespace tolvane {

class Namespace;
class PrintWriter;

class NamespaceSet : public Krgc::GCObject {
public:
    // A zeroed, scanned set of count null members.
    static NamespaceSet* create(Krgc::GC* gc, uint32_t count);

    uint32_t count() const { return m_countAndFlag >> 1; }
    // The header word as the ABC format and the lookups see it.
    uint32_t countWord() const { return m_countAndFlag; }
    // One of the members is public with the empty URI.
    bool containsAnyPublicEmpty() const { return m_countAndFlag & kPublicEmptyFlag; }

    Namespace* nsAt(uint32_t index) const
    {
        assert(index < count());
        return members()[index];
    }
    // Stores member index with the counted barrier and notes a public member
    // with the empty URI in the header.
    void setNsAt(uint32_t index, Namespace* ns);

    // "{", the members separated by "," ("public" for the public namespace
    // with the empty URI, else the URI), "}".
    PrintWriter& print(PrintWriter& out) const;

private:
    static constexpr uint32_t kPublicEmptyFlag = 1;

    explicit NamespaceSet(uint32_t count) : m_countAndFlag(count << 1) {}

    Namespace* const* members() const { return reinterpret_cast<Namespace* const*>(this + 1); }
    Namespace** members() { return reinterpret_cast<Namespace**>(this + 1); }

    // The header takes a whole word so that the members are word-aligned.
    alignas(sizeof(void*)) uint32_t m_countAndFlag;
};

static_assert(sizeof(NamespaceSet) == sizeof(void*), "the members follow the header word");

}  // namespace tolvane
