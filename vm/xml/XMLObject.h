// An XML value: a script object wrapping one shared tree node, with the
// public namespace of the code that made it, which stands for the namespace
// of every plain node name the object reads.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ScriptObject.h"
#include "vm/xml/E4XNode.h"

namespace tolvane {

class XMLClass;

class XMLObject final : public ScriptObject {
public:
    XMLObject(VTable* ivtable, ScriptObject* prototype, E4XNode* node, Namespace* publicNS);
    ~XMLObject() override;

    // A new wrapper of node of the toplevel's XML class, in the public
    // namespace of the running code.
    static XMLObject* create(Toplevel* toplevel, E4XNode* node);
    // A new wrapper of node of the same class as this object.
    XMLObject* wrap(E4XNode* node) const { return create(toplevel(), node); }

    E4XNode* getNode() const { return m_node; }
    void setNode(E4XNode* node) { m_node = node; }
    Namespace* getPublicNS() const { return m_publicNS; }

    // ---- E4XNodeBase view for the core
    const E4XNodeBase* xmlNode() const override { return m_node; }

    // ---- Change notifications

    // A change of the node itself (attributes, name, declarations, text).
    void notifyChange(String* type, Atom value, Atom detail);
    // A change of the node's children; prior is the replaced node or null.
    void notifyChildChange(String* type, Atom value, E4XNode* prior);
    // Calls every notification function from start up through its
    // ancestors, innermost first, with (current target, type, target,
    // value, detail).
    static void dispatchNotification(AvmCore* core, Toplevel* toplevel, E4XNode* start, Atom target, String* type,
                                     Atom value, Atom detail);

private:
    Krgc::WriteBarrier<E4XNode*> m_node;
    Krgc::WriteBarrierRC<Namespace*> m_publicNS;
};

// The XML object of a value, or null.
XMLObject* asXMLObject(Atom value);

}  // namespace tolvane
