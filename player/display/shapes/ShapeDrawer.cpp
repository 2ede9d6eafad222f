/*
 * Turns drawing calls into records packed one after another in a word buffer, and updates the
 * bounds while recording. Each public drawing method converts its arguments to whole words and
 * passes them to addCommand, which gets space from placeRecord, fills in the fields, then moves
 * m_last and m_count forward. Bulk data for paths and triangles goes first into a side store, and
 * the record keeps only index ranges into it. Some records own heap objects through raw pointers
 * in their words, so clear must walk the stream before the buffer is reused or freed. copyTo
 * replays the stream through addCommand into a new recorder.
 */
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/list/SubDisp.h"

#include "player/display/node/SObject.h"
#include "player/display/shapes/DrawingBounds.h"
#include "player/display/shapes/DrawingPathStore.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "render/gpu/interface/GPUShapeList.h"
#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/Gradient.h"
#include "vm/gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

using namespace drawing;

namespace {

// Percent x 255, clamped to 0..25500.
int32_t storedAlpha(float alpha)
{
    // Scales a percentage to the fixed form kept in the records, so 50.0 becomes 12750. Clamping
    // first keeps the result within the 16 bits of the alpha fields.
    if (alpha < 0.0f)
        return 0;
    if (alpha > 100.0f)
        return kOpaqueAlpha;
    return static_cast<int32_t>(alpha * 255.0f);
}

template <typename T>
T* pointerArg(uintptr_t a)
{
    return reinterpret_cast<T*>(a);
}

// Widens through a signed 64-bit value, so negative coordinates are sign-extended into the
// argument word. intArg keeps only the low 32 bits and gets the same number back: -20 arrives as a
// word ending in FFFFFFEC and reads as -20 again.
uintptr_t wordArg(int64_t v)
{
    return static_cast<uintptr_t>(v);
}

int32_t intArg(uintptr_t a)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a));
}

}  // namespace

ShapeDrawer::ShapeDrawer(SObject* owner) : m_owner(owner)
{
    // The rectangles have no initialiser in the class, so they are emptied here. The call to
    // clear(true) also marks the owner dirty, so just creating a recorder invalidates its node.
    rectSetEmpty(&m_strokeBounds);
    rectSetEmpty(&m_edgeBounds);
    clear(true);
}

ShapeDrawer::~ShapeDrawer()
{
    // Owned objects are reachable only through the records, so they must be released while the
    // buffer still exists. This step may also ask the owner for its render interface, so the owner
    // must still be usable when the recorder is destroyed.
    clear(false);
    delete[] m_buffer;
    if (m_pathStore) {
        m_pathStore->release();
        delete m_pathStore;
    }
}

// Returns the fixed record length for a type, or 0 for a type outside the table. addCommand takes
// 0 to mean that there is nothing to record.
uint8_t ShapeDrawer::commandWords(uint8_t type)
{
    return type < kCommandTypeCount ? kCommandWords[type] : 0;
}

// Derived from the last record instead of being stored: its offset plus its own length. With
// m_last at 10 and a last record of 3 words, 13 words are in use and the next record starts at
// word 13.
size_t ShapeDrawer::usedWords() const
{
    return m_count ? m_last + recordWords(m_buffer + m_last) : 0;
}

// Returns space after the last record but does not count it as used; addCommand does that by
// updating m_last and m_count once the record is filled. Two calls without that update would
// return the same place. Growth moves the buffer, so record pointers obtained earlier become
// invalid, while m_last survives because it is an offset.
Word* ShapeDrawer::placeRecord(size_t words)
{
    const size_t at = usedWords();
    // A cleared stream reuses its buffer from the start; the buffer grows
    // only when the record does not fit, so records never straddle a growth.
    if (!m_buffer || at + words > m_capacity) {
        const size_t capacity =
            m_capacity ? m_capacity * kGrowthNumerator / kGrowthDenominator : kFirstBufferWords;
        // The limit is checked before allocating. The heap gets the first chance to end the run
        // with its own report, and std::abort covers the case of no heap or a handler that
        // returns.
        if (capacity >= kMaxBufferWords) {
            if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
                heap->abortObjectTooLarge();
            std::abort();
        }
        auto* grown = new Word[capacity];
        // A plain word copy also carries over the pointers that records own. The old array is then
        // freed as mere words, so each owned object still has exactly one record holding it.
        if (at)
            std::memcpy(grown, m_buffer, at * sizeof(Word));
        delete[] m_buffer;
        m_buffer = grown;
        m_capacity = capacity;
    }
    return m_buffer + at;
}

