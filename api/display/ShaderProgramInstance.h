// A running instance of a pixel-shader program, as shader jobs use it.
//
// This system builds no program from shader byte code: a ShaderData's
// create-instance operation answers null unless a program maker is installed
// (ShaderDataObject::setInstanceMaker). The interpreter's owner supplies
// instances through that seam; each gives its output channel count and runs
// its interpreter over a block of output (four pixels a step), from any
// thread, touching only the block's output rows and the two counters.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvane {

// The output of a run: its size, the bytes per row and the format byte
// (channel count in the high nibble; kind 0 for 8-bit values, 2 for 32-bit
// floats in the low nibble).
struct ShaderOutputDescription {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t format = 0;

    static constexpr uint8_t kKind8Bit = 0;
    static constexpr uint8_t kKindFloat = 2;
    static constexpr uint8_t makeFormat(int32_t channels, uint8_t kind)
    {
        return static_cast<uint8_t>(((channels & 0xF) << 4) | (kind & 0xF));
    }
    int32_t channels() const { return format >> 4; }
    uint8_t kind() const { return format & 0xF; }
};

// A block of output: rows [firstRow, firstRow + rowCount) and columns
// [firstColumn, firstColumn + columnCount). rows points at the block's first
// row (column 0). rowsDone (may be null) counts finished rows; the run stops
// early when cancelled (may be null) is set.
struct ShaderRunBlock {
    const ShaderOutputDescription* output = nullptr;
    uint8_t* rows = nullptr;
    int32_t firstRow = 0;
    int32_t rowCount = 0;
    int32_t firstColumn = 0;
    int32_t columnCount = 0;
    std::atomic<uint32_t>* rowsDone = nullptr;
    const std::atomic<uint8_t>* cancelled = nullptr;
};

class ShaderProgramInstance {
public:
    ShaderProgramInstance() = default;
    ShaderProgramInstance(const ShaderProgramInstance&) = delete;
    ShaderProgramInstance& operator=(const ShaderProgramInstance&) = delete;

    // The intrusive count: made with one; the last release destroys.
    void addRef() { m_count.fetch_add(1, std::memory_order_relaxed); }
    void release()
    {
        if (m_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // The number of values the program writes per output pixel.
    virtual int32_t outputChannels() const = 0;
    // Runs the interpreter over the block; false when no interpreter could
    // be had (the block stays unwritten).
    virtual bool run(const ShaderRunBlock& block) = 0;

protected:
    virtual ~ShaderProgramInstance() = default;

private:
    std::atomic<int32_t> m_count{1};
};

}  // namespace tolvane
