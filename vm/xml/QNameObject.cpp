/*
 * Builds QName values and exposes them to script. The class object's call and construct choose a
 * create overload from the number and kinds of arguments. The overloads that take an Atom name
 * assemble a Multiname and hand it to the overload that allocates the object. The accessors and
 * the enumeration methods then only read the stored multiname.
 */
#include "vm/xml/QNameObject.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/xml/NativeInstance.h"

namespace tolvane {

namespace {

bool qnameIsAsterisk(const String* text)
{
    return text->length() == 1 && text->charCodeAt(0) == '*';
}

// The local name of a constructor argument; null for the any-name.
String* localNameOf(AvmCore* core, Atom name)
{
    // Only the name of a QName argument is used here; its namespace gives way to the one the
    // caller passes.
    if (const QNameObject* qname = asQNameObject(name))
        return qname->getMultiname().getName();
    // Tested before the conversion, so undefined becomes the empty name and not whatever text it
    // would convert to.
    if (name == kUndefinedAtom)
        return core->kEmptyString;
    String* text = core->atomToInternedString(name);
    return qnameIsAsterisk(text) ? nullptr : text;
}

}  // namespace

QNameObject::QNameObject(VTable* ivtable, ScriptObject* prototype, const Multiname& name)
    : ScriptObject(ivtable, prototype)
{
    storeMultinameField(Krgc::GC::GetGC(this), this, &m_name, name);
}

QNameObject::~QNameObject()
{
    // Storing an empty multiname goes through the same helper as the constructor's store, which
    // lets go of the counted name and namespace.
    storeMultinameField(Krgc::GC::GetGC(this), this, &m_name, Multiname());
}

QNameObject* asQNameObject(Atom value)
{
    return static_cast<QNameObject*>(atomToQNameObject(value));
}

QNameObject* QNameObject::create(Toplevel* toplevel, const Multiname& name)
{
    ClassClosure* cls = toplevel->qnameClass();
    return newNativeInstance<QNameObject>(cls->ivtable(), cls->prototypePtr(), name);
}

QNameObject* QNameObject::create(Toplevel* toplevel, Atom name, bool attribute)
{
    Multiname m;
    if (const QNameObject* qname = asQNameObject(name)) {
        // The whole multiname is copied, flags included, so an attribute QName stays one even when
        // the attribute argument is false.
        m = qname->getMultiname();
    } else {
        AvmCore* core = toplevel->core();
        String* text = core->atomToInternedString(name);
        if (!qnameIsAsterisk(text)) {
            m.setName(name == kUndefinedAtom ? core->kEmptyString : text);
            Namespace* dxns = toplevel->currentDefaultNamespace();
            m.setNamespace(core->namespaceForApi(dxns, core->apiVersionOf(nullptr)));
        }
        m.setFlags(0);
    }
    if (attribute)
        m.setFlag(Multiname::kAttribute, true);
    return create(toplevel, m);
}

QNameObject* QNameObject::create(Toplevel* toplevel, Namespace* ns, Atom name, bool attribute)
{
    AvmCore* core = toplevel->core();
    Multiname m;
    m.setName(localNameOf(core, name));
    uint32_t flags = attribute ? uint32_t{Multiname::kAttribute} : 0;
    // A null ns leaves both the namespace and kQualified unset, which is how "any namespace" is
    // told from a given one.
    if (ns) {
        m.setNamespace(core->internNamespace(ns));
        flags |= Multiname::kQualified;
    }
    m.setFlags(flags);
    return create(toplevel, m);
}

String* QNameObject::get_localName() const
{
    String* name = m_name.getName();
    return name ? name : core()->kAsterisk;
}

Atom QNameObject::get_uri() const
{
    return core()->qnameUriAtom(m_name);
}

// ---- Enumeration

int32_t QNameObject::nextNameIndex(int32_t index)
{
    // The sequence runs 0, 1, 2, 0: the final 0 ends the enumeration, and any other index gives 0
    // too.
    return index == 0 || index == 1 ? index + 1 : 0;
}

Atom QNameObject::nextName(int32_t index)
{
    AvmCore* core = this->core();
    if (index == 1)
        return core->kuri->toAtom();
    if (index == 2)
        return core->klocalName->toAtom();
    return kNullStringAtom;
}

Atom QNameObject::nextValue(int32_t index)
{
    if (index == 1)
        return get_uri();
    if (index == 2)
        return get_localName()->toAtom();
    return kNullStringAtom;
}

// ---- The class

Atom QNameClass::construct(int32_t argc, Atom* argv)
{
    Toplevel* toplevel = this->toplevel();
    // Arguments start at argv[1] and argc counts only them.
    if (argc < 1)
        return QNameObject::create(toplevel, kUndefinedAtom, false)->toAtom();
    if (argc == 1) {
        if (asQNameObject(argv[1]))
            return argv[1];
        return QNameObject::create(toplevel, argv[1], false)->toAtom();
    }
    const Atom first = argv[1];
    // An undefined namespace selects the default XML namespace through the one-argument form,
    // while null keeps ns null and so matches any namespace.
    if (first == kUndefinedAtom)
        return QNameObject::create(toplevel, argv[2], false)->toAtom();
    Namespace* ns = nullptr;
    if (isNamespaceAtom(first))
        ns = static_cast<Namespace*>(atomPointer(first));
    else if (!atomIsNull(first))
        ns = core()->newNamespaceFromAtom(first, Namespace::kPublic);
    return QNameObject::create(toplevel, ns, argv[2], false)->toAtom();
}

Atom QNameClass::call(int32_t argc, Atom* argv)
{
    if (argc == 1 && asQNameObject(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

}  // namespace tolvane