// Adds one segment, from the pen to (x, y), to the running bounds and then moves the pen there.
// control points to two values for a curve and is null for a straight line. The line width and
// miter limit in force at this moment are used, so a later line style does not change the bounds
// of earlier segments.
void ShapeDrawer::addLineBounds(int32_t x, int32_t y, const int32_t* control, int version)
{
    const SPOINT pen{m_penX, m_penY};
    const SPOINT to{x, y};
    QuadCurve curve;
    if (control) {
        const SPOINT c{control[0], control[1]};
        quadCurveInit(&curve, &pen, &c, &to);
    } else {
        quadCurveInitLine(&curve, &pen, &to);
    }
    SRECT r;
    // Up to version 7 only the stroke bounds are built here, padded by the full line width;
    // addCommand then copies them over the edge bounds.
    if (version <= 7) {
        quadCurveGetBounds(&r, &curve);
        rectInflate(m_lineWidth, &r);
        rectUnion(&m_strokeBounds, &r, &m_strokeBounds);
    } else {
        if (control)
            quadCurveTightBounds(&r, &curve);
        else
            quadCurveGetBounds(&r, &curve);
        // The bare segment must join the edge bounds before r is inflated, otherwise the stroke
        // width would leak into the geometry-only rectangle.
        rectUnion(&m_edgeBounds, &r, &m_edgeBounds);
        rectInflate(strokeExtent(m_lineWidth, m_miterLimit), &r);
        rectUnion(&m_strokeBounds, &r, &m_strokeBounds);
    }
    // Moved last, because the curve above starts from the old pen position.
    m_penX = x;
    m_penY = y;
}

