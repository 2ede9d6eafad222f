#include "render/software/TextRunGpu.h"

#include <algorithm>

#include "player/foundation/geometry/MATRIX.h"
#include "render/gpu/interface/DisplayListLock.h"
#include "render/gpu/interface/GlyphImageCache.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUShapeBuilder.h"
#include "render/software/DrawTransform.h"
#include "render/software/RDensityInfo.h"
#include "render/software/RasterPlayerServices.h"
#include "vm/gc/HeapEntryFrame.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int32_t kFloatsPerGlyph = 8;
constexpr int32_t kVerticesPerGlyph = 4;
constexpr int32_t kIndicesPerGlyph = 6;
constexpr int32_t kMinimumArray = 16;
// Glyph outlines are tessellated at 1024 times their size.
constexpr int32_t kOutlineScale = 0x4000000;

// A glyph's colour word is premultiplied (the software painters add it to
// the pixel's lanes as it is); the GPU text program multiplies the vertex
// colour by its alpha, so the batch carries the colour unpremultiplied.
uint32_t straightColour(uint32_t premultiplied)
{
    const uint32_t a = premultiplied >> 24;
    if (a == 255)
        return premultiplied;
    if (a == 0)
        return 0;
    uint32_t out = a << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (premultiplied >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, (c * 255 + a / 2) / a) << shift;
    }
    return out;
}

template <class T>
T* allocateArray(int32_t count) {
    return static_cast<T*>(Krgc::systemAlloc(static_cast<size_t>(count) * sizeof(T)));
}

// The batch arrays of one call: sized for the whole run (at most one
// batch's worth), emptied between batches.
struct Batch {
    explicit Batch(int32_t glyphs)
    {
        const int32_t perBatch = std::min(glyphs, kMaxGlyphsPerBatch);
        const int32_t floats = std::max(kFloatsPerGlyph * perBatch, kMinimumArray);
        positions = QuadList{allocateArray<float>(floats), 0, floats};
        textureCoordinates = QuadList{allocateArray<float>(floats), 0, floats};
        colours = allocateArray<uint32_t>(std::max(kVerticesPerGlyph * perBatch, kMinimumArray));
        indices = allocateArray<uint16_t>(std::max(kIndicesPerGlyph * perBatch, kMinimumArray));
    }
    ~Batch()
    {
        Krgc::systemFree(positions.data);
        Krgc::systemFree(textureCoordinates.data);
        Krgc::systemFree(colours);
        Krgc::systemFree(indices);
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void clear()
    {
        positions.count = 0;
        textureCoordinates.count = 0;
        indexCount = 0;
        glyphs = 0;
    }

    QuadList positions;
    QuadList textureCoordinates;
    uint32_t* colours;
    uint16_t* indices;
    int32_t indexCount = 0;
    int32_t glyphs = 0;
};

// The glyph images: as many batches as the cache (and the 16-bit indices)
// need.
void drawGlyphImages(RDensityInfo* run, IGPURenderInterface* r)
{
    GlyphImageCache* cache = r->glyphCache(run);
    if (!cache)
        return;
    const int32_t count = run->glyphCount;
    Batch batch(count);
    MATRIX scale;
    const int32_t factor = r->currentAntialiasFactor();
    matrixSetScale(factor * 0x10000, factor * 0x10000, &scale);
    int32_t start = 0;
    while (start < count) {
        batch.clear();
        int32_t skipped = 0;
        int32_t next = start;
        const RGlyphImage* unplaced = nullptr;
        for (; next < count; ++next) {
            RGlyphRecord* glyph = run->glyphAt(next);
            if (run->renderer && !glyph->image)
                pelliorRenderGlyphImage(run->renderer, run, glyph);
            const RGlyphImage* image = glyph->image;
            if (!image || image->width == 0 || image->height == 0) {
                ++skipped;
                continue;
            }
            if (batch.glyphs == kMaxGlyphsPerBatch)
                break;
            GlyphCell* cell = cache->findGlyph(image);
            if (!cell) {
                cell = cache->allocateSlot(image->width, image->height);
                if (!cell) {
                    unplaced = image;
                    break;
                }
                cache->storeGlyph(cell, glyph->image);
            }
            int32_t u = 0;
            int32_t v = 0;
            int32_t w = 0;
            int32_t h = 0;
            cache->cellPosition(cell, &u, &v);
            cache->cellSize(cell, &w, &h);
            quadListAppendRect(&batch.textureCoordinates, static_cast<float>(u), static_cast<float>(v + h),
                               static_cast<float>(u + w), static_cast<float>(v));
            quadListAppendRect(&batch.positions, glyph->left, glyph->top, glyph->right, glyph->bottom);
            const int32_t vertex = kVerticesPerGlyph * batch.glyphs;
            std::fill(batch.colours + vertex, batch.colours + vertex + kVerticesPerGlyph, straightColour(glyph->colour));
            const int32_t k = kVerticesPerGlyph * ((next - start) - skipped);
            const uint16_t quad[kIndicesPerGlyph] = {
                static_cast<uint16_t>(k),     static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2),
                static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2), static_cast<uint16_t>(k + 3)};
            std::copy(quad, quad + kIndicesPerGlyph, batch.indices + batch.indexCount);
            batch.indexCount += kIndicesPerGlyph;
            ++batch.glyphs;
        }
        if (batch.positions.count > 0) {
            r->setTextBatchState(&scale, cache->currentTexture());
            r->drawTextBatch(batch.positions.data, batch.textureCoordinates.data, batch.colours,
                             batch.positions.count / 2, batch.indices, batch.indexCount);
        }
        if (unplaced && !cache->makeRoom(unplaced->width, unplaced->height))
            return;
        start = next;
    }
}

