#include "api/display/BitmapDataObject.h"

#include "api/display/ShaderBitmapTarget.h"
#include "api/filters/FilterCanvas.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRGB.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/SBitmapCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvane {

using bitmap_pixels::PixelArea;
using bitmap_pixels::PixelView;

namespace {

constexpr int32_t kIllegalOperationErrorClassId = 0;
constexpr int32_t kNotImplemented = 1001;
constexpr int32_t kNormalBlendMode = 1;
// The version-10 rule when no player is there to ask.
constexpr int32_t kBitmapSideLimit = 8192;
constexpr int64_t kBitmapByteLimit = 0x3FFFFFF;

BitmapChangeListener* g_bitmapChangeListener = nullptr;
BitmapFilterApplier* g_bitmapFilterApplier = nullptr;

PixelArea areaOf(const SRECT& r)
{
    return {r.xmin, r.ymin, r.xmax, r.ymax};
}

SRECT srectOf(const PixelArea& a)
{
    return {a.x0, a.x1, a.y0, a.y1};
}

SRECT rectOfArgument(RectangleObject* rect)
{
    SRECT r;
    RectangleObject::getSRECT(rect, &r);
    return r;
}

// A Point's position truncated toward zero.
void pointOfArgument(PointObject* point, int32_t* x, int32_t* y)
{
    *x = saturatingTruncateToInt32(point->slots.x);
    *y = saturatingTruncateToInt32(point->slots.y);
}

// The colour transform record of a ColorTransform: multipliers × 256 and
// offsets, each truncated, as 16-bit values.
ColorTransform colorTransformOf(const ColorTransformObject* object)
{
    const auto& s = object->slots;
    auto mul = [](double v) { return static_cast<int16_t>(saturatingTruncateToInt32(v * 256)); };
    auto add = [](double v) { return static_cast<int16_t>(saturatingTruncateToInt32(v)); };
    ColorTransform t {};
    t.aMul = mul(s.alphaMultiplier);
    t.rMul = mul(s.redMultiplier);
    t.gMul = mul(s.greenMultiplier);
    t.bMul = mul(s.blueMultiplier);
    t.aAdd = add(s.alphaOffset);
    t.rAdd = add(s.redOffset);
    t.gAdd = add(s.greenOffset);
    t.bAdd = add(s.blueOffset);
    if (t.aMul != 256 || t.rMul != 256 || t.gMul != 256 || t.bMul != 256)
        t.flags |= kColorTransformHasMultipliers;
    if (t.aAdd || t.rAdd || t.gAdd || t.bAdd)
        t.flags |= kColorTransformHasAddends;
    // The pixel code reads the multipliers only with their flag.
    if (!(t.flags & kColorTransformHasMultipliers))
        t.aMul = t.rMul = t.gMul = t.bMul = 256;
    return t;
}

// A bitmap of 32-bit pixels, filled with the stored form of fillColor.
SBitmapCore* newPixelBitmap(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    auto* bitmap = new SBitmapCore();
    if (!bitmap->allocatePixels(kArgb32, width, height, nullptr, false, true)) {
        delete bitmap;
        return nullptr;
    }
    bitmap->hasAlpha = transparent ? 1 : 0;
    bitmap->lockedPixels = bitmap->pixels;
    new SBitmapCoreRef(bitmap);
    PixelView view {reinterpret_cast<uint32_t*>(bitmap->pixels), bitmap->rowBytes / 4, width, height, transparent};
    bitmap_pixels::fill(view, view.whole(), bitmap_pixels::storedForm(fillColor, transparent));
    return bitmap;
}

PixelView viewOf(SBitmapCore* bitmap)
{
    if (!bitmap || !bitmap->pixels)
        return {};
    return {reinterpret_cast<uint32_t*>(bitmap->pixels), bitmap->rowBytes / 4, bitmap->m_width, bitmap->m_height,
            bitmap->hasAlpha != 0};
}

// ArgumentError 2005 with "0" and the type.
[[noreturn]] void throwBitmapIncorrectType(Toplevel* toplevel, const char* type)
{
    AvmCore* core = toplevel->core();
    ErrorClass::throwError(toplevel->argumentErrorClass(), BitmapDataObject::kIncorrectType,
                           core->newStringFromUtf8CString("0"), core->newStringFromUtf8CString(type));
}

SBitmapCore* readBitmapOf(ScriptObject* object)
{
    return static_cast<BitmapDataObject*>(object)->bitmap();
}

// The filter objects' way to BitmapData objects (the displacement map).
class BitmapDataFilterAccess final : public FilterBitmapAccess {
public:
    SBitmapCore* pixelStoreOf(BitmapDataObject* bitmapData) override { return bitmapData->bitmap(); }
    BitmapDataObject* newBitmapDataOver(PlayerToplevel* toplevel, SBitmapCore* store) override
    {
        return BitmapDataClass::createForBitmap(toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId),
                                                store);
    }
};

