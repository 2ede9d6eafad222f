// The shader filter's pixel work: the source copied with a one-pixel
// transparent frame, so that samples just outside it read transparent
// pixels, and the pass that runs the program over the destination area with
// the output coordinates of each pixel centre.
//
// The filter record (its extensions, shader data and interpreter context)
// calls these from its apply step and its band pass; the band split is the
// filters' common one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "player/foundation/geometry/SRECT.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "render/surfaces/shaders/ShaderIR.h"

class Canvas;

// A shader filter's compiled program held as interpreter IR (a copy of the
// bytes): what a program lookup answers for the software path.
class ShaderFilterIrProgram final : public ShaderFilterProgram {
public:
    explicit ShaderFilterIrProgram(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    shaders::ShaderIR interpreterProgram() const override { return {m_bytes.data(), m_bytes.size()}; }

private:
    std::vector<uint8_t> m_bytes;
};

// What a pass needs of the filter: the compiled program (null bytes: none)
// and the pixels it adds on the left and top.
struct ShaderFilterRun {
    shaders::ShaderIR program;
    int32_t leftExtension = 0;
    int32_t topExtension = 0;
};

// The one-pixel frame of bordered (the source's width + 2 by height + 2,
// the source's format) zeroed, the whole source copied into it at (1, 1),
// replacing pixels. False when a canvas cannot be locked or the sizes do not
// match.
bool fillShaderFilterSource(Canvas* source, Canvas* bordered);

// The pass over one band of locked canvases: source is the bordered copy,
// dstRect the band's destination rectangle before the move by the
// extensions. 0 when a canvas is not 32-bit or there is no program; 1
// otherwise (also when nothing was drawn, or no interpreter could be had).
int32_t shaderFilterPixels(const ShaderFilterRun& filter, Canvas* source, Canvas* dest, const SRECT& dstRect);
