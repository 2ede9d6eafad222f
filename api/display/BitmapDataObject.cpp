/*
 * Carries out the BitmapData natives over a counted pixel store. A typical native checks the
 * store, turns its geometry arguments into integer rectangles and points, lets the store or a
 * canvas function do the pixel work, and reports the changed rectangle. The store may share a
 * library symbol's image for as long as it is just read; pixelCanvas and ownPixels give it a
 * canvas of its own first. Reports go through markChanged to the store and through notifyChanged
 * to the object's gathered rectangle and the global listener. The class constructor installs the
 * hooks through which filters, shader jobs, hit tests and display nodes reach these pixels.
 */
#include "api/display/BitmapDataObject.h"

#include "api/display/ShaderBitmapTarget.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "api/filters/FilterObjects.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/SRGB.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/display/node/SObject.h"
#include "player/display/surfaces/DisplayObjectDraw.h"
#include "player/security/SecurityContext.h"
#include "api/display/DisplayObject.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapUserLink.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/PixelFormats.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SpanCompositing.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"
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
// The blend code for which draw leaves the blend stack empty.
constexpr int32_t kNormalBlendMode = 1;
// The version-10 rule when no player is there to ask.
constexpr int32_t kBitmapSideLimit = 8192;
// A 4096 by 4096 bitmap needs 67,108,864 bytes, one more than this limit, and is refused; 4096 by
// 4095 passes.
constexpr int64_t kBitmapByteLimit = 0x3FFFFFF;

// Global to the program, not kept per player, and not owned here. Both stay null until installed,
// so their users test them before each call.
BitmapChangeListener* g_bitmapChangeListener = nullptr;
BitmapFilterApplier* g_bitmapFilterApplier = nullptr;

// The two rectangle types order their members differently: SRECT is xmin, xmax, ymin, ymax, while
// PixelArea is x0, y0, x1, y1. A 5 by 6 area at (10, 20) is {10, 15, 20, 26} as SRECT and {10, 20,
// 15, 26} as PixelArea, so the braces must not be copied from one to the other.
PixelArea areaOf(const SRECT& r)
{
    return {r.xmin, r.ymin, r.xmax, r.ymax};
}

SRECT srectOf(const PixelArea& a)
{
    return {a.x0, a.x1, a.y0, a.y1};
}

// Callers deal with a null rectangle first, by raising an error or by choosing the whole bitmap.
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
    // A multiplier of 0.5 becomes 128 and 1.0 becomes 256, the identity that the flag test below
    // compares with.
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
    // The test looks at the truncated values: a multiplier of 1.002 has become 256 and counts as
    // no multiplier at all.
    if (t.aMul != 256 || t.rMul != 256 || t.gMul != 256 || t.bMul != 256)
        t.flags |= kColorTransformHasMultipliers;
    if (t.aAdd || t.rAdd || t.gAdd || t.bAdd)
        t.flags |= kColorTransformHasAddends;
    // The pixel code reads the multipliers only with their flag.
    if (!(t.flags & kColorTransformHasMultipliers))
        t.aMul = t.rMul = t.gMul = t.bMul = 256;
    return t;
}

// The player's services to the bitmap cores; none without a player.
RasterPlayerServices* playerOf(AvmCore* core)
{
    CorePlayer* player = static_cast<PlayerAvmCore*>(core)->corePlayer();
    return player ? static_cast<RasterPlayerServices*>(player) : nullptr;
}

SPOINT pointOf(PointObject* point)
{
    SPOINT p;
    pointOfArgument(point, &p.x, &p.y);
    return p;
}

// The view of a core's own canvas; null pixels without one.
PixelView viewOf(const SBitmapCore* bitmap)
{
    // A store that still shares a library image has no canvas, so it yields an empty view here as
    // well. The stride counts pixels, not bytes, and is negative for a bottom-up canvas.
    if (!bitmap || !bitmap->bits || !bitmap->bitmapPixels)
        return {};
    return {bitmap->bitmapPixels, bitmap->rowStep, bitmap->bits->width(), bitmap->bits->height(),
            bitmap->bits->pixelFormat() == kPixelFormatArgb32KeepAlpha};
}

// The natives' pixel operations go to the player's render workers.
RenderWorkerPool* workersOf(SBitmapCore* bitmap)
{
    return bitmapWorkers(bitmap ? bitmap->player : nullptr);
}

// ArgumentError 2005 with "0" and the type.
[[noreturn]] void throwBitmapIncorrectType(Toplevel* toplevel, const char* type)
{
    AvmCore* core = toplevel->core();
    ErrorClass::throwError(toplevel->argumentErrorClass(), BitmapDataObject::kIncorrectType,
                           core->newStringFromUtf8CString("0"), core->newStringFromUtf8CString(type));
}

// For hit tests against another BitmapData: its pixels, of its own.
SBitmapCore* readBitmapOf(ScriptObject* object)
{
    // The cast is unchecked, so the object must already be known to be a BitmapData. Reading
    // through ownPixels copies a shared library image first, and gives null when no pixels are
    // left.
    return static_cast<BitmapDataObject*>(object)->ownPixels();
}

