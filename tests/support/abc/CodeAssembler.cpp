/*
 * Appends encoded instructions to one byte buffer and leaves three zero bytes wherever a label's
 * offset belongs. Each such hole is noted as a fixup with the position its offset counts from, so
 * labels may be bound before or after their use. finish() fills the holes in a copy, which means
 * an unbound label is reported there and not at the branch.
 */
#include "tests/support/abc/CodeAssembler.h"

#include "tests/support/abc/ByteWriter.h"

#include <stdexcept>
#include <string>

namespace abctest {

namespace {

constexpr size_t kUnbound = SIZE_MAX;
constexpr size_t kOffsetBytes = 3;

void checkPlain(Op op, int count)
{
    // Must come before the count check, because u30OperandCount returns 0 for these and op(Op)
    // would accept them without their operands.
    if (isBranch(op) || op == Op::lookupswitch || op == Op::pushbyte || op == Op::debug)
        throw std::invalid_argument("instruction has an assembler entry of its own");
    if (u30OperandCount(op) != count)
        throw std::invalid_argument("wrong operand count for opcode " + std::to_string(static_cast<int>(op)));
}

}  // namespace

void CodeAssembler::varint(uint32_t value)
{
    auto bytes = varintBytes(value);
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
}

CodeAssembler& CodeAssembler::op(Op op)
{
    checkPlain(op, 0);
    m_code.push_back(static_cast<uint8_t>(op));
    return *this;
}

CodeAssembler& CodeAssembler::op(Op op, uint32_t a)
{
    checkPlain(op, 1);
    m_code.push_back(static_cast<uint8_t>(op));
    varint(a);
    return *this;
}

CodeAssembler& CodeAssembler::op(Op op, uint32_t a, uint32_t b)
{
    checkPlain(op, 2);
    m_code.push_back(static_cast<uint8_t>(op));
    varint(a);
    varint(b);
    return *this;
}

CodeAssembler& CodeAssembler::pushByte(int8_t value)
{
    m_code.push_back(static_cast<uint8_t>(Op::pushbyte));
    m_code.push_back(static_cast<uint8_t>(value));
    return *this;
}

CodeAssembler& CodeAssembler::debug(uint8_t type, uint32_t nameIndex, uint8_t reg, uint32_t extra)
{
    // The register and type are raw bytes between variable-length integers, a layout the op()
    // overloads cannot express.
    m_code.push_back(static_cast<uint8_t>(Op::debug));
    m_code.push_back(type);
    varint(nameIndex);
    m_code.push_back(reg);
    varint(extra);
    return *this;
}

CodeAssembler& CodeAssembler::branch(Op op, Label target)
{
    if (!isBranch(op))
        throw std::invalid_argument("not a branch opcode");
    m_code.push_back(static_cast<uint8_t>(op));
    const size_t at = m_code.size();
    m_code.insert(m_code.end(), kOffsetBytes, 0);
    // The base is the end of the instruction. A jump at 0 to a label at 10 has its hole at 1 and
    // base 4, so 6 is written.
    m_fixups.push_back({at, at + kOffsetBytes, target.m_id});
    return *this;
}

CodeAssembler& CodeAssembler::lookupSwitch(Label defaultTarget, const std::vector<Label>& cases)
{
    // With no cases, size() - 1 below would wrap round to a huge count.
    if (cases.empty())
        throw std::invalid_argument("lookupswitch needs at least one case");
    const size_t start = m_code.size();
    m_code.push_back(static_cast<uint8_t>(Op::lookupswitch));
    // Here the base is the opcode's own position, unlike in branch(). The fixup is recorded before
    // the hole is inserted, while size() is still the hole's position.
    m_fixups.push_back({m_code.size(), start, defaultTarget.m_id});
    m_code.insert(m_code.end(), kOffsetBytes, 0);
    varint(static_cast<uint32_t>(cases.size() - 1));
    for (const Label& c : cases) {
        m_fixups.push_back({m_code.size(), start, c.m_id});
        m_code.insert(m_code.end(), kOffsetBytes, 0);
    }
    return *this;
}

CodeAssembler& CodeAssembler::raw(std::span<const uint8_t> bytes)
{
    // Copied unexamined; offsets inside these bytes get no fixup.
    m_code.insert(m_code.end(), bytes.begin(), bytes.end());
    return *this;
}

Label CodeAssembler::newLabel()
{
    // A label's id is its index in m_labels.
    m_labels.push_back(kUnbound);
    return Label(static_cast<uint32_t>(m_labels.size() - 1));
}

CodeAssembler& CodeAssembler::bind(Label label)
{
    // A default-constructed Label, with id UINT32_MAX, also ends up here.
    if (label.m_id >= m_labels.size())
        throw std::logic_error("label of another assembler");
    if (m_labels[label.m_id] != kUnbound)
        throw std::logic_error("label bound twice");
    m_labels[label.m_id] = m_code.size();
    return *this;
}

size_t CodeAssembler::offsetOf(Label label) const
{
    if (label.m_id >= m_labels.size() || m_labels[label.m_id] == kUnbound)
        throw std::logic_error("label is not bound");
    return m_labels[label.m_id];
}

std::vector<uint8_t> CodeAssembler::finish() const
{
    // Working on a copy keeps the assembler usable: more code can be added and finish() called
    // again.
    std::vector<uint8_t> code = m_code;
    for (const Fixup& f : m_fixups) {
        const auto delta = static_cast<int64_t>(offsetOf(Label(f.label))) - static_cast<int64_t>(f.base);
        // Checked in 64 bits, before the cast to int32_t could change the value.
        if (delta < -(int64_t(1) << 23) || delta >= (int64_t(1) << 23))
            throw std::out_of_range("branch offset beyond the s24 range");
        ByteWriter w;
        w.s24(static_cast<int32_t>(delta));
        std::copy(w.data().begin(), w.data().end(), code.begin() + static_cast<std::ptrdiff_t>(f.at));
    }
    return code;
}

}  // namespace abctest