// The argument words are narrowed to the field sizes of each type, and the pen, line style and
// bounds are updated along with the record. Ownership of pointer arguments passes to the record,
// which releaseRecordData later undoes. GPU shape lists are not dropped here, so a method that
// adds geometry has to call releaseRecorderGPUShapes itself.
void ShapeDrawer::addCommand(uint8_t type, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                             uintptr_t a6, uintptr_t a7)
{
    const uint8_t words = commandWords(type);
    if (!words)
        return;
    const int version = m_owner ? m_owner->getVersion() : SObject::kVersionWithoutTimeline;
    Word* record = placeRecord(words);
    // The buffer is neither cleared on growth nor after clear, so stale words could otherwise show
    // through in fields that a type leaves unwritten.
    std::memset(record, 0, words * sizeof(Word));
    writeField<uint8_t>(record, field::kType, type);
    writeField<uint8_t>(record, field::kLength, words);

    switch (type) {
    case kCommandSolidFill:
        writeField<uint8_t>(record, field::kSolidNoColour, a1 ? 1 : 0);
        writeField<uint16_t>(record, field::kSolidAlpha, static_cast<uint16_t>(a2));
        writeField<uint32_t>(record, field::kSolidColour, static_cast<uint32_t>(a3));
        break;
    case kCommandGradientFill:
        writeField<uint8_t>(record, field::kGradientNoFill, a1 ? 1 : 0);
        writeField<uint8_t>(record, field::kGradientLineFlag, a2 ? 1 : 0);
        writeField<uint16_t>(record, field::kGradientKind, static_cast<uint16_t>(a3));
        writeField<MATRIX*>(record, field::kGradientMatrix, pointerArg<MATRIX>(a4));
        writeField<GradientDefinition*>(record, field::kGradientRecord, pointerArg<GradientDefinition>(a5));
        writeField<uint32_t>(record, field::kGradientOptions, static_cast<uint32_t>(a6));
        break;
    case kCommandMove:
        writeField<uint8_t>(record, field::kMoveImplicit, a3 ? 1 : 0);
        writeField<int32_t>(record, field::kX, intArg(a1));
        writeField<int32_t>(record, field::kY, intArg(a2));
        // A move adds nothing to the bounds; it only sets where the next segment starts.
        m_penX = intArg(a1);
        m_penY = intArg(a2);
        break;
    case kCommandLine:
        writeField<uint8_t>(record, field::kLinePen, a3 ? 1 : 0);
        writeField<int32_t>(record, field::kX, intArg(a1));
        writeField<int32_t>(record, field::kY, intArg(a2));
        addLineBounds(intArg(a1), intArg(a2), nullptr, version);
        break;
    case kCommandCurve: {
        writeField<int32_t>(record, field::kX, intArg(a1));
        writeField<int32_t>(record, field::kY, intArg(a2));
        writeField<int32_t>(record, field::kAnchorX, intArg(a3));
        writeField<int32_t>(record, field::kAnchorY, intArg(a4));
        const int32_t control[2] = {intArg(a1), intArg(a2)};
        addLineBounds(intArg(a3), intArg(a4), control, version);
        break;
    }
    case kCommandLineStyle: {
        const auto flags = static_cast<uint16_t>(a3);
        writeField<uint8_t>(record, field::kStyleNoLine, a1 ? 1 : 0);
        writeField<uint16_t>(record, field::kStyleMiter, static_cast<uint16_t>(a2));
        writeField<uint16_t>(record, field::kStyleFlags, flags);
        writeField<uint16_t>(record, field::kStyleWidth, static_cast<uint16_t>(a4));
        writeField<uint16_t>(record, field::kStyleAlpha, static_cast<uint16_t>(a5));
        writeField<uint32_t>(record, field::kStyleColour, static_cast<uint32_t>(a6));
        // Kept outside the record as well, because addLineBounds and the path and triangle bounds
        // need the current style without searching back through the stream.
        m_lineWidth = static_cast<uint16_t>(a4);
        m_miterLimit = static_cast<uint16_t>(a2);
        // The two flags accumulate until clear and are not exclusive. No mask bit set marks only a
        // scaled stroke, the full mask marks only an unscaled one, and a partly set mask marks
        // both.
        if ((flags & kStrokeScaleMask) != 0)
            m_hasUnscaledStroke = 1;
        if ((flags & kStrokeScaleMask) != kStrokeScaleMask)
            m_hasScaledStroke = 1;
        break;
    }
    case kCommandBitmapFill:
        writeField<uint8_t>(record, field::kFillAlwaysOne, 1);
        writeField<uint8_t>(record, field::kFillLineFlag, a1 ? 1 : 0);
        writeField<uint8_t>(record, field::kBitmapClamp, a2 ? 1 : 0);
        writeField<uint8_t>(record, field::kBitmapSmooth, a3 ? 1 : 0);
        writeField<MATRIX*>(record, field::kFillMatrix, pointerArg<MATRIX>(a4));
        writeField<BitmapUserLink*>(record, field::kBitmapLink, pointerArg<BitmapUserLink>(a5));
        break;
    case kCommandShaderFill:
        writeField<uint8_t>(record, field::kFillAlwaysOne, 1);
        writeField<uint8_t>(record, field::kFillLineFlag, a1 ? 1 : 0);
        writeField<MATRIX*>(record, field::kFillMatrix, pointerArg<MATRIX>(a2));
        writeField<DrawingShader*>(record, field::kShaderReference, pointerArg<DrawingShader>(a3));
        writeField<void*>(record, field::kShaderInterpreters, pointerArg<void>(a4));
        break;
    // The ranges are half open and index the path store, which must already hold the data because
    // the bounds are computed from it here. The pen is not moved by a path.
    case kCommandPath:
        writeField<uint32_t>(record, field::kPathFirstCommand, static_cast<uint32_t>(a1));
        writeField<uint32_t>(record, field::kPathEndCommand, static_cast<uint32_t>(a2));
        writeField<uint32_t>(record, field::kPathFirstCoordinate, static_cast<uint32_t>(a3));
        writeField<uint32_t>(record, field::kPathEndCoordinate, static_cast<uint32_t>(a4));
        writeField<int32_t>(record, field::kPathWinding, intArg(a5));
        writeField<uint32_t>(record, field::kPathContinuation, a6 ? 1 : 0);
        if (m_pathStore)
            pathCommandsBounds(*m_pathStore, a1, a2, a3, a4, m_lineWidth, m_miterLimit, &m_edgeBounds,
                               &m_strokeBounds);
        break;
    case kCommandTriangles:
        writeField<uint32_t>(record, field::kTrianglesFirstVertex, static_cast<uint32_t>(a1));
        writeField<uint32_t>(record, field::kTrianglesEndVertex, static_cast<uint32_t>(a2));
        writeField<uint32_t>(record, field::kTrianglesFirstIndex, static_cast<uint32_t>(a3));
        writeField<uint32_t>(record, field::kTrianglesEndIndex, static_cast<uint32_t>(a4));
        writeField<uint32_t>(record, field::kTrianglesFirstUvt, static_cast<uint32_t>(a5));
        writeField<uint32_t>(record, field::kTrianglesEndUvt, static_cast<uint32_t>(a6));
        writeField<int32_t>(record, field::kTrianglesCulling, intArg(a7));
        if (m_pathStore)
            triangleListBounds(*m_pathStore, a1, a2, m_lineWidth, m_miterLimit, &m_edgeBounds, &m_strokeBounds);
        break;
    default:
        break;
    }

    // From here on the record is part of the stream. Until this point usedWords still gives the
    // end of the previous record.
    m_last = static_cast<size_t>(record - m_buffer);
    ++m_count;
    if (m_invalidateOnChange)
        invalidateOwner();
    // Runs after every record, so for these versions the edge bounds always equal the stroke
    // bounds, including the part added by strokes.
    if (version <= 7)
        m_edgeBounds = m_strokeBounds;
    // Once a miter limit above zero has been recorded, every further command, even a fill, marks
    // the exact bounds as out of date until they are recomputed.
    if (m_largestMiterLimit > 0)
        m_exactBoundsStale = 1;
}