// The filter objects' way to BitmapData objects (the displacement map).
class BitmapDataFilterAccess final : public FilterBitmapAccess {
public:
    SBitmapCore* pixelStoreOf(BitmapDataObject* bitmapData) override
    {
        // The store with pixels of its own, or the store left by dispose.
        bitmapData->ownPixels();
        // After the call above, bitmap() finds a canvas and returns the object's own store instead
        // of the shared library image. The result of ownPixels is not used, because it is null
        // after dispose while the store still exists.
        return bitmapData->bitmap();
    }
    // createForBitmap adds a use for the new object, so the caller keeps the use it had and must
    // still release it.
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
    // Describes the pixels by their lowest address and a positive row length, with a separate flag
    // for the row order. Gives false, leaving the output untouched, when the object has no pixels,
    // as after dispose.
    static bool describe(ScriptObject* bitmapData, ShaderBitmapPixels* out)
    {
        // Taking the object's own pixels detaches a shared library image, so that a job does not
        // write into the symbol's image.
        SBitmapCore* bitmap = static_cast<BitmapDataObject*>(bitmapData)->ownPixels();
        if (!bitmap || !bitmap->bitmapPixels || bitmap->rowStep == 0)
            return false;
        const int32_t height = bitmap->bits->height();
        const bool bottomUp = bitmap->rowStep < 0;
        // The first row in memory: row 0, or the last row of a bottom-up
        // canvas.
        uint32_t* first = bottomUp ? bitmap->bitmapPixels + static_cast<ptrdiff_t>(height - 1) * bitmap->rowStep
                                   : bitmap->bitmapPixels;
        out->pixels = reinterpret_cast<uint8_t*>(first);
        // With three rows and a rowStep of -4, the lowest address lies 8 pixels before row 0, and
        // each row is 16 bytes long.
        out->rowBytes = (bottomUp ? -bitmap->rowStep : bitmap->rowStep) * static_cast<int32_t>(sizeof(uint32_t));
        out->width = bitmap->bits->width();
        out->height = height;
        out->bottomUp = bottomUp;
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
        // The record takes the bounds before the rectangle, the reverse of this method's order.
        // Both are SRECT, so the compiler would not notice a swap.
        record->growBounds(sourceBounds, sourceRect, out, 1, FilterScale {});
        return true;
    }

    bool apply(ScriptObject* filter, const PixelView& source, const SRECT& sourceRect, const PixelView& dest,
               const SRECT& outputRect, int32_t contentVersion) override
    {
        SurfaceFilter* record = recordOf(filter);
        if (!record || !source.pixels || !dest.pixels)
            return false;
        // Each view gets its own canvas object even when both describe the same bitmap; the
        // comparison of the pixel pointers below detects that case and passes one canvas twice.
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
    // The dynamic cast turns any object that is not a filter, and null too, into a null record,
    // which both callers report as false.
    static SurfaceFilter* recordOf(ScriptObject* filter)
    {
        auto* object = dynamic_cast<BitmapFilterObject*>(filter);
        if (!object)
            return nullptr;
        // Runs before the record is handed out, on each request. One applyFilter call passes here
        // twice, once to grow the bounds and once to apply.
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

// A bitmap's users are display nodes: the node of a Bitmap, whose record
// carries its link, gathers the changed rectangle in the link and is marked
// as a bitmap node; a node whose drawing paints with the bitmap is marked
// changed.
void bitmapUserChanged(void* user, const SRECT& rect)
{
    // The users a store keeps are untyped pointers; this cast holds as long as display nodes are
    // what gets registered as users.
    auto* node = static_cast<SObject*>(user);
    SCharacter* record = node->character;
    // The type is tested before the union member is read, since other character types keep
    // different data in the same place.
    if (record && record->m_type == SCharacter::kBitmapObject) {
        if (auto* link = static_cast<BitmapUserLink*>(record->u.bitmapObject.userLink))
            link->addDirtyRect(rect);
        // The node is marked even when its record has no link yet; only the rectangle is lost
        // then.
        node->setDirty(SObject::BitmapChanged);
        return;
    }
    node->setDirty(SObject::Changed);
}

const BitmapUserAnswers kBitmapUserAnswers = {bitmapUserChanged};

}  // namespace

// ---- Class

BitmapDataClass::BitmapDataClass(VTable* cvtable) : ClassClosure(cvtable)
{
    // The hooks are global, so constructing the class again for another toplevel installs the same
    // pointers once more. Until the first construction, the filter natives fail with kFilterFailed
    // because no applier is there.
    installPlainPrototype();
    PlayerToplevel::setBitmapCoreReader(&readBitmapOf);
    FilterBitmapAccess::install(&g_bitmapDataFilterAccess);
    ShaderBitmapTarget::install(&g_bitmapDataShaderTarget);
    BitmapDataObject::setFilterApplier(&g_bitmapDataFilterApplier);
    BitmapUserAnswers::installed() = &kBitmapUserAnswers;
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
    // Makes the object without running ctor, so neither the size check nor the library symbol
    // lookup takes place. The caller must adopt the store itself if its memory is to be accounted
    // for.
    auto* object = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    // setBitmap takes over one use. Adding it here leaves the caller's own use intact; a caller
    // that made the store just for this object releases its use afterwards, as compare does.
    bitmap->addUser();
    object->setBitmap(bitmap);
    return object;
}

// ---- Object

BitmapDataObject::BitmapDataObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // notifyChanged relies on the empty state to take the first rectangle as it is instead of
    // joining it with leftovers.
    rectSetEmpty(&m_changed);
}

BitmapDataObject::~BitmapDataObject()
{
    // Gives back the one use this object holds; the store lives on if others still use it.
    setBitmap(nullptr);
}

uint64_t BitmapDataObject::bytesUsed() const
{
    uint64_t bytes = EventDispatcherObject::bytesUsed();
    // Counts four bytes a pixel, also while the image is shared: 100 by 50 adds 20,000. The
    // factors are widened before the multiplication so that the product is formed in 64 bits.
    if (m_bitmap)
        bytes += static_cast<uint64_t>(m_bitmap->width()) * static_cast<uint64_t>(m_bitmap->height()) * 4;
    return bytes;
}

// Null ends the reports to the listener; the object's own rectangle keeps gathering.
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
    // Zero and negative sides are refused before the player is asked, so its own rule sees
    // positive sizes.
    if (width <= 0 || height <= 0)
        return false;
    CorePlayer* player = static_cast<PlayerAvmCore*>(core)->corePlayer();
    if (player)
        return player->isValidBitmapSize(width, height);
    // The side limit itself is excluded: 8192 by 1 is refused, while 8191 by 2048 needs 67,100,672
    // bytes and passes both tests.
    return width < kBitmapSideLimit && height < kBitmapSideLimit &&
           static_cast<int64_t>(width) * height * 4 <= kBitmapByteLimit;
}

