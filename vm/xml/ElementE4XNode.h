// An element: its attributes and namespace declarations (lists made on
// first use) and its children. The children word is 0 (none), one child
// tagged with the low bit (no list allocated), or a node list, which may
// hold null slots while a replacement is in progress.
#pragma once

#include "vm/xml/E4XNode.h"

namespace tolvane {

class ElementE4XNode final : public E4XNode {
public:
    static ElementE4XNode* create(Krgc::GC* gc, E4XNode* parent);
    ~ElementE4XNode() override;

    String* getValue() const override { return nullptr; }
    void setValue(String*) override {}
    Kind kind() const override { return kElement; }
    uint32_t numAttributes() const override { return m_attributes ? m_attributes->list.length() : 0; }
    E4XNodeList* attributeList() const override { return m_attributes; }
    E4XNode* attributeAt(uint32_t index) const override { return m_attributes->list.get(index); }
    uint32_t numNamespaces() const override { return m_namespaces ? m_namespaces->list.length() : 0; }
    NamespaceList* namespaceList() const override { return m_namespaces; }
    uint32_t numChildren() const override;
    E4XNode* childAt(uint32_t index) const override;
    void clearChildren() override;
    void setChildAt(uint32_t index, E4XNode* node) override;
    void insertChildAt(uint32_t index, E4XNode* node) override;
    void removeChildAt(uint32_t index) override;
    void ensureChildList() override;
    void addAttribute(E4XNode* node) override;
    void setNotification(AvmCore* core, ScriptObject* function, Namespace* publicNS) override;
    ScriptObject* notification() const override;
    uint32_t length() const override { return numChildren(); }
    void insertValue(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value) override;
    E4XNode* replaceValue(AvmCore* core, Toplevel* toplevel, uint32_t index, Atom value, Atom detail) override;
    void addInScopeNamespace(AvmCore* core, Namespace* ns, Namespace* publicNS) override;
    void appendNode(E4XNode* node) override;
    uint64_t bytesUsed() const override;

    // Replaces the lists (the parser's and deepCopy's fresh element).
    void setAttributeList(E4XNodeList* list) { m_attributes = list; }
    void setNamespaceList(NamespaceList* list) { m_namespaces = list; }
    // Gives an element without children a list with room for count.
    void reserveChildren(uint32_t count) { createChildListIfNone(count); }
    // Removes the declaration at index.
    void removeNamespaceAt(uint32_t index) { m_namespaces->list.removeAt(index); }

protected:
    E4XNode* newShallowCopy(Krgc::GC* gc) const override { return create(gc, nullptr); }

private:
    static constexpr uintptr_t kSingleChildTag = 1;

    ElementE4XNode() = default;

    E4XNodeList* childList() const
    {
        return (m_children && !(m_children & kSingleChildTag)) ? reinterpret_cast<E4XNodeList*>(m_children)
                                                                : nullptr;
    }
    E4XNode* singleChild() const
    {
        return (m_children & kSingleChildTag) ? reinterpret_cast<E4XNode*>(m_children & ~kSingleChildTag) : nullptr;
    }
    void storeChildrenWord(uintptr_t word);
    // A new list with room for capacity, stored as the children word when
    // there is none.
    void createChildListIfNone(uint32_t capacity);
    // TypeError 1118 when node is this element or one of its ancestors.
    void checkCycle(Toplevel* toplevel, const E4XNode* node) const;

    Krgc::WriteBarrier<E4XNodeList*> m_attributes;
    Krgc::WriteBarrier<NamespaceList*> m_namespaces;
    uintptr_t m_children = 0;
};

}  // namespace tolvane
