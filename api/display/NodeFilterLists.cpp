// The filter lists of SWF placements and button records: a FILTERLIST read
// from the tag into a new list of filter records, the list freed once the
// display list has copied it, and a copy of the list a node carries.
//
// A FILTERLIST is a count byte and that many records, each led by its id
// byte (0 drop shadow to 7 gradient bevel). Fields are little-endian; the
// bit fields at the end of a record fill its last byte, most significant
// bit first. A field that does not lie within the tag reads as 0, sets the
// reader's out-of-range flag and does not move the position; the list is
// then refused as a whole, so a cut-short tag never shows filters made of
// zeros. The count is a byte and a convolution matrix
// at most 255 x 255 values, so the work of one list is bounded however the
// bytes lie.
#include "api/display/DisplayObject.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "player/classic/model/SParser.h"
#include "player/core/render/NodeFilterAnswers.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace nodefilters {

// A field of width bytes (1, 2 or 4) when the tag holds all of it; else 0,
// the out-of-range flag set and the position kept.
uint32_t filterField(SParser& reader, int32_t width)
{
    if (reader.bytesLeftInTag() < width) {
        reader.m_outOfRange = true;
        return 0;
    }
    switch (width) {
    case 1:
        return reader.getByte();
    case 2:
        return reader.getWord();
    default:
        return reader.getDWord();
    }
}

double unsignedFixed16(SParser& reader)
{
    return static_cast<double>(filterField(reader, 4)) / 65536.0;
}

double signedFixed16(SParser& reader)
{
    return static_cast<double>(static_cast<int32_t>(filterField(reader, 4))) / 65536.0;
}