// Takes over one use of the store from the caller, which must hold it, and releases the use of the
// store held before. Null just lets go of the present one.
void BitmapDataObject::setBitmap(SBitmapCore* bitmap)
{
    if (bitmap && !bitmap->isBitmapData) {
        // A library character's image: a core shares it (taking a use of
        // its own) and the use handed over goes back.
        auto* sharing = new SBitmapCore(SBitmapCore::FromCharacter {}, playerOf(core()), bitmap);
        bitmap->releaseUser();
        bitmap = sharing;
        adopt(bitmap);
        // The new core's first use was the one handed over.
    }
    // The field is switched before the old use goes back, so m_bitmap does not point at a store
    // that the release may have ended. Handing in the present store again works too: the use
    // handed over replaces the one released.
    SBitmapCore* old = m_bitmap;
    m_bitmap = bitmap;
    if (old)
        old->releaseUser();
}

// Ties a store to the collector for memory accounting. It belongs to each store that becomes an
// object's own: ctor, clone, compare and the sharing branch of setBitmap call it.
void BitmapDataObject::adopt(SBitmapCore* bitmap)
{
    // The object's own collector when there is no player: the core may be
    // gone when the collector finalizes the objects still alive at its end.
    if (!bitmap->collector)
        bitmap->collector = Krgc::GC::GetGC(this);
    bitmap->accountsMemory = 1;
    bitmap->updateMemoryAccounting();
}

// The store to read from. While the image is shared this is the library's image itself, which must
// not be written; writers go through ownPixels or pixelCanvas.
SBitmapCore* BitmapDataObject::bitmap() const
{
    if (m_bitmap && !m_bitmap->bits && m_bitmap->characterImage && m_bitmap->characterImage->image)
        return m_bitmap->characterImage->image;
    return m_bitmap;
}

// Gives the object pixels it may write, copying a shared library image at the first request. Later
// calls find the canvas and return at once. Null means there is no store or that it has lost its
// pixels.
SBitmapCore* BitmapDataObject::ownPixels()
{
    if (!m_bitmap)
        return nullptr;
    if (!m_bitmap->bits && m_bitmap->characterImage) {
        m_bitmap->detachCharacterImage();
        // The store has just gained a canvas of its own, so the memory reported for it has to be
        // brought up to date.
        m_bitmap->updateMemoryAccounting();
        // Who shows the shared image switches to the copy.
        notifyChanged(wholeRect());
    }
    return m_bitmap->bits ? m_bitmap : nullptr;
}

// Does not detach a shared image, so the view stays empty until the object has its own canvas. The
// natives here therefore call pixelCanvas before they ask for a view.
PixelView BitmapDataObject::view() const
{
    return viewOf(m_bitmap);
}

// Hands out the rectangle gathered since the last call and starts afresh, so a second call in a
// row gets an empty one.
SRECT BitmapDataObject::takeChangedRect()
{
    const SRECT r = m_changed;
    rectSetEmpty(&m_changed);
    return r;
}

// Does not return. The natives dereference m_bitmap right after checkUsable and depend on that.
void BitmapDataObject::throwInvalid() const
{
    ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidBitmapData);
}

// Enough for natives that only read the size or work from the shared image; those that need the
// pixels themselves call pixelCanvas.
void BitmapDataObject::checkUsable() const
{
    if (!m_bitmap || !m_bitmap->isReady())
        throwInvalid();
}

// The gate to the pixels: raises for an unusable bitmap and detaches a shared image. Many natives
// ignore the result and call it just for these two effects. After it returns, m_bitmap->bits is
// not null and view() has pixels.
Canvas* BitmapDataObject::pixelCanvas()
{
    checkUsable();
    SBitmapCore* own = ownPixels();
    if (!own)
        throwInvalid();
    return own->bits;
}

// Without a store the rectangle is empty, which markChanged and notifyChanged ignore.
SRECT BitmapDataObject::wholeRect() const
{
    return {0, m_bitmap ? m_bitmap->width() : 0, 0, m_bitmap ? m_bitmap->height() : 0};
}

// Reports a change made to the canvas directly: first to the store, if it has a canvas, then to
// the object's own rectangle and the listener. Where the store has already seen to its part, as in
// setPixel or draw, notifyChanged alone is called.
void BitmapDataObject::markChanged(const SRECT& rect)
{
    if (m_bitmap && m_bitmap->bits && rect.xmin < rect.xmax && rect.ymin < rect.ymax)
        m_bitmap->markChanged(rect);
    notifyChanged(rect);
}

