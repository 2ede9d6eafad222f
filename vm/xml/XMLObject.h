// An XML value: a script object wrapping one shared tree node, with the
// public namespace of the code that made it, which stands for the namespace
// of every plain node name the object reads.
#pragma once

#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/ScriptObject.h"
#include "vm/xml/E4XNode.h"

namespace tolvane {

class ArrayObject;
class XMLClass;
class XMLListObject;

class XMLObject final : public ScriptObject {
public:
    XMLObject(VTable* ivtable, ScriptObject* prototype, E4XNode* node, Namespace* publicNS);
    ~XMLObject() override;

    // A new wrapper of node of the toplevel's XML class, in the public
    // namespace of the running code.
    static XMLObject* create(Toplevel* toplevel, E4XNode* node);
    // The text constructor: the tree of the markup text (TypeErrors of the
    // tokenizer and of the markup). With a default namespace the tree is
    // built under a wrapper element named "parent" in it, which becomes the
    // node; without one the first node built is the node.
    static XMLObject* createFromText(Toplevel* toplevel, String* text, Namespace* defaultNamespace);
    // Whether an end tag's name, from index start of tagText, is the
    // element's name as written.
    static bool endTagMatches(const String* tagText, int32_t start, const String* localName, const Namespace* ns);
    // The compatibility bit of strict end-tag matching.
    static constexpr uint32_t kCompatXmlStrictEndTags = 0x800;

    // A new wrapper of node of the same class as this object.
    XMLObject* wrap(E4XNode* node) const { return create(toplevel(), node); }

    E4XNode* getNode() const { return m_node; }
    void setNode(E4XNode* node) { m_node = node; }
    Namespace* getPublicNS() const { return m_publicNS; }

    // ---- E4XNodeBase view for the core
    const E4XNodeBase* xmlNode() const override { return m_node; }

    // ---- E4X property access (XMLObjectProperties.cpp)

    // The object's own count and the bytes of its whole tree.
    uint64_t bytesUsed() const override;
    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getAtomPropertyVirtual(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool deleteUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    // The E4X ToString (XMLPrinter.cpp).
    String* defaultValueStringHint() override;
    // A for-in loop sees the one name "0", a for-each loop the object.
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    // The E4X ToXMLString (XMLPrinter.cpp).
    String* toXMLString() override;
    String* toString() { return defaultValueStringHint(); }

    // ---- Names and namespace declarations (XMLObjectNames.cpp)

    // The namespaces in scope, innermost first (the public one alone when
    // there are none), as an Array.
    ArrayObject* inScopeNamespaces();
    // The declarations of this element that its parent's scope does not
    // already hold, as an Array.
    ArrayObject* namespaceDeclarations();
    // With a prefix: the namespace in scope of that prefix, or undefined.
    // Without: null for a text-like node, else the in-scope namespace of
    // the node's URI (or a new one of that URI).
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    // TypeError 1117 for a name that is not an XML name.
    void setName(Atom name);
    void setLocalName(Atom name);
    void setNamespace(Atom ns);
    XMLObject* addNamespace(Atom ns);
    XMLObject* removeNamespace(Atom ns);

    // ---- XML methods (XMLObjectMethods.cpp)

    // Compatibility bit 0: the insertion methods and replace take a string
    // as it is (a text node) instead of converting it to XML.
    static constexpr uint32_t kCompatXmlChildValueAsIs = 0x01;

    bool hasOwnProperty(Atom name) { return hasAtomProperty(name); }
    // True exactly for the name "0".
    bool propertyIsEnumerable(Atom name);
    // The local name as a String, or null without a name.
    Atom localName() const;
    // A new QName of the node's name, or null.
    Atom name();
    String* nodeKind() const;
    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    // This very object, or an XML value whose tree is equal.
    bool contains(Atom value) const;
    // The position among the parent's children; -1 without parent or for an
    // attribute.
    int32_t childIndex() const;
    // A new wrapper of the parent, or undefined.
    Atom parent();
    // A new wrapper of the parent, or null.
    XMLObject* parentObject() const;
    XMLObject* copy() const;
    XMLListObject* children();
    XMLListObject* attributes();
    XMLListObject* attribute(Atom name);
    // The child at an index name (a list without target), else the list of
    // the name, else null.
    XMLListObject* child(Atom name);
    XMLListObject* elements(Atom name);
    XMLListObject* processingInstructions(Atom name);
    XMLListObject* comments();
    XMLListObject* text();
    XMLListObject* descendants(Atom name);
    XMLObject* setChildren(Atom value);
    XMLObject* appendChild(Atom child);
    XMLObject* prependChild(Atom value);
    // Undefined when nothing was inserted, else this object.
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom insertChildAfter(Atom child1, Atom child2);
    XMLObject* replace(Atom propertyName, Atom value);
    // Merges adjacent text, drops empty and whitespace-only text, all the
    // way down (the native stack is checked per level).
    XMLObject* normalize();
    ScriptObject* notification() const { return m_node->notification(); }
    // notification as the class's native answers it: only values of the
    // Function class are ever set, and those are function objects.
    static FunctionObject* notificationOf(XMLObject* self)
    {
        return static_cast<FunctionObject*>(self->notification());
    }
    // ArgumentError 1508 for a value that is neither null nor a function.
    Atom setNotification(Atom f);
    Atom setNotification(FunctionObject* f) { return setNotification(f ? f->toAtom() : kNullObjectAtom); }
    // Unlinks everything below the node (System.disposeXML).
    void dispose() { m_node->dispose(); }
    // The value the insertion methods insert.
    Atom toChildValue(Atom value);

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
    // Whether the insertion methods take strings as they are.
    bool childValuesAsIs();
    // The children of the given kinds that match the name (null: every
    // name), in a list whose target is this object.
    XMLListObject* selectChildren(uint32_t kindMask, const Multiname* name);
    Atom insertChild(Atom child1, Atom child2, bool after);
    // The name with the default XML namespace applied.
    void completeName(const Multiname* name, Multiname& out);
    // Whether a completed name is an index name; its index.
    static bool isIndexName(const Multiname& name, uint32_t& index);
    // Whether node matches the completed name.
    bool matchesChild(const Multiname& name, const E4XNode* node) const;
    bool matchesAttribute(const Multiname& name, const E4XNode* node) const;
    // The descendants of node that match, in document order.
    void collectDescendants(E4XNode* node, const Multiname& name, XMLListObject* out);
    // removeNamespace on one element and (recursively) its element children.
    void removeNamespaceFrom(E4XNode* node, Namespace* ns);
    // Declares ns where a renamed node's namespace belongs: on the parent of
    // an attribute, on an element itself.
    void declareOwnNamespace(Namespace* ns);
    // The text an attribute takes from the value of a [[Put]].
    String* attributeText(Atom value);
    void putAttribute(const Multiname& name, Atom value);
    void putElement(const Multiname& name, Atom value);

    Krgc::WriteBarrier<E4XNode*> m_node;
    Krgc::WriteBarrierRC<Namespace*> m_publicNS;
};

// The XML object of a value, or null.
XMLObject* asXMLObject(Atom value);

}  // namespace tolvane
