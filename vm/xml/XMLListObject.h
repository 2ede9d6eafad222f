// An XMLList value: an ordered list of XML values that remembers the object
// and property it came from. Items are XML objects or bare nodes (tagged 7,
// which a list never uses otherwise); a bare node is wrapped the first time
// it is read, and the wrapper takes its place.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/tables/AtomWriteBarrier.h"
#include "vm/values/tables/ListImpl.h"

namespace tolvane {

class ArrayObject;
class E4XNode;
class MarkupBuffer;
class XMLObject;

class XMLListObject final : public ScriptObject {
public:
    static constexpr uintptr_t kBareNodeTag = 7;

    XMLListObject(VTable* ivtable, ScriptObject* prototype, Atom targetObject, const Multiname* targetProperty);
    ~XMLListObject() override;

    // A new empty list of the toplevel's XMLList class.
    static XMLListObject* create(Toplevel* toplevel, Atom targetObject = kNullObjectAtom,
                                 const Multiname* targetProperty = nullptr);

    uint32_t length() const { return m_items.length(); }
    // The item as an XML object (a bare node is wrapped once), null past the
    // end.
    XMLObject* itemAt(uint32_t index);
    // The item's node, without wrapping.
    E4XNode* nodeAt(uint32_t index) const;
    // [[Append]]: a list's items (taking its target), an XML value, or
    // nothing for any other value.
    void appendValue(Atom value);
    // Room for count items in all.
    void reserve(uint32_t count)
    {
        if (m_items.capacity() < count)
            m_items.grow(count);
    }
    // Appends a node without making a wrapper.
    void appendNode(E4XNode* node);

    Atom getTargetObject() const { return m_targetObject; }
    const Multiname& getTargetProperty() const { return m_targetProperty; }
    bool fixupPending() const { return m_fixupPending; }
    // Brings the target up to date after single XML values were appended.
    void fixTargetObject();
    // A new list holding deep copies of the items, with this list's target.
    XMLListObject* copy();
    // [[ResolveValue]]: this list when it has items, else the list its
    // target gives for the target property (created there when missing),
    // or null.
    Atom resolveValue();
    // The list of any value: a list itself, an XML value with its parent
    // as target, else the top-level nodes of the value's markup.
    static XMLListObject* toXMLList(Toplevel* toplevel, Atom value);

    // ---- E4X property access (XMLListProperties.cpp)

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
    // for-in sees "0" ... "length - 1", for-each the items.
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
    // The object, its item buffer and each distinct tree once.
    uint64_t bytesUsed() const override;

    // ---- XMLList methods (XMLListMethods.cpp)

    // The E4X ToString: the joined text of simple content, else the markup.
    String* defaultValueStringHint() override;
    // Each item's markup at level 0, separated by line feeds whatever the
    // settings.
    void printTo(MarkupBuffer& out);
    String* toXMLString() override;
    bool hasOwnProperty(Atom name) { return hasAtomProperty(name); }
    // Whether the name as a number is an index of an item.
    bool propertyIsEnumerable(Atom name);
    bool hasSimpleContent();
    bool hasComplexContent();
    // Whether some item is == value.
    bool contains(Atom value);
    // E4X [[Equals]] of a list (the == of a list with a value).
    bool equals(Atom value);
    // The == operator reaches a list's equality through this override.
    Atom xmlListEquals(Atom value) override { return equals(value) ? kTrueAtom : kFalseAtom; }
    // The one parent every item shares, or undefined.
    Atom parent();
    // Merges adjacent text items (deleting the merged ones from the list
    // and from their parents) and normalizes the element items.
    XMLListObject* normalize();
    XMLListObject* attribute(Atom name);
    XMLListObject* attributes();
    XMLListObject* child(Atom name);
    XMLListObject* children();
    XMLListObject* comments();
    XMLListObject* text();
    XMLListObject* elements(Atom name);
    XMLListObject* processingInstructions(Atom name);
    XMLListObject* descendants(Atom name);
    String* toString() { return defaultValueStringHint(); }

    // The one-item methods: the item's own (TypeError 1086 naming the
    // method unless the list holds exactly one item).
    XMLObject* singleItem(const char* method);
    Atom name();
    Atom localName();
    String* nodeKind();
    int32_t childIndex();
    XMLObject* appendChild(Atom child);
    XMLObject* prependChild(Atom value);
    XMLObject* setChildren(Atom value);
    XMLObject* replace(Atom propertyName, Atom value);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom insertChildAfter(Atom child1, Atom child2);
    XMLObject* addNamespace(Atom ns);
    XMLObject* removeNamespace(Atom ns);
    ArrayObject* inScopeNamespaces();
    ArrayObject* namespaceDeclarations();
    // XML's namespace, named "namespace" in the error.
    Atom _namespace(Atom prefix, int32_t hasPrefix);
    void setName(Atom name);
    void setLocalName(Atom name);
    void setNamespace(Atom ns);

private:
    // Over the element items: the XML method's list, non-empty ones
    // appended to a new list whose target is this one.
    template <class Select>
    XMLListObject* gatherFromElements(Select select);
    static Atom bareNodeAtom(const E4XNode* node) { return reinterpret_cast<uintptr_t>(node) | kBareNodeTag; }
    void setTargetObject(Atom target);
    // The by-index [[Put]] after the list has grown: y, the new last item.
    bool appendForPut(Atom resolved, Atom value);

    Multiname m_targetProperty;
    Atom m_targetObject = 0;
    bool m_fixupPending = false;
    AtomList m_items;
};

// The class object of XMLList.
class XMLListClass final : public ClassClosure {
public:
    explicit XMLListClass(VTable* cvtable) : ClassClosure(cvtable) {}
    ~XMLListClass() override { clearAtomField(&length); }
    static ClassClosure* create(VTable* cvtable) { return createSized<XMLListClass>(cvtable); }

    // XMLList(value): the list of the value (of "" for null or undefined).
    Atom call(int32_t argc, Atom* argv) override;
    // new XMLList(value): as the call, but a list argument gives a new list
    // with its items and target.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- The class's declared variables, in slot-layout order: the slots of
    // the core block's record end the object (the layout cross-check holds it).
    alignas(8) Atom length = 0;
};

// The XMLList object of a value, or null.
XMLListObject* asXMLListObject(Atom value);

}  // namespace tolvane
