/*
 * Builds and tears down namespaces, whose URI pointer and kind share one counted word. create()
 * sets the API bits once the constructor has stored the prefix and that word through the
 * collector's barriers.
 */
#include "vm/objects/Namespace.h"

#include "vm/gc/GC.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <cassert>

namespace tolvane {

using Krgc::GC;

Namespace::Namespace(Atom prefix, String* uri, Kind kind)
{
    assert(uri && uri->isInterned() && "namespaces are compared by URI pointer");
    // The kind is or-ed into the low bits of the pointer, so these must be zero or neither part
    // could be read back.
    assert((reinterpret_cast<uintptr_t>(uri) & kKindMask) == 0);
    assert(kind <= kStaticProtected);
    GC* gc = GC::GetGC(this);
    writeBarrierAtomInit(gc, this, &m_prefix, prefix);
    GC::writeBarrierCountedInObject(gc, this, &m_uriAndKind, reinterpret_cast<uintptr_t>(uri) | kind);
}

Namespace::~Namespace()
{
    clearAtomField(&m_prefix);
    GC::clearCountedField(&m_uriAndKind);
    m_apiBits = 0;
}

Namespace* Namespace::create(GC* gc, Atom prefix, String* uri, Kind kind, uint32_t apiBits)
{
    auto* ns = new (gc, GC::kZero) Namespace(prefix, uri, kind);
    ns->m_apiBits = apiBits;
    return ns;
}

PrintWriter& Namespace::printDiagnostic(PrintWriter& out) const
{
    return out.writeNullableString(getURI());
}

bool Namespace::isPublicEmpty() const
{
    return getKind() == kPublic && getURI()->isEmpty();
}

}  // namespace tolvane
