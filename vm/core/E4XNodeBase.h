// What the runtime core asks of an E4X tree node: its kind, its children and
// E4X node equality. The XML subsystem's node classes derive from this class;
// until they exist, tests supply their own nodes.
#pragma once

#include <cstdint>

namespace tolvane {

class AvmCore;

class E4XNodeBase {
public:
    // Kind bits.
    enum Kind : uint32_t {
        kAttribute = 0x02,
        kText = 0x04,
        kCDATA = 0x08,
        kComment = 0x10,
        kProcessingInstruction = 0x20,
        kElement = 0x40,
    };

    virtual Kind kind() const = 0;
    virtual uint32_t childCount() const = 0;
    virtual const E4XNodeBase* childAt(uint32_t index) const = 0;
    // E4X equality of two nodes.
    virtual bool equalsNode(AvmCore* core, const E4XNodeBase* other) const = 0;

    // Neither a comment nor a processing instruction, and no element child.
    bool hasSimpleContent() const
    {
        if (kind() & (kComment | kProcessingInstruction))
            return false;
        for (uint32_t i = 0; i < childCount(); ++i) {
            if (childAt(i)->kind() == kElement)
                return false;
        }
        return true;
    }

protected:
    ~E4XNodeBase() = default;
};

}  // namespace tolvane
