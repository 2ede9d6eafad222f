#pragma once

// Assembles method-body code: instructions with their operands, labels, and
// branch and lookupswitch offsets resolved when the code is finished.

#include "tests/support/abc/AbcOpcodes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace abctest {

class Label {
public:
    Label() = default;

private:
    friend class CodeAssembler;
    explicit Label(uint32_t id) : m_id(id) { }
    uint32_t m_id = UINT32_MAX;
};

class CodeAssembler {
public:
    // An instruction whose operands are all variable-length integers; the count
    // must match the instruction (std::invalid_argument otherwise).
    CodeAssembler& op(Op op);
    CodeAssembler& op(Op op, uint32_t a);
    CodeAssembler& op(Op op, uint32_t a, uint32_t b);
    CodeAssembler& pushByte(int8_t value);
    CodeAssembler& debug(uint8_t type, uint32_t nameIndex, uint8_t reg, uint32_t extra);
    // A conditional branch or jump to a label bound before or after it.
    CodeAssembler& branch(Op op, Label target);
    // Offsets of the default and of each case count from the lookupswitch itself;
    // the case count written is cases.size() - 1.
    CodeAssembler& lookupSwitch(Label defaultTarget, const std::vector<Label>& cases);
    CodeAssembler& raw(std::span<const uint8_t> bytes);

    Label newLabel();
    CodeAssembler& bind(Label label);

    size_t position() const { return m_code.size(); }
    // Offset of a bound label (std::logic_error when it is not bound).
    size_t offsetOf(Label label) const;
    // The code with every offset filled in; std::logic_error for an unbound
    // label, std::out_of_range for an offset beyond the s24 range.
    std::vector<uint8_t> finish() const;

private:
    struct Fixup {
        size_t at;      // where the s24 goes
        size_t base;    // position the offset counts from
        uint32_t label;
    };
    void varint(uint32_t value);

    std::vector<uint8_t> m_code;
    std::vector<size_t> m_labels;  // SIZE_MAX until bound
    std::vector<Fixup> m_fixups;
};

}  // namespace abctest
