// Recording and replay of morph shapes: see TriangulationMorphShape.h.
#include "render/gpu/tessellation/TriangulationMorphShape.h"

#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/shapes/GPUShapeConverter.h"

#include <cmath>
#include <limits>

namespace Triangulation {

namespace {

// s + trunc(ratio x (e - s)): the difference in 64 bits, the product in
// float, the result held to 32 bits.
int32_t interpolateMorph(int32_t s, int32_t e, float ratio)
{
    // The difference of two 32-bit values can need 33 bits, so it is taken in 64. The ratio is not
    // held to 0..1 here; one outside that range extrapolates past s or e.
    const float product = ratio * static_cast<float>(int64_t{e} - int64_t{s});
    // Truncation is toward zero, so a falling value stops short of the exact one: from 10 to 5 at
    // ratio 0.5 the product is -2.5, the step -2 and the result 8.
    double step = std::trunc(static_cast<double>(product));
    // Only NaN differs from itself; such a step becomes 0 and the start value is returned.
    if (!(step == step))
        step = 0;
    const double value = static_cast<double>(s) + step;
    // The bounds are tested in double before the cast, because converting an out-of-range double
    // to int32_t is undefined. Infinite steps end here too.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Grows at least twofold, because a bare reserve of the exact size may reallocate on every append.
// A need of 2 on an empty vector reserves 16, and a need of 17 at capacity 16 reserves 32.
template <typename T>
void reserveGrown(std::vector<T>& v, size_t needed)
{
    if (needed > v.capacity())
        v.reserve(std::max({needed, size_t{16}, 2 * v.capacity()}));
}

}  // namespace

TriangulationMorphShape::~TriangulationMorphShape()
{
    // Goes first: it detaches the styles from the replayed shape while they still exist, and the
    // loops below then delete them.
    releaseCurrentShape();
    for (size_t i = 1; i < fillStyles.size(); ++i)
        delete fillStyles[i];
    for (size_t i = 1; i < lineStyles.size(); ++i)
        delete lineStyles[i];
}

// A stored style belongs to the morph, whose destructor deletes the slots from 1 up. A shape
// already replayed gets the new pointer only when ensureShape next rebuilds.
bool TriangulationMorphShape::setFillStyle(int32_t index, GPUFillStyle* style)
{
    if (index < 0 || index >= fillStyleCount())
        return false;
    fillStyles[static_cast<size_t>(index)] = style;
    return true;
}

bool TriangulationMorphShape::setLineStyle(int32_t index, GPUStrokeStyle* style)
{
    if (index < 0 || index >= lineStyleCount())
        return false;
    lineStyles[static_cast<size_t>(index)] = style;
    return true;
}

// Counts capacities rather than sizes, so slack from reserveGrown is included, and the result
// changes as a replayed shape comes and goes. The style objects themselves are not counted.
int64_t TriangulationMorphShape::byteSize() const
{
    int64_t bytes = static_cast<int64_t>(commands.capacity()) + 4 * static_cast<int64_t>(coordinates.capacity()) +
                    4 * static_cast<int64_t>(fillStyles.capacity()) + 4 * static_cast<int64_t>(lineStyles.capacity());
    if (currentShape)
        bytes += currentShape->byteSize();
    return bytes;
}

// Indices 0 to 255 take two bytes, all others five: the wide code, then the index with its low
// byte first. 300 (0x12C) is stored as 2C 01 00 00. A negative index also goes wide, and replay
// reads its bit pattern back unchanged.
void TriangulationMorphShape::appendStyle(uint8_t narrow, uint8_t wide, int32_t index)
{
    if (index >= 0 && index < 256) {
        reserveGrown(commands, commands.size() + 2);
        commands.push_back(narrow);
        commands.push_back(static_cast<uint8_t>(index));
        return;
    }
    reserveGrown(commands, commands.size() + 5);
    commands.push_back(wide);
    const auto u = static_cast<uint32_t>(index);
    for (int shift = 0; shift < 32; shift += 8)
        commands.push_back(static_cast<uint8_t>(u >> shift));
}

void TriangulationMorphShape::appendCoordinates(std::initializer_list<int32_t> values)
{
    reserveGrown(coordinates, coordinates.size() + values.size());
    coordinates.insert(coordinates.end(), values);
}

void TriangulationMorphShape::releaseCurrentShape()
{
    if (!currentShape)
        return;
    // The styles are the morph's: take them out before the shape goes.
    for (int32_t i = 1; i < currentShape->fillStyleCount(); ++i)
        currentShape->setFillStyle(i, nullptr);
    for (int32_t i = 1; i < currentShape->lineStyleCount(); ++i)
        currentShape->setLineStyle(i, nullptr);
    delete currentShape;
    // Cleared so that ensureShape cannot take the deleted shape for a current one, and tries again
    // if the next replay yields nothing.
    currentShape = nullptr;
}

// Walks two streams in step: at runs over the command bytes, c over the coordinates, and only the
// command says how many coordinates it uses. The caller must have released currentShape, which is
// overwritten at the end, and checked that replayBuilder is set.
void TriangulationMorphShape::replay(float r)
{
    IGPUShapeBuilder* b = replayBuilder;
    b->setTransient(true);
    b->begin(fillStyleCount(), lineStyleCount());
    const size_t commandCount = commands.size();
    const size_t coordinateCount = coordinates.size();
    size_t at = 0;
    size_t c = 0;
    while (at < commandCount) {
        const uint8_t command = commands[at++];
        switch (command) {
        case kMoveTo:
        case kLineTo: {
            if (c + 4 > coordinateCount) {
                // The break leaves only the switch; moving at to the end is what stops the loop.
                // What was built up to a cut-off record is still finished into a shape.
                at = commandCount;
                break;
            }
            const int32_t* v = coordinates.data() + c;
            // Each record holds the start x, y and then the end x, y, so a value's partner lies
            // two places on. From 0 to 100 at ratio 0.25 gives 25.
            const int32_t x = interpolateMorph(v[0], v[2], r);
            const int32_t y = interpolateMorph(v[1], v[3], r);
            if (command == kMoveTo)
                b->moveTo(x, y);
            else
                b->lineTo(x, y);
            c += 4;
            break;
        }
        case kCurveTo: {
            if (c + 8 > coordinateCount) {
                at = commandCount;
                break;
            }
            const int32_t* v = coordinates.data() + c;
            // Four start values (control x, y, anchor x, y) come before the four end values, so
            // partners lie four apart.
            b->curveTo(interpolateMorph(v[0], v[4], r), interpolateMorph(v[1], v[5], r),
                       interpolateMorph(v[2], v[6], r), interpolateMorph(v[3], v[7], r));
            c += 8;
            break;
        }
        case kFill0:
        case kFill1:
        case kLine:
        case kFill0Wide:
        case kFill1Wide:
        case kLineWide: {
            // This relies on the numbering of the codes: the wide ones lie above the narrow ones,
            // each exactly 3 past its narrow form, which the subtraction below undoes. Renumbering
            // them must keep both.
            const bool wide = command >= kFill0Wide;
            const size_t bytes = wide ? 4 : 1;
            if (at + bytes > commandCount) {
                at = commandCount;
                break;
            }
            uint32_t index = 0;
            // Reassembles the bytes low first, as appendStyle wrote them: 2C 01 00 00 becomes 300.
            for (size_t k = 0; k < bytes; ++k)
                index |= uint32_t{commands[at + k]} << (8 * k);
            at += bytes;
            const auto value = static_cast<int32_t>(index);
            const uint8_t kind = wide ? command - 3 : command;
            // Morph fills always use the even-odd rule.
            if (kind == kFill0)
                b->setFillStyle0(value, 1);
            else if (kind == kFill1)
                b->setFillStyle1(value, 1);
            else
                b->setLineStyle(value);
            break;
        }
        default:
            at = commandCount;
            break;
        }
    }
    // May be null, which ensureShape checks. The builder's transient mode is switched off only
    // after finish, so it covers the whole build.
    currentShape = b->finish();
    b->setTransient(false);
    ++replays;
}

// Keeps one shape, for the last ratio drawn, so repeated draws at the same ratio skip the replay.
// The comparison is exact, and a NaN ratio equals nothing, so it rebuilds each time.
bool TriangulationMorphShape::ensureShape(float ratio)
{
    if (currentShape && ratio == lastRatio)
        return true;
    releaseCurrentShape();
    lastRatio = ratio;
    if (!replayBuilder)
        return false;
    replay(ratio);
    if (!currentShape)
        return false;
    // The replay passes only style indices, so the style objects are attached afterwards. They are
    // shared by successive shapes and changed in place by setMorphRatio, which is why the old
    // shape is released before this point.
    for (int32_t i = 1; i < fillStyleCount(); ++i) {
        GPUFillStyle* style = fillStyles[static_cast<size_t>(i)];
        if (style)
            style->setMorphRatio(ratio);
        currentShape->setFillStyle(i, style);
    }
    for (int32_t i = 1; i < lineStyleCount(); ++i) {
        GPUStrokeStyle* style = lineStyles[static_cast<size_t>(i)];
        if (style)
            style->setMorphRatio(ratio);
        currentShape->setLineStyle(i, style);
    }
    return true;
}

int32_t TriangulationMorphShape::draw(IGPURenderInterface* renderInterface, const DrawTransform* transform,
                                      const Scale9Record* scale9, float ratio)
{
    if (!ensureShape(ratio))
        return 0;
    return currentShape->draw(renderInterface, transform, scale9);
}

TriangulationMorphShapeBuilder::~TriangulationMorphShapeBuilder()
{
    delete m_shape;
}

void TriangulationMorphShapeBuilder::begin(int32_t fillStyleCount, int32_t lineStyleCount)
{
    // An unfinished shape from an earlier begin is dropped, along with the styles it holds.
    delete m_shape;
    m_shape = new TriangulationMorphShape(m_replayBuilder);
    // Styles are numbered from 1, so there is one slot more than the count: 3 fills give slots 0
    // to 3, with slot 0 left null.
    if (fillStyleCount > 0)
        m_shape->fillStyles.assign(static_cast<size_t>(fillStyleCount) + 1, nullptr);
    if (lineStyleCount > 0)
        m_shape->lineStyles.assign(static_cast<size_t>(lineStyleCount) + 1, nullptr);
}

// Ownership passes to the caller. With m_shape cleared, the destructor leaves the shape alone,
// recording calls do nothing until the next begin, and a second finish returns null.
IGPUMorphShape* TriangulationMorphShapeBuilder::finish()
{
    TriangulationMorphShape* shape = m_shape;
    m_shape = nullptr;
    return shape;
}

void TriangulationMorphShapeBuilder::setFillStyle0(int32_t index)
{
    if (m_shape)
        m_shape->appendStyle(TriangulationMorphShape::kFill0, TriangulationMorphShape::kFill0Wide, index);
}

void TriangulationMorphShapeBuilder::setFillStyle1(int32_t index)
{
    if (m_shape)
        m_shape->appendStyle(TriangulationMorphShape::kFill1, TriangulationMorphShape::kFill1Wide, index);
}

void TriangulationMorphShapeBuilder::setLineStyle(int32_t index)
{
    if (m_shape)
        m_shape->appendStyle(TriangulationMorphShape::kLine, TriangulationMorphShape::kLineWide, index);
}

void TriangulationMorphShapeBuilder::moveTo(const SPOINT& start, const SPOINT& end)
{
    if (!m_shape)
        return;
    // The command and its coordinates must be appended together: the streams carry no offsets, so
    // one missing value would shift every later record in replay.
    m_shape->appendCommand(TriangulationMorphShape::kMoveTo);
    m_shape->appendCoordinates({start.x, start.y, end.x, end.y});
}

void TriangulationMorphShapeBuilder::lineTo(const SPOINT& start, const SPOINT& end)
{
    if (!m_shape)
        return;
    m_shape->appendCommand(TriangulationMorphShape::kLineTo);
    m_shape->appendCoordinates({start.x, start.y, end.x, end.y});
}

void TriangulationMorphShapeBuilder::curveTo(const GPUMorphCurve& start, const GPUMorphCurve& end)
{
    if (!m_shape)
        return;
    m_shape->appendCommand(TriangulationMorphShape::kCurveTo);
    // All of start precedes all of end, control before anchor; replay's pairing four places apart
    // depends on this order.
    m_shape->appendCoordinates({start.controlX, start.controlY, start.anchorX, start.anchorY, end.controlX,
                                end.controlY, end.anchorX, end.anchorY});
}

GPUMorphShapeList* TriangulationMorphShapeBuilder::buildMorphShapeList(ShapeParser* parser, bool variantFlag,
                                                                       bool largeCoordinates)
{
    return GPUShapeConverter::buildMorphShapeList(this, parser, variantFlag, largeCoordinates ? 1 : 0);
}

}  // namespace Triangulation
