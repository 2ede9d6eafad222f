// A QName value: a qualified name held as a multiname (name and a single
// namespace counted, a namespace set held plainly).
#pragma once

#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class QNameObject final : public ScriptObject {
public:
    QNameObject(VTable* ivtable, ScriptObject* prototype, const Multiname& name);
    ~QNameObject() override;

    // A copy of a multiname.
    static QNameObject* create(Toplevel* toplevel, const Multiname& name);
    // The one-argument constructor: a QName's name, "*" for the any-name,
    // else a local name (undefined: the empty one) in the default XML
    // namespace in force for the running API (TypeError 1082 without one).
    static QNameObject* create(Toplevel* toplevel, Atom name, bool attribute);
    // The two-argument constructor: the local name as above ("*" the
    // any-name) in ns, or in any namespace for a null ns.
    static QNameObject* create(Toplevel* toplevel, Namespace* ns, Atom name, bool attribute);

    // "*" for the any-name.
    String* get_localName() const;
    // Null for any namespace, the empty string for a set of several, else
    // the namespace's URI; as an Atom (the null string for null).
    Atom get_uri() const;

    const Multiname* qname() const override { return &m_name; }
    const Multiname& getMultiname() const { return m_name; }

private:
    Multiname m_name;
};

// The QName object of a value, or null.
QNameObject* asQNameObject(Atom value);

}  // namespace tolvane
