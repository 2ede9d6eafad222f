// One node of an E4X tree, shared by every XML and XMLList value that refers
// to it. A node carries its kind, its qualified name, a parent link and (by
// subclass) a text value or the attributes, namespace declarations and
// children of an element. Nodes live on the collected heap without a
// finaliser and have no script identity: XML objects are cheap wrappers made
// on demand around them.
//
// The name is one tagged word: 0 for no name, an interned String (low bit
// clear) for a local name in the caller's public namespace, or an
// E4XNodeExtra record (low bit set) holding name, namespace and notification
// function apart. The record is made only when a node needs it and then
// stays, so later renames write into it.
#pragma once

#include "vm/core/Atom.h"
#include "vm/core/E4XNodeBase.h"
#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/values/tables/HeapList.h"
#include "vm/values/tables/ListImpl.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class Multiname;
class Namespace;
class ScriptObject;
class String;
class Toplevel;

class E4XNode;

using E4XNodeList = HeapList<GCList<E4XNode>>;
using NamespaceList = HeapList<RCList<Namespace>>;

// The name, namespace and notification function of a node that needs more
// than a plain local name.
class E4XNodeExtra : public Krgc::GCObject {
public:
    Krgc::WriteBarrierRC<String*> name;
    Krgc::WriteBarrierRC<Namespace*> ns;
    Krgc::WriteBarrierRC<ScriptObject*> notification;
};
static_assert(sizeof(E4XNodeExtra) == 3 * sizeof(void*), "the record is three pointer-sized words");

class E4XNode : public Krgc::GCObject, public E4XNodeBase {
public:
    // Masks of several kinds.
    static constexpr uint32_t kAllButAttribute = 0x7c;
    static constexpr uint32_t kTextLikeNoAttribute = 0x3c;
    static constexpr uint32_t kTextLike = 0x3e;
    static constexpr uint32_t kCharacterData = 0x0c;
    static constexpr uint32_t kCommentOrPI = 0x30;
    static constexpr uint32_t kAttributeOrText = 0x06;

    virtual ~E4XNode();

    // ---- Virtual operations, in slot order

    virtual String* getValue() const = 0;
    virtual void setValue(String* value) = 0;
    // kind() comes from E4XNodeBase.
    virtual uint32_t numAttributes() const { return 0; }
    virtual E4XNodeList* attributeList() const { return nullptr; }
    // index is below numAttributes.
    virtual E4XNode* attributeAt(uint32_t) const { return nullptr; }
    virtual uint32_t numNamespaces() const { return 0; }
    virtual NamespaceList* namespaceList() const { return nullptr; }
    virtual uint32_t numChildren() const { return 0; }
    // Null past the end.
    E4XNode* childAt(uint32_t) const override { return nullptr; }
    virtual void clearChildren() {}
    virtual void setChildAt(uint32_t, E4XNode*) {}
    virtual void insertChildAt(uint32_t, E4XNode*) {}
    virtual void removeChildAt(uint32_t) {}
    virtual void ensureChildList() {}
    virtual void addAttribute(E4XNode*) {}
    virtual void setNotification(AvmCore*, ScriptObject*, Namespace*) {}
    virtual ScriptObject* notification() const { return nullptr; }
    virtual uint32_t length() const { return 0; }
    // E4X [[Insert]], [[Replace]] and AddInScopeNamespace; elements only.
    virtual void insertValue(AvmCore*, Toplevel*, uint32_t, Atom) {}
    virtual E4XNode* replaceValue(AvmCore*, Toplevel*, uint32_t, Atom, Atom) { return nullptr; }
    virtual void addInScopeNamespace(AvmCore*, Namespace*, Namespace*) {}
    virtual void appendNode(E4XNode*) {}
    // The bytes of this node and (for an element) of its whole subtree,
    // by the collector's size classes.
    virtual uint64_t bytesUsed() const;

    // ---- E4XNodeBase

    uint32_t childCount() const final { return numChildren(); }
    bool equalsNode(AvmCore* core, const E4XNodeBase* other) const final;

    // ---- Parent and name

    E4XNode* getParent() const { return m_parent; }
    void setParent(E4XNode* parent) { m_parent = parent; }

    // The qualified name: false without a name. A plain name stands in
    // publicNS (flags 0); a record's name is qualified (flag 2). Attributes
    // add flag 1.
    bool getQName(Multiname& out, Namespace* publicNS) const;
    // Interns the name, then stores it (see the file comment).
    void setQName(AvmCore* core, String* name, Namespace* ns);
    void setQName(AvmCore* core, const Multiname& name);
    // The local name, or null.
    String* localName() const;
    // The record, or null for a plain name or none.
    E4XNodeExtra* extra() const
    {
        return (nameOrExtra & kExtraTag) ? reinterpret_cast<E4XNodeExtra*>(nameOrExtra & ~kExtraTag) : nullptr;
    }

    // ---- Tree operations

    // A new tree equal to this one. Comment and processing-instruction
    // children are left out while the XML settings say to ignore them.
    // The native stack is checked at each level.
    E4XNode* deepCopy(AvmCore* core, Toplevel* toplevel, Namespace* publicNS) const;
    // E4X equality of two nodes; attribute order and namespace declarations
    // do not count.
    bool deepEquals(const E4XNode* other, Toplevel* toplevel, AvmCore* core) const;
    // Appends the namespaces in scope at this node, innermost first; an
    // inner declaration hides an outer one with the same prefix.
    void collectInScopeNamespaces(AvmCore* core, RCList<Namespace>& out) const;
    // Unlinks the subtree below this node: every descendant loses its parent
    // and its children. Iterative, so any depth is safe.
    void dispose();

    // Whether this node or an ancestor has a notification function.
    bool notificationsActive() const;

    // The bytes of this node alone (its block, its name, its value, its
    // declarations).
    uint64_t ownBytes() const;

protected:
    static constexpr uintptr_t kExtraTag = 1;

    E4XNode() = default;

    // Gives the node a new record holding name, ns and function.
    void installExtra(AvmCore* core, String* name, Namespace* ns, ScriptObject* function);
    // The bytes a namespace accounts for: the object, a string prefix and
    // its URI.
    static uint64_t namespaceBytes(const Namespace* ns);
    // A new node of the same class (text-like ones share the value).
    virtual E4XNode* newShallowCopy(Krgc::GC* gc) const = 0;

private:
    // The counted store of the tagged name word.
    void storeNameWord(uintptr_t word);

    Krgc::WriteBarrier<E4XNode*> m_parent;
    uintptr_t nameOrExtra = 0;
};

// A namespace list of the stack that frees its buffer when it goes (the
// collections of in-scope namespaces, the printer's ancestor lists).
struct TempNamespaceList {
    TempNamespaceList(Krgc::GC* gc, uint32_t room) { list.init(gc, room); }
    ~TempNamespaceList() { list.destroy(); }
    TempNamespaceList(const TempNamespaceList&) = delete;
    TempNamespaceList& operator=(const TempNamespaceList&) = delete;
    RCList<Namespace> list;
};

// Raises the VM's stack-overflow error (after a pending interrupt) when the
// native stack has reached the core's limit.
void checkXmlStack(AvmCore* core, Toplevel* toplevel);

}  // namespace tolvane
