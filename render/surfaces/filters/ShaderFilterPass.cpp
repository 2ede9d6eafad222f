#include "render/surfaces/filters/ShaderFilterPass.h"

#include <algorithm>
#include <cstddef>

#include "render/gpu/interface/Canvas.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/filters/FilterBands.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/shaders/SSMIR.h"
#include "render/surfaces/shaders/ShaderSpans.h"

namespace {

bool is32Bit(const Canvas* canvas)
{
    return canvas->pixelFormat() == 7 || canvas->pixelFormat() == 8;
}

// A descriptor of four 8-bit channels for the whole canvas: its top row and
// the signed row step (a bottom-up canvas starts at its last row).
shaders::ChannelDescriptor describe(Canvas* canvas)
{
    shaders::ChannelDescriptor d;
    const SRECT whole{0, canvas->width(), 0, canvas->height()};
    ptrdiff_t step = 0;
    d.data = pixelAddress(canvas, whole, &step);
    d.width = static_cast<int16_t>(std::min(canvas->width(), 0x7FFF));
    d.height = static_cast<int16_t>(std::min(canvas->height(), 0x7FFF));
    d.format = shaders::ChannelDescriptor::kFourBytes;
    d.stride = static_cast<int32_t>(step);
    return d;
}

}  // namespace

bool fillShaderFilterSource(Canvas* source, Canvas* bordered)
{
    const int32_t w = source->width();
    const int32_t h = source->height();
    if (bordered->width() != w + 2 || bordered->height() != h + 2)
        return false;
    const SRECT whole{0, w + 2, 0, h + 2};
    if (!bordered->lock(&whole))
        return false;
    // The frame: top row, left column, bottom row, right column.
    const SRECT frame[4] = {{0, w + 2, 0, 1}, {0, 1, 1, h + 1}, {0, w + 2, h + 1, h + 2}, {w + 1, w + 2, 1, h + 1}};
    for (const SRECT& part : frame)
        bordered->zeroRect(part);
    bordered->unlock(false);
    CanvasAccess access(source);
    if (!access.hasPixels())
        return false;
    access.copyPixels(bordered, SRECT{0, w, 0, h}, SPOINT{1, 1}, nullptr, nullptr, true, nullptr);
    return true;
}

int32_t shaderFilterPixels(const ShaderFilterRun& filter, Canvas* source, Canvas* dest, const SRECT& dstRect)
{
    // The destination area moved by the extensions, within the canvas.
    SRECT o{dstRect.xmin + filter.leftExtension, dstRect.xmax + filter.leftExtension,
            dstRect.ymin + filter.topExtension, dstRect.ymax + filter.topExtension};
    o.xmin = std::max(o.xmin, 0);
    o.ymin = std::max(o.ymin, 0);
    o.xmax = std::min(o.xmax, dest->width());
    o.ymax = std::min(o.ymax, dest->height());
    if (o.xmin >= o.xmax || o.ymin >= o.ymax)
        return 1;
    if (!is32Bit(source) || !is32Bit(dest) || !filter.program.bytes)
        return 0;
    if (!source->pixels() || !dest->pixels())
        return 1;

    shaders::ChannelDescriptors block;
    block.channel[0] = describe(dest);
    block.channel[1] = describe(source);
    if (!block.channel[0].data || !block.channel[1].data)
        return 1;
    shaders::SSMIR* s = shaders::createInterpreters(filter.program, block, false);
    if (!s)
        return 1;
    const float x0 = static_cast<float>(o.xmin - filter.leftExtension);
    const float y0 = static_cast<float>(o.ymin - filter.topExtension);
    shaders::placeLanes(s->channels[0], x0, y0);
    // The copy's offset (0.5, 0.5): a sample at output coordinate x + 0.5
    // reads copy pixel x + 1, which is source pixel x.
    shaders::placeLanes(s->channels[1], -1.0f, -1.0f);
    s->channels[1].samplingOffset[0] = 0.5f;
    s->channels[1].samplingOffset[1] = 0.5f;
    ptrdiff_t step = 0;
    s->descriptors[0].data = pixelAddress(dest, o, &step);
    shaders::runRect(*s, o.xmax - o.xmin, o.ymax - o.ymin);
    shaders::destroyInterpreters(s);
    return 1;
}

// ---- The filter record's software path

void ShaderFilter::assign(const ShaderFilter& other)
{
    assertLive();
    if (&other == this)
        return;
    // A clone's copy, then the data it took goes again: this record's own
    // count went when the clone's copy moved it to other's data.
    copyFrom(other);
    if (shaderData)
        shaderData->release();
    shaderData = nullptr;
}

bool ShaderFilter::applyToSurface(Canvas* source, const SRECT& srcRect, Canvas* dest, const SRECT& dstRect,
                                  const SRECT& srcBounds, const FilterScale& scale, const FilterContext& context)
{
    assertLive();
    // A filter that would draw nothing (no program, a canvas not 32-bit)
    // says so, as every filter does, rather than leave the destination as
    // it was under a success: the filter list then fails.
    if (!shaderData || !shaderData->interpreterProgram().bytes || !is32Bit(source) || !is32Bit(dest))
        return false;
    // The copy: a transparent frame around the whole source, so that
    // samples just outside the source read transparent pixels.
    std::unique_ptr<FilterCanvas> bordered =
        FilterCanvas::create(source->width() + 2, source->height() + 2, source->pixelFormat());
    if (!bordered || !fillShaderFilterSource(source, bordered.get()))
        return false;
    const SRECT whole{0, bordered->width(), 0, bordered->height()};
    if (!bordered->lock(&whole))
        return false;
    const int32_t result = runFilterBands(this, bordered.get(), srcRect, dest, dstRect, srcBounds, scale, nullptr,
                                          {}, context.workers);
    bordered->unlock(false);
    return result == 1;
}

int32_t ShaderFilter::filterPixels(Canvas* source, const SRECT&, Canvas* dest, const SRECT& dstRect, const SRECT&,
                                   const FilterScale&, Canvas*, const SRECT&)
{
    const ShaderFilterRun run{shaderData ? shaderData->interpreterProgram() : shaders::ShaderIR{}, leftExtension,
                              topExtension};
    return shaderFilterPixels(run, source, dest, dstRect);
}
