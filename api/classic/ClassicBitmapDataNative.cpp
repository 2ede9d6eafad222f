/*
 * Implements the script-visible methods of classic BitmapData objects over SBitmapCore. Calls
 * enter at bitmapDataNative, which sends construction and library loading to their own functions,
 * presets the result to a failure code, finds the object's bitmap and hands over to runMethod.
 * That looks the method index up in kMethods, checks the argument count, obtains a writable canvas
 * where the row asks for one and runs the body. Bodies convert arguments, call the core operation,
 * report the altered area through markChanged and set call->result. The object holds its bitmap as
 * native data, and releaseClassicBitmap gives it back.
 */
#include "api/classic/ClassicBitmapNatives.h"

#include "api/classic/ClassicFilterNatives.h"
#include "api/display/BitmapPixels.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/natives/ClassicHelpers.h"
#include "player/classic/natives/NativeArguments.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicCallArguments.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "player/display/node/SObject.h"
#include "player/display/surfaces/DisplayObjectDraw.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/DrawTransform.h"
#include "render/software/PixelFormats.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/bitmapdata/BitmapWork.h"
#include "render/surfaces/bitmapdata/CanvasAccess.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace classicbitmaps {

namespace {

using classicnatives::integerOf;
using classicnatives::numberOf;
using tolvane::bitmap_pixels::premultiply;
using tolvane::bitmap_pixels::storedForm;

// Method indexes that name more than one operation's arguments.
enum : uintptr_t {
    kConstructor = 0,
    kDispose = 22,
    kGenerateFilterRect = 23,
    kLoadLibraryBitmap = 40,
    kWidth = 100,
    kHeight = 102,
    kBounds = 104,
    kTransparent = 106,
};

// Upper bound on octaves for perlinNoise, which sizes its offset arrays from it. Raising it grows
// both stack arrays; the clamp on the script's argument has to keep using the same constant, or
// the loop over the octaves could run past their end.
constexpr int32_t kMaxOctaves = 30;
// One entry for each value an 8-bit channel can hold, 0 to 255.
constexpr int32_t kPaletteEntries = 256;

using Arguments = ClassicCallArguments;

// An unchecked downcast: it relies on the player behind a call being a CorePlayer, and nothing
// here tests that.
CorePlayer* corePlayerOf(NativeCallInfo* call)
{
    return static_cast<CorePlayer*>(call->player);
}

// A null canvas counts as opaque. The answer also decides how colours must be prepared: canvases
// of this format hold premultiplied pixels, so callers convert a script colour before writing it
// or comparing with it.
bool isTransparent(const Canvas* canvas)
{
    return canvas && canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha;
}

// The bitmap's own canvas: a bitmap that still shares a library image gets
// pixels of its own first (as every pixel method of the ActionScript 3
// BitmapData does). Null when there are none.
Canvas* ownCanvas(SBitmapCore* bitmap)
{
    // A call can change the bitmap: detaching replaces the shared image with private pixels, and
    // the memory figure is refreshed straight after because the bitmap now has storage of its own.
    // This applies to source bitmaps too, so methods that merely want to look at a source should
    // avoid it when the shared image will do.
    if (!bitmap)
        return nullptr;
    if (!bitmap->bits && bitmap->characterImage && bitmap->isBitmapData) {
        bitmap->detachCharacterImage();
        bitmap->updateMemoryAccounting();
    }
    // Bits without storage count as no canvas, so a non-null return can be drawn to at once.
    return bitmap->bits && bitmap->bits->hasStorage() ? bitmap->bits : nullptr;
}

// The security context of a timeline's movie (null: none known).
SecurityContext* movieContextOf(ScriptThread* thread)
{
    // A missing thread becomes a null movie, so the lookup is still made and the callers need no
    // test of their own.
    return tolvane::PlayerAvmCore::movieSecurityContext(thread ? thread->m_movie.value() : nullptr);
}

// A node's content context for the draw's access check: its timeline's movie.
SecurityContext* nodeMovieContext(SObject* node, void*)
{
    // The signature is that of the query callback in the draw request; the second parameter is
    // user data and is not needed here.
    return node ? movieContextOf(node->thread.value()) : nullptr;
}

SRECT wholeOf(const SBitmapCore* bitmap)
{
    // SRECT lists xmin, xmax, ymin, ymax, not corner pairs, and its maxima are exclusive. A bitmap
    // of 100 by 50 gives {0, 100, 0, 50}.
    return {0, bitmap->width(), 0, bitmap->height()};
}

// Callers may pass an empty rectangle when nothing was written, and a bitmap without bits: both
// are ignored. So a body can report its area without testing it first, and a zeroed "written"
// rectangle means no change.
void markChanged(SBitmapCore* bitmap, const SRECT& rect)
{
    if (bitmap->bits && rect.xmin < rect.xmax && rect.ymin < rect.ymax)
        bitmap->markChanged(rect);
}

// Where a source rectangle lands at a point of the destination, clipped as
// the copies clip it; empty when nothing lands.
SRECT placedArea(Canvas* source, Canvas* destination, const SRECT& sourceRect, const SPOINT& destPoint)
{
    SRECT from = sourceRect;
    // The sizes are taken in 64 bits because script can supply extreme coordinates: xmax near
    // INT32_MAX with a negative xmin would overflow a 32-bit subtraction.
    const int64_t w = int64_t {sourceRect.xmax} - sourceRect.xmin;
    const int64_t h = int64_t {sourceRect.ymax} - sourceRect.ymin;
    auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The far edges are pinned to the 32-bit range. For example, source {10, 30, 0, 5} placed at
    // (4, 6) gives w = 20 and h = 5, so "to" starts as {4, 24, 6, 11} before clipCopyRects trims
    // it against both canvases.
    SRECT to {destPoint.x, narrow(destPoint.x + w), destPoint.y, narrow(destPoint.y + h)};
    if (w < 1 || h < 1 || !clipCopyRects(source->width(), source->height(), destination, &from, &to))
        return {0, 0, 0, 0};
    return to;
}

// The object takes the bitmap: kind 27, the bitmap as native data with its
// destructor, and (owned by script) its memory on the collector's account.
void adoptBitmap(ScriptObject* object, SBitmapCore* bitmap, bool ownedByScript)
{
    object->setKind(kClassicBitmapDataKind);
    object->setNativeData(reinterpret_cast<uintptr_t>(bitmap));
    // Ties the bitmap's lifetime to the object: once the native data is set, the object's
    // destructor gives back the use, and the caller must not delete the bitmap itself.
    object->setNativeDataDestructor(releaseClassicBitmap);
    if (ownedByScript) {
        // The flag goes up before the update so that the update counts this bitmap.
        // releaseClassicBitmap undoes the pair in the same order.
        bitmap->accountsMemory = 1;
        bitmap->updateMemoryAccounting();
    }
}

// A bitmap an object held before it is constructed again.
void releaseEarlierBitmap(ScriptObject* object)
{
    // The kind is checked before the native data is read as a bitmap, since an object of another
    // kind may keep something different there.
    if (object->kind() != kClassicBitmapDataKind || !object->info() || !object->info()->nativeData)
        return;
    const uintptr_t earlier = object->info()->nativeData;
    // The field is cleared before the bitmap is released, so the object at no point holds a
    // pointer to a bitmap it has given up.
    object->setNativeData(0);
    releaseClassicBitmap(object, earlier);
}

// A null object and an absent property both yield undefined, which answerNewBitmapData takes as
// "set no prototype".
ScriptAtom propertyOf(ScriptObject* object, const char* name)
{
    ScriptVariable* record = object ? object->findVariableByCString(name) : nullptr;
    return record ? record->m_value.atom() : ScriptAtom::undefined();
}

// A ready bitmap becomes a new BitmapData object, under the prototype value
// (when it is an object), and the call's result; a bitmap that is not
// ready is freed and the result stays.
void answerNewBitmapData(NativeCallInfo* call, SBitmapCore* bitmap, ScriptAtom prototype, bool ownedByScript)
{
    if (!bitmap->isReady()) {
        // Nothing else holds the bitmap yet, so a direct delete is right here. Once another holder
        // could exist, use releaseUser instead, as the failed object allocation below does.
        delete bitmap;
        return;
    }
    ScriptObject* made = call->player->newScriptObject(0);
    if (!made) {
        bitmap->releaseUser();
        return;
    }
    if (prototype.isObject())
        made->setProto(prototype, 0);
    adoptBitmap(made, bitmap, ownedByScript);
    call->result = ScriptAtom::object(made);
}

// ---- Construction

void construct(NativeCallInfo* call, ScriptObject* self)
{
    if (!call->isConstructor)
        return;
    const Arguments a {call};
    // Width and height are required. Setting thisAtom to undefined is how the constructor reports
    // failure, here and when the bitmap cannot be made.
    if (a.count() < 2) {
        call->thisAtom.setUndefined();
        return;
    }
    const int32_t width = a.integer(0), height = a.integer(1);
    const bool transparent = a.boolean(2, true);
    // The defaults describe a transparent bitmap filled with opaque white: 0xFFFFFFFF has alpha
    // 255 and all three colours at 255.
    const uint32_t fill = a.word(3, 0xFFFFFFFFu);
    // The player's size rule follows the content's version.
    auto* bitmap = new SBitmapCore(corePlayerOf(call), width, height, transparent, fill, true);
    if (!bitmap->isReady()) {
        delete bitmap;
        call->thisAtom.setUndefined();
        return;
    }
    // The earlier bitmap goes after the new one has proved ready. If construction is run again on
    // an object and fails, the object keeps the bitmap it had.
    releaseEarlierBitmap(self);
    adoptBitmap(self, bitmap, true);
}

void loadLibraryBitmap(NativeCallInfo* call, ScriptObject* classObject)
{
    if (call->argc < 1 || !call->thread)
        return;
    // The name is a heap copy that this function must free. It is needed for the lookup alone, so
    // it is freed before the early return for an unknown name and no path leaks it.
    char* name = call->player->atomToNewCString(call->argv[0]);
    SCharacter* character = name ? call->thread->findExportedCharacter(name) : nullptr;
    Krgc::systemFreeIfSet(name);
    if (!character)
        return;
    // An exported character of another type passes on a null image, because the union's bitmap
    // member may be read for bitmaps only. The readiness test in answerNewBitmapData then decides
    // whether an object is made.
    SBitmapCore* image = character->m_type == SCharacter::kBitmap ? character->u.bitmap.bitmap : nullptr;
    // A library bitmap's pixels are the movie's: no external memory.
    answerNewBitmapData(call, new SBitmapCore(SBitmapCore::FromCharacter {}, corePlayerOf(call), image),
                        propertyOf(classObject, "prototype"), false);
}

// ---- The copyPixels family

// The first three arguments of the copyPixels family: the source bitmap,
// its rectangle and the destination point, and (with needCanvas) the
// source's own canvas. False, with the status in the result, when they
// cannot be had.
struct CopySource {
    SBitmapCore* bitmap = nullptr;
    SRECT rect {};
    SPOINT at {};
    Canvas* canvas = nullptr;
};

// On false the caller must return without touching call->result, which already carries the status.
// With needCanvas false, source->canvas stays null and the source is not detached from a shared
// image.
bool readCopySource(NativeCallInfo* call, CopySource* source, bool needCanvas = true)
{
    // Zero means all three arguments were read; any other status is passed to script unchanged.
    if (const int32_t status = readBitmapRectPoint(call, &source->bitmap, &source->rect, &source->at)) {
        call->result = ScriptAtom::integer(status);
        return false;
    }
    if (!needCanvas)
        return true;
    source->canvas = ownCanvas(source->bitmap);
    if (!source->canvas) {
        call->result = ScriptAtom::integer(kSourceNotReady);
        return false;
    }
    return true;
}

void copyPixels(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    const Arguments a {call};
    CopySource from;
    // No canvas is asked for, because a source still sharing a library image can be read where it
    // is and need not get a copy of the pixels.
    if (!readCopySource(call, &from, false))
        return;
    SBitmapCore* source = from.bitmap;
    Canvas* alpha = nullptr;
    SPOINT alphaAt {0, 0};
    // The alpha bitmap and its point are used as a pair, so four arguments are treated as if no
    // alpha bitmap had been given. An opaque or empty alpha bitmap is dropped as well, and the
    // copy goes ahead without it.
    if (a.count() >= 5) {
        SBitmapCore* alphaBitmap = atomToBitmap(call, a.at(3), true);
        Canvas* canvas =
            alphaBitmap && alphaBitmap->width() >= 1 && alphaBitmap->height() >= 1 ? ownCanvas(alphaBitmap) : nullptr;
        if (canvas && canvas->pixelFormat() == kPixelFormatArgb32KeepAlpha) {
            alpha = canvas;
            // A point that cannot be read does not fail the copy; the alpha bitmap is then read
            // from its top left corner.
            if (!call->player->readPointObject(a.at(4), &alphaAt))
                alphaAt = {0, 0};
        }
    }
    const bool mergeAlpha = a.boolean(5, false);
    // A source that still shares a library image is read from the image.
    // A copy within one bitmap reads a snapshot of the source rectangle
    // (CanvasAccess), so overlapping self-copies see the pixels as they were.
    SBitmapCore* image = !source->bits && source->characterImage ? source->characterImage->image : nullptr;
    // When source and self are the same bitmap, runMethod has already given it bits, so the image
    // branch is not taken and the access is opened on those bits.
    CanvasAccess access = image ? CanvasAccess(image) : CanvasAccess(source->bits);
    SRECT written {0, 0, 0, 0};
    // The flag passed is the opposite of mergeAlpha: it is true when the script leaves that
    // argument out. "written" comes back as the area to report, so no separate clipping is needed.
    access.copyPixels(dest, from.rect, from.at, alpha, alpha ? &alphaAt : nullptr, !mergeAlpha, &written,
                      bitmapWorkers(self->player));
    access.releaseBits();
    markChanged(self, written);
    call->result = ScriptAtom::integer(0);
}

// Wraps the bitmap's pixels without copying them. Call it after ownCanvas has succeeded: it
// dereferences bits, and detaching a shared image may change the pixel pointer it captures.
FilterCanvas filterCanvasOf(SBitmapCore* bitmap)
{
    return FilterCanvas(bitmap->bitmapPixels, bitmap->rowStep, bitmap->bits->width(), bitmap->bits->height(),
                        isTransparent(bitmap->bits) ? FilterCanvas::kPremultipliedFormat : FilterCanvas::kOpaqueFormat);
}

void applyFilter(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    CopySource read;
    // The canvas is left for later so that a missing canvas is reported as kFilterFailed, not as
    // kSourceNotReady, and so that an argument that is not a filter is rejected before any bitmap
    // is detached.
    if (!readCopySource(call, &read, false))
        return;
    SBitmapCore* source = read.bitmap;
    const SRECT& r = read.rect;
    const SPOINT& at = read.at;
    // argv[3] can be indexed directly because the table row for this method demands four
    // arguments.
    ScriptObject* filterObject = call->argv[3].isObject() ? call->player->atomToObject(call->argv[3]) : nullptr;
    SurfaceFilter* filter = classicfilters::filterRecordOf(filterObject);
    if (!filter) {
        call->result = ScriptAtom::integer(kNotAFilter);
        return;
    }
    if (!ownCanvas(source) || !ownCanvas(self)) {
        call->result = ScriptAtom::integer(kFilterFailed);
        return;
    }
    SRECT grown;
    filter->growBounds(wholeOf(source), r, &grown, 1, FilterScale {});
    // How far the filter reaches beyond the left and top of the source rectangle, zero or negative
    // when it grows outward. With r spanning x 10 to 30 and grown 6 to 34, dx is -4; at a
    // destination x of 100, "placed" spans 96 to 124, the full 28 pixels of the grown area.
    const int32_t dx = grown.xmin - r.xmin, dy = grown.ymin - r.ymin;
    const SRECT placed {dx + at.x, at.x + grown.xmax - r.xmin, dy + at.y, at.y + grown.ymax - r.ymin};
    // The filters draw to the destination rectangle of the grown source.
    const SRECT output {placed.xmin + dx, placed.xmax + dx, placed.ymin + dy, placed.ymax + dy};
    FilterCanvas from = filterCanvasOf(source);
    FilterCanvas to = filterCanvasOf(self);
    // One bitmap as both: the filters see one canvas and read a copy.
    Canvas* input = source == self ? static_cast<Canvas*>(&to) : &from;
    FilterContext context;
    context.contentVersion = call->player->currentVersion();
    if (!filter->applyToSurface(input, r, &to, output, wholeOf(source), FilterScale {}, context)) {
        call->result = ScriptAtom::integer(kFilterFailed);
        return;
    }
    markChanged(self, placed);
    call->result = ScriptAtom::integer(0);
}

// A method of the copyPixels family that writes the source rectangle's
// place: the source read, the body run, the place marked changed.
template <class Body>
void runCopyFamily(NativeCallInfo* call, SBitmapCore* self, Canvas* dest, Body body)
{
    CopySource source;
    if (!readCopySource(call, &source))
        return;
    body(source, Arguments {call});
    markChanged(self, placedArea(source.canvas, dest, source.rect, source.at));
}

void threshold(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    runCopyFamily(call, self, dest, [call, dest](const CopySource& source, const Arguments& a) {
        // The position in this list is the operation number handed to SBitmapCore::threshold, so
        // the order must match what that function expects. Text that matches none, or a null
        // string, leaves 0 and acts as "<".
        static constexpr const char* kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
        int32_t operation = 0;
        char* text = call->player->atomToNewCString(a.at(3));
        for (int32_t k = 0; text && k < 6; ++k) {
            if (std::strcmp(text, kOperations[k]) == 0) {
                operation = k;
                break;
            }
        }
        Krgc::systemFreeIfSet(text);
        uint32_t colour = a.word(5, 0);
        // The content's version decides the form of the replacement colour: from 9 on it is
        // premultiplied, while older content has its value passed through as given. The compared
        // value and the mask are not converted in either case.
        if (call->player->currentVersion() >= 9)
            colour = premultiply(colour);
        const uint32_t count = source.bitmap->threshold(dest, source.rect, source.at, a.word(4), colour,
                                                        a.word(6, 0xFFFFFFFFu), operation, a.boolean(7, false));
        call->result = ScriptAtom::integer(static_cast<int32_t>(count));
    });
}

void pixelDissolve(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    const Arguments a {call};
    CopySource source;
    // The wrapper for this family is not used because the operation itself reports the area it
    // wrote, which can be smaller than the whole placed rectangle.
    if (!readCopySource(call, &source))
        return;
    // A negative count dissolves nothing.
    const int32_t pixels = std::max(a.integer(4), 0);
    SRECT written {0, 0, 0, 0};
    // The leading :: selects the global operation, not the method of the same name around it. Its
    // return value is what script receives.
    const int32_t next = ::pixelDissolve(source.canvas, source.rect, dest, source.at, a.integer(3),
                                         static_cast<uint32_t>(pixels), a.word(5, 0), &written);
    markChanged(self, written);
    call->result = ScriptAtom::integer(next);
}

void paletteMap(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    runCopyFamily(call, self, dest, [call, dest](const CopySource& source, const Arguments& a) {
        // One block of four tables; a channel without an array passes none.
        std::array<uint32_t, 4 * kPaletteEntries> storage {};
        // A null table tells the operation that the channel has none, which differs from a table
        // of zeros: an empty array still sets the pointer and passes 256 zeros.
        const uint32_t* tables[4] = {};
        for (uint32_t c = 0; c < 4; ++c) {
            ScriptAtom v = a.at(3 + c);
            ScriptObject* array = v.isObject() ? call->player->atomToObject(v) : nullptr;
            if (!array)
                continue;
            // Channel c owns entries 256 * c to 256 * c + 255, so c = 2 starts at 512. The
            // pointers lead into the local storage and hold good until this lambda returns.
            uint32_t* table = storage.data() + kPaletteEntries * c;
            // A longer array is cut at 256 entries and a shorter one leaves the rest at zero: with
            // length 10, entries 10 to 255 stay 0. A length of zero or less reads nothing.
            const int32_t n = std::min(kPaletteEntries, array->getLength());
            for (int32_t k = 0; k < n; ++k) {
                ScriptAtom element;
                array->getElement(k, &element);
                table[k] = static_cast<uint32_t>(integerOf(call->player, element));
            }
            tables[c] = table;
        }
        source.bitmap->paletteMap(dest, source.rect, source.at, tables[0], tables[1], tables[2], tables[3]);
    });
}

void merge(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    runCopyFamily(call, self, dest, [self](const CopySource& source, const Arguments& a) {
        auto multiplier = [&a](uint32_t n, int32_t fallback) {
            // Multipliers are held to 0 to 256, so -5 becomes 0 and 300 becomes 256. The clamp
            // comes before the cast, as a negative number cast first would turn into a huge one.
            // The table row requires six arguments, so in practice the last multiplier is the one
            // that can fall back, to 256.
            return static_cast<uint32_t>(std::clamp(a.integer(n, fallback), 0, 256));
        };
        self->merge(source.canvas, source.rect, source.at, multiplier(3, 0), multiplier(4, 0), multiplier(5, 0),
                    multiplier(6, 256));
    });
}

void copyChannel(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* dest)
{
    runCopyFamily(call, self, dest, [self](const CopySource& source, const Arguments& a) {
        self->copyChannel(source.canvas, source.rect, source.at, a.word(3), a.word(4));
    });
}

// ---- Areas, generators and queries

void fillRect(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* canvas)
{
    const Arguments a {call};
    SRECT r;
    // An unreadable rectangle returns with the preset kNoBitmap still in the result.
    if (!call->player->readRectObject(a.at(0), &r))
        return;
    // storedForm turns the script colour into the form this canvas keeps, which depends on whether
    // it has alpha.
    canvas->clearRect(&r, storedForm(a.word(1), isTransparent(canvas)));
    markChanged(self, r);
    call->result = ScriptAtom::integer(0);
}

void floodFill(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* canvas)
{
    const Arguments a {call};
    // Replaces the preset failure code first: a fill that alters nothing answers 0, one that
    // alters something answers 1.
    call->result = ScriptAtom::integer(0);
    uint32_t colour = a.word(2);
    if (isTransparent(canvas))
        colour = premultiply(colour);
    SRECT changed;
    rectSetEmpty(&changed);
    if (::floodFill(canvas, wholeOf(self), a.integer(0), a.integer(1), colour, &changed) && !rectIsEmpty(&changed)) {
        // The fill reports the last changed column and row, while markChanged takes exclusive
        // maxima, hence the + 1. A single pixel at (3, 5) comes back as {3, 3, 5, 5} and is marked
        // as {3, 4, 5, 6}; without the step it would count as empty and be ignored.
        markChanged(self, {changed.xmin, changed.xmax + 1, changed.ymin, changed.ymax + 1});
        call->result = ScriptAtom::integer(1);
    }
}

void colorBoundsRect(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* canvas)
{
    const Arguments a {call};
    uint32_t colour = a.word(1);
    // The pixels compared are premultiplied on a transparent canvas, so the colour sought must be
    // too. The mask in the first argument is used as given.
    if (isTransparent(canvas))
        colour = premultiply(colour);
    SRECT found;
    if (!::getColorBoundsRect(canvas, wholeOf(self), a.word(0), colour, &found, a.boolean(2, true)))
        return;
    // No match is answered with a rectangle of zeros, so stray coordinates from the search do not
    // reach script.
    if (found.xmax <= found.xmin || found.ymax <= found.ymin)
        found = {0, 0, 0, 0};
    newRectangleObject(call, found.xmin, found.ymin, found.xmax - found.xmin, found.ymax - found.ymin);
}

// Offsets of one octave from an object's "x" and "y" (each when present).
void readOffset(NativeCallInfo* call, ScriptObject* point, double* x, double* y)
{
    // An absent property leaves the caller's value alone, so the zeros the caller starts from act
    // as defaults.
    if (ScriptVariable* v = point->findVariableByCString("x"))
        *x = numberOf(call->player, v->m_value.atom());
    if (ScriptVariable* v = point->findVariableByCString("y"))
        *y = numberOf(call->player, v->m_value.atom());
}

void perlinNoise(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    // The clamp protects the fixed arrays below and also makes the later cast to unsigned valid,
    // since a negative count becomes 0.
    const int32_t octaves = std::clamp(a.integer(2), 0, kMaxOctaves);
    std::array<double, kMaxOctaves + 1> offsetsX {}, offsetsY {};
    ScriptAtom given = a.at(8);
    ScriptObject* offsets = a.count() >= 9 && given.isObject() ? call->player->atomToObject(given) : nullptr;
    if (offsets) {
        // Two shapes are accepted. An object with both x and y gives one offset shared by every
        // octave; anything else is read as an array holding one point per octave.
        if (offsets->findVariableByCString("x") && offsets->findVariableByCString("y")) {
            double x = 0, y = 0;
            readOffset(call, offsets, &x, &y);
            std::fill(offsetsX.begin(), offsetsX.end(), x);
            std::fill(offsetsY.begin(), offsetsY.end(), y);
        } else {
            // At most one element per octave is read, whatever the length.
            const int32_t n = std::min(offsets->getLength(), octaves);
            for (int32_t k = 0; k < n; ++k) {
                ScriptAtom element;
                offsets->getElement(k, &element);
                // An element that is not an object is skipped, and its octave keeps the offset (0,
                // 0).
                if (ScriptObject* point = element.isObject() ? call->player->atomToObject(element) : nullptr)
                    readOffset(call, point, &offsetsX[static_cast<size_t>(k)], &offsetsY[static_cast<size_t>(k)]);
            }
        }
    }
    if (self->perlinNoise(wholeOf(self), a.number(0), a.number(1), static_cast<uint32_t>(octaves), a.integer(3),
                          a.boolean(4), a.boolean(5), a.word(6, 7), a.boolean(7, false), offsetsX.data(),
                          offsetsY.data())) {
        markChanged(self, wholeOf(self));
        call->result = ScriptAtom::integer(0);
    }
}

void noise(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    const int32_t low = std::clamp(a.integer(1, 0), 0, 255);
    // low serves as the lower bound here, so it must be clamped first: std::clamp is undefined
    // when its lower bound exceeds the upper. With low = 200 and high = 100, high becomes 200 and
    // the range is a single value.
    const int32_t high = std::clamp(a.integer(2, 255), low, 255);
    self->noise(wholeOf(self), a.integer(0), static_cast<uint32_t>(low), static_cast<uint32_t>(high), a.word(3, 7),
                a.boolean(4, false));
    markChanged(self, wholeOf(self));
    call->result = ScriptAtom::integer(0);
}

void colorTransform(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas* canvas)
{
    const Arguments a {call};
    SRECT r;
    if (!call->player->readRectObject(a.at(0), &r)) {
        // The code tells script which argument failed: -2 for the rectangle here, -3 for the
        // transform object below.
        call->result = ScriptAtom::integer(kNoSource);
        return;
    }
    ClassicColorTransform record;
    if (!readColorTransformObject(call->player, a.at(1), &record)) {
        call->result = ScriptAtom::integer(kSourceNotReady);
        return;
    }
    ColorTransform transform;
    colorTransformFromClassic(&transform, record);
    ::colorTransform(canvas, r, transform, bitmapWorkers(self->player));
    markChanged(self, r);
}

void hitTest(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    ClassicPlayer* player = call->player;
    SPOINT first;
    if (!player->readPointObject(a.at(0), &first)) {
        call->result = ScriptAtom::integer(kNoSource);
        return;
    }
    const auto firstThreshold = static_cast<uint32_t>(std::clamp(a.integer(1), 0, 255));
    SRECT rect;
    SPOINT point;
    // The third argument may be a rectangle, a point or a bitmap, tried in that order; the first
    // reader that accepts it settles the kind of test. Successful tests answer a boolean and
    // failures a number, so script can tell the two apart.
    if (player->readRectObject(a.at(2), &rect)) {
        call->result = ScriptAtom::boolean(self->hitTestRect(firstThreshold, first, rect));
        return;
    }
    if (player->readPointObject(a.at(2), &point)) {
        call->result = ScriptAtom::boolean(self->hitTestPoint(firstThreshold, first, point));
        return;
    }
    SBitmapCore* other = atomToBitmap(call, a.at(2), true);
    // ownCanvas is called for its effect as well as its answer: it gives the other bitmap pixels
    // of its own before they are compared.
    if (!other || !other->isReady() || !ownCanvas(other)) {
        call->result = ScriptAtom::integer(kSourceNotReady);
        return;
    }
    SPOINT second {0, 0};
    // Leaving the second point out means (0, 0), but a point that is given and cannot be read is
    // an error.
    if (a.count() >= 4 && !player->readPointObject(a.at(3), &second)) {
        call->result = ScriptAtom::integer(kBadSourceRect);
        return;
    }
    const auto secondThreshold = static_cast<uint32_t>(std::clamp(a.integer(4, 1), 0, 255));
    call->result = ScriptAtom::boolean(self->hitTestBitmap(firstThreshold, first, other, secondThreshold, second));
}

void draw(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    // Success is assumed from here on, and each failure below overwrites it.
    call->result = ScriptAtom::integer(0);
    SBitmapCore* source = atomToBitmap(call, a.at(0), false);
    DrawTransform setup;
    setup.matrix.form = kMatrixFormFloat;
    // An identity matrix stands in until the script supplies one, and its form is set first so
    // that the values are stored as floats.
    matrixSet(&setup.matrix, 1, 0, 0, 1, 0, 0);
    setup.colorTransform = kIdentityColorTransform;
    // A matrix that cannot be read ends the draw, unlike the colour transform and the clip below,
    // which fall back to the identity and to the whole bitmap.
    if (a.count() >= 2 && !call->player->readMatrixObject(a.at(1), &setup.matrix)) {
        call->result = ScriptAtom::integer(kBadSourceRect);
        return;
    }
    ClassicColorTransform record;
    if (a.count() >= 3 && readColorTransformObject(call->player, a.at(2), &record))
        colorTransformFromClassic(&setup.colorTransform, record);
    uint8_t mode = 1;
    // Mode 1 needs no entry, so the blend stack stays as DrawTransform set it up; any other
    // recognised mode becomes its single entry.
    if (a.count() >= 4 && blendModeFromAtom(call->player, a.at(3), &mode) && mode != 1) {
        setup.blendStack.count = 1;
        setup.blendStack.modes[0] = mode;
    }
    SRECT clip = wholeOf(self);
    if (a.count() >= 5) {
        SRECT given;
        if (call->player->readRectObject(a.at(4), &given))
            clip = given;
    }
    const bool smoothing = a.boolean(5, false);
    if (source) {
        if (!source->isReady()) {
            call->result = ScriptAtom::integer(kSourceNotReady);
            return;
        }
        // A bitmap drawn into itself reads a copy.
        SBitmapCore* copy =
            source == self ? new SBitmapCore(SBitmapCore::CloneOf {}, self->player, self, false) : nullptr;
        self->drawBitmap(copy ? copy : source, setup, clip, smoothing, contentScaleFactor());
        delete copy;
        return;
    }
    // The first argument is tried as a display object only after it has failed to be a bitmap.
    SObject* node = atomToDisplayNode(call, a.at(0));
    if (!node) {
        call->result = ScriptAtom::integer(kNoSource);
        return;
    }
    Canvas* canvas = ownCanvas(self);
    if (!canvas)
        return;
    // The display object's subtree through the stage's own drawing; the
    // caller's movie must be allowed to read every node's movie (-5).
    coreplayer::DisplayObjectDrawRequest request;
    request.canvas = canvas;
    request.clip = clip;
    // The four scale and skew terms go through accessors because how they are stored depends on
    // the matrix's form; tx and ty are read straight from the matrix.
    request.a = matrixGetA(&setup.matrix);
    request.b = matrixGetB(&setup.matrix);
    request.c = matrixGetC(&setup.matrix);
    request.d = matrixGetD(&setup.matrix);
    request.tx = setup.matrix.tx;
    request.ty = setup.matrix.ty;
    request.colorTransform = setup.colorTransform;
    request.fallbackList = corePlayerOf(call)->mainDisplayList();
    request.context = movieContextOf(call->thread);
    // The draw calls this to learn a node's security context, which it weighs against the caller's
    // context set above.
    request.query = nodeMovieContext;
    SRECT changed{0, 0, 0, 0};
    coreplayer::DrawAccessFailure failure;
    call->result = ScriptAtom::integer(coreplayer::displayObjectDraw(request, node, &changed, &failure));
    // If the draw is refused or touches nothing, the rectangle can still be all zeros, and
    // markChanged then does nothing.
    markChanged(self, changed);
}

void generateFilterRect(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    SRECT r;
    // Runs without a canvas, since it answers from sizes and the filter's settings and leaves a
    // shared library image in place.
    if (!call->player->readRectObject(a.at(0), &r))
        return;
    ScriptObject* filterObject = a.at(1).isObject() ? call->player->atomToObject(a.at(1)) : nullptr;
    SurfaceFilter* filter = classicfilters::filterRecordOf(filterObject);
    if (!filter) {
        call->result = ScriptAtom::integer(kNoSource);
        return;
    }
    const SRECT whole = wholeOf(self);
    // The helper takes left, top, right, bottom, so the fields are reordered on the way in and
    // again on the way out. On a 100 by 50 bitmap, x from -10 to 20 is cut to 0 to 20 before the
    // filter grows it.
    const auto area = tolvane::bitmap_pixels::intersect({r.xmin, r.ymin, r.xmax, r.ymax},
                                                        {whole.xmin, whole.ymin, whole.xmax, whole.ymax});
    SRECT grown;
    filter->growBounds(whole, {area.x0, area.x1, area.y0, area.y1}, &grown, 1, FilterScale {});
    newRectangleObject(call, grown.xmin, grown.ymin, grown.xmax - grown.xmin, grown.ymax - grown.ymin);
}

void compare(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    SBitmapCore* other = atomToBitmap(call, call->argv[0], true);
    if (!other || !ownCanvas(other)) {
        call->result = ScriptAtom::integer(kNoSource);
        return;
    }
    // Width and height mismatches have separate codes, -3 and -4, and width is tested first, so
    // bitmaps that differ in both answer -3.
    if (self->width() != other->width()) {
        call->result = ScriptAtom::integer(kSourceNotReady);
        return;
    }
    if (self->height() != other->height()) {
        call->result = ScriptAtom::integer(kBadSourceRect);
        return;
    }
    SBitmapCore* difference = self->compare(other);
    // No difference bitmap is answered with the number 0 in place of an object.
    if (!difference) {
        call->result = ScriptAtom::integer(0);
        return;
    }
    ScriptAtom made;
    newBitmapDataObject(&made, call, difference);
    ScriptObject* object = made.isObject() ? made.objectValue() : nullptr;
    // The object counts as the holder only if it is a BitmapData whose native data is this very
    // pointer. Comparing the pointer matters: an object of the right kind could hold another
    // bitmap, and this one would then leak.
    if (!object || object->kind() != kClassicBitmapDataKind || !object->info() ||
        object->info()->nativeData != reinterpret_cast<uintptr_t>(difference)) {
        // Content replaced the class: the difference has no holder.
        difference->releaseUser();
    } else {
        difference->accountsMemory = 1;
        difference->updateMemoryAccounting();
    }
    call->result = made;
}

void cloneBitmap(NativeCallInfo* call, ScriptObject* self, SBitmapCore* bitmap, Canvas*)
{
    // The copy takes over the object's own __proto__, so a clone of a subclass instance keeps that
    // subclass's methods. If the new bitmap is not ready, the preset failure code remains.
    answerNewBitmapData(call, new SBitmapCore(SBitmapCore::CloneOf {}, bitmap->player, bitmap, false),
                        propertyOf(self, "__proto__"), true);
}

void dispose(NativeCallInfo*, ScriptObject*, SBitmapCore* bitmap, Canvas*)
{
    const SRECT whole = wholeOf(bitmap);
    // Must come before the release, because markChanged does nothing once the bits are gone. The
    // size is read beforehand for the same reason.
    markChanged(bitmap, whole);
    // The object keeps its kind and its native data, so later calls still find the bitmap;
    // bitmapDataNative recognises it by the lack of both bits and image and stops there.
    bitmap->releaseBitmapData();
    bitmap->updateMemoryAccounting();
}

// ---- Single pixels and properties

void getPixel(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    // The mask drops the alpha byte, so 0xFF112233 is answered as 0x112233 and the number is never
    // negative.
    call->result =
        ScriptAtom::integer(static_cast<int32_t>(self->getPixel32(a.integer(0), a.integer(1)) & 0x00FFFFFFu));
}

void getPixel32(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    // The 32 bits are answered as a signed number: opaque white, 0xFFFFFFFF, reaches script as -1,
    // and any colour with alpha of 128 or more is negative.
    call->result = ScriptAtom::integer(static_cast<int32_t>(self->getPixel32(a.integer(0), a.integer(1))));
}

void setPixel(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    self->setPixel(a.integer(0), a.integer(1), a.word(2));
    call->result = ScriptAtom::integer(0);
}

void setPixel32(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    self->setPixel32(a.integer(0), a.integer(1), a.word(2));
    call->result = ScriptAtom::integer(0);
}

void scroll(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    const Arguments a {call};
    self->scroll(a.integer(0), a.integer(1));
    // Marks the whole bitmap, not the part that moved.
    markChanged(self, wholeOf(self));
    call->result = ScriptAtom::integer(0);
}

void width(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    call->result = ScriptAtom::integer(self->width());
}

void height(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    call->result = ScriptAtom::integer(self->height());
}

void bounds(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    newRectangleObject(call, 0, 0, self->width(), self->height());
}

void transparent(NativeCallInfo* call, ScriptObject*, SBitmapCore* self, Canvas*)
{
    // Answers for a bitmap that still shares a library image by asking the image, so reading this
    // property does not force a private copy.
    const SBitmapCore* image = self->characterImage ? self->characterImage->image : nullptr;
    call->result = ScriptAtom::boolean(self->bits ? isTransparent(self->bits) : image && image->hasAlpha != 0);
}

// The methods by index: the arguments each needs before it runs, whether it
// reads or writes this bitmap's pixels (which it then gets of its own), and
// its body.
struct Method {
    // Compared with the call's method index. Rows are found by a search, so their order does not
    // matter, but an index must not appear twice: the first match wins.
    uintptr_t index;
    // The minimum argument count. Bodies rely on it: applyFilter reads argv[3] and compare reads
    // argv[0] without a check, so lowering their numbers would let them read past the arguments.
    uint8_t needed;
    // When false the body receives a null canvas and must not use it; the bitmap may still be
    // sharing a library image.
    bool pixels;
    void (*run)(NativeCallInfo* call, ScriptObject* self, SBitmapCore* bitmap, Canvas* canvas);
};

constexpr Method kMethods[] = {
    {1, 2, true, getPixel},
    {2, 3, true, setPixel},
    {3, 2, true, fillRect},
    {4, 3, true, copyPixels},
    {5, 4, true, applyFilter},
    {6, 2, true, scroll},
    {7, 5, true, threshold},
    {8, 1, true, draw},
    {9, 5, true, pixelDissolve},
    {10, 2, true, getPixel32},
    {11, 3, true, setPixel32},
    {12, 3, true, floodFill},
    {13, 2, true, colorBoundsRect},
    {14, 6, true, perlinNoise},
    {15, 2, true, colorTransform},
    {16, 3, true, hitTest},
    {17, 4, true, paletteMap},
    {18, 6, true, merge},
    {19, 1, true, noise},
    {20, 5, true, copyChannel},
    {21, 0, false, cloneBitmap},
    {kDispose, 0, false, dispose},
    {kGenerateFilterRect, 2, false, generateFilterRect},
    {24, 1, true, compare},
    {kWidth, 0, false, width},
    {kHeight, 0, false, height},
    {kBounds, 0, false, bounds},
    {kTransparent, 0, false, transparent},
};

// An unknown index, too few arguments or a missing canvas all return without running a body, and
// the result stays the kNoBitmap that the caller set.
void runMethod(NativeCallInfo* call, ScriptObject* self, SBitmapCore* bitmap)
{
    for (const Method& m : kMethods) {
        if (m.index != call->methodIndex)
            continue;
        if (call->argc < m.needed)
            return;
        // Obtaining the canvas here is what detaches a shared image, so the bodies marked for
        // pixels can rely on the bitmap having bits.
        Canvas* canvas = m.pixels ? ownCanvas(bitmap) : nullptr;
        if (m.pixels && !canvas)
            return;
        m.run(call, self, bitmap, canvas);
        return;
    }
}

}  // namespace