BitmapDataFilterAccess g_bitmapDataFilterAccess;

// Shader jobs' way to the pixels of a BitmapData target. The store's rows
// run top-down; a job writes them on the main thread when it hands its
// result back, so describing the pixels is all the locking they need.
class BitmapDataShaderTarget final : public ShaderBitmapTarget {
public:
    bool prepare(ScriptObject* bitmapData, ShaderBitmapPixels* out) override { return describe(bitmapData, out); }
    bool lock(ScriptObject* bitmapData, ShaderBitmapPixels* out) override { return describe(bitmapData, out); }
    void unlock(ScriptObject* bitmapData) override
    {
        static_cast<BitmapDataObject*>(bitmapData)->markWrittenWhole();
    }

private:
    static bool describe(ScriptObject* bitmapData, ShaderBitmapPixels* out)
    {
        SBitmapCore* bitmap = static_cast<BitmapDataObject*>(bitmapData)->bitmap();
        if (!bitmap || !bitmap->pixels || bitmap->rowBytes <= 0)
            return false;
        out->pixels = bitmap->pixels;
        out->rowBytes = bitmap->rowBytes;
        out->width = bitmap->m_width;
        out->height = bitmap->m_height;
        out->bottomUp = false;
        return true;
    }
};

BitmapDataShaderTarget g_bitmapDataShaderTarget;

// Filters reach a bitmap's pixels through their core records: the record
// grows the source rectangle and filters the source canvas into this one.
// An object that is not a filter is refused (error 2077 from the natives).
class BitmapDataFilterApplier final : public BitmapFilterApplier {
public:
    bool growBounds(ScriptObject* filter, const SRECT& sourceRect, const SRECT& sourceBounds, SRECT* out) override
    {
        SurfaceFilter* record = recordOf(filter);
        if (!record)
            return false;
        record->growBounds(sourceBounds, sourceRect, out, 1, FilterScale {});
        return true;
    }

    bool apply(ScriptObject* filter, const PixelView& source, const SRECT& sourceRect, const PixelView& dest,
               const SRECT& outputRect, int32_t contentVersion) override
    {
        SurfaceFilter* record = recordOf(filter);
        if (!record || !source.pixels || !dest.pixels)
            return false;
        FilterCanvas sourceCanvas = canvasOf(source);
        FilterCanvas destCanvas = canvasOf(dest);
        // One bitmap as both: the filters see one canvas and read a copy.
        Canvas* from = source.pixels == dest.pixels ? static_cast<Canvas*>(&destCanvas) : &sourceCanvas;
        FilterContext context;
        context.contentVersion = contentVersion;
        return record->applyToSurface(from, sourceRect, &destCanvas, outputRect, {0, source.width, 0, source.height},
                                      FilterScale {}, context);
    }

private:
    static SurfaceFilter* recordOf(ScriptObject* filter)
    {
        auto* object = dynamic_cast<BitmapFilterObject*>(filter);
        if (!object)
            return nullptr;
        object->prepareFilter();
        return object->surfaceFilter();
    }

    static FilterCanvas canvasOf(const PixelView& view)
    {
        return FilterCanvas(view.pixels, view.stride, view.width, view.height,
                            view.transparent ? FilterCanvas::kPremultipliedFormat : FilterCanvas::kOpaqueFormat);
    }
};

BitmapDataFilterApplier g_bitmapDataFilterApplier;

}  // namespace

// ---- Class

BitmapDataClass::BitmapDataClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    PlayerToplevel::setBitmapCoreReader(&readBitmapOf);
    FilterBitmapAccess::install(&g_bitmapDataFilterAccess);
    ShaderBitmapTarget::install(&g_bitmapDataShaderTarget);
    BitmapDataObject::setFilterApplier(&g_bitmapDataFilterApplier);
}

ScriptObject* BitmapDataClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<BitmapDataObject>(ivtable, prototype);
}

ShaderBitmapTarget* BitmapDataClass::shaderTarget()
{
    return &g_bitmapDataShaderTarget;
}

BitmapDataObject* BitmapDataClass::createForBitmap(ClassClosure* cls, SBitmapCore* bitmap)
{
    auto* object = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    bitmap->addUser();
    object->setBitmap(bitmap);
    return object;
}

// ---- Object

BitmapDataObject::BitmapDataObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    rectSetEmpty(&m_changed);
}