float filterFloat(SParser& reader)
{
    const uint32_t bits = filterField(reader, 4);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Red, green, blue, alpha bytes as an ARGB word.
uint32_t filterRgba(SParser& reader)
{
    const uint32_t red = filterField(reader, 1);
    const uint32_t green = filterField(reader, 1);
    const uint32_t blue = filterField(reader, 1);
    const uint32_t alpha = filterField(reader, 1);
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// The values the glow, bevel and gradient readers start from before the
// record overwrites what it carries.
void startFromShadowParameters(DropShadowFilter& f)
{
    f.color = 0xFF000000u;
    f.shadowColor = 0xFF000000u;
    f.blurX = f.blurY = 4.0;
    f.quality = 1;
    f.angle = 0.0;
    f.distance = 0.0;
    f.strength = 256;
    f.inner = false;
    f.knockout = false;
    f.compositeSource = true;
    f.bevel = false;
    f.onTop = false;
}

void readBlurPair(DropShadowFilter& f, SParser& reader)
{
    f.blurX = unsignedFixed16(reader);
    f.blurY = unsignedFixed16(reader);
}

void readAngleDistanceStrength(DropShadowFilter& f, SParser& reader)
{
    f.angle = signedFixed16(reader);
    f.distance = signedFixed16(reader);
    f.strength = static_cast<int32_t>(filterField(reader, 2));
}

// The bit fields that end a record fill one byte, most significant bit
// first: inner, knockout, composite source, then (bevels) on top; the passes
// take the rest of the byte. Read as one field, a byte missing from the tag
// is caught like any other.
void readShadowFlags(DropShadowFilter& f, SParser& reader, bool withOnTop)
{
    const uint32_t bits = filterField(reader, 1);
    f.inner = (bits & 0x80) != 0;
    f.knockout = (bits & 0x40) != 0;
    f.compositeSource = (bits & 0x20) != 0;
    if (withOnTop) {
        f.onTop = (bits & 0x10) != 0;
        f.quality = static_cast<int32_t>(bits & 0x0F);
    } else {
        f.quality = static_cast<int32_t>(bits & 0x1F);
    }
}

// The end of the drop-shadow, bevel and gradient records: blur, angle,
// distance, strength and the flag byte.
void readOffsetShadowTail(DropShadowFilter& f, SParser& reader, bool withOnTop)
{
    readBlurPair(f, reader);
    readAngleDistanceStrength(f, reader);
    readShadowFlags(f, reader, withOnTop);
}

SurfaceFilter* readDropShadowRecord(SParser& reader)
{
    auto* f = new DropShadowFilter;
    f->shadowColor = 0xFF000000u;
    f->bevel = false;
    f->onTop = false;
    f->color = filterRgba(reader);
    readOffsetShadowTail(*f, reader, false);
    return f;
}

SurfaceFilter* readBlurRecord(SParser& reader)
{
    auto* f = new BlurFilter;
    f->blurX = unsignedFixed16(reader);
    f->blurY = unsignedFixed16(reader);
    // Five bits of passes, three reserved.
    f->quality = static_cast<int32_t>(filterField(reader, 1) >> 3);
    return f;
}

SurfaceFilter* readGlowRecord(SParser& reader)
{
    auto* f = new GlowFilter;
    startFromShadowParameters(*f);
    f->color = filterRgba(reader);
    readBlurPair(*f, reader);
    f->strength = static_cast<int32_t>(filterField(reader, 2));
    readShadowFlags(*f, reader, false);
    return f;
}

SurfaceFilter* readBevelRecord(SParser& reader)
{
    auto* f = new BevelFilter;
    startFromShadowParameters(*f);
    f->bevel = true;
    f->color = filterRgba(reader);
    f->shadowColor = filterRgba(reader);
    readOffsetShadowTail(*f, reader, true);
    return f;
}

SurfaceFilter* readGradientRecord(SParser& reader, bool bevel)
{
    auto* f = new GradientGlowAndBevelFilter(bevel);
    startFromShadowParameters(*f);
    f->bevel = bevel;
    constexpr int32_t kKept = GradientGlowAndBevelFilter::kMaxEntries;
    const int32_t count = static_cast<int32_t>(filterField(reader, 1));
    f->colorCount = static_cast<uint8_t>(count < kKept ? count : kKept);
    // Every entry is stepped over; only the first ones are kept.
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t color = filterRgba(reader);
        if (k < kKept)
            f->colors[k] = color;
    }
    for (int32_t k = 0; k < count; ++k) {
        const auto ratio = static_cast<uint8_t>(filterField(reader, 1));
        if (k < kKept)
            f->ratios[k] = ratio;
    }
    f->updateGradientRamp();
    readOffsetShadowTail(*f, reader, true);
    return f;
}

SurfaceFilter* readConvolutionRecord(SParser& reader)
{
    auto* f = new ConvolutionFilter;
    f->matrixX = static_cast<int32_t>(filterField(reader, 1));
    f->matrixY = static_cast<int32_t>(filterField(reader, 1));
    f->divisor = filterFloat(reader);
    f->bias = filterFloat(reader);
    f->matrixCapacity = f->matrixX * f->matrixY;
    if (f->matrixCapacity > 0) {
        f->matrix = std::make_unique<float[]>(static_cast<size_t>(f->matrixCapacity));
        for (int32_t k = 0; k < f->matrixCapacity; ++k)
            f->matrix[k] = filterFloat(reader);
    }
    f->color = filterRgba(reader);
    const uint32_t flags = filterField(reader, 1);
    f->clamp = (flags & 0x2) != 0;
    f->preserveAlpha = (flags & 0x1) != 0;
    return f;
}

SurfaceFilter* readColorMatrixRecord(SParser& reader)
{
    auto* f = new ColorMatrixFilter;
    for (float& value : f->matrix)
        value = filterFloat(reader);
    f->prepare();
    return f;
}

SurfaceFilter* readFilterRecord(SParser& reader, uint32_t id)
{
    switch (id) {
    case SurfaceFilter::kDropShadow:
        return readDropShadowRecord(reader);
    case SurfaceFilter::kBlur:
        return readBlurRecord(reader);
    case SurfaceFilter::kGlow:
        return readGlowRecord(reader);
    case SurfaceFilter::kBevel:
        return readBevelRecord(reader);
    case SurfaceFilter::kGradientGlow:
        return readGradientRecord(reader, false);
    case SurfaceFilter::kConvolution:
        return readConvolutionRecord(reader);
    case SurfaceFilter::kColorMatrix:
        return readColorMatrixRecord(reader);
    case SurfaceFilter::kGradientBevel:
        return readGradientRecord(reader, true);
    default:
        // An unknown id is only its own byte; it still counts as a filter.
        return nullptr;
    }
}

// Appends one record per filter of the list at the reader to list; the
// reader's position after the list.
int32_t readFilterListFromSwf(SurfaceFilterList& list, SParser& reader)
{
    const uint32_t count = filterField(reader, 1);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t id = filterField(reader, 1);
        if (SurfaceFilter* filter = readFilterRecord(reader, id))
            list.append(filter);
    }
    return reader.m_pos;
}

}  // namespace nodefilters


namespace {

// A new list read from the tag; none when the list ran past the tag (the
// reader keeps its out-of-range flag for the tag dispatch).
SurfaceFilterList* readNodeFilterList(SParser& reader)
{
    const bool wasOutOfRange = reader.m_outOfRange;
    reader.m_outOfRange = false;
    auto list = std::make_unique<SurfaceFilterList>();
    nodefilters::readFilterListFromSwf(*list, reader);
    const bool cutShort = reader.m_outOfRange;
    reader.m_outOfRange = wasOutOfRange || cutShort;
    if (cutShort)
        return nullptr;
    return list.release();
}

void releaseNodeFilterList(SurfaceFilterList* filters)
{
    delete filters;
}

// The filters a node carries are its cached surface's.
SurfaceFilterList* copyNodeFilterList(SObject* node)
{
    const coreplayer::Surface* surface = node ? node->ext().cachedSurface : nullptr;
    if (!surface || !surface->filters || surface->filters->empty())
        return nullptr;
    auto* copy = new SurfaceFilterList;
    copy->copyFrom(*surface->filters);
    return copy;
}

const NodeFilterAnswers kNodeFilterAnswers = {readNodeFilterList, releaseNodeFilterList, copyNodeFilterList};

}  // namespace

void installNodeFilterAnswers()
{
    NodeFilterAnswers::installed() = &kNodeFilterAnswers;
}
