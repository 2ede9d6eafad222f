// An interpreter set made from an IrProgram for a test, destroyed with it,
// and images to bind to its channels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/surfaces/shaders/SSMIR.h"
#include "tests/support/shaders/IrProgram.h"

namespace shader_test {

class ShaderRig {
public:
    explicit ShaderRig(const IrProgram& program, const shaders::ChannelDescriptors& descriptors = {},
                       bool several = false)
        : ShaderRig(program.bytes(), descriptors, several)
    {
    }
    explicit ShaderRig(std::vector<uint8_t> bytes, const shaders::ChannelDescriptors& descriptors = {},
                       bool several = false)
        : m_bytes(std::move(bytes))
    {
        const shaders::ShaderIR ir = view(m_bytes);
        m_first = shaders::createInterpreters(ir, descriptors, several);
    }
    ~ShaderRig() { shaders::destroyInterpreters(m_first); }
    ShaderRig(const ShaderRig&) = delete;
    ShaderRig& operator=(const ShaderRig&) = delete;

    shaders::SSMIR* operator->() const { return m_first; }
    shaders::SSMIR& operator*() const { return *m_first; }
    shaders::SSMIR* get() const { return m_first; }

    // Lane values of a register of the file.
    float floatAt(uint32_t r, int lane) const
    {
        float v;
        std::memcpy(&v, m_first->registerAddress(r) + 4 * lane, 4);
        return v;
    }
    uint32_t bitsAt(uint32_t r, int lane) const
    {
        uint32_t v;
        std::memcpy(&v, m_first->registerAddress(r) + 4 * lane, 4);
        return v;
    }
    void setFloat(uint32_t r, int lane, float v) const { std::memcpy(m_first->registerAddress(r) + 4 * lane, &v, 4); }
    void setBits(uint32_t r, int lane, uint32_t v) const { std::memcpy(m_first->registerAddress(r) + 4 * lane, &v, 4); }

private:
    std::vector<uint8_t> m_bytes;
    shaders::SSMIR* m_first = nullptr;
};

// An image of 8-bit BGRA (kind 0), 16-bit (kind 1) or float pixels, top-down
// or bottom-up, with its descriptor.
struct TestImage {
    TestImage(int width, int height, uint8_t format, bool bottomUp = false)
        : width(width), height(height), format(format), bottomUp(bottomUp)
    {
        const int kind = format & 0xF;
        pixelBytes = kind == 0 ? 4 : kind == 1 ? 8 : 4 * (format >> 4);
        bytes.assign(static_cast<size_t>(width) * height * pixelBytes, 0);
    }
    uint8_t* at(int x, int y)
    {
        const int row = bottomUp ? height - 1 - y : y;
        return bytes.data() + (static_cast<size_t>(row) * width + x) * pixelBytes;
    }
    uint32_t pixel32(int x, int y)
    {
        uint32_t v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    }
    void setPixel32(int x, int y, uint32_t v) { std::memcpy(at(x, y), &v, 4); }
    shaders::ChannelDescriptor descriptor()
    {
        shaders::ChannelDescriptor d;
        d.width = static_cast<int16_t>(width);
        d.height = static_cast<int16_t>(height);
        d.format = format;
        const int32_t rowBytes = width * pixelBytes;
        d.stride = bottomUp ? -rowBytes : rowBytes;
        d.data = at(0, 0);
        return d;
    }

    int width;
    int height;
    uint8_t format;
    bool bottomUp;
    int pixelBytes;
    std::vector<uint8_t> bytes;
};

// Lanes 0..3 of a channel at the centres of pixels x0.. of row y0, stepping
// (1, 0) a pixel and (0, 1) a row; the sampling offset as given.
inline void placeChannel(shaders::SSMIR& s, int channel, float x0, float y0, float offsetX = -0.5f,
                         float offsetY = -0.5f)
{
    shaders::ChannelRecord& c = s.channels[channel];
    for (int k = 0; k < 4; ++k) {
        c.x[k] = c.rowStartX[k] = x0 + 0.5f + static_cast<float>(k);
        c.y[k] = c.rowStartY[k] = y0 + 0.5f;
    }
    c.pixelStep[0] = 1.0f;
    c.pixelStep[1] = 0.0f;
    c.rowStep[0] = 0.0f;
    c.rowStep[1] = 1.0f;
    c.samplingOffset[0] = offsetX;
    c.samplingOffset[1] = offsetY;
}

}  // namespace shader_test