BitmapDataObject::~BitmapDataObject()
{
    setBitmap(nullptr);
}

uint64_t BitmapDataObject::bytesUsed() const
{
    uint64_t bytes = EventDispatcherObject::bytesUsed();
    if (m_bitmap)
        bytes += static_cast<uint64_t>(m_bitmap->m_width) * static_cast<uint64_t>(m_bitmap->m_height) * 4;
    return bytes;
}

void BitmapDataObject::setChangeListener(BitmapChangeListener* listener)
{
    g_bitmapChangeListener = listener;
}

void BitmapDataObject::setFilterApplier(BitmapFilterApplier* applier)
{
    g_bitmapFilterApplier = applier;
}

bool BitmapDataObject::isValidSize(AvmCore* core, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    CorePlayer* player = static_cast<PlayerAvmCore*>(core)->corePlayer();
    if (player)
        return player->isValidBitmapSize(width, height);
    return width < kBitmapSideLimit && height < kBitmapSideLimit &&
           static_cast<int64_t>(width) * height * 4 <= kBitmapByteLimit;
}

void BitmapDataObject::setBitmap(SBitmapCore* bitmap)
{
    SBitmapCore* old = m_bitmap;
    m_bitmap = bitmap;
    updateMemoryAccounting();
    if (old)
        old->releaseUser();
}

void BitmapDataObject::updateMemoryAccounting()
{
    // The pixels of the bitmap this object owns count as the collector's
    // external memory while they exist.
    const uint64_t bytes = m_bitmap && m_bitmap->pixels ? static_cast<uint64_t>(m_bitmap->bufferBytes()) : 0;
    if (bytes == m_accountedBytes)
        return;
    // The object's own collector: the core may be gone when the collector
    // finalizes the objects still alive at its end.
    Krgc::GC* collector = Krgc::GC::GetGC(this);
    if (bytes > m_accountedBytes)
        collector->signalExternalAlloc(static_cast<size_t>(bytes - m_accountedBytes));
    else
        collector->signalExternalFree(static_cast<size_t>(m_accountedBytes - bytes));
    m_accountedBytes = bytes;
}

PixelView BitmapDataObject::view() const
{
    return viewOf(m_bitmap);
}

SRECT BitmapDataObject::takeChangedRect()
{
    const SRECT r = m_changed;
    rectSetEmpty(&m_changed);
    return r;
}

void BitmapDataObject::throwInvalid() const
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidBitmapData);
}

void BitmapDataObject::checkUsable() const
{
    // A bitmap decoded from a movie's tag (a loaded image, a library bitmap)
    // may have no pixels yet, or have had them freed by the bitmap cache:
    // they are decoded again. Disposing such a bitmap drops it altogether.
    if (m_bitmap && !m_bitmap->pixels && m_bitmap->movieData)
        m_bitmap->ensurePixels();
    if (!m_bitmap || !m_bitmap->pixels)
        throwInvalid();
}

SRECT BitmapDataObject::wholeRect() const
{
    return {0, m_bitmap ? m_bitmap->m_width : 0, 0, m_bitmap ? m_bitmap->m_height : 0};
}

void BitmapDataObject::markChanged(const SRECT& rect)
{
    if (rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return;
    if (rectIsEmpty(&m_changed))
        m_changed = rect;
    else
        m_changed = {std::min(m_changed.xmin, rect.xmin), std::max(m_changed.xmax, rect.xmax),
                     std::min(m_changed.ymin, rect.ymin), std::max(m_changed.ymax, rect.ymax)};
    if (g_bitmapChangeListener)
        g_bitmapChangeListener->bitmapChanged(this, rect);
}

void BitmapDataObject::markWhole()
{
    markChanged(wholeRect());
}

void BitmapDataObject::markArea(const PixelArea& area)
{
    if (!area.empty())
        markChanged(srectOf(area));
}

void BitmapDataObject::checkCopyArguments(BitmapDataObject* source, RectangleObject* sourceRect,
                                          PointObject* destPoint)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(source ? source->toAtom() : kNullObjectAtom, "sourceBitmapData");
    top->checkNullArgument(sourceRect ? sourceRect->toAtom() : kNullObjectAtom, "sourceRect");
    top->checkNullArgument(destPoint ? destPoint->toAtom() : kNullObjectAtom, "destPoint");
    source->checkUsable();
}

// ---- Construction, size and life

void BitmapDataObject::ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    SBitmapCore* bitmap = nullptr;
    if (isValidSize(core(), width, height))
        bitmap = newPixelBitmap(width, height, transparent, fillColor);
    if (!bitmap)
        throwInvalid();
    setBitmap(bitmap);
}