void BitmapDataObject::notifyChanged(const SRECT& rect)
{
    // An empty rectangle still has a position; joined with the others it would stretch the
    // gathered area toward that position.
    if (rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return;
    // Keeps one bounding box, not a list: {0, 10, 0, 10} joined with {50, 60, 0, 5} becomes {0,
    // 60, 0, 10}, gap included. The listener is given just the new rectangle.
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

void BitmapDataObject::checkCopyArguments(BitmapDataObject* source, RectangleObject* sourceRect,
                                          PointObject* destPoint)
{
    // The order decides which error a script sees when several things are wrong: this bitmap
    // first, then the null arguments in their order, then the source bitmap. The source can be
    // asked only once it is known not to be null.
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(source ? source->toAtom() : kNullObjectAtom, "sourceBitmapData");
    top->checkNullArgument(sourceRect ? sourceRect->toAtom() : kNullObjectAtom, "sourceRect");
    top->checkNullArgument(destPoint ? destPoint->toAtom() : kNullObjectAtom, "destPoint");
    source->checkUsable();
}

// The part of this bitmap a copy from the source can have touched, for operations that do not
// report it themselves. Needs a canvas here, so the callers run pixelCanvas first.
SRECT BitmapDataObject::placedArea(Canvas* source, const SRECT& sourceRect, const SPOINT& destPoint)
{
    SRECT from = sourceRect;
    // The differences are taken in 64 bits because a rectangle from near the lowest to near the
    // highest int32 would overflow; narrow then clamps the far edges. A 50 by 50 rectangle placed
    // at (80, 10) gives x 80 to 130 and y 10 to 60, before the clip to both canvases.
    const int64_t w = int64_t {sourceRect.xmax} - sourceRect.xmin, h = int64_t {sourceRect.ymax} - sourceRect.ymin;
    auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    SRECT to {destPoint.x, narrow(destPoint.x + w), destPoint.y, narrow(destPoint.y + h)};
    // An empty source rectangle is answered before the clip; the empty result makes markChanged do
    // nothing.
    if (w < 1 || h < 1 || !clipCopyRects(source->width(), source->height(), m_bitmap->bits, &from, &to))
        return {0, 0, 0, 0};
    return to;
}

// ---- Construction, size and life

void BitmapDataObject::ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    RasterPlayerServices* player = playerOf(core());
    // A class bound to a library bitmap shares the symbol's image (the size
    // arguments are not used then).
    SCharacter* symbol = top ? top->findLibrarySymbolForClass(traits(), SCharacter::kBitmap) : nullptr;
    // A symbol without an image leaves this null, and the size arguments are used after all.
    SBitmapCore* image = symbol && symbol->m_type == SCharacter::kBitmap ? symbol->u.bitmap.bitmap : nullptr;
    SBitmapCore* bitmap = nullptr;
    if (image) {
        bitmap = new SBitmapCore(SBitmapCore::FromCharacter {}, player, image);
    } else if (isValidSize(core(), width, height)) {
        bitmap = new SBitmapCore(player, width, height, transparent, fillColor, true);
    }
    // A store that could not be set up has not been given to the object yet, so it is deleted
    // directly; deleting null is harmless. The object is then left without a store when the error
    // is raised.
    if (!bitmap || !bitmap->isReady()) {
        delete bitmap;
        throwInvalid();
    }
    adopt(bitmap);
    setBitmap(bitmap);
}

int32_t BitmapDataObject::get_width()
{
    checkUsable();
    return m_bitmap->width();
}

int32_t BitmapDataObject::get_height()
{
    checkUsable();
    return m_bitmap->height();
}

bool BitmapDataObject::get_transparent()
{
    checkUsable();
    if (m_bitmap->bits)
        return m_bitmap->bits->pixelFormat() == kPixelFormatArgb32KeepAlpha;
    // No canvas means the store still shares a library image, whose alpha flag answers. The
    // question alone does not cause a copy.
    return m_bitmap->characterImage->image->hasAlpha != 0;
}

// Two flags are set: m_locked makes setPixel and setPixel32 skip their notices, and
// changesDeferred tells the store. Locks do not nest; one unlock ends any number of them. The area
// operations still notify while the lock holds.
void BitmapDataObject::lock()
{
    checkUsable();
    m_locked = true;
    m_bitmap->changesDeferred = 1;
}

void BitmapDataObject::unlock(RectangleObject* changeRect)
{
    checkUsable();
    // Both flags are cleared before the change is marked, so that the report does not fall under
    // the lock it ends. Without a rectangle the whole bitmap counts as changed, even if nothing
    // was written.
    m_locked = false;
    m_bitmap->changesDeferred = 0;
    markChanged(changeRect ? rectOfArgument(changeRect) : wholeRect());
}

void BitmapDataObject::dispose()
{
    // A second dispose finds neither canvas nor shared image and does nothing, so no further
    // notice goes out.
    if (!m_bitmap || (!m_bitmap->bits && !m_bitmap->characterImage))
        return;
    // The size is taken before the pixels are released, because the notice needs it afterwards.
    const SRECT whole = wholeRect();
    m_bitmap->releaseBitmapData();
    m_bitmap->updateMemoryAccounting();
    // The Bitmaps that show it show nothing now.
    notifyChanged(whole);
}

// Copies from the store as it is, without detaching a shared image in this object. The copy is a
// plain BitmapData even when this object belongs to a subclass, and no script constructor runs for
// it.
BitmapDataObject* BitmapDataObject::clone()
{
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    auto* bitmap = new SBitmapCore(SBitmapCore::CloneOf {}, playerOf(core()), m_bitmap, false);
    if (!bitmap->isReady()) {
        delete bitmap;
        throwInvalid();
    }
    ClassClosure* cls = top->resolveClassById(PlayerToplevel::kBitmapDataClassId);
    auto* copy = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
    copy->adopt(bitmap);
    copy->setBitmap(bitmap);
    return copy;
}

// ---- Single pixels

uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y)
{
    // Drops the alpha byte: 0x80FF0000 is returned as 0x00FF0000.
    return getPixel32(x, y) & 0x00FFFFFF;
}

uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y)
{
    pixelCanvas();
    return m_bitmap->getPixel32(x, y);
}

void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color)
{
    pixelCanvas();
    m_bitmap->setPixel(x, y, color);
    // Coordinates outside the bitmap are filtered out so that they do not stretch the gathered
    // rectangle. A pixel at (3, 4) is reported as {3, 4, 4, 5}, the far edges being exclusive.
    // Under a lock, unlock reports instead.
    if (!m_locked && x >= 0 && y >= 0 && x < m_bitmap->width() && y < m_bitmap->height())
        notifyChanged({x, x + 1, y, y + 1});
}

void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color)
{
    pixelCanvas();
    m_bitmap->setPixel32(x, y, color);
    if (!m_locked && x >= 0 && y >= 0 && x < m_bitmap->width() && y < m_bitmap->height())
        notifyChanged({x, x + 1, y, y + 1});
}

// ---- Areas

void BitmapDataObject::fillRect(RectangleObject* rect, uint32_t color)
{
    // The bitmap is checked before the argument, so an unusable bitmap raises its own error even
    // when the rectangle is null too.
    Canvas* canvas = pixelCanvas();
    PlayerToplevel::of(toplevel())->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    const SRECT r = rectOfArgument(rect);
    // The canvas keeps colours in a form that depends on its transparency, so the script's colour
    // is converted first.
    canvas->clearRect(&r, bitmap_pixels::storedForm(color, view().transparent));
    markChanged(r);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color)
{
    Canvas* canvas = pixelCanvas();
    // The fill works on stored pixels, which hold premultiplied colour in a transparent bitmap, so
    // the new colour must be in the same form.
    const uint32_t stored = view().transparent ? bitmap_pixels::premultiply(color) : color;
    SRECT changed;
    rectSetEmpty(&changed);
    // The fill reports the last column and row it touched, while markChanged expects exclusive
    // edges. One filled pixel at (5, 5) comes back as {5, 5, 5, 5} and would count as empty
    // without the added 1.
    if (::floodFill(canvas, wholeRect(), x, y, stored, &changed))
        markChanged({changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1});
}

