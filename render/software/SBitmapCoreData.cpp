// The bitmap-data side of SBitmapCore that needs nothing above this layer:
// construction by size and from a library image, change tracking, users,
// memory accounting, single pixels, the rectangle hit test and teardown.
#include "render/software/SBitmapCore.h"

#include <algorithm>

#include "player/foundation/geometry/SRGB.h"
#include "player/foundation/tables/HashTable.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCacheCounterItem.h"
#include "render/software/BitmapCanvas.h"
#include "render/software/PixelFormats.h"
#include "render/software/RasterPlayerServices.h"
#include "vm/gc/GC.h"

namespace {

// Creation flags of a bitmap's canvas: a CPU canvas (0x100) of a script
// bitmap (0x10000); 1 asks for a GPU-accelerated one.
constexpr uint32_t kBitmapCanvasFlags = 0x10100;
constexpr uint32_t kAcceleratedFlag = 0x1;
// Size argument of a bitmap's user table.
constexpr int kUserTableSize = 3;

// An absent canvas or one without storage counts as 0. The product is taken in 64 bits, so a large
// canvas cannot overflow a 32-bit row size times height.
int64_t canvasBytes(Canvas* canvas)
{
    return canvas && canvas->hasStorage() ? int64_t {canvas->rowBytes()} * canvas->height() : 0;
}

}  // namespace

// Hands out a reference to one static pointer, so the display list installs its answers by
// assigning through the result. It reads as null until then, and markChanged tests for that.
const BitmapUserAnswers*& BitmapUserAnswers::installed()
{
    static const BitmapUserAnswers* answers = nullptr;
    return answers;
}

CharacterImageLink* CharacterImageLink::of(SBitmapCore* image)
{
    if (!image->imageLink) {
        auto* link = new CharacterImageLink;
        link->image = image;
        link->count = 1;
        image->imageLink = link;
    }
    return image->imageLink;
}

void CharacterImageLink::release()
{
    // With one sharing bitmap the count runs 1 (made by of), 2 (shareImage), then 1 again here
    // when that bitmap lets go, so the link stays on the image for the next sharer.
    if (--count > 0)
        return;
    // The image must forget the link before it is freed, or the next call of of() would hand out a
    // dead pointer.
    if (image)
        image->imageLink = nullptr;
    delete this;
}

int32_t SBitmapCore::width() const
{
    // The shared image is asked only while the bitmap has no canvas. Once bits exists, the size
    // recorded in the bitmap itself counts, even if an image is still linked.
    if (!bits && characterImage && characterImage->image)
        return characterImage->image->width();
    return m_width;
}

int32_t SBitmapCore::height() const
{
    if (!bits && characterImage && characterImage->image)
        return characterImage->image->height();
    return m_height;
}

int32_t SBitmapCore::useCount() const
{
    return ref ? ref->refCount : 0;
}

// Common start of the bitmap-data constructors. accountsMemory starts at 0, so canvases adopted
// during construction are not reported to the collector until the flag is set and
// updateMemoryAccounting runs again.
void SBitmapCore::initBitmapData(RasterPlayerServices* owner, int32_t uses)
{
    attachSource(nullptr, 0, 0);
    player = owner;
    collector = owner ? owner->bitmapCollector() : nullptr;
    bits = secondaryCanvas1 = secondaryCanvas2 = nullptr;
    bitmapPixels = nullptr;
    rowStep = 0;
    upToDate = upToDate2 = changesDeferred = accountsMemory = notShownYet = 0;
    isBitmapData = 1;
    accountedBytes = 0;
    users = nullptr;
    characterImage = nullptr;
    // The new handle enters itself as this bitmap's ref, so the pointer need not be kept here; its
    // starting count of 1 is overwritten with uses. With 0 no handle exists, and the first addUser
    // makes one.
    if (uses > 0)
        (new SBitmapCoreRef(this))->refCount = uses;
}

SBitmapCore::SBitmapCore(RasterPlayerServices* owner) : SBitmapCore()
{
    initBitmapData(owner, 0);
}