int32_t BitmapDataObject::get_width()
{
    checkUsable();
    return m_bitmap->m_width;
}

int32_t BitmapDataObject::get_height()
{
    checkUsable();
    return m_bitmap->m_height;
}

bool BitmapDataObject::get_transparent()
{
    checkUsable();
    return m_bitmap->hasAlpha != 0;
}

void BitmapDataObject::lock()
{
    checkUsable();
    m_locked = true;
}

void BitmapDataObject::unlock(RectangleObject* changeRect)
{
    checkUsable();
    m_locked = false;
    markChanged(changeRect ? rectOfArgument(changeRect) : wholeRect());
}

void BitmapDataObject::dispose()
{
    if (!m_bitmap)
        return;
    if (m_bitmap->movieData) {
        // The pixels of a movie's bitmap are shared with its character and
        // would be decoded again on the next read: this object lets go of
        // the bitmap instead (the Bitmaps that show it then show nothing),
        // whether or not its pixels were decoded yet.
        const SRECT whole = wholeRect();
        setBitmap(nullptr);
        markChanged(whole);
        return;
    }
    if (!m_bitmap->pixels)
        return;
    markWhole();
    m_bitmap->deleteMipLevels();
    m_bitmap->releasePixels(true);
    m_bitmap->lockedPixels = nullptr;
    updateMemoryAccounting();
}

BitmapDataObject* BitmapDataObject::clone()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ScriptObject* made =
        top->constructWithSignature(top->resolveClassById(PlayerToplevel::kBitmapDataClassId), "ii", 1, 1);
    auto* copy = static_cast<BitmapDataObject*>(made);
    const PixelView from = view();
    if (!from.pixels)
        throwInvalid();
    SBitmapCore* bitmap = newPixelBitmap(from.width, from.height, from.transparent, 0);
    if (!bitmap)
        throwInvalid();
    const PixelView to = viewOf(bitmap);
    for (int32_t y = 0; y < from.height; ++y)
        std::copy(from.row(y), from.row(y) + from.width, to.row(y));
    copy->setBitmap(bitmap);
    return copy;
}

// ---- Single pixels

uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y)
{
    return getPixel32(x, y) & 0x00FFFFFF;
}

uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y)
{
    checkUsable();
    const PixelView v = view();
    if (x < 0 || y < 0 || x >= v.width || y >= v.height)
        return 0;
    return bitmap_pixels::scriptForm(v.at(x, y), v.transparent);
}

void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color)
{
    checkUsable();
    const PixelView v = view();
    if (x < 0 || y < 0 || x >= v.width || y >= v.height)
        return;
    uint32_t& pixel = v.at(x, y);
    if (v.transparent)
        pixel = colorScaleChannels(color | 0xFF000000u, static_cast<int32_t>(pixel >> 24));
    else
        pixel = color | 0xFF000000u;
    if (!m_locked && g_bitmapChangeListener)
        markChanged({x, x + 1, y, y + 1});
}

void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color)
{
    checkUsable();
    const PixelView v = view();
    if (x < 0 || y < 0 || x >= v.width || y >= v.height)
        return;
    v.at(x, y) = bitmap_pixels::storedForm(color, v.transparent);
    if (!m_locked && g_bitmapChangeListener)
        markChanged({x, x + 1, y, y + 1});
}

// ---- Areas

void BitmapDataObject::fillRect(RectangleObject* rect, uint32_t color)
{
    checkUsable();
    PlayerToplevel::of(toplevel())->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    const PixelView v = view();
    const SRECT r = rectOfArgument(rect);
    bitmap_pixels::fill(v, areaOf(r), bitmap_pixels::storedForm(color, v.transparent));
    markChanged(r);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color)
{
    checkUsable();
    const PixelView v = view();
    const uint32_t stored = v.transparent ? bitmap_pixels::premultiply(color) : color;
    PixelArea changed;
    if (bitmap_pixels::floodFill(v, x, y, stored, &changed))
        markArea(changed);
}

void BitmapDataObject::colorTransform(RectangleObject* rect, ColorTransformObject* colorTransform)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    top->checkNullArgument(colorTransform ? colorTransform->toAtom() : kNullObjectAtom, "colorTransform");
    const SRECT r = rectOfArgument(rect);
    bitmap_pixels::applyColorTransform(view(), areaOf(r), colorTransformOf(colorTransform));
    markChanged(r);
}

void BitmapDataObject::scroll(int32_t x, int32_t y)
{
    checkUsable();
    bitmap_pixels::scroll(view(), x, y);
    markWhole();
}