void BitmapDataObject::colorTransform(RectangleObject* rect, ColorTransformObject* colorTransform)
{
    Canvas* canvas = pixelCanvas();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    top->checkNullArgument(colorTransform ? colorTransform->toAtom() : kNullObjectAtom, "colorTransform");
    const SRECT r = rectOfArgument(rect);
    ::colorTransform(canvas, r, colorTransformOf(colorTransform), workersOf(m_bitmap));
    markChanged(r);
}

void BitmapDataObject::scroll(int32_t x, int32_t y)
{
    pixelCanvas();
    m_bitmap->scroll(x, y);
    // Marks everything whatever the offsets, also when both are zero.
    markWhole();
}

ByteArrayObject* BitmapDataObject::getPixels(RectangleObject* rect)
{
    pixelCanvas();
    PlayerToplevel::of(toplevel())->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    const PixelView v = view();
    // The rectangle is clipped before reading, so the array can be shorter than the script's
    // rectangle suggests: 20 columns asked for at x 90 of a 100-pixel-wide bitmap give 10 pixels,
    // or 40 bytes, a row. A rectangle wholly outside gives an empty array.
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
    pixelCanvas();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(rect ? rect->toAtom() : kNullObjectAtom, "rect");
    top->checkNullArgument(inputByteArray ? inputByteArray->toAtom() : kNullObjectAtom, "inputByteArray");
    const PixelView v = view();
    // Input is consumed for the clipped area alone. Data laid out for a rectangle that sticks out
    // of the bitmap is not skipped at the cut edge, so the following rows take up what was meant
    // for the part outside.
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
    if (!a.empty())
        markChanged(srectOf(a));
}

void BitmapDataObject::_getVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height)
{
    pixelCanvas();
    // The cast is unchecked; the compiled caller must pass a vector of uint. Negative sizes are
    // treated as zero below and give an empty area.
    auto* out = static_cast<UIntVectorObject*>(vector);
    const PixelView v = view();
    // The compiled caller clipped the area; it is clipped again so that no
    // call can read outside the pixels or write past the vector.
    const PixelArea a = bitmap_pixels::clip({x, y, x + std::max(width, 0), y + std::max(height, 0)}, v.width, v.height);
    // Counts the pixels of the clipped area without gaps, row by row, and so does not match the
    // position in the requested rectangle when that was cut.
    uint32_t index = 0;
    for (int32_t row = a.y0; row < a.y1; ++row) {
        for (int32_t col = a.x0; col < a.x1; ++col)
            out->setElement(index++, bitmap_pixels::scriptForm(v.at(col, row), v.transparent));
    }
}

void BitmapDataObject::_setVector(ScriptObject* vector, int32_t x, int32_t y, int32_t width, int32_t height)
{
    pixelCanvas();
    auto* in = static_cast<UIntVectorObject*>(vector);
    const PixelView v = view();
    const PixelArea a = bitmap_pixels::clip({x, y, x + std::max(width, 0), y + std::max(height, 0)}, v.width, v.height);
    // A vector that is too short ends the writing without an error, unlike setPixels. For a 4 by 4
    // area and 6 values, the first row and two pixels of the second are written. The whole clipped
    // area is still marked changed.
    const uint32_t available = in->get_length();
    uint32_t index = 0;
    for (int32_t row = a.y0; row < a.y1 && index < available; ++row) {
        for (int32_t col = a.x0; col < a.x1 && index < available; ++col)
            v.at(col, row) = bitmap_pixels::storedForm(in->getElement(index++), v.transparent);
    }
    if (!a.empty())
        markChanged(srectOf(a));
}

// ---- Source to destination

void BitmapDataObject::copyPixels(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  PointObject* destPoint, BitmapDataObject* alphaBitmapData, PointObject* alphaPoint,
                                  bool mergeAlpha)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    // Comes before the source's store is looked at. When a bitmap is copied into itself, the
    // detaching done here means that the source is read from the new canvas too, not from the
    // library image.
    Canvas* dest = pixelCanvas();
    Canvas* alpha = nullptr;
    SPOINT alphaAt {0, 0};
    if (alphaBitmapData) {
        alphaBitmapData->checkUsable();
        Canvas* canvas = alphaBitmapData->pixelCanvas();
        // An opaque alpha bitmap has no alpha to offer, and an empty one no pixels; either is
        // ignored and the copy goes on as if none had been given.
        if (canvas->width() >= 1 && canvas->height() >= 1 && canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha) {
            alpha = canvas;
            if (alphaPoint)
                alphaAt = pointOf(alphaPoint);
        }
    }
    // A source that still shares a library image is read from the image.
    SBitmapCore* source = sourceBitmapData->m_bitmap;
    // Unlike the other operations with a source, this one does not call pixelCanvas on it, so
    // using a library bitmap purely as a source costs no copy.
    SBitmapCore* image = !source->bits && source->characterImage ? source->characterImage->image : nullptr;
    CanvasAccess access = image ? CanvasAccess(image) : CanvasAccess(source->bits);
    SRECT written {0, 0, 0, 0};
    // The merge flag is passed inverted. The area actually written comes back in the last
    // rectangle, so placedArea is not needed here.
    access.copyPixels(dest, rectOfArgument(sourceRect), pointOf(destPoint), alpha, alpha ? &alphaAt : nullptr,
                      !mergeAlpha, &written, workersOf(m_bitmap));
    access.releaseBits();
    markChanged(written);
}

