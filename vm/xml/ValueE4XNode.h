// The nodes that hold one text value: text, CDATA sections, comments,
// processing instructions (the body after the target; the target is the
// name) and attributes (the value; the attribute's name is the node's
// name). Copies share the value String.
#pragma once

#include "vm/gc/WriteBarrierRC.h"
#include "vm/xml/E4XNode.h"

namespace tolvane {

class ValueE4XNode : public E4XNode {
public:
    String* getValue() const final { return m_value; }
    void setValue(String* value) final { m_value = value; }
    uint64_t bytesUsed() const final;

protected:
    explicit ValueE4XNode(String* value) : m_value(value) {}
    ~ValueE4XNode() override = default;

private:
    Krgc::WriteBarrierRC<String*> m_value;
};

// One class per kind; each only names its kind and copies itself.
template <E4XNodeBase::Kind K>
class ValueE4XNodeOf final : public ValueE4XNode {
public:
    explicit ValueE4XNodeOf(String* value) : ValueE4XNode(value) {}
    static ValueE4XNodeOf* create(Krgc::GC* gc, E4XNode* parent, String* value)
    {
        auto* node = new (gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers) ValueE4XNodeOf(value);
        node->setParent(parent);
        return node;
    }
    Kind kind() const override { return K; }

protected:
    E4XNode* newShallowCopy(Krgc::GC* gc) const override { return create(gc, nullptr, getValue()); }
};

using TextE4XNode = ValueE4XNodeOf<E4XNodeBase::kText>;
using CDATAE4XNode = ValueE4XNodeOf<E4XNodeBase::kCDATA>;
using CommentE4XNode = ValueE4XNodeOf<E4XNodeBase::kComment>;
using PIE4XNode = ValueE4XNodeOf<E4XNodeBase::kProcessingInstruction>;
using AttributeE4XNode = ValueE4XNodeOf<E4XNodeBase::kAttribute>;

}  // namespace tolvane