ByteArrayObject* BitmapDataObject::getPixels(RectangleObject* rect)
{
    checkUsable();
    PlayerToplevel::of(toplevel())->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    const PixelView v = view();
    const PixelArea a = bitmap_pixels::clip(areaOf(rectOfArgument(rect)), v.width, v.height);
    auto* cls = static_cast<ByteArrayClass*>(toplevel()->byteArrayClass());
    ByteArrayObject* bytes = cls->newByteArray();
    ByteArray& out = bytes->byteArray();
    for (int32_t y = a.y0; y < a.y1; ++y) {
        for (int32_t x = a.x0; x < a.x1; ++x)
            out.writeU32(bitmap_pixels::scriptForm(v.at(x, y), v.transparent));
    }
    return bytes;
}

void BitmapDataObject::setPixels(RectangleObject* rect, ByteArrayObject* inputByteArray)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    top->checkNullArgument(inputByteArray ? inputByteArray->toAtom() : kNullObjectAtom, "inputByteArray");
    const PixelView v = view();
    const PixelArea a = bitmap_pixels::clip(areaOf(rectOfArgument(rect)), v.width, v.height);
    ByteArray& in = inputByteArray->byteArray();
    // Every read goes through the array's own bounded read (EOFError 2030
    // when fewer than four bytes remain, nothing consumed); every write
    // stays inside the clipped area. Rows written before the data ran out
    // stay written, and nothing is marked then.
    for (int32_t y = a.y0; y < a.y1; ++y) {
        uint32_t* row = v.row(y);
        for (int32_t x = a.x0; x < a.x1; ++x)
            row[x] = bitmap_pixels::storedForm(in.readU32(), v.transparent);
    }
    markArea(a);
}

void BitmapDataObject::_getVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height)
{
    checkUsable();
    auto* out = static_cast<UIntVectorObject*>(vector);
    const PixelView v = view();
    // The compiled caller clipped the area; it is clipped again so that no
    // call can read outside the pixels or write past the vector.
    const PixelArea a = bitmap_pixels::clip({x, y, x + std::max(width, 0), y + std::max(height, 0)}, v.width, v.height);
    uint32_t index = 0;
    for (int32_t row = a.y0; row < a.y1; ++row) {
        for (int32_t col = a.x0; col < a.x1; ++col)
            out->setElement(index++, bitmap_pixels::scriptForm(v.at(col, row), v.transparent));
    }
}

void BitmapDataObject::_setVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height)
{
    checkUsable();
    auto* in = static_cast<UIntVectorObject*>(vector);
    const PixelView v = view();
    const PixelArea a = bitmap_pixels::clip({x, y, x + std::max(width, 0), y + std::max(height, 0)}, v.width, v.height);
    const uint32_t available = in->get_length();
    uint32_t index = 0;
    for (int32_t row = a.y0; row < a.y1 && index < available; ++row) {
        for (int32_t col = a.x0; col < a.x1 && index < available; ++col)
            v.at(col, row) = bitmap_pixels::storedForm(in->getElement(index++), v.transparent);
    }
    markArea(a);
}

// ---- Source to destination

void BitmapDataObject::copyPixels(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  PointObject* destPoint, BitmapDataObject* alphaBitmapData, PointObject* alphaPoint,
                                  bool mergeAlpha)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    const PixelView dest = view();
    const PixelView source = sourceBitmapData->view();
    PixelView alpha;
    bitmap_pixels::CopyArgs args;
    args.source = &source;
    args.sourceArea = areaOf(rectOfArgument(sourceRect));
    pointOfArgument(destPoint, &args.destX, &args.destY);
    if (alphaBitmapData) {
        alphaBitmapData->checkUsable();
        alpha = alphaBitmapData->view();
        if (alpha.width >= 1 && alpha.height >= 1 && alpha.transparent) {
            args.alpha = &alpha;
            if (alphaPoint)
                pointOfArgument(alphaPoint, &args.alphaX, &args.alphaY);
        }
    }
    args.mergeAlpha = mergeAlpha;
    markArea(bitmap_pixels::copyPixels(dest, args));
}

void BitmapDataObject::copyChannel(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   PointObject* destPoint, uint32_t sourceChannel, uint32_t destChannel)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    int32_t dx, dy;
    pointOfArgument(destPoint, &dx, &dy);
    markArea(bitmap_pixels::copyChannel(view(), sourceBitmapData->view(), areaOf(rectOfArgument(sourceRect)), dx, dy,
                                        sourceChannel, destChannel));
}

void BitmapDataObject::merge(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                             uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
                             uint32_t alphaMultiplier)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    int32_t dx, dy;
    pointOfArgument(destPoint, &dx, &dy);
    markArea(bitmap_pixels::merge(view(), sourceBitmapData->view(), areaOf(rectOfArgument(sourceRect)), dx, dy,
                                  redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier));
}

