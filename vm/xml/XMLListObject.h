// An XMLList value: an ordered list of XML values that remembers the object
// and property it came from. Items are XML objects or bare nodes (tagged 7,
// which a list never uses otherwise); a bare node is wrapped the first time
// it is read, and the wrapper takes its place.
#pragma once

#include "vm/objects/Multiname.h"
#include "vm/objects/ScriptObject.h"
#include "vm/values/tables/ListImpl.h"

namespace tolvane {

class E4XNode;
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

private:
    void setTargetObject(Atom target);

    Multiname m_targetProperty;
    Atom m_targetObject = 0;
    bool m_fixupPending = false;
    AtomList m_items;
};

// The XMLList object of a value, or null.
XMLListObject* asXMLListObject(Atom value);

}  // namespace tolvane
