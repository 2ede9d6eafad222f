// The E4X name conversions the property operations need: attribute names,
// runtime names, and the default XML namespace.
#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/Toplevel.h"

#include "vm/gc/GC.h"
#include "vm/objects/MethodEnv.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"
#include "vm/values/strings/String.h"
#include "vm/xml/QNameObject.h"

#include <vector>

namespace tolvane {

namespace {

constexpr uint16_t kAtSign = '@';

bool isAsterisk(const String* name)
{
    // A null name gives false here; the callers already use null as the form of a name that
    // matches anything.
    return name && name->length() == 1 && name->charCodeAt(0) == '*';
}

// The namespaces a multiname names: its one namespace, the members of its
// set, or none.
std::vector<Namespace*> namespacesOf(const Multiname& name)
{
    // The members keep the order of the set, and a name with a null set gives an empty list, so
    // callers must not assume a first element.
    std::vector<Namespace*> list;
    if (name.isNsset()) {
        if (const NamespaceSet* set = name.getNsset()) {
            for (uint32_t i = 0; i < set->count(); ++i)
                list.push_back(set->nsAt(i));
        }
    } else if (Namespace* ns = name.getNamespace()) {
        list.push_back(ns);
    }
    return list;
}

}  // namespace

Atom Toplevel::toAttributeName(Atom value)
{
    // Null, undefined, booleans and numbers all raise the same error; strings, namespaces and
    // objects go on.
    if (value <= kUndefinedAtom || isBooleanAtom(value) || isIntegerAtom(value) || isDoubleAtom(value))
        throwTypeError(kConvertUndefinedToObjectError);
    if (ScriptObjectBase* qname = atomToQNameObject(value)) {
        // A QName already marked as an attribute is returned itself, so its identity is kept. Any
        // other QName goes unconverted to the creation below.
        if (qname->qname()->isAttr())
            return value;
    } else {
        // Objects by their string, namespaces by their URI.
        value = m_core->atomToString(value)->toAtom();
    }
    // A new QName of the QName class from the value, marked as an attribute.
    return QNameObject::create(this, value, true)->toAtom();
}

void Toplevel::runtimeNameToMultiname(Atom name, Multiname& out)
{
    // Refuses null and undefined before any conversion, so neither is looked up by its text.
    if (name <= kUndefinedAtom)
        throwTypeError(kConvertUndefinedToObjectError);
    AvmCore* core = m_core;
    bool attribute = false;
    String* local;
    Namespace* ns;
    if (ScriptObjectBase* qnameObject = atomToQNameObject(name)) {
        const Multiname& qname = *qnameObject->qname();
        attribute = qname.isAttr();
        const Atom uri = core->qnameUriAtom(qname);
        // A QName whose URI is null gives a name without a namespace instead of one with an empty
        // URI.
        ns = atomIsNull(uri) ? nullptr : core->newNamespaceFromAtom(uri, Namespace::kPublic);
        local = qname.getName();
    } else {
        local = core->atomToString(name);
        // Only names given as text are searched for the "@" mark: "@id" becomes the attribute
        // "id". A QName tells by its own flag whether it is an attribute.
        if (local->length() > 0 && local->charCodeAt(0) == kAtSign) {
            attribute = true;
            local = local->substringByIndex(1, local->length());
        }
        // Interned after the mark is cut off, so that the interned string is the final name.
        local = core->internString(local);
        ns = core->publicNamespaceForCurrentApi();
    }
    // Replaces all flags at once, so nothing from an earlier use of out remains.
    out.setFlags(attribute ? uint32_t{Multiname::kAttribute} : 0);
    out.setNamespace(ns);
    // "*" is stored as a null name in both branches, the form for any name.
    out.setName(isAsterisk(local) ? nullptr : local);
}

Namespace* Toplevel::currentDefaultNamespace()
{
    // Compiled frames hold their method environment, whose scope chain
    // carries the namespace in force; pushed code contexts hold none and are
    // passed over. Without frames the core's own namespace is in force.
    Namespace* ns = m_core->publicNamespace;
    // Once there are frames the core's namespace is no fallback. The innermost frame with an
    // environment decides alone, and a null namespace there, or no such frame at all, ends in the
    // error below.
    if (const MethodFrame* frame = m_core->methodFrames) {
        ns = nullptr;
        for (; frame; frame = frame->previous) {
            if (MethodEnv* env = frame->env()) {
                ns = env->scope()->getDefaultNamespace();
                break;
            }
        }
    }
    if (!ns)
        throwTypeError(kNoDefaultNamespaceError);
    return ns;
}

void Toplevel::applyDefaultXmlNamespace(const Multiname& in, Multiname& out)
{
    constexpr uint32_t kNamespaceFlags = Multiname::kQualified | Multiname::kNamespaceSet | Multiname::kRuntimeNamespace;
    // Of the incoming flags only the attribute mark is carried over by default; a QName also keeps
    // those that describe its namespace.
    uint32_t flags = in.flags() & Multiname::kAttribute;
    if (in.isQName()) {
        // A QName states its namespace explicitly, so it is copied and the default namespace is
        // not added.
        flags |= in.flags() & kNamespaceFlags;
        out.setFlags(flags);
        if (in.isNsset())
            out.setNsset(in.getNsset());
        else
            out.setNamespace(in.getNamespace());
    } else if (in.isRtns() || in.isNsset() || in.getNamespace()) {
        // Other names with a namespace must also match in the default one. A runtime namespace
        // that is null gives an empty list, and the result is then a set holding just the default.
        Namespace* dxns = currentDefaultNamespace();
        const std::vector<Namespace*> list = namespacesOf(in);
        bool present = false;
        // Namespaces are compared by prefix, URI and kind, not by pointer, since two objects can
        // stand for the same namespace.
        for (Namespace* ns : list) {
            present = present
                      || (ns->getPrefix() == dxns->getPrefix() && ns->uriAndKind() == dxns->uriAndKind());
        }
        out.setFlags(flags);
        if (!present) {
            // A new set is built and the incoming one left untouched: {A, B} with the default D
            // becomes {A, B, D}.
            NamespaceSet* set = NamespaceSet::create(m_core->gc, static_cast<uint32_t>(list.size() + 1));
            for (uint32_t i = 0; i < list.size(); ++i)
                set->setNsAt(i, list[i]);
            set->setNsAt(static_cast<uint32_t>(list.size()), dxns);
            out.setNsset(set);
        } else if (list.size() > 1) {
            out.setNsset(in.getNsset());
        } else {
            // The default was found in the list, so the list has at least one element and front()
            // is valid.
            out.setNamespace(list.front());
        }
    } else {
        out.setFlags(flags);
        out.setNamespace(nullptr);
    }

    String* local = in.getName();
    if (isAsterisk(local)) {
        local = nullptr;
    } else if (local && !in.isAttr() && local->length() > 0 && local->charCodeAt(0) == kAtSign) {
        // Adds to the flags set above. "@*" ends as an attribute with a null name, which stands
        // for any attribute.
        out.setFlag(Multiname::kAttribute, true);
        String* rest = local->substringByIndex(1, local->length());
        local = isAsterisk(rest) ? nullptr : m_core->internString(rest);
    }
    out.setName(local);
}

}  // namespace tolvane