void BitmapDataObject::paletteMap(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  PointObject* destPoint, ArrayObject* redArray, ArrayObject* greenArray,
                                  ArrayObject* blueArray, ArrayObject* alphaArray)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    std::vector<uint32_t> storage(4 * 256, 0);
    const uint32_t* tables[4] = {};
    ArrayObject* arrays[4] = {redArray, greenArray, blueArray, alphaArray};
    for (int c = 0; c < 4; ++c) {
        if (!arrays[c])
            continue;
        uint32_t* table = storage.data() + 256 * c;
        const uint32_t n = std::min<uint32_t>(256, arrays[c]->getLength());
        for (uint32_t i = 0; i < n; ++i)
            table[i] = static_cast<uint32_t>(core()->atomToInt32(arrays[c]->getUintProperty(i)));
        tables[c] = table;
    }
    int32_t dx, dy;
    pointOfArgument(destPoint, &dx, &dy);
    markArea(bitmap_pixels::paletteMap(view(), sourceBitmapData->view(), areaOf(rectOfArgument(sourceRect)), dx, dy,
                                       tables));
}

uint32_t BitmapDataObject::threshold(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                     PointObject* destPoint, String* operation, uint32_t thresholdValue,
                                     uint32_t color, uint32_t mask, bool copySource)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(operation ? operation->toAtom() : kNullObjectAtom, "operationStr");
    static constexpr const char* kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
    int32_t code = -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (operation->equalsLatin1(kOperations[i]))
            code = i;
    }
    if (code < 0)
        throwBitmapIncorrectType(toplevel(), "Operation");
    int32_t dx, dy;
    pointOfArgument(destPoint, &dx, &dy);
    PixelArea written;
    const uint32_t count =
        bitmap_pixels::threshold(view(), sourceBitmapData->view(), areaOf(rectOfArgument(sourceRect)), dx, dy, code,
                                 thresholdValue, bitmap_pixels::premultiply(color), mask, copySource, &written);
    markArea(written);
    return count;
}

int32_t BitmapDataObject::pixelDissolve(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                        PointObject* destPoint, int32_t randomSeed, int32_t numPixels,
                                        uint32_t fillColor)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    PlayerToplevel::of(toplevel())->checkNonNegative(numPixels, "numPixels");
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->corePlayer();
    const bool premultiplied = !player || player->currentVersion() > 9;
    const uint32_t fill = premultiplied ? bitmap_pixels::premultiply(fillColor) : fillColor;
    int32_t dx, dy;
    pointOfArgument(destPoint, &dx, &dy);
    PixelArea written;
    const int32_t next = bitmap_pixels::pixelDissolve(view(), sourceBitmapData->view(), sourceBitmapData == this,
                                                      areaOf(rectOfArgument(sourceRect)), dx, dy, randomSeed,
                                                      numPixels, fill, &written);
    markArea(written);
    return next;
}

// ---- Filters

void BitmapDataObject::applyFilter(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   PointObject* destPoint, ScriptObject* filter)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(sourceBitmapData ? sourceBitmapData->toAtom() : kNullObjectAtom, "sourceBitmapData");
    top->checkNullArgument(sourceRect ? sourceRect->toAtom() : kNullObjectAtom, "sourceRect");
    top->checkNullArgument(destPoint ? destPoint->toAtom() : kNullObjectAtom, "destPoint");
    top->checkNullArgument(filter ? filter->toAtom() : kNullObjectAtom, "filterObject");
    sourceBitmapData->checkUsable();
    const PixelView source = sourceBitmapData->view();
    const SRECT r = rectOfArgument(sourceRect);
    const SRECT bounds {0, source.width, 0, source.height};
    int32_t px, py;
    pointOfArgument(destPoint, &px, &py);
    SRECT g;
    if (!g_bitmapFilterApplier || !g_bitmapFilterApplier->growBounds(filter, r, bounds, &g))
        ErrorClass::throwError(top->resolveClassById(kIllegalOperationErrorClassId), kFilterFailed);
    const int32_t dx = g.xmin - r.xmin, dy = g.ymin - r.ymin;
    const SRECT d {dx + px, px + g.xmax - r.xmin, dy + py, py + g.ymax - r.ymin};
    const SRECT output {d.xmin + dx, d.xmax + dx, d.ymin + dy, d.ymax + dy};
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->corePlayer();
    const int32_t version = player ? player->currentVersion() : 10;
    if (!g_bitmapFilterApplier->apply(filter, source, r, view(), output, version))
        ErrorClass::throwError(top->resolveClassById(kIllegalOperationErrorClassId), kFilterFailed);
    markChanged(d);
}