// Marks the node as changed and passes the change on from it. Does nothing for a recorder without
// an owner.
void ShapeDrawer::invalidateOwner()
{
    if (!m_owner)
        return;
    m_owner->setDirty(SObject::Changed);
    m_owner->propagateInvalidation();
    // The owner's own cached image shows the drawing.
    if (coreplayer::Surface* surface = m_owner->ext().cachedSurface)
        surface->needsUpdate = 1;
}

void ShapeDrawer::moveTo(int32_t x, int32_t y, bool implicit)
{
    addCommand(kCommandMove, wordArg(x), wordArg(y), implicit ? 1 : 0);
}

// The cached GPU lists were built from the stream before this segment, so they are dropped after
// recording it. The move, fill and line style methods leave the lists alone.
void ShapeDrawer::lineTo(int32_t x, int32_t y, bool pen)
{
    addCommand(kCommandLine, wordArg(x), wordArg(y), pen ? 1 : 0);
    releaseRecorderGPUShapes();
}

void ShapeDrawer::curveTo(int32_t controlX, int32_t controlY, int32_t anchorX, int32_t anchorY)
{
    addCommand(kCommandCurve, wordArg(controlX), wordArg(controlY), wordArg(anchorX), wordArg(anchorY));
    releaseRecorderGPUShapes();
}

// The record carries no arguments; its type alone says that the fill ends.
void ShapeDrawer::endFill()
{
    addCommand(kCommandEndFill);
}

void ShapeDrawer::beginFill(uint32_t colour, float alpha, bool noColour)
{
    addCommand(kCommandSolidFill, noColour ? 1 : 0, wordArg(storedAlpha(alpha)), colour);
}