void bitmapDataNative(NativeCallInfo* call)
{
    if (!call->thisAtom.isObject())
        return;
    ScriptObject* self = call->player->atomToObject(call->thisAtom);
    if (!self)
        return;
    // Loading and construction come before the bitmap lookup because the object need not hold a
    // bitmap yet. For loading, "self" is the class object, whose prototype property the new bitmap
    // is given.
    if (call->methodIndex == kLoadLibraryBitmap) {
        loadLibraryBitmap(call, self);
        return;
    }
    if (call->methodIndex == kConstructor) {
        construct(call, self);
        return;
    }
    // Set ahead of every check, so each early return from here on reports -1 unless it sets
    // something else.
    call->result = ScriptAtom::integer(kNoBitmap);
    const uintptr_t index = call->methodIndex;
    // The indexes left out belong to methods that do not read pixel values. A new method that does
    // read them should not be added to this list.
    const bool flush =
        index != kDispose && index != kGenerateFilterRect && index != kWidth && index != kHeight && index != kBounds;
    SBitmapCore* bitmap = atomToBitmap(call, call->thisAtom, flush);
    // A disposed bitmap has neither pixels nor a shared image.
    if (!bitmap || (!bitmap->bits && !bitmap->characterImage))
        return;
    runMethod(call, self, bitmap);
}

void releaseClassicBitmap(ScriptObject*, uintptr_t data)
{
    auto* bitmap = reinterpret_cast<SBitmapCore*>(data);
    if (!bitmap)
        return;
    // Taken off the account before the use is given up, since the bitmap may be gone after
    // releaseUser; nothing may touch it past that call.
    bitmap->accountsMemory = 0;
    bitmap->updateMemoryAccounting();
    bitmap->releaseUser();
}

}  // namespace classicbitmaps