RectangleObject* BitmapDataObject::generateFilterRect(RectangleObject* sourceRect, ScriptObject* filter)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(sourceRect ? sourceRect->toAtom() : kNullObjectAtom, "sourceRect");
    top->checkNullArgument(filter ? filter->toAtom() : kNullObjectAtom, "filterObject");
    const SRECT whole = wholeRect();
    const PixelArea clipped = bitmap_pixels::intersect(areaOf(rectOfArgument(sourceRect)), areaOf(whole));
    SRECT g;
    if (!g_bitmapFilterApplier || !g_bitmapFilterApplier->growBounds(filter, srectOf(clipped), whole, &g))
        ErrorClass::throwError(top->resolveClassById(kIllegalOperationErrorClassId), kFilterFailed);
    return static_cast<RectangleObject*>(top->newRectangle(g.xmin, g.ymin, g.xmax - g.xmin, g.ymax - g.ymin));
}

// ---- Generators

void BitmapDataObject::noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions,
                             bool grayScale)
{
    checkUsable();
    low = std::min(low, 255u);
    high = low > high ? low : std::min(high, 255u);
    bitmap_pixels::noise(view(), randomSeed, low, high, channelOptions, grayScale);
    markWhole();
}

void BitmapDataObject::perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                                   bool fractalNoise, uint32_t channelOptions, bool grayScale, ArrayObject* offsets)
{
    checkUsable();
    if (numOctaves >= 256)
        numOctaves = 255;
    std::vector<double> ox(numOctaves + 1, 0.0), oy(numOctaves + 1, 0.0);
    if (offsets) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        const uint32_t n = std::min(offsets->getLength(), numOctaves);
        for (uint32_t i = 0; i < n; ++i) {
            const Atom element = offsets->getUintProperty(i);
            if (!top->isPoint(element))
                continue;
            const auto* point = static_cast<PointObject*>(atomToObject(element));
            ox[i] = point->slots.x;
            oy[i] = point->slots.y;
        }
    }
    bitmap_pixels::PerlinArgs args;
    args.baseX = baseX;
    args.baseY = baseY;
    args.octaves = numOctaves;
    args.randomSeed = randomSeed;
    args.stitch = stitch;
    args.fractalNoise = fractalNoise;
    args.channelOptions = channelOptions;
    args.grayScale = grayScale;
    args.offsetX = ox.data();
    args.offsetY = oy.data();
    if (bitmap_pixels::perlinNoise(view(), args))
        markWhole();
}

// ---- Queries

RectangleObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor)
{
    checkUsable();
    const PixelView v = view();
    if (v.transparent)
        color = bitmap_pixels::premultiply(color);
    PixelArea found;
    if (!bitmap_pixels::colorBounds(v, mask, color, findColor, &found))
        return nullptr;
    return static_cast<RectangleObject*>(
        PlayerToplevel::of(toplevel())->newRectangle(found.x0, found.y0, found.width(), found.height()));
}

bool BitmapDataObject::hitTest(PointObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                               PointObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(firstPoint ? firstPoint->toAtom() : kNullObjectAtom, "firstPoint");
    int32_t fx, fy;
    pointOfArgument(firstPoint, &fx, &fy);
    firstAlphaThreshold = std::min(firstAlphaThreshold, 255u);
    const PixelView v = view();
    if (top->isRectangle(secondObject)) {
        const SRECT r = rectOfArgument(static_cast<RectangleObject*>(atomToObject(secondObject)));
        return bitmap_pixels::anyAlphaAtLeast(v, {r.xmin - fx, r.ymin - fy, r.xmax - fx, r.ymax - fy},
                                              firstAlphaThreshold);
    }
    if (top->isPoint(secondObject)) {
        int32_t px, py;
        pointOfArgument(static_cast<PointObject*>(atomToObject(secondObject)), &px, &py);
        return bitmap_pixels::anyAlphaAtLeast(v, {px - fx, py - fy, px - fx + 1, py - fy + 1}, firstAlphaThreshold);
    }
    SBitmapCore* other = top->bitmapCoreFromArgument(secondObject);
    top->checkNullArgument(secondBitmapDataPoint ? secondBitmapDataPoint->toAtom() : kNullObjectAtom,
                           "secondBitmapDataPoint");
    int32_t sx, sy;
    pointOfArgument(secondBitmapDataPoint, &sx, &sy);
    return bitmap_pixels::hitTestViews(v, fx, fy, firstAlphaThreshold, viewOf(other), sx, sy,
                                       std::min(secondAlphaThreshold, 255u));
}