void ShapeDrawer::lineStyle(int32_t width, uint32_t colour, float alpha, bool noLine, uint16_t strokeFlags,
                            int32_t miterLimit)
{
    // Negative and zero widths become 0 and large ones stop at the maximum, so a width of 3 pixels
    // is stored as 60 twips.
    int32_t twips = 0;
    if (width > kMaxWidthPixels)
        twips = kMaxWidthPixels * kTwipsPerPixel;
    else if (width > 0)
        twips = width * kTwipsPerPixel;
    const int32_t miter = lineStyleMiterLimit(strokeFlags, miterLimit);
    // Must be raised before addCommand, which tests it to decide whether this very record makes
    // the exact bounds stale.
    if (miter > m_largestMiterLimit)
        m_largestMiterLimit = miter;
    addCommand(kCommandLineStyle, noLine ? 1 : 0, wordArg(miter), strokeFlags, wordArg(twips),
               wordArg(storedAlpha(alpha)), colour);
}

void ShapeDrawer::beginGradientFill(int32_t kind, int32_t count, const uint32_t* colours, float* alphas,
                                    const int32_t* ratios, const MATRIX& box, bool noFill, uint32_t options,
                                    bool lineFlag)
{
    // All checks come before any allocation, so a rejected call leaks nothing and leaves the
    // stream, and with it the previous fill, as it was.
    if (count < 0 || count > kMaxGradientStops)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (ratios[i] > kMaxGradientRatio)
            return;
    for (int32_t i = 0; i < count; ++i) {
        if (alphas[i] < 0.0f)
            alphas[i] = 0.0f;
        else if (alphas[i] > 100.0f)
            alphas[i] = 100.0f;
    }
    auto* definition = new GradientDefinition{};
    gradientRecordFromArrays(definition, count, ratios, colours, alphas);
    // The matrix is copied to the heap because the record outlives the caller's box. Both objects
    // now belong to the record and are deleted by releaseRecordData.
    addCommand(kCommandGradientFill, noFill ? 1 : 0, lineFlag ? 1 : 0, wordArg(kind),
               reinterpret_cast<uintptr_t>(new MATRIX(box)), reinterpret_cast<uintptr_t>(definition), options);
}

// Only the matrix is copied; link itself goes into the record, so the caller must not delete it
// afterwards.
void ShapeDrawer::beginBitmapFill(BitmapUserLink* link, const MATRIX& matrix, bool clamp, bool smooth, bool lineFlag)
{
    addCommand(kCommandBitmapFill, lineFlag ? 1 : 0, clamp ? 1 : 0, smooth ? 1 : 0,
               reinterpret_cast<uintptr_t>(new MATRIX(matrix)), reinterpret_cast<uintptr_t>(link));
}

// Created on first use, so a drawing made only of lines and curves has no store. clear resets it
// but keeps it, and the destructor deletes it.
DrawingPathStore* ShapeDrawer::ensurePathStore()
{
    if (!m_pathStore)
        m_pathStore = new DrawingPathStore();
    return m_pathStore;
}

