// GPU styles of the drawing recorder's records, the shape list of a replay,
// and the replay itself: the recorder's stream into shape-builder calls,
// flushed into shapes whenever the styles in force must start again.
#include "player/display/shapes/DrawingGpuList.h"

#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/GpuShapeReplay.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/node/SObject.h"
#include "render/gpu/interface/GPUCache.h"
#include "render/gpu/interface/GPUFloatMatrix.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "render/software/SBitmapCore.h"

#include <algorithm>

namespace drawing {

namespace {

constexpr size_t kFirstStyleCapacity = 128;
constexpr size_t kMaxStyleEntries = size_t{1} << 30;

// True for line fills as well; isLineFill tells the two apart.
bool isFillRecord(uint8_t type)
{
    return type == kCommandSolidFill || type == kCommandGradientFill || type == kCommandBitmapFill ||
           type == kCommandShaderFill;
}

// Every fill record keeps its line flag at the same byte.
bool isLineFill(const Word* record)
{
    return readField<uint8_t>(record, field::kSolidLineFlag) != 0;
}

// The stored alpha is the byte value times 100: 25500 gives 255, 12750 gives 127 because the
// division truncates, and 65535 is clamped from 655 to 255.
uint32_t storedAlphaByte(int32_t stored)
{
    return static_cast<uint32_t>(std::clamp(stored / 100, 0, 255));
}

}  // namespace

// Growth is 0 to 128, then by half: 128, 192, 288. Capacities under 16 double instead, since
// adding half of 1 would add nothing. A result of 2^30 entries or more ends in the out of memory
// abort.
size_t nextStyleCapacity(size_t capacity)
{
    size_t next = kFirstStyleCapacity;
    if (capacity)
        next = capacity < 16 ? capacity * 2 : capacity + capacity / 2;
    if (next >= kMaxStyleEntries)
        abortDrawingOutOfMemory();
    return next;
}

// Turns a fill record into a style that holds its own copy of stops and matrix. A missing gradient
// definition or matrix leaves the style's defaults in place, and a record that is no fill gives
// null.
std::unique_ptr<GpuFillStyle> makeGpuFillStyle(const Word* record)
{
    auto style = std::make_unique<GpuFillStyle>();
    switch (recordType(record)) {
    case kCommandSolidFill: {
        const uint32_t alpha = storedAlphaByte(readField<uint16_t>(record, field::kSolidAlpha));
        style->solid.setColor(alpha << 24 | (readField<uint32_t>(record, field::kSolidColour) & 0xFFFFFFu));
        return style;
    }
    case kCommandGradientFill: {
        style->kind = GpuFillStyle::kGradient;
        GpuGradientStyle& g = style->gradient;
        const uint32_t options = readField<uint32_t>(record, field::kGradientOptions);
        // The low nine bits are a signed focal position from -256 to 255, with the bits above them
        // as the mode. Options 0x880 give focal 128, hence a ratio of 0.5, and mode 4, hence
        // spread 2.
        int32_t focal = static_cast<int32_t>(options & 0x1FF);
        if (focal & 0x100)
            focal -= 0x200;
        const auto mode = static_cast<uint8_t>(options >> 9);
        const bool linear = readField<uint16_t>(record, field::kGradientKind) == 1;
        // A focal offset wins over the linear flag. Without one, a gradient that is not linear
        // still takes kind 2 when either spread bit is set, and kind 1 otherwise.
        if (focal != 0)
            g.kind = 2;
        else if (linear)
            g.kind = 0;
        else
            g.kind = (mode & 0x0C) ? 2 : 1;
        g.spread = (mode & 0x04) ? 2 : (mode & 0x08) ? 1 : 0;
        g.focalRatio = static_cast<float>(focal) / 256.0f;
        g.linearRgb = (mode & 0x01) != 0;
        if (const auto* definition = readField<GradientDefinition*>(record, field::kGradientRecord)) {
            // The count is capped because both arrays in the style have a fixed size.
            g.count = std::min<int32_t>(definition->count, kMaxGradientStops);
            std::copy_n(definition->ratios, g.count, g.ratios);
            std::copy_n(definition->colors, g.count, g.colours);
        }
        if (const auto* matrix = readField<MATRIX*>(record, field::kGradientMatrix))
            g.matrix = *matrix;
        return style;
    }
    case kCommandBitmapFill: {
        style->kind = GpuFillStyle::kBitmap;
        style->bitmap = std::make_unique<GPUBitmapFillStyle>();
        GPUBitmapFillStyle& bitmap = *style->bitmap;
        // Without a link or a bitmap the pointer stays null, and newGpuFillStyle falls back to a
        // solid colour.
        if (const auto* link = readField<BitmapUserLink*>(record, field::kBitmapLink)) {
            SBitmapCore* core = link->bitmap();
            bitmap.bitmap = core;
            bitmap.translucent = core && core->hasAlpha ? 1 : 0;
        }
        // Bitmap pixels to the drawing's twips.
        if (const auto* matrix = readField<MATRIX*>(record, field::kFillMatrix)) {
            bitmap.setMatrix(static_cast<float>(matrixGetA(matrix)), static_cast<float>(matrixGetB(matrix)),
                             static_cast<float>(matrixGetC(matrix)), static_cast<float>(matrixGetD(matrix)),
                             static_cast<float>(matrix->tx), static_cast<float>(matrix->ty));
        }
        const uint8_t clamp = readField<uint8_t>(record, field::kBitmapClamp);
        bitmap.repeat = clamp == 0;
        bitmap.smooth = readField<uint8_t>(record, field::kBitmapSmooth) != 0;
        return style;
    }
    case kCommandShaderFill:
        // Shader fills are not drawn on the GPU: a marker colour shows them.
        style->solid.setColor(0xFF00FFFFu);
        return style;
    default:
        return nullptr;
    }
}

// Without colour the fill stays null for the caller to supply, as applyStroke does from the line
// fill record.
std::unique_ptr<GpuStrokeStyle> makeGpuStrokeStyle(const Word* record, bool withColour)
{
    auto style = std::make_unique<GpuStrokeStyle>();
    const uint16_t flags = readField<uint16_t>(record, field::kStyleFlags);
    style->width = readField<uint16_t>(record, field::kStyleWidth);
    style->miterLimit = readField<uint16_t>(record, field::kStyleMiter);
    // In each of these three choices the lower flag wins when both are set. Flags 0x260 give joint
    // 2, start cap 1 and end cap 2.
    style->joint = (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : 0;
    style->startCap = (flags & 0x40) ? 1 : (flags & 0x80) ? 2 : 0;
    style->endCap = (flags & 0x100) ? 1 : (flags & 0x200) ? 2 : 0;
    style->scaleMode = flags & kStrokeScaleMask;
    if (withColour) {
        style->fill = std::make_unique<GpuFillStyle>();
        const uint32_t alpha = storedAlphaByte(readField<uint16_t>(record, field::kStyleAlpha));
        style->fill->solid.setColor(alpha << 24 | (readField<uint32_t>(record, field::kStyleColour) & 0xFFFFFFu));
    }
    return style;
}

// Makes a new render style from the list's kept one; the caller owns it until a shape or stroke
// takes it.
GPUFillStyle* newGpuFillStyle(const GpuFillStyle& fill)
{
    if (fill.kind == GpuFillStyle::kGradient) {
        const GpuGradientStyle& g = fill.gradient;
        auto* style = new GPUGradientFillStyle(g.kind);
        MATRIX fixed;
        fixedMatrixFromMATRIX(g.matrix, &fixed);
        style->setMatrix(
            GPUFixedMatrix{fixed._fixed.a, fixed._fixed.b, fixed._fixed.c, fixed._fixed.d, fixed.tx, fixed.ty});
        // The clamp also turns a negative count into 0 before the cast to unsigned, where it would
        // become huge.
        style->setStops(static_cast<uint32_t>(std::clamp<int32_t>(g.count, 0, kMaxGradientStops)), g.colours,
                        g.ratios);
        style->setSpreadMode(g.spread);
        style->setLinearRGB(g.linearRgb ? 1 : 0);
        style->setFocalPoint(g.focalRatio);
        return style;
    }
    if (fill.kind == GpuFillStyle::kBitmap && fill.bitmap && fill.bitmap->bitmap)
        return new GPUBitmapFillStyle(*fill.bitmap);
    auto* solid = new GPUSolidFillStyle(fill.solid);
    // A bitmap fill without a bitmap shows as opaque red.
    if (fill.kind == GpuFillStyle::kBitmap)
        solid->setColor(0xFFFF0000u);
    return solid;
}

GPUStrokeStyle* newGpuStrokeStyle(const GpuStrokeStyle& stroke)
{
    auto* style = new GPUStrokeStyle;
    // Clamping before the cast keeps a too large value at the maximum: 70000 becomes 65535, where
    // a bare cast would wrap to 4464.
    style->setWidth(static_cast<uint16_t>(std::clamp<int32_t>(stroke.width, 0, 0xFFFF)));
    style->setMiterLimit(static_cast<uint16_t>(std::clamp<int32_t>(stroke.miterLimit, 0, 0xFFFF)));
    style->join = stroke.joint;
    style->startCap = stroke.startCap;
    style->endCap = stroke.endCap;
    style->scaleFlags = stroke.scaleMode & kStrokeScaleMask;
    style->setFill(stroke.fill ? newGpuFillStyle(*stroke.fill) : new GPUSolidFillStyle);
    return style;
}

// Position i in the vectors becomes style number i + 1 in the shape, matching the numbers given to
// the builder, where 0 means no style. Null entries are skipped but keep their number.
void DrawingShapeList::add(IGPUShape* shape, std::vector<std::unique_ptr<GpuFillStyle>> fills,
                           std::vector<std::unique_ptr<GpuStrokeStyle>> strokes)
{
    // The shape owns the style objects it takes; one it refuses (a shape of
    // raw triangles has its fill already) goes at once.
    for (size_t i = 0; i < fills.size(); ++i) {
        GPUFillStyle* style = fills[i] ? newGpuFillStyle(*fills[i]) : nullptr;
        if (style && !shape->setFillStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
    for (size_t i = 0; i < strokes.size(); ++i) {
        GPUStrokeStyle* style = strokes[i] ? newGpuStrokeStyle(*strokes[i]) : nullptr;
        if (style && !shape->setLineStyle(static_cast<int32_t>(i + 1), style))
            delete style;
    }
    Entry entry;
    entry.shape = shape;
    entry.fills = std::move(fills);
    entry.strokes = std::move(strokes);
    m_entries.push_back(std::move(entry));
    addShape(shape);
    // The sizes are read from the stored entry because the parameters have been moved from by now.
    byteSize += kShapeBytes + kStyleBytes * static_cast<int64_t>(m_entries.back().fills.size() +
                                                                  m_entries.back().strokes.size());
}

// Ends the shape being built and hands it to the list. The fill and line records in the state
// remain in force, but the builder and the style lists start over, so a caller that goes on
// drawing must begin a shape and apply the styles again.
void GpuShapeReplay::flushShape(GpuReplayState* state)
{
    IGPUShapeBuilder* builder = state->builder;
    // An open filled contour is closed with a real line back to its start; pure strokes are left
    // open.
    if (state->fill && state->pen != state->start) {
        builder->lineTo(state->start.x, state->start.y);
        state->pen = state->start;
    }
    IGPUShape* shape = builder->finish();
    // The styles are taken even if no shape came out, since the next shape numbers its own from 1
    // again.
    auto fills = state->fills.take();
    auto strokes = state->strokes.take();
    // An empty shape goes with its styles.
    if (shape)
        state->list->add(shape, std::move(fills), std::move(strokes));
}

}  // namespace drawing

using namespace drawing;

namespace {

void beginShape(IGPUShapeBuilder* builder)
{
    // The list keeps the styles; the builder numbers them from 1 as
    // they come (the tables grow).
    builder->begin(1, 1);
}

// The number that append returns is the one the builder selects, so the order of styles in the
// list must match the order of selection.
void applyFill(GpuReplayState* s)
{
    s->builder->setFillStyle0(s->fills.append(makeGpuFillStyle(s->fill)), s->winding);
}

void applyStroke(GpuReplayState* s)
{
    // A line fill record replaces the line style's own colour, so the colour is only built when
    // there is none.
    auto style = makeGpuStrokeStyle(s->line, s->lineFill == nullptr);
    if (s->lineFill)
        style->fill = makeGpuFillStyle(s->lineFill);
    s->builder->setLineStyle(s->strokes.append(std::move(style)));
}

SPOINT pointOf(const Word* record, size_t xField, size_t yField)
{
    return SPOINT{readField<int32_t>(record, xField), readField<int32_t>(record, yField)};
}

}  // namespace

// Only valid right after beginShape has restarted the numbering. The state's winding goes along
// with the fill, so it has to be up to date before this call.
void ShapeDrawer::reapplyGpuStyles(GpuReplayState* state)
{
    if (state->fill)
        applyFill(state);
    if (state->line)
        applyStroke(state);
}

void ShapeDrawer::leaveGpuPathMode(GpuReplayState* state)
{
    GpuShapeReplay::flushShape(state);
    beginShape(state->builder);
    reapplyGpuStyles(state);
}

// Walks the records once and keeps pointers to the fill, line style and line fill in force, so
// that they can be applied again after each flush. The returned list is new and belongs to the
// caller; it is never null, though it may hold no shapes.
GPUShapeList* ShapeDrawer::buildGpuShapeList(IGPUShapeBuilder* builder) const
{
    auto* list = new DrawingShapeList;
    GpuReplayState s;
    s.builder = builder;
    s.list = list;
    beginShape(builder);
    static const DrawingPathStore kNoPaths;
    const DrawingPathStore& paths = m_pathStore ? *m_pathStore : kNoPaths;
    const Word* record = firstCommand();
    for (int32_t i = 0; i < m_count; ++i, record = nextRecord(record)) {
        const uint8_t type = recordType(record);
        // Line fills are tested first, because they paint the stroke and must not start a new
        // filled shape. One that arrives with no line style in force has no effect, as the next
        // line style clears it.
        if (isFillRecord(type) && isLineFill(record)) {
            s.lineFill = record;
            if (s.line)
                applyStroke(&s);
        } else if (isFillRecord(type)) {
            // A new fill needs a new shape if another fill is open or was ended in this one.
            // Otherwise the strokes drawn so far stay in the same shape.
            if (s.fill || s.pendingClose) {
                GpuShapeReplay::flushShape(&s);
                beginShape(builder);
                s.pendingClose = false;
            }
            builder->moveTo(s.pen.x, s.pen.y);
            s.fill = record;
            applyFill(&s);
            // The stroke is applied again because a flush may have dropped it; without a flush it
            // just gets a second number.
            if (s.line)
                applyStroke(&s);
        } else if (type == kCommandMove) {
            if (s.lastType == kCommandPath)
                leaveGpuPathMode(&s);
            // A filled contour is closed before the pen moves away, since the fill needs a closed
            // outline.
            if (s.fill && s.pen != s.start)
                builder->lineTo(s.start.x, s.start.y);
            if (readField<uint8_t>(record, field::kMoveImplicit)) {
                // The continue skips the assignment at the end of the loop. Without this line a
                // move after a path would leave path mode again at the next record.
                s.lastType = type;
                continue;
            }
            // Strokes without a fill get a shape per move, so each unfilled run of lines stands on
            // its own.
            if (s.line && !s.fill) {
                GpuShapeReplay::flushShape(&s);
                beginShape(builder);
                reapplyGpuStyles(&s);
            }
            s.pen = s.start = pointOf(record, field::kX, field::kY);
            builder->moveTo(s.pen.x, s.pen.y);
        } else if (type == kCommandLine || type == kCommandCurve) {
            if (s.lastType == kCommandPath)
                leaveGpuPathMode(&s);
            if (type == kCommandLine) {
                s.pen = pointOf(record, field::kX, field::kY);
                builder->lineTo(s.pen.x, s.pen.y);
            } else {
                const SPOINT control = pointOf(record, field::kX, field::kY);
                s.pen = pointOf(record, field::kAnchorX, field::kAnchorY);
                builder->curveTo(control.x, control.y, s.pen.x, s.pen.y);
            }
        } else if (type == kCommandLineStyle) {
            if (readField<uint8_t>(record, field::kStyleNoLine)) {
                s.line = nullptr;
                s.lineFill = nullptr;
                builder->setLineStyle(0);
            } else {
                // Only the record's address is kept, so the buffer must not move or go away during
                // the replay.
                s.line = record;
                s.lineFill = nullptr;
                applyStroke(&s);
            }
        } else if (type == kCommandEndFill) {
            if (s.fill && s.pen != s.start)
                builder->lineTo(s.start.x, s.start.y);
            builder->setFillStyle0(0, 1);
            // The shape is not flushed here: strokes may still follow in it, and the flush waits
            // for the next fill.
            s.pendingClose = true;
            s.fill = nullptr;
            builder->moveTo(s.pen.x, s.pen.y);
            s.winding = 1;
        } else if (type == kCommandPath) {
            const int32_t winding = readField<int32_t>(record, field::kPathWinding) == 2 ? 0 : 1;
            // A path joins the previous one only if it is flagged so, follows it directly and has
            // the same winding. Any other path starts a new shape.
            const bool continues = readField<uint8_t>(record, field::kPathContinuation) != 0 &&
                                   s.lastType == kCommandPath && winding == s.winding;
            // Set before leaveGpuPathMode, which applies the fill again with this winding.
            s.winding = winding;
            if (!continues)
                leaveGpuPathMode(&s);
            // The style in force is the last one appended, so the list size is its number. This
            // must come after leaveGpuPathMode, which restarts the lists: a fill applied there has
            // number 1.
            const auto fillIndex = static_cast<int32_t>(s.fill ? s.fills.size() : 0);
            const auto lineIndex = static_cast<int32_t>(s.line ? s.strokes.size() : 0);
            // The path conversion expects its fill selected and leaves it
            // cleared: a continuing path selects it again.
            if (continues && fillIndex)
                builder->setFillStyle0(fillIndex, s.winding);
            GpuShapeReplay::convertPath(paths, builder, record, fillIndex, s.winding, lineIndex, &s.pen);
            // With start and pen equal, the later checks add no closing line of their own after a
            // path.
            s.start = s.pen;
        } else if (type == kCommandTriangles) {
            // Triangles with neither a fill nor a line draw nothing. Otherwise they begin a fresh
            // shape, so their styles do not mix with earlier ones.
            if (s.fill || s.line) {
                GpuShapeReplay::flushShape(&s);
                beginShape(builder);
                if (s.line)
                    applyStroke(&s);
                const bool bitmapFill = s.fill && recordType(s.fill) == kCommandBitmapFill;
                // A bitmap fill is left out here because the textured triangles bring their own
                // styles. Applied as well, it would take number 1 and shift theirs by one.
                if (s.fill && !bitmapFill)
                    applyFill(&s);
                // Raw triangles can only stand for a bitmap fill without a stroke; everything else
                // goes through paths.
                if (s.line || !bitmapFill) {
                    if (bitmapFill) {
                        // Each textured triangle selects a style of its own.
                        const auto bitmap = makeGpuFillStyle(s.fill);
                        GpuStyleList perTriangle;
                        GpuShapeReplay::convertTrianglesAsPaths(paths, builder, record, true, bitmap->bitmap.get(),
                                                                &perTriangle, s.winding);
                        GPUBitmapFillStyle** styles = nullptr;
                        size_t count = 0;
                        perTriangle.takeAll(&styles, &count);
                        // The styles are appended in the order they were made, into a list the
                        // flush left empty, so three triangles get numbers 1, 2 and 3.
                        for (size_t k = 0; k < count; ++k) {
                            auto style = std::make_unique<GpuFillStyle>();
                            style->kind = GpuFillStyle::kBitmap;
                            style->bitmap.reset(styles[k]);
                            s.fills.append(std::move(style));
                        }
                        // Frees just the array, as each style now belongs to its GpuFillStyle.
                        delete[] styles;
                    } else {
                        GpuShapeReplay::convertTrianglesAsPaths(paths, builder, record, false, nullptr, nullptr,
                                                                s.winding);
                    }
                } else {
                    // This shape bypasses the builder's finish and is added directly with its
                    // single fill; if none is made, the style is freed with the pointer.
                    auto bitmap = makeGpuFillStyle(s.fill);
                    if (IGPUShape* shape =
                            GpuShapeReplay::rawTriangles(paths, builder, record, bitmap->bitmap.get())) {
                        std::vector<std::unique_ptr<GpuFillStyle>> fills;
                        fills.push_back(std::move(bitmap));
                        list->add(shape, std::move(fills), {});
                    }
                }
            }
        }
        s.lastType = type;
    }
    // Nothing else ends the last shape, so its contour is closed and its styles handed over here.
    GpuShapeReplay::flushShape(&s);
    return list;
}

// Does nothing while records exist. Capacity and last position are reset with the pointer, since
// both describe the freed buffer.
void ShapeDrawer::releaseEmptyBuffer()
{
    if (!m_buffer || m_count)
        return;
    delete[] m_buffer;
    m_buffer = nullptr;
    m_capacity = 0;
    m_last = 0;
}

namespace {

// The cache lets a recorder's list go: the recorder's slot forgets it, so
// that the next draw builds it again (the cache then deletes the list).
void releaseDrawingShapeList(void* context, GPUCacheItem* item)
{
    auto** slot = static_cast<void**>(context);
    // The slot is cleared only if it still holds this very list, so a newer one survives. The item
    // is cast to GPUShapeList first because the address of a base part may differ from the one
    // stored.
    if (slot && *slot == static_cast<void*>(static_cast<GPUShapeList*>(item)))
        *slot = nullptr;
}

}  // namespace

// Masks and normal drawing keep separate lists, each built on first use and drawn from its slot
// afterwards.
void SObject::drawDynamicShapeGpu(ShapeDrawer* drawer, IGPURenderInterface* renderInterface,
                                  const DrawTransform& drawTransform, const Scale9Record* scale9)
{
    IGPUShapeBuilder* builder = renderInterface->shapeBuilder();
    const int situation =
        renderInterface->isDrawingMask() ? ShapeDrawer::kGpuListMask : ShapeDrawer::kGpuListNormal;
    GPUShapeList* list = drawer->gpuShapeList(situation);
    if (!list) {
        // The builder is only needed to make a list, so a kept one is drawn even without it.
        if (!builder)
            return;
        list = drawer->buildGpuShapeList(builder);
        // The callback and the slot are set up before the list goes into the cache, because the
        // cache may let go of it at once and the slot must then be cleared.
        list->releaseCallback = &releaseDrawingShapeList;
        list->callbackContext = drawer->gpuShapeSlot(situation);
        drawer->setGpuShapeList(situation, list);
        if (GPUCache* cache = renderInterface->gpuCache())
            cache->add(list);
        // The slot is read again: an owner's callback may have cleared it.
        list = drawer->gpuShapeList(situation);
        if (!list)
            return;
    }
    list->draw(renderInterface, &drawTransform, scale9);
}