SBitmapCore::SBitmapCore(RasterPlayerServices* owner, int32_t width, int32_t height, bool transparent,
                         uint32_t fillColor, bool accelerate)
    : SBitmapCore()
{
    // The use is counted before any early return, so a bitmap that ends up not ready is still
    // given back through releaseUser like any other.
    initBitmapData(owner, 1);
    // Without a player the caller has applied the size rule already.
    if (width < 1 || height < 1 || (owner && !owner->isValidBitmapSize(width, height)))
        return;
    const int32_t format = transparent ? kPixelFormatArgb32KeepAlpha : kPixelFormatArgb32;
    const uint32_t flags = kBitmapCanvasFlags | (accelerate ? kAcceleratedFlag : 0);
    Canvas* canvas = owner ? owner->createBitmapCanvas(nullptr, width, height, format, flags)
                           : BitmapCanvas::create(nullptr, width, height, format, flags);
    if (!adoptBits(canvas, BitmapCacheCounterItem::kSizedBitmapKind))
        return;
    // The fill must be in stored form. Alpha is forced to 255 before scaling because the scale
    // covers the alpha channel too: for alpha 0x80 the result keeps about 0x80, where scaling the
    // raw colour would leave about 0x40.
    const uint32_t fill = transparent ? colorScaleChannels(fillColor | 0xFF000000u, static_cast<int32_t>(fillColor >> 24))
                                      : fillColor | 0xFF000000u;
    // The field order is xmin, xmax, ymin, ymax, with exclusive maxima.
    const SRECT whole {0, width, 0, height};
    bits->clearRect(&whole, fill);
    attachSource(bits, width, height);
}

SBitmapCore::SBitmapCore(FromCharacter, RasterPlayerServices* owner, SBitmapCore* image) : SBitmapCore()
{
    initBitmapData(owner, 1);
    if (image)
        shareImage(image);
}

void SBitmapCore::shareImage(SBitmapCore* image)
{
    // Sharing raises three counts: the link's count, the image's imageUsers and the image's use
    // count. releaseCharacterImage lowers the same three, so the two must be changed together.
    CharacterImageLink* link = CharacterImageLink::of(image);
    ++link->count;
    characterImage = link;
    ++image->imageUsers;
    // The image lives while a bitmap shares it.
    image->addUser();
}

// Takes ownership of the canvas: on failure it is deleted here and the caller must not touch it
// again.
bool SBitmapCore::adoptBits(Canvas* canvas, int32_t cacheKind)
{
    bits = canvas;
    updateMemoryAccounting();
    if (!canvas)
        return false;
    const int32_t format = canvas->pixelFormat();
    // The lock is the last operand, so usable being true means the lock is held. That is why the
    // failure path unlocks only in that case.
    const bool usable = (format == kPixelFormatArgb32 || format == kPixelFormatArgb32KeepAlpha) &&
                        canvas->hasStorage() && canvas->lock(nullptr);
    if (!usable || !canvas->pixels()) {
        if (usable)
            canvas->unlock(true);
        // bits is cleared before the accounting runs again, so the bytes of the deleted canvas are
        // taken off and its memory is not read.
        bits = nullptr;
        delete canvas;
        updateMemoryAccounting();
        return false;
    }
    accountCanvas(player, canvas, cacheKind);
    rowStep = canvas->rowBytes() / static_cast<int32_t>(sizeof(uint32_t));
    bitmapPixels = reinterpret_cast<uint32_t*>(canvas->pixels());
    // Row 0 is the last row in memory here. With height 3 and 400 bytes per row, the pointer moves
    // on by 200 pixels and the step becomes -100, so y = 2 lands at offset 0.
    if (canvas->isBottomUp()) {
        bitmapPixels += static_cast<ptrdiff_t>(canvas->height() - 1) * rowStep;
        rowStep = -rowStep;
    }
    notShownYet = 1;
    return true;
}

bool SBitmapCore::isReady() const
{
    if (bits)
        return bits->width() > 0 && bits->height() > 0 && bits->hasStorage();
    const SBitmapCore* image = characterImage ? characterImage->image : nullptr;
    if (!image)
        return false;
    // A shared image counts as ready before it is decoded, as long as its tag data can still
    // supply the pixels.
    return image->lockCount > 0 || image->pixels || (image->movieData && image->bitsLength > 0);
}

uint32_t SBitmapCore::getPixel32(int32_t x, int32_t y) const
{
    if (!bits || x < 0 || y < 0 || x >= bits->width() || y >= bits->height() || !bits->hasStorage())
        return 0;
    // The row offset is signed, since rowStep is negative for bottom-up canvases. Unpremultiplying
    // 8-bit channels is lossy, so a translucent colour may read back slightly different from the
    // one that was set.
    const uint32_t word = bitmapPixels[x + static_cast<ptrdiff_t>(y) * rowStep];
    return bits->pixelFormat() == kPixelFormatArgb32KeepAlpha ? colorUnpremultiply(word) : word;
}

