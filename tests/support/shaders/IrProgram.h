// A small assembler of shader IR: records appended one by one, the header's
// record count and highest register filled in when the bytes are taken.
// Tests write their programs with it; hostile programs are made by editing
// the bytes afterwards (or with raw()).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/surfaces/shaders/ShaderIR.h"

namespace shader_test {

class IrProgram {
public:
    // highestRegister: the header's register bound (N); 0 takes the highest
    // register the records name.
    explicit IrProgram(uint32_t highestRegister = 0, uint8_t headerFlag = 0) : m_highest(highestRegister)
    {
        raw(shaders::kHeader, headerFlag, 0, 0, 0, 0, 0, 0);
    }

    // Any record, fields as they are.
    IrProgram& raw(uint8_t opcode, uint8_t b1, uint8_t b2, uint8_t b3, uint32_t dst, uint32_t srcA, uint32_t srcB,
                   uint32_t srcC)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + shaders::kRecordSize);
        m_bytes[at] = opcode;
        m_bytes[at + 1] = b1;
        m_bytes[at + 2] = b2;
        m_bytes[at + 3] = b3;
        put(at + shaders::kRecordDst, dst);
        put(at + shaders::kRecordSrcA, srcA);
        put(at + shaders::kRecordSrcB, srcB);
        put(at + shaders::kRecordSrcC, srcC);
        return *this;
    }

    // D = op(A, B) (unary operations ignore B).
    IrProgram& op(uint8_t opcode, uint32_t d, uint32_t a, uint32_t b = 0)
    {
        note(d);
        note(a);
        note(b);
        return raw(opcode, 0, 0, 0, d, a, b, 0);
    }
    IrProgram& select(uint32_t d, uint32_t a, uint32_t b, uint32_t s)
    {
        note(s);
        op(shaders::kSelect, d, a, b);
        put(m_bytes.size() - shaders::kRecordSize + shaders::kRecordSrcC, s);
        return *this;
    }
    IrProgram& constant(uint32_t d, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return constantBits(d, bits);
    }
    IrProgram& constantBits(uint32_t d, uint32_t bits)
    {
        note(d);
        return raw(shaders::kConstant, 0, 0, 0, d, 0, 0, bits);
    }
    IrProgram& channelX(uint32_t d, uint8_t channel)
    {
        note(d);
        return raw(shaders::kChannelX, 0, 0, channel, d, 0, 0, 0);
    }
    IrProgram& channelY(uint32_t d, uint8_t channel)
    {
        note(d);
        return raw(shaders::kChannelY, 0, 0, channel, d, 0, 0, 0);
    }
    // D..D+3 = the components mask selects of channel's pixel at (A, B).
    IrProgram& sample(uint32_t d, uint8_t channel, uint32_t x, uint32_t y, bool linear = false, uint8_t mask = 0xF)
    {
        note(d + 3);
        note(x);
        note(y);
        return raw(shaders::kSample, linear ? shaders::kSampleLinear : 0, mask, channel, d, x, y, 0);
    }
    IrProgram& writeOutput(uint32_t d, uint8_t mask = 0xF)
    {
        note(d + 3);
        return raw(shaders::kWriteOutput, 0, mask, 0, d, 0, 0, 0);
    }
    IrProgram& ifTrue(uint32_t condition, uint32_t capacity)
    {
        note(condition);
        return raw(shaders::kIf, 0, 0, 0, condition, capacity, 0, 0);
    }
    IrProgram& orElse() { return raw(shaders::kElse, 0, 0, 0, 0, 0, 0, 0); }
    IrProgram& endIf() { return raw(shaders::kEndIf, 0, 0, 0, 0, 0, 0, 0); }
    IrProgram& endBatch() { return raw(shaders::kEndBatch, 0, 0, 0, 0, 0, 0, 0); }

    size_t recordCount() const { return m_bytes.size() / shaders::kRecordSize; }
    uint32_t highestRegister() const { return m_highest ? m_highest : m_named; }
    // The register N + 1 + unit: the interpreter's own state.
    uint32_t stateRegister(uint32_t unit) const { return highestRegister() + 1 + unit; }

    // The finished bytes: the header's count and register bound filled in.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out = m_bytes;
        putInto(out, shaders::kHeaderCount, static_cast<uint32_t>(recordCount()));
        putInto(out, shaders::kHeaderHighestRegister, highestRegister());
        return out;
    }

private:
    void note(uint32_t r)
    {
        // Registers above an explicit bound are the interpreter's state.
        if (!m_highest && r > m_named && r < (1u << 16))
            m_named = r;
    }
    void put(size_t at, uint32_t v) { putInto(m_bytes, at, v); }
    static void putInto(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> m_bytes;
    uint32_t m_highest;
    uint32_t m_named = 0;
};

// The program's bytes as the interpreter takes them (the vector must outlive
// the view).
inline shaders::ShaderIR view(const std::vector<uint8_t>& bytes)
{
    return shaders::ShaderIR{bytes.data(), bytes.size()};
}

}  // namespace shader_test
