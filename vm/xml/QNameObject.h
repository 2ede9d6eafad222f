// A QName value: a qualified name held as a multiname (name and a single
// namespace counted, a namespace set held plainly).
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"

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

    // for-in sees "uri" then "localName", for-each their values.
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    const Multiname& getMultiname() const { return m_name; }

private:
    Multiname m_name;
};

// The class object of QName.
class QNameClass final : public ClassClosure {
public:
    explicit QNameClass(VTable* cvtable) : ClassClosure(cvtable) {}
    ~QNameClass() override { clearAtomField(&length); }
    static ClassClosure* create(VTable* cvtable) { return createSized<QNameClass>(cvtable); }

    // QName(q) of a QName is q; otherwise as new QName.
    Atom call(int32_t argc, Atom* argv) override;
    // new QName(), new QName(name), new QName(namespace, name).
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) Atom length = 0;
};

// The QName object of a value, or null.
QNameObject* asQNameObject(Atom value);

}  // namespace tolvane