// Holds the display list's lock while glyph shapes are drawn; the first
// entry registers it with the thread's heap entry frame, so that an abort
// releases it.
class ShapeDrawingLock {
public:
    explicit ShapeDrawingLock(DisplayListLock* lock) : m_lock(lock)
    {
        if (!m_lock)
            return;
        m_lock->enter();
        if (m_lock->nesting++ == 0) {
            if (Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current())
                frame->addAbortUnwindObject(m_lock);
        }
    }
    ~ShapeDrawingLock()
    {
        if (!m_lock)
            return;
        if (--m_lock->nesting == 0) {
            if (Krgc::HeapEntryFrame* frame = Krgc::HeapEntryFrame::current())
                frame->removeAbortUnwindObject(m_lock);
        }
        m_lock->leave();
    }
    ShapeDrawingLock(const ShapeDrawingLock&) = delete;
    ShapeDrawingLock& operator=(const ShapeDrawingLock&) = delete;

private:
    DisplayListLock* m_lock;
};

// A glyph's outline walked element by element into the builder: one fill
// style, even-odd, on one side of every outline edge; tessellated at 1024
// pixels to the em (in twips).
IGPUShape* buildOutlineShape(RasterPlayerServices* owner, IGPUShapeBuilder* builder, SCharacter* font,
                             uint16_t glyph)
{
    MATRIX outline;
    matrixSetScale(kOutlineScale, kOutlineScale, &outline);
    owner->fontGlyphPathPrepare(font, glyph, &outline);
    builder->begin(1, 0);
    builder->setFillStyle0(1, 1);
    GlyphPathElement element{};
    for (int32_t code = owner->fontGlyphPathNext(font, nullptr, &element); code != kGlyphPathEnd;
         code = owner->fontGlyphPathNext(font, nullptr, &element)) {
        if (code == kGlyphPathMove)
            builder->moveTo(element.point.x, element.point.y);
        else if (element.isLine)
            builder->lineTo(element.point.x, element.point.y);
        else
            builder->curveTo(element.control.x, element.control.y, element.point.x, element.point.y);
    }
    return builder->finish();
}

// The shape of a glyph, cached on the font character; none when it cannot
// be built or cached. Glyphs that are SWF shape records are converted from
// their records (in the font's units, which a glyph record's matrix maps);
// the outlines of other fonts are walked.
IGPUShape* buildGlyphShape(RasterPlayerServices* owner, IGPURenderInterface* r, SCharacter* font,
                                   uint16_t glyph)
{
    IGPUShapeBuilder* builder = r->shapeBuilder();
    if (!builder)
        return nullptr;
    IGPUShape* shape = nullptr;
    if (!owner->fontGlyphRecordShape(font, glyph, builder, &shape))
        shape = buildOutlineShape(owner, builder, font, glyph);
    if (!shape || !owner->cacheGPUShape(font, r, glyph, shape))
        return nullptr;
    return shape;
}

void drawGlyphShapes(RDensityInfo* run, IGPURenderInterface* r)
{
    RasterPlayerServices* owner = run->owner;
    if (!owner)
        return;
    ShapeDrawingLock lock(r->currentDisplayListLock());
    const int32_t textMode = r->textBlendMode();
    for (int32_t i = 0; i < run->secondaryCount; ++i) {
        const RGlyphShapeRecord& record = run->secondaries[i];
        IGPUShape* shape = owner->findCachedGPUShape(record.font, record.glyphIndex);
        if (!shape)
            shape = buildGlyphShape(owner, r, record.font, record.glyphIndex);
        if (!shape)
            continue;
        GPUSolidFillStyle style;
        style.setColor(uint32_t {record.colour[3]} << 24 | uint32_t {record.colour[2]} << 16 |
                       uint32_t {record.colour[1]} << 8 | record.colour[0]);
        DrawTransform transform;
        transform.matrix = record.matrix;
        transform.colorTransform = kIdentityColorTransform;
        // Glyph shapes blend as the run's glyph images do.
        if (textMode > 1 && textMode <= 14)
            transform.setBlendMode(static_cast<uint8_t>(textMode));
        shape->drawWithFill(r, &transform, nullptr, &style);
    }
}

}  // namespace

void quadListAppendRect(QuadList* list, float x0, float y0, float x1, float y1)
{
    float* p = list->data + list->count;
    p[0] = x0;
    p[1] = y0;
    p[2] = x1;
    p[3] = y0;
    p[4] = x0;
    p[5] = y1;
    p[6] = x1;
    p[7] = y1;
    list->count += kFloatsPerGlyph;
}

void drawTextRunGpu(RDensityInfo* run, IGPURenderInterface* renderInterface)
{
    if (!renderInterface || !run)
        return;
    if (run->glyphCount > 0)
        drawGlyphImages(run, renderInterface);
    if (run->secondaryCount > 0)
        drawGlyphShapes(run, renderInterface);
}