void BitmapDataObject::copyChannel(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   PointObject* destPoint, uint32_t sourceChannel, uint32_t destChannel)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    pixelCanvas();
    // Detaches a shared image in the source as well, since the store's operation takes a canvas.
    Canvas* source = sourceBitmapData->pixelCanvas();
    const SRECT r = rectOfArgument(sourceRect);
    const SPOINT at = pointOf(destPoint);
    m_bitmap->copyChannel(source, r, at, sourceChannel, destChannel);
    // The store does not say what it wrote, so the area is worked out again from the same source,
    // rectangle and point.
    markChanged(placedArea(source, r, at));
}

void BitmapDataObject::merge(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect, PointObject* destPoint,
                             uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
                             uint32_t alphaMultiplier)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    pixelCanvas();
    Canvas* source = sourceBitmapData->pixelCanvas();
    const SRECT r = rectOfArgument(sourceRect);
    const SPOINT at = pointOf(destPoint);
    m_bitmap->merge(source, r, at, redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier);
    markChanged(placedArea(source, r, at));
}

void BitmapDataObject::paletteMap(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                  PointObject* destPoint, ArrayObject* redArray, ArrayObject* greenArray,
                                  ArrayObject* blueArray, ArrayObject* alphaArray)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    Canvas* dest = pixelCanvas();
    Canvas* source = sourceBitmapData->pixelCanvas();
    // One block holds the four tables of 256 entries, the blue one starting at entry 512. It must
    // outlive the call below, as tables points into it.
    std::vector<uint32_t> storage(4 * 256, 0);
    const uint32_t* tables[4] = {};
    ArrayObject* arrays[4] = {redArray, greenArray, blueArray, alphaArray};
    for (int c = 0; c < 4; ++c) {
        // A missing array leaves its table pointer null, which is not the same as a table of
        // zeros.
        if (!arrays[c])
            continue;
        uint32_t* table = storage.data() + 256 * c;
        // A short array leaves its remaining entries at zero, and entries past 256 are ignored.
        const uint32_t n = std::min<uint32_t>(256, arrays[c]->getLength());
        for (uint32_t i = 0; i < n; ++i)
            table[i] = static_cast<uint32_t>(core()->atomToInt32(arrays[c]->getUintProperty(i)));
        tables[c] = table;
    }
    const SRECT r = rectOfArgument(sourceRect);
    const SPOINT at = pointOf(destPoint);
    // This runs on the source's store with the destination canvas as an argument, the opposite
    // direction from copyChannel and merge.
    sourceBitmapData->m_bitmap->paletteMap(dest, r, at, tables[0], tables[1], tables[2], tables[3]);
    markChanged(placedArea(source, r, at));
}

uint32_t BitmapDataObject::threshold(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                     PointObject* destPoint, String* operation, uint32_t thresholdValue,
                                     uint32_t color, uint32_t mask, bool copySource)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(operation ? operation->toAtom() : kNullObjectAtom, "operationStr");
    // The position in this list is the operation code given to the store, "<=" being 4, so the
    // order must not change.
    static constexpr const char* kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
    int32_t code = -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (operation->equalsLatin1(kOperations[i]))
            code = i;
    }
    // Raised before pixelCanvas is called, so a bad operation name neither changes pixels nor
    // detaches a shared image.
    if (code < 0)
        throwBitmapIncorrectType(toplevel(), "Operation");
    Canvas* dest = pixelCanvas();
    Canvas* source = sourceBitmapData->pixelCanvas();
    const SRECT r = rectOfArgument(sourceRect);
    const SPOINT at = pointOf(destPoint);
    const uint32_t count = sourceBitmapData->m_bitmap->threshold(dest, r, at, thresholdValue,
                                                                 bitmap_pixels::premultiply(color), mask, code,
                                                                 copySource);
    markChanged(placedArea(source, r, at));
    return count;
}

int32_t BitmapDataObject::pixelDissolve(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                        PointObject* destPoint, int32_t randomSeed, int32_t numPixels,
                                        uint32_t fillColor)
{
    checkCopyArguments(sourceBitmapData, sourceRect, destPoint);
    // Must come before the cast to unsigned below, which would turn -1 into more than four billion
    // pixels.
    PlayerToplevel::of(toplevel())->checkNonNegative(numPixels, "numPixels");
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->corePlayer();
    // Content of version 9 and below has its fill colour written as given; without a player the
    // newer rule applies.
    const bool premultiplied = !player || player->currentVersion() > 9;
    const uint32_t fill = premultiplied ? bitmap_pixels::premultiply(fillColor) : fillColor;
    Canvas* dest = pixelCanvas();
    Canvas* source = sourceBitmapData->pixelCanvas();
    SRECT written {0, 0, 0, 0};
    // The result goes back to the script, which passes it as the seed of the next call to continue
    // the dissolve where this one stopped.
    const int32_t next = ::pixelDissolve(source, rectOfArgument(sourceRect), dest, pointOf(destPoint), randomSeed,
                                         static_cast<uint32_t>(numPixels), fill, &written);
    markChanged(written);
    return next;
}

// ---- Filters