void SBitmapCore::setPixel32(int32_t x, int32_t y, uint32_t argb)
{
    if (!bits || x < 0 || y < 0 || x >= bits->width() || y >= bits->height() || !bits->hasStorage())
        return;
    bitmapPixels[x + static_cast<ptrdiff_t>(y) * rowStep] =
        bits->pixelFormat() == kPixelFormatArgb32 ? argb | 0xFF000000u
                                                  : colorScaleChannels(argb | 0xFF000000u, static_cast<int32_t>(argb >> 24));
    markChanged({x, x + 1, y, y + 1});
}

void SBitmapCore::setPixel(int32_t x, int32_t y, uint32_t rgb)
{
    if (!bits || x < 0 || y < 0 || x >= bits->width() || y >= bits->height() || !bits->hasStorage())
        return;
    uint32_t& pixel = bitmapPixels[x + static_cast<ptrdiff_t>(y) * rowStep];
    const uint32_t value = rgb | 0xFF000000u;
    // The old alpha is read from the pixel before the new word is stored over it. In the opaque
    // format the alpha is simply 255.
    pixel = bits->pixelFormat() == kPixelFormatArgb32KeepAlpha ? colorScaleChannels(value, static_cast<int32_t>(pixel >> 24))
                                                              : value;
    markChanged({x, x + 1, y, y + 1});
}

void SBitmapCore::markChanged(const SRECT& rect)
{
    upToDate = 0;
    upToDate2 = 0;
    discardTexture(renderInterface, false);
    // Deferring holds back only the mip levels and the users; the secondary copies and the texture
    // are already out of date at this point.
    if (changesDeferred)
        return;
    markMipLevelsDirty(&rect);
    const BitmapUserAnswers* answers = BitmapUserAnswers::installed();
    if (!users || !answers)
        return;
    // The table's callback is a plain function with one data pointer, so the answers and the
    // rectangle travel together in this stack record.
    struct Walk {
        const BitmapUserAnswers* answers;
        const SRECT* rect;
    } walk {answers, &rect};
    users->forEachValue(
        [](uintptr_t node, void* data) {
            auto* w = static_cast<Walk*>(data);
            w->answers->userChanged(reinterpret_cast<void*>(node), *w->rect);
        },
        &walk);
}

void SBitmapCore::updateMemoryAccounting()
{
    // Clearing accountsMemory and calling this gives back everything reported so far.
    if (!accountsMemory) {
        if (accountedBytes && collector)
            collector->signalExternalFree(static_cast<size_t>(accountedBytes));
        accountedBytes = 0;
        return;
    }
    const auto total =
        static_cast<uint64_t>(canvasBytes(bits) + canvasBytes(secondaryCanvas1) + canvasBytes(secondaryCanvas2));
    // Only the difference is reported: going from 4000 to 6400 bytes signals an allocation of
    // 2400. Without a collector, accountedBytes is left as it was.
    if (total == accountedBytes || !collector)
        return;
    if (total > accountedBytes)
        collector->signalExternalAlloc(static_cast<size_t>(total - accountedBytes));
    else
        collector->signalExternalFree(static_cast<size_t>(accountedBytes - total));
    accountedBytes = total;
}

void SBitmapCore::addUser(void* node)
{
    if (node) {
        if (!users)
            users = new HashTable(kUserTableSize);
        // The node is both key and value, so the walk over values in markChanged gets the node
        // pointer back.
        users->insert(reinterpret_cast<uintptr_t>(node), reinterpret_cast<uintptr_t>(node));
    }
    if (ref)
        ref->addRef();
    else
        new SBitmapCoreRef(this);
}

void SBitmapCore::releaseUser(void* node)
{
    // The node must leave the table before the release, which may delete this bitmap and the table
    // with it. The caller must not use the bitmap afterwards unless it holds another use.
    if (node && users)
        users->remove(reinterpret_cast<uintptr_t>(node));
    // The last use tears the bitmap down (the destructor disposes it).
    if (ref)
        ref->release(false);
    else
        delete this;
}

void SBitmapCore::releaseCharacterImage(bool purge)
{
    CharacterImageLink* link = characterImage;
    if (!link)
        return;
    characterImage = nullptr;
    // The image is read out first because releasing the link may free it.
    SBitmapCore* image = link->image;
    link->release();
    if (!image)
        return;
    // This bitmap is taken off before the test below, so a count of 0 means that no other bitmap
    // shares the image.
    --image->imageUsers;
    if (purge && image->lockCount == 0 && image->imageUsers == 0)
        image->releasePixels(false);
    // This bitmap's use of the image goes last: it may free the image.
    image->releaseUser();
}