void ShapeDrawer::drawPath(const int32_t* commands, size_t commandCount, const double* coordinates,
                           size_t coordinateCount, int32_t winding)
{
    if (commandCount < 1 || coordinateCount < 2)
        return;
    DrawingPathStore* store = ensurePathStore();
    // Every recorded path ends with a move to (0, 0).
    const size_t firstCommand = store->commands.append(commandCount + 1);
    std::memcpy(store->commands.data() + firstCommand, commands, commandCount * sizeof(int32_t));
    store->commands.data()[firstCommand + commandCount] = 1;
    // Two more coordinates than the caller gave, to serve the closing move added to the commands.
    const size_t firstCoordinate = store->coordinates.append(coordinateCount + 2);
    float* coords = store->coordinates.data() + firstCoordinate;
    // Scaled in double and kept as float, so fractions of a twip survive: 1.5 becomes 30 and 0.01
    // becomes 0.2.
    for (size_t i = 0; i < coordinateCount; ++i)
        coords[i] = static_cast<float>(coordinates[i] * 20.0);

    // Decided before the implicit move, which would itself become the last record and could also
    // move the buffer that last points into. A path directly after another with the same winding
    // continues it; any record in between, or another winding, starts afresh from (0, 0).
    const Word* last = m_count ? m_buffer + m_last : nullptr;
    const bool continues = last && recordType(last) == kCommandPath &&
                           readField<int32_t>(last, field::kPathWinding) == winding;
    if (!continues)
        moveTo(0, 0, true);
    // End positions are one past the last entry. With an empty store, 3 commands and 6 coordinates
    // give the command range 0 to 4 and the coordinate range 0 to 8, the closing move included.
    addCommand(kCommandPath, firstCommand, firstCommand + commandCount + 1, firstCoordinate,
               firstCoordinate + coordinateCount + 2, wordArg(winding), continues ? 1 : 0);
    releaseRecorderGPUShapes();
}

