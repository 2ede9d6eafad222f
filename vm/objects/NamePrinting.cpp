// The printed forms of multinames, namespace sets, types and qualified
// names. Content sees them in error messages and qualified class names, so
// every piece of text is fixed.
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/objects/TraitsPrinting.h"

#include "vm/core/TraitsBase.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/String.h"

#include <cinttypes>
#include <cstdio>

namespace tolvane {

namespace {

PrintWriter& writeNameOrNull(PrintWriter& out, const String* name)
{
    return out.writeNullableString(name);
}

// A member of a set: "public" for the public namespace with the empty URI.
PrintWriter& writeSetMember(PrintWriter& out, const Namespace* ns)
{
    if (ns->isPublicEmpty())
        return out.writeCString("public");
    return out.writeNullableString(ns->getURI());
}

// "[]" for a runtime name, "*" for any name, else the name.
PrintWriter& writeNamePart(PrintWriter& out, const Multiname& name)
{
    if (name.isRtname())
        return out.writeCString("[]");
    if (!name.getName())
        return out.writeChar('*');
    return out.writeString(name.getName());
}

}  // namespace

// The cases run from runtime namespace to any namespace, one qualified namespace, and finally a
// set. For name a and URI u they give "[]::a", "*::a", "u::a" and, for a set of the empty public
// namespace and u, "{public,u}::a". An attribute puts '@' before the name in the first three, but
// before the brace in the last: "@{public,u}::a".
PrintWriter& Multiname::print(PrintWriter& out, uint32_t form) const
{
    if (isRtns()) {
        if (isAttr())
            out.writeChar('@');
        out.writeCString("[]::");
        return writeNamePart(out, *this);
    }
    // A null set is not an any-namespace: it passes this test and prints as "{}::a" in the full
    // form.
    if (!isNsset() && !m_ns) {
        if (isAttr())
            out.writeChar('@');
        out.writeCString("*::");
        return writeNamePart(out, *this);
    }
    if (isQName() && !isNsset()) {
        // The empty public namespace leaves no prefix, so the result is "a" or "@a".
        if (!m_ns->isPublicEmpty())
            out.writeNullableString(m_ns->getURI()).writeCString("::");
        if (isAttr())
            out.writeChar('@');
        return writeNamePart(out, *this);
    }
    // Qualified names have returned by now and keep their namespace in messages. What remains
    // shows its bare name, without the '@' too.
    if (form == kMessageForm)
        return writeNamePart(out, *this);
    if (isAttr())
        out.writeChar('@');
    out.writeChar('{');
    if (isNsset()) {
        for (uint32_t i = 0; m_nsset && i < m_nsset->count(); ++i) {
            if (i > 0)
                out.writeChar(',');
            writeSetMember(out, m_nsset->nsAt(i));
        }
    } else {
        // m_ns cannot be null here, because the any-namespace case has already returned.
        writeSetMember(out, m_ns);
    }
    out.writeCString("}::");
    return writeNamePart(out, *this);
}

PrintWriter& NamespaceSet::print(PrintWriter& out) const
{
    out.writeChar('{');
    for (uint32_t i = 0; i < count(); ++i) {
        if (i > 0)
            out.writeChar(',');
        writeSetMember(out, nsAt(i));
    }
    return out.writeChar('}');
}

// The '@' appears only in the qualified form and stands before the URI, as in "@u::a", whereas
// Multiname::print writes "u::@a".
PrintWriter& printTraitsName(PrintWriter& out, const Namespace* ns, const String* name, bool attribute,
                             bool hideNonPublic)
{
    if (!ns || ns->isPublicEmpty() || (hideNonPublic && ns->getKind() != Namespace::kPublic))
        return writeNameOrNull(out, name);
    if (attribute)
        out.writeChar('@');
    out.writeNullableString(ns->getURI()).writeCString("::");
    return writeNameOrNull(out, name);
}

PrintWriter& printTraits(PrintWriter& out, const TraitsBase* traits, bool showNonPublic)
{
    // The flag changes sense on the way: showNonPublic here is the negation of hideNonPublic
    // there.
    if (traits->name())
        return printTraitsName(out, traits->ns(), traits->name(), false, !showNonPublic);
    // Two hex digits for each pointer byte and the terminator: 17 characters with 8-byte pointers.
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(traits));
    return out.writeCString("Traits@").writeCString(address);
}

PrintWriter& printQualifiedName(PrintWriter& out, const Namespace* ns, const String* name)
{
    // A URI of any kind other than kPublic is dropped, so a name in such a namespace prints just
    // like an unqualified one.
    if (ns && ns->getKind() == Namespace::kPublic && !ns->getURI()->isEmpty())
        out.writeString(ns->getURI()).writeCString("::");
    return writeNameOrNull(out, name);
}

}  // namespace tolvane