void SBitmapCore::releaseBitmapData()
{
    releaseCharacterImage(true);
    // The chain of derived pixel sources: the mip-map levels.
    deleteMipLevels();
    // The view is detached before the canvas is deleted, so the bitmap does not keep pointing into
    // freed pixels. bitmapPixels and rowStep keep their old values, which is why pixel access must
    // test bits first.
    attachSource(nullptr, 0, 0);
    if (bits) {
        // Pairs with the lock that adoptBits took for the canvas's whole life.
        bits->unlock(true);
        delete bits;
        bits = nullptr;
    }
    delete secondaryCanvas1;
    secondaryCanvas1 = nullptr;
    delete secondaryCanvas2;
    secondaryCanvas2 = nullptr;
    upToDate = 0;
    upToDate2 = 0;
}

// Unlike releaseBitmapData, this leaves the shared image's pixels in place, drops the users table
// and settles the accounting itself. Pointers are nulled as they are freed, so a second run finds
// nothing left to free.
void SBitmapCore::dispose()
{
    releaseCharacterImage(false);
    deleteMipLevels();
    if (bits) {
        bits->unlock(true);
        delete bits;
        bits = nullptr;
    }
    delete users;
    users = nullptr;
    delete secondaryCanvas1;
    secondaryCanvas1 = nullptr;
    delete secondaryCanvas2;
    secondaryCanvas2 = nullptr;
    if (accountedBytes && collector)
        collector->signalExternalFree(static_cast<size_t>(accountedBytes));
    accountedBytes = 0;
}

bool SBitmapCore::hitTestRect(uint32_t alphaThreshold, const SPOINT& position, const SRECT& rect)
{
    if (!bits)
        return false;
    // The overlap is worked out in 64 bits, so position plus size cannot overflow. A 20-pixel-wide
    // bitmap at x = 10 against a rect from 25 to 40 overlaps from 25 to 30, which becomes 15 to 20
    // in bitmap pixels.
    const int64_t left = std::max<int64_t>(position.x, rect.xmin);
    const int64_t top = std::max<int64_t>(position.y, rect.ymin);
    const int64_t right = std::min<int64_t>(int64_t {position.x} + width(), rect.xmax);
    const int64_t bottom = std::min<int64_t>(int64_t {position.y} + height(), rect.ymax);
    if (right <= left || bottom <= top)
        return false;
    if (bits->pixelFormat() != kPixelFormatArgb32KeepAlpha)
        return true;
    const SRECT area {static_cast<int32_t>(left - position.x), static_cast<int32_t>(right - position.x),
                      static_cast<int32_t>(top - position.y), static_cast<int32_t>(bottom - position.y)};
    if (!bits->hasStorage() || !bits->lock(&area))
        return false;
    // Alpha is the top byte, so whole words can be compared: threshold 128 becomes 0x80000000,
    // which a word reaches exactly when its alpha is at least 128. A threshold of 0 is met by
    // every pixel.
    const uint32_t threshold = alphaThreshold << 24;
    bool hit = false;
    // The hit flag also ends the outer loop, so every path out of the scan passes the unlock
    // below.
    for (int32_t y = area.ymin; y < area.ymax && !hit; ++y) {
        const uint32_t* row = bitmapPixels + static_cast<ptrdiff_t>(y) * rowStep;
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            if (row[x] >= threshold) {
                hit = true;
                break;
            }
        }
    }
    bits->unlock(true);
    return hit;
}

uint8_t* SBitmapCore::imagePixelAddress(const SRECT& rect, ptrdiff_t* outRowBytes)
{
    // Video frames and external pixels are not decoded from a tag here; their published address is
    // used as it stands.
    if (!pixels && !externalPixels && kind != kVideoFrame)
        ensurePixels();
    uint8_t* base = lockedPixels ? lockedPixels : pixels;
    // The row step is written even when null is returned.
    if (outRowBytes)
        *outRowBytes = rowBytes;
    if (!base)
        return nullptr;
    static constexpr int32_t kBitsOfKind[kBitmapKindCount] = {1, 2, 4, 8, 16, 32, 32};
    const int32_t bitsPerPixel = kind >= 0 && kind < kBitmapKindCount ? kBitsOfKind[kind] : 0;
    // For a 16-bit kind with 64-byte rows, xmin 3 and ymin 2 give 128 + 6 = 134 bytes. For kinds
    // below 8 bits the division gives 0, so the address is the start of the row whatever xmin is.
    return base + static_cast<ptrdiff_t>(rowBytes) * rect.ymin + static_cast<ptrdiff_t>(rect.xmin) * (bitsPerPixel / 8);
}