// vertexCount counts single coordinates, not points, so four corners are passed as 8.
void ShapeDrawer::drawTriangles(const double* vertices, size_t vertexCount, const int32_t* indices,
                                size_t indexCount, const double* uvt, size_t uvtCount, int32_t culling)
{
    DrawingPathStore* store = ensurePathStore();
    const size_t firstVertex = store->coordinates.append(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
        store->coordinates.data()[firstVertex + i] = static_cast<float>(vertices[i] * 20.0);
    // Indices share the integer array of the path commands; only the ranges in the records tell
    // them apart. Without indices the range starts at the current end and has length zero, so
    // first and end are equal. The uvt range below works the same way.
    size_t firstIndex = store->commands.length();
    if (indices && indexCount) {
        firstIndex = store->commands.append(indexCount);
        std::memcpy(store->commands.data() + firstIndex, indices, indexCount * sizeof(int32_t));
    } else {
        indexCount = 0;
    }
    size_t firstUvt = store->uvt.length();
    if (uvt && uvtCount) {
        firstUvt = store->uvt.append(uvtCount);
        // Unlike the vertices, uvt values are stored without the factor of 20.
        for (size_t i = 0; i < uvtCount; ++i)
            store->uvt.data()[firstUvt + i] = static_cast<float>(uvt[i]);
    } else {
        uvtCount = 0;
    }
    // Always recorded, and with the triangles record after it, it also ends a run of paths: the
    // next drawPath cannot be a continuation.
    moveTo(0, 0, true);
    addCommand(kCommandTriangles, firstVertex, firstVertex + vertexCount, firstIndex, firstIndex + indexCount,
               firstUvt, firstUvt + uvtCount, wordArg(culling));
    releaseRecorderGPUShapes();
}

// Must run exactly once for each record, since the words still hold the old pointers afterwards.
// Types not listed own nothing; the data behind paths and triangles belongs to the path store. A
// new command type that holds a pointer needs a case here and one in copyTo.
void ShapeDrawer::releaseRecordData(const Word* record)
{
    switch (recordType(record)) {
    case kCommandGradientFill:
        delete readField<MATRIX*>(record, field::kGradientMatrix);
        delete readField<GradientDefinition*>(record, field::kGradientRecord);
        break;
    case kCommandBitmapFill:
        delete readField<MATRIX*>(record, field::kFillMatrix);
        if (BitmapUserLink* link = readField<BitmapUserLink*>(record, field::kBitmapLink)) {
            link->release();
            delete link;
        }
        break;
    case kCommandShaderFill: {
        delete readField<MATRIX*>(record, field::kFillMatrix);
        auto* shader = readField<DrawingShader*>(record, field::kShaderReference);
        void* interpreters = readField<void*>(record, field::kShaderInterpreters);
        // The interpreters go first because the shader destroys them, and dropping the last
        // reference would destroy the shader itself.
        if (shader) {
            if (interpreters)
                shader->destroyInterpreters(interpreters);
            shader->dropReference();
        }
        break;
    }
    default:
        break;
    }
}

void ShapeDrawer::clear(bool invalidate)
{
    // Has to happen while m_count is still valid, as both firstCommand and the loop depend on it.
    // Releasing a record leaves its words unchanged, so nextRecord can still step over it. On an
    // empty stream record is null and the loop does not run.
    const Word* record = firstCommand();
    for (int32_t i = 0; i < m_count; ++i, record = nextRecord(record))
        releaseRecordData(record);
    // The buffer and its capacity stay, so the next drawing is written from word 0 without a new
    // allocation.
    m_count = 0;
    m_last = 0;
    if (m_pathStore)
        m_pathStore->reset();
    rectSetEmpty(&m_strokeBounds);
    rectSetEmpty(&m_edgeBounds);
    m_exactBoundsStale = 0;
    // Follows the parameter alone; m_invalidateOnChange is not consulted here and keeps its value.
    if (invalidate)
        invalidateOwner();
    m_penX = 0;
    m_penY = 0;
    // The line style does not outlive the drawing: segments recorded after this count as zero
    // width until the next line style.
    m_lineWidth = 0;
    m_miterLimit = 0;
    m_largestMiterLimit = 0;
    m_hasUnscaledStroke = 0;
    m_hasScaledStroke = 0;
    releaseRecorderGPUShapes();
}

// situation indexes a two-entry array, so it must be 0 or 1. A list already in the slot is not
// deleted here. Storing null leaves the made flag as it is.
void ShapeDrawer::setGpuShapeList(int situation, GPUShapeList* list)
{
    m_gpuShapes[situation] = list;
    if (list)
        m_gpuShapesMade = 1;
}

void ShapeDrawer::releaseRecorderGPUShapes()
{
    // Quick exit for the common case of many segments recorded between two GPU builds.
    if (!m_gpuShapesMade)
        return;
    // The render interface is told before the first list is deleted; a recorder without an owner
    // skips this step.
    if (IGPURenderInterface* renderInterface = m_owner ? corePlayerRenderInterfaceOf(m_owner) : nullptr)
        renderInterface->prepareShapeRelease();
    for (void*& slot : m_gpuShapes) {
        auto* list = static_cast<GPUShapeList*>(slot);
        // A slot can be empty although the flag is set, because only one situation may have been
        // built or the cache may have cleared it.
        if (!list)
            continue;
        // Deleting a list takes it out of the render interface's cache.
        delete list;
        slot = nullptr;
    }
    m_gpuShapesMade = 0;
}

// Bounds, pen, line style and stroke flags are not copied but arise again from the replay, under
// the target's version. The same drawing can therefore have other bounds in a target of version 7
// than in a source of version 8. GPU lists and the invalidate-on-change setting are not carried
// over. The caller owns the result.
ShapeDrawer* ShapeDrawer::copyTo(SObject* target) const
{
    auto* copy = new ShapeDrawer(target);
    // Cloned before the replay, because addCommand reads the store for the bounds of paths and
    // triangles. The index ranges in the records stay valid, since they refer to the same
    // positions in the clone.
    if (m_pathStore)
        copy->m_pathStore = m_pathStore->clone();
    copy->m_largestMiterLimit = 0;
    const Word* record = firstCommand();
    for (int32_t i = 0; i < m_count; ++i, record = nextRecord(record)) {
        const uint8_t type = recordType(record);
        auto u8 = [&](size_t at) { return uintptr_t{readField<uint8_t>(record, at)}; };
        auto u16 = [&](size_t at) { return uintptr_t{readField<uint16_t>(record, at)}; };
        // Also used for signed fields. The value is zero-extended here, but addCommand takes only
        // the low 32 bits, so negative coordinates come through unchanged.
        auto u32 = [&](size_t at) { return uintptr_t{readField<uint32_t>(record, at)}; };
        switch (type) {
        case kCommandSolidFill:
            copy->addCommand(type, u8(field::kSolidNoColour), u16(field::kSolidAlpha), u32(field::kSolidColour));
            break;
        case kCommandGradientFill: {
            const MATRIX* m = readField<MATRIX*>(record, field::kGradientMatrix);
            const GradientDefinition* g = readField<GradientDefinition*>(record, field::kGradientRecord);
            // Each recorder deletes what its own records point to, so sharing these two objects
            // would free them twice.
            copy->addCommand(type, u8(field::kGradientNoFill), u8(field::kGradientLineFlag), u16(field::kGradientKind),
                             reinterpret_cast<uintptr_t>(m ? new MATRIX(*m) : nullptr),
                             reinterpret_cast<uintptr_t>(g ? new GradientDefinition(*g) : nullptr),
                             u32(field::kGradientOptions));
            break;
        }
        case kCommandMove:
            copy->addCommand(type, u32(field::kX), u32(field::kY), u8(field::kMoveImplicit));
            break;
        case kCommandLine:
            copy->addCommand(type, u32(field::kX), u32(field::kY), u8(field::kLinePen));
            break;
        case kCommandCurve:
            copy->addCommand(type, u32(field::kX), u32(field::kY), u32(field::kAnchorX), u32(field::kAnchorY));
            break;
        case kCommandLineStyle: {
            const auto miter = static_cast<int32_t>(u16(field::kStyleMiter));
            // Raised before addCommand for the same reason as in lineStyle, which this replay
            // bypasses.
            if (miter > copy->m_largestMiterLimit)
                copy->m_largestMiterLimit = miter;
            copy->addCommand(type, u8(field::kStyleNoLine), u16(field::kStyleMiter), u16(field::kStyleFlags),
                             u16(field::kStyleWidth), u16(field::kStyleAlpha), u32(field::kStyleColour));
            break;
        }
        case kCommandBitmapFill: {
            const MATRIX* m = readField<MATRIX*>(record, field::kFillMatrix);
            const BitmapUserLink* link = readField<BitmapUserLink*>(record, field::kBitmapLink);
            BitmapUserLink* own = nullptr;
            if (link) {
                // The new link is made for target rather than for the source's owner. The two
                // settings the constructor does not take are copied separately.
                own = new BitmapUserLink(link->bitmap(), target, link->source(), link->holdsUse());
                own->pixelSnapping = link->pixelSnapping;
                own->smoothing = link->smoothing;
            }
            copy->addCommand(type, u8(field::kFillLineFlag), u8(field::kBitmapClamp), u8(field::kBitmapSmooth),
                             reinterpret_cast<uintptr_t>(m ? new MATRIX(*m) : nullptr),
                             reinterpret_cast<uintptr_t>(own));
            break;
        }
        case kCommandShaderFill: {
            const MATRIX* m = readField<MATRIX*>(record, field::kFillMatrix);
            auto* shader = readField<DrawingShader*>(record, field::kShaderReference);
            // The shader is shared, so the copy needs a reference of its own to match the one its
            // record drops on release. The interpreters belong to a single record and are passed
            // as 0.
            if (shader)
                shader->addReference();
            copy->addCommand(type, u8(field::kFillLineFlag), reinterpret_cast<uintptr_t>(m ? new MATRIX(*m) : nullptr),
                             reinterpret_cast<uintptr_t>(shader), 0);
            break;
        }
        case kCommandPath:
            copy->addCommand(type, u32(field::kPathFirstCommand), u32(field::kPathEndCommand),
                             u32(field::kPathFirstCoordinate), u32(field::kPathEndCoordinate), u32(field::kPathWinding),
                             u32(field::kPathContinuation));
            break;
        case kCommandTriangles:
            copy->addCommand(type, u32(field::kTrianglesFirstVertex), u32(field::kTrianglesEndVertex),
                             u32(field::kTrianglesFirstIndex), u32(field::kTrianglesEndIndex),
                             u32(field::kTrianglesFirstUvt), u32(field::kTrianglesEndUvt),
                             u32(field::kTrianglesCulling));
            break;
        // Covers the types without arguments, where the type is all there is to copy.
        default:
            copy->addCommand(type);
            break;
        }
    }
    return copy;
}