void BitmapDataObject::applyFilter(BitmapDataObject* sourceBitmapData, RectangleObject* sourceRect,
                                   PointObject* destPoint, ScriptObject* filter)
{
    // Does the checks of checkCopyArguments itself, because the null test of the filter has to
    // come before the test of the source's pixels.
    checkUsable();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(sourceBitmapData ? sourceBitmapData->toAtom() : kNullObjectAtom, "sourceBitmapData");
    top->checkNullArgument(sourceRect ? sourceRect->toAtom() : kNullObjectAtom, "sourceRect");
    top->checkNullArgument(destPoint ? destPoint->toAtom() : kNullObjectAtom, "destPoint");
    top->checkNullArgument(filter ? filter->toAtom() : kNullObjectAtom, "filterObject");
    sourceBitmapData->checkUsable();
    const SRECT r = rectOfArgument(sourceRect);
    const SRECT bounds {0, sourceBitmapData->m_bitmap->width(), 0, sourceBitmapData->m_bitmap->height()};
    int32_t px, py;
    pointOfArgument(destPoint, &px, &py);
    SRECT g;
    // Runs before either bitmap is detached, so an object that is not a filter raises the error
    // with both bitmaps as they were.
    if (!g_bitmapFilterApplier || !g_bitmapFilterApplier->growBounds(filter, r, bounds, &g))
        ErrorClass::throwError(top->resolveClassById(kIllegalOperationErrorClassId), kFilterFailed);
    // d is the grown rectangle moved so that the source rectangle's corner falls on destPoint. If
    // {10, 20, 10, 20} grows by 3 on each side to {7, 23, 7, 23}, dx and dy are -3, and with
    // destPoint (100, 50) d is {97, 113, 47, 63}, 16 by 16 pixels.
    const int32_t dx = g.xmin - r.xmin, dy = g.ymin - r.ymin;
    const SRECT d {dx + px, px + g.xmax - r.xmin, dy + py, py + g.ymax - r.ymin};
    const SRECT output {d.xmin + dx, d.xmax + dx, d.ymin + dy, d.ymax + dy};
    CorePlayer* player = static_cast<PlayerAvmCore*>(core())->corePlayer();
    const int32_t version = player ? player->currentVersion() : 10;
    // Both objects need their own canvas before the views are taken; a view of a shared image has
    // no pixels, and the applier would refuse it.
    sourceBitmapData->pixelCanvas();
    pixelCanvas();
    if (!g_bitmapFilterApplier->apply(filter, sourceBitmapData->view(), r, view(), output, version))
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
    // The rectangle is cut to the bitmap first, whereas applyFilter passes its rectangle on as
    // given. The result may still reach outside: a whole 100 by 100 bitmap grown by 3 a side gives
    // x -3 and width 106. Only the size is needed, so a shared image stays shared.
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
    pixelCanvas();
    // low is limited first, then high is raised to it, so the range is never reversed: 200 and 100
    // become 200 and 200, while 300 and 400 become 255 and 255.
    low = std::min(low, 255u);
    high = low > high ? low : std::min(high, 255u);
    m_bitmap->noise(wholeRect(), randomSeed, low, high, channelOptions, grayScale);
    markWhole();
}

void BitmapDataObject::perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                                   bool fractalNoise, uint32_t channelOptions, bool grayScale, ArrayObject* offsets)
{
    pixelCanvas();
    if (numOctaves >= 256)
        numOctaves = 255;
    // The extra entry keeps both arrays from being empty for zero octaves. The cap above also
    // keeps the addition from wrapping to zero.
    std::vector<double> ox(numOctaves + 1, 0.0), oy(numOctaves + 1, 0.0);
    if (offsets) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        const uint32_t n = std::min(offsets->getLength(), numOctaves);
        for (uint32_t i = 0; i < n; ++i) {
            const Atom element = offsets->getUintProperty(i);
            // An element that is not a Point leaves its octave at offset zero; the elements after
            // it keep their own octaves. Octaves beyond the end of the array have zero offsets as
            // well.
            if (!top->isPoint(element))
                continue;
            const auto* point = static_cast<PointObject*>(atomToObject(element));
            ox[i] = point->slots.x;
            oy[i] = point->slots.y;
        }
    }
    if (m_bitmap->perlinNoise(wholeRect(), baseX, baseY, numOctaves, randomSeed, stitch, fractalNoise, channelOptions,
                              grayScale, ox.data(), oy.data()))
        markWhole();
}

// ---- Queries

RectangleObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor)
{
    Canvas* canvas = pixelCanvas();
    // The search compares stored pixels, so for a transparent bitmap the colour is brought into
    // premultiplied form. The mask is used as given.
    if (canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha)
        color = bitmap_pixels::premultiply(color);
    SRECT found;
    // Finding nothing gives null, not an empty rectangle, so scripts must test the result.
    if (!::getColorBoundsRect(canvas, wholeRect(), mask, color, &found, findColor) || found.xmax <= found.xmin ||
        found.ymax <= found.ymin)
        return nullptr;
    return static_cast<RectangleObject*>(PlayerToplevel::of(toplevel())->newRectangle(
        found.xmin, found.ymin, found.xmax - found.xmin, found.ymax - found.ymin));
}

bool BitmapDataObject::hitTest(PointObject* firstPoint, uint32_t firstAlphaThreshold, Atom secondObject,
                               PointObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold)
{
    pixelCanvas();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(firstPoint ? firstPoint->toAtom() : kNullObjectAtom, "firstPoint");
    const SPOINT first = pointOf(firstPoint);
    firstAlphaThreshold = std::min(firstAlphaThreshold, 255u);
    // The kind of the second object is tried in a fixed order: Rectangle, Point, then whatever
    // bitmapCoreFromArgument accepts. The first two ignore the second point and threshold.
    if (top->isRectangle(secondObject))
        return m_bitmap->hitTestRect(firstAlphaThreshold, first,
                                     rectOfArgument(static_cast<RectangleObject*>(atomToObject(secondObject))));
    if (top->isPoint(secondObject))
        return m_bitmap->hitTestPoint(firstAlphaThreshold, first,
                                      pointOf(static_cast<PointObject*>(atomToObject(secondObject))));
    SBitmapCore* other = top->bitmapCoreFromArgument(secondObject);
    // The second point is required just for a bitmap, and is checked after the object itself.
    top->checkNullArgument(secondBitmapDataPoint ? secondBitmapDataPoint->toAtom() : kNullObjectAtom,
                           "secondBitmapDataPoint");
    return m_bitmap->hitTestBitmap(firstAlphaThreshold, first, other, std::min(secondAlphaThreshold, 255u),
                                   pointOf(secondBitmapDataPoint));
}