ScriptObject* BitmapDataObject::histogram(RectangleObject* hRect)
{
    checkUsable();
    const PixelView v = view();
    const PixelArea area = hRect ? areaOf(rectOfArgument(hRect)) : v.whole();
    std::vector<double> counts(4 * 256, 0.0);
    bitmap_pixels::histogram(v, area, reinterpret_cast<double(*)[256]>(counts.data()));
    Toplevel* top = toplevel();
    DoubleVectorClass* numbers = DoubleVectorClass::of(top);
    ObjectVectorObject* result = VectorClass::of(top)->newVector(numbers, 4);
    for (uint32_t c = 0; c < 4; ++c) {
        DoubleVectorObject* channel = numbers->newVector(256);
        for (uint32_t i = 0; i < 256; ++i)
            channel->setElement(i, counts[c * 256 + i]);
        result->setElement(c, channel->toAtom());
    }
    return result;
}

Atom BitmapDataObject::compare(BitmapDataObject* otherBitmapData)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(otherBitmapData ? otherBitmapData->toAtom() : kNullObjectAtom, "otherBitmapData");
    otherBitmapData->checkUsable();
    const PixelView a = view();
    const PixelView b = otherBitmapData->view();
    if (a.width != b.width)
        return core()->intToAtom(-3);
    if (a.height != b.height)
        return core()->intToAtom(-4);
    if (!bitmap_pixels::differ(a, b, nullptr))
        return core()->intToAtom(0);
    SBitmapCore* difference = newPixelBitmap(a.width, a.height, true, 0);
    if (!difference)
        throwInvalid();
    const PixelView d = viewOf(difference);
    bitmap_pixels::differ(a, b, &d);
    BitmapDataObject* made =
        BitmapDataClass::createForBitmap(top->resolveClassById(PlayerToplevel::kBitmapDataClassId), difference);
    // The new object holds its own use; the making one is let go of.
    difference->ref->release(false);
    return made->toAtom();
}

// ---- Drawing

void BitmapDataObject::draw(ScriptObject* source, MatrixObject* matrix, ColorTransformObject* colorTransform,
                            String* blendMode, RectangleObject* clipRect, bool smoothing)
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    const Atom sourceAtom = source ? source->toAtom() : kNullObjectAtom;
    if (!top->isBitmapData(sourceAtom)) {
        // Drawing a display object's node into pixels belongs to the
        // display-list renderer, which script bitmaps do not reach yet: such
        // a source raises Error 1001 naming the method.
        if (top->isDisplayObject(sourceAtom))
            ErrorClass::throwError(toplevel()->errorClass(), kNotImplemented,
                                   core()->newStringFromUtf8CString("zinth.display::BitmapData/draw"));
        throwBitmapIncorrectType(toplevel(), "IBitmapDrawable");
    }
    auto* sourceData = static_cast<BitmapDataObject*>(source);
    sourceData->checkUsable();
    bitmap_pixels::DrawArgs args;
    if (matrix) {
        const auto& m = matrix->slots;
        auto twips = [](double v) { return std::isfinite(v) ? saturatingTruncateToInt32(v * 20) : 0; };
        args.a = m.a;
        args.b = m.b;
        args.c = m.c;
        args.d = m.d;
        args.tx = twips(m.tx) / 20.0;
        args.ty = twips(m.ty) / 20.0;
    }
    ColorTransform transform {};
    if (colorTransform) {
        transform = colorTransformOf(colorTransform);
        args.colorTransform = &transform;
    }
    if (blendMode) {
        // Unknown names raise ArgumentError 2008; "normal" draws without a
        // blend mode.
        const int32_t code = top->blendModeFromString(blendMode);
        if (code != kNormalBlendMode)
            args.blendMode = static_cast<uint8_t>(code);
    }
    const SRECT clip = clipRect ? rectOfArgument(clipRect) : wholeRect();
    args.clip = areaOf(clip);
    args.smoothing = smoothing;
    // A bitmap drawn into itself reads a copy.
    const PixelView dest = view();
    PixelView from = sourceData->view();
    std::vector<uint32_t> copy;
    if (sourceData == this) {
        copy.resize(static_cast<size_t>(from.width) * from.height);
        for (int32_t y = 0; y < from.height; ++y)
            std::copy(from.row(y), from.row(y) + from.width, copy.data() + static_cast<size_t>(y) * from.width);
        from.pixels = copy.data();
        from.stride = from.width;
    }
    markArea(bitmap_pixels::drawBitmap(dest, from, args));
}

}  // namespace tolvane
