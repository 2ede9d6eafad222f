/*
 * Tests multinames and copies them into fields of heap objects. The namespace and the namespace
 * set share one union word, so isNsset() decides how that word is read before either is used. The
 * short copy overload finds the collector and the container from the field's address, then calls
 * the long one.
 */
#include "vm/objects/Multiname.h"

#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/gc/GC.h"

namespace tolvane {

bool Multiname::isValidDynamicName() const
{
    if (isAttr() || isRtname() || !m_name)
        return false;
    if (isNsset())
        return m_nsset && m_nsset->containsAnyPublicEmpty();
    return m_ns && m_ns->isPublicEmpty();
}

bool Multiname::matches(const Multiname* qname) const
{
    if (qname && isAttr() != qname->isAttr())
        return false;
    // An unqualified any-name matches every name in every namespace.
    if (!isRtname() && !m_name && !isQName())
        return true;
    // A qualified any-name skips this test and is decided by its namespace alone: u::* matches
    // u::a but not v::a.
    if (m_name || isRtname()) {
        if (!qname || qname->m_name != m_name)
            return false;
    }
    if (!qname)
        return false;
    if (!isRtns() && !isNsset() && !m_ns)
        return true;
    // A name that carries a set is represented by the set's first namespace; a null or empty set
    // gives null, and the match fails below.
    const Namespace* theirs = qname->isNsset() ? (qname->m_nsset && qname->m_nsset->count() ? qname->m_nsset->nsAt(0) : nullptr)
                                               : qname->m_ns;
    if (!theirs)
        return false;
    const auto same = [theirs](const Namespace* ns) {
        return ns && ns->getURI() == theirs->getURI() && ns->getKind() == theirs->getKind();
    };
    if (!isNsset())
        return same(m_ns);
    if (!m_nsset)
        return false;
    for (uint32_t i = 0; i < m_nsset->count(); ++i) {
        if (same(m_nsset->nsAt(i)))
            return true;
    }
    return false;
}

void storeMultinameField(Krgc::GC* gc, const void* container, Multiname* field, const Multiname& from)
{
    using Krgc::GC;
    GC::writeBarrierCountedInObject(gc, container, &field->m_name, reinterpret_cast<uintptr_t>(from.m_name));
    // A set is held uncounted: its word leaves without a release.
    const bool wasSet = field->isNsset();
    // Cleared so that the counted store below cannot take the old set for a counted namespace.
    if (wasSet)
        field->m_nsset = nullptr;
    if (from.isNsset()) {
        // The word still holds a counted namespace; storing 0 through the counted barrier gives up
        // that count before the uncounted set takes its place.
        if (!wasSet)
            GC::writeBarrierCountedInObject(gc, container, &field->m_ns, 0);
        GC::writeBarrierInObject(gc, container, &field->m_nsset, from.m_nsset);
    } else {
        GC::writeBarrierCountedInObject(gc, container, &field->m_ns, reinterpret_cast<uintptr_t>(from.m_ns));
    }
    field->m_flags = from.m_flags;
    field->m_typeParameter = from.m_typeParameter;
}

void storeMultinameField(Multiname* field, const Multiname& from)
{
    Krgc::GC* gc = Krgc::GC::GetGC(field);
    storeMultinameField(gc, gc->findObjectStart(field), field, from);
}

}  // namespace tolvane