ScriptObject* BitmapDataObject::histogram(RectangleObject* hRect)
{
    pixelCanvas();
    const PixelView v = view();
    // No rectangle means the whole bitmap.
    const PixelArea area = hRect ? areaOf(rectOfArgument(hRect)) : v.whole();
    // A flat block that is viewed as four rows of 256: value 255 of the last channel is entry
    // 1023. Each row becomes one inner vector of the result, in the same order.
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
    pixelCanvas();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    top->checkNullArgument(otherBitmapData ? otherBitmapData->toAtom() : kNullObjectAtom, "otherBitmapData");
    otherBitmapData->pixelCanvas();
    SBitmapCore* other = otherBitmapData->m_bitmap;
    // The results are of different types: -3 for a different width, -4 for a different height, 0
    // for equal bitmaps, otherwise a new BitmapData. Width is tested first, so -3 is also the
    // answer when both sides differ.
    if (m_bitmap->width() != other->width())
        return core()->intToAtom(-3);
    if (m_bitmap->height() != other->height())
        return core()->intToAtom(-4);
    SBitmapCore* difference = m_bitmap->compare(other);
    if (!difference)
        return core()->intToAtom(0);
    BitmapDataObject* made =
        BitmapDataClass::createForBitmap(top->resolveClassById(PlayerToplevel::kBitmapDataClassId), difference);
    // createForBitmap does not adopt the store, so its memory accounting is turned on here.
    made->adopt(difference);
    // The new object holds its own use; the making one is let go of.
    difference->releaseUser();
    return made->toAtom();
}

// ---- Drawing

void BitmapDataObject::draw(ScriptObject* source, MatrixObject* matrix, ColorTransformObject* colorTransform,
                            String* blendMode, RectangleObject* clipRect, bool smoothing)
{
    pixelCanvas();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    const Atom sourceAtom = source ? source->toAtom() : kNullObjectAtom;
    const bool displayObject = top->isDisplayObject(sourceAtom);
    // The type is settled before the unchecked cast below, which treats a source that is not a
    // display object as a BitmapData.
    if (!top->isBitmapData(sourceAtom) && !displayObject)
        throwBitmapIncorrectType(toplevel(), "IBitmapDrawable");
    auto* sourceData = displayObject ? nullptr : static_cast<BitmapDataObject*>(source);
    if (sourceData)
        sourceData->checkUsable();
    DrawTransform transform;
    // Twips (20 a pixel): the translation is truncated to whole twips.
    if (matrix) {
        const auto& m = matrix->slots;
        // A translation of 1.26 pixels is 25.2 twips and becomes 25, that is 1.25 pixels. NaN and
        // infinities become zero.
        auto twips = [](double v) { return std::isfinite(v) ? saturatingTruncateToInt32(v * 20) : 0; };
        transform.matrix.form = kMatrixFormFloat;
        matrixSet(&transform.matrix, m.a, m.b, m.c, m.d, twips(m.tx), twips(m.ty));
    } else {
        transform.matrix.form = kMatrixFormFloat;
        matrixSet(&transform.matrix, 1, 0, 0, 1, 0, 0);
    }
    transform.colorTransform = colorTransform ? colorTransformOf(colorTransform) : kIdentityColorTransform;
    if (blendMode) {
        // Unknown names raise ArgumentError 2008; "normal" draws without a
        // blend mode.
        const int32_t code = top->blendModeFromString(blendMode);
        if (code != kNormalBlendMode) {
            transform.blendStack.count = 1;
            transform.blendStack.modes[0] = static_cast<uint8_t>(code);
        }
    }
    // Without a clip rectangle the limit is the whole of this bitmap, not the size of the source.
    const SRECT clip = clipRect ? rectOfArgument(clipRect) : wholeRect();
    if (displayObject) {
        // This path marks its own changes from what was really drawn, so the notice at the end is
        // skipped.
        drawDisplayObject(static_cast<DisplayObject*>(source), transform, clip);
        return;
    }
    // A bitmap drawn into itself reads a copy.
    SBitmapCore* from = sourceData->m_bitmap;
    SBitmapCore* copy = nullptr;
    // The copy belongs to this call and is deleted once the drawing is done; for other sources the
    // pointer stays null and the delete does nothing.
    if (sourceData == this) {
        copy = new SBitmapCore(SBitmapCore::CloneOf {}, m_bitmap->player, m_bitmap, false);
        from = copy;
    }
    m_bitmap->drawBitmap(from, transform, clip, smoothing, contentScaleFactor());
    delete copy;
    // The core marked what changed; the listeners hear of the clip.
    notifyChanged(clip);
}

namespace {

// Lets the draw ask for the security context of each node it meets. A node without a script object
// has none and gives null.
SecurityContext* displayObjectContext(SObject* node, void*)
{
    DisplayObject* object = DisplayObject::ofNode(node);
    return object ? object->objectSecurityContext() : nullptr;
}

}  // namespace

void BitmapDataObject::drawDisplayObject(DisplayObject* source, const DrawTransform& transform, const SRECT& clip)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    SObject* node = source->node();
    // A display object without a node draws nothing and raises no error.
    if (!node)
        return;
    coreplayer::DisplayObjectDrawRequest request;
    request.canvas = pixelCanvas();
    request.clip = clip;
    const MATRIX& m = transform.matrix;
    request.a = matrixGetA(&m);
    request.b = matrixGetB(&m);
    request.c = matrixGetC(&m);
    request.d = matrixGetD(&m);
    // The translation stays in twips, as draw prepared it.
    request.tx = m.tx;
    request.ty = m.ty;
    request.colorTransform = transform.colorTransform;
    // With an empty blend stack the request keeps its own default mode.
    if (transform.blendStack.count)
        request.blendMode = transform.blendStack.modes[0];
    CorePlayer* player = source->corePlayer();
    request.fallbackList = player ? player->mainDisplayList() : nullptr;
    request.context = top->getActiveSecurityContext();
    request.query = displayObjectContext;
    SRECT changed;
    coreplayer::DrawAccessFailure failure;
    // -5 means that access to some content was refused; failure then holds the error code and the
    // address for the message. The error is raised before anything is marked as changed.
    if (coreplayer::displayObjectDraw(request, node, &changed, &failure) == -5) {
        SecurityContext* caller = request.context;
        top->throwSecurityViolation(failure.code, "BitmapData.draw", caller ? caller->urlText() : "",
                                    failure.url.c_str());
    }
    // The marked area is what the draw reports, not the clip, so a draw that touches nothing sends
    // no notice.
    if (!rectIsEmpty(&changed))
        markChanged(changed);
}

}  // namespace tolvane
