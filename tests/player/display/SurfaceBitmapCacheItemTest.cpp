// A cached surface's canvases in the bitmap cache: which may be taken, what
// taking one does to the surface, and the cache's counts as canvases come
// and go.
#include "player/display/list/SubDisp.h"
#include "player/display/render/SurfaceImageDraw.h"
#include "player/display/surfaces/SurfaceBitmapCacheItem.h"
#include "player/swf/SCharacter.h"
#include "render/software/BitmapCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The fixture pairs one bitmap cache with one reference-counted surface, and its tests follow
// canvases as they enter and leave both. Accounting a canvas attaches an item to it, and that item
// answers whether the canvas may be purged and carries out the purge. The tests then compare the
// surface's canvas pointers and purged mark with the cache's totals, which have to change
// together.
class SurfaceBitmapCacheItemTest : public ::testing::Test {
protected:
    SurfaceBitmapCacheItemTest() : surface(new coreplayer::Surface(nullptr, nullptr)) { surface->addRef(); }
    // The destructor body runs before the members are destroyed, so the cache is still alive while
    // the surface gives up its reference.
    ~SurfaceBitmapCacheItemTest() override { surface->release(); }

    static Canvas* canvas(int32_t width, int32_t height)
    {
        // The width is widened before the multiplication, so the product is computed as size_t and
        // not as a 32-bit int.
        return new SurfaceImageCanvas(std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFF102030u), width,
                                      height);
    }
    // Gives the surface both canvases, each counted in the cache.
    void giveCanvases(int32_t characterType)
    {
        // The pointers are overwritten without a release, so the surface must hold no canvases on
        // entry. The sizes differ, 12 pixels against 30, so that the byte totals of the two kinds
        // can't be confused.
        surface->bitmap = canvas(4, 3);
        surface->filteredBitmap = canvas(6, 5);
        SurfaceBitmapCacheItem::account(&cache, surface, surface->bitmap, SurfaceBitmapCacheItem::kBitmapKind,
                                        characterType);
        SurfaceBitmapCacheItem::account(&cache, surface, surface->filteredBitmap,
                                        SurfaceBitmapCacheItem::kFilteredKind, characterType);
    }
    // The cast holds only for canvases whose attachment was made by account(); a canvas that was
    // never counted gives null.
    static SurfaceBitmapCacheItem* itemOf(Canvas* c) { return static_cast<SurfaceBitmapCacheItem*>(c->attachment()); }

    BitmapCache cache;
    coreplayer::Surface* surface;
};

// Text characters and a surface that is being drawn refuse for either canvas. A lock bit protects
// just its own canvas: with kFilteredLocked set, the filtered canvas is refused while the plain
// one may still go. The projection bit holds back only the unfiltered canvas.
TEST_F(SurfaceBitmapCacheItemTest, TheCacheTakesOnlyWhatTheSurfaceCanRedraw)
{
    using S = coreplayer::Surface;
    struct Case {
        const char* name;
        int32_t characterType;
        bool drawing;
        uint32_t state;
        bool filtered;
        bool purgeable;
    };
    const Case cases[] = {
        {"a sprite's canvas", SCharacter::kSprite, false, 0, false, true},
        {"a sprite's filtered canvas", SCharacter::kSprite, false, 0, true, true},
        {"static text", SCharacter::kText, false, 0, false, false},
        {"edit text", SCharacter::kEditText, false, 0, true, false},
        {"a text line", SCharacter::kTextLine, false, 0, false, false},
        {"while drawing", SCharacter::kSprite, true, 0, false, false},
        {"while drawing, filtered", SCharacter::kSprite, true, 0, true, false},
        {"a locked canvas", SCharacter::kSprite, false, S::kBitmapLocked, false, false},
        {"in a 3D projection", SCharacter::kSprite, false, S::kProjected3D, false, false},
        {"a locked filtered canvas", SCharacter::kSprite, false, S::kFilteredLocked, true, false},
        {"the other canvas locked", SCharacter::kSprite, false, S::kFilteredLocked, false, true},
        {"the filtered canvas, the other locked", SCharacter::kSprite, false, S::kBitmapLocked, true, true},
        {"the filtered canvas in a projection", SCharacter::kSprite, false, S::kProjected3D, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giveCanvases(c.characterType);
        surface->drawing = c.drawing;
        surface->state = c.state;
        Canvas* asked = c.filtered ? surface->filteredBitmap : surface->bitmap;
        EXPECT_EQ(itemOf(asked)->canPurge(), c.purgeable);
        // Cleared before the release, so that it runs on an idle, unlocked surface whatever the
        // row had set.
        surface->drawing = 0;
        surface->state = 0;
        surface->releaseBitmaps();
        EXPECT_EQ(cache.totalCount[SurfaceBitmapCacheItem::kBitmapKind] +
                      cache.totalCount[SurfaceBitmapCacheItem::kFilteredKind],
                  0u)
            << "a released canvas leaves the cache";
        EXPECT_EQ(cache.totalSize[0], 0u);
    }
}

TEST_F(SurfaceBitmapCacheItemTest, PurgingTakesTheLeastRecentlyUsedCanvasFromTheSurface)
{
    giveCanvases(SCharacter::kSprite);
    // The sizes are read now because a purge sets the surface's pointers to null, after which the
    // canvases can't be asked.
    const uint64_t bitmapBytes = static_cast<uint64_t>(surface->bitmap->byteSize());
    const uint64_t filteredBytes = static_cast<uint64_t>(surface->filteredBitmap->byteSize());
    EXPECT_EQ(itemOf(surface->bitmap)->byteSize(), bitmapBytes);
    // Slot 0 is the sum over both kinds, while each kind's own slot holds just its share.
    EXPECT_EQ(cache.totalSize[0], bitmapBytes + filteredBytes);
    EXPECT_EQ(cache.totalSize[SurfaceBitmapCacheItem::kBitmapKind], bitmapBytes);
    EXPECT_EQ(cache.totalSize[SurfaceBitmapCacheItem::kFilteredKind], filteredBytes);

    // Drawing with the unfiltered canvas makes the filtered one the oldest.
    SurfaceBitmapCacheItem::touch(surface->bitmap);
    Canvas* kept = surface->bitmap;
    // Canvases are purged whole: a request for 1 byte frees the entire filtered canvas and returns
    // its full size, then stops before the newer one.
    EXPECT_EQ(cache.purgeBytes(1), filteredBytes);
    EXPECT_EQ(surface->filteredBitmap, nullptr);
    EXPECT_EQ(surface->bitmap, kept);
    EXPECT_EQ(surface->purged, 1);
    EXPECT_EQ(cache.totalSize[0], bitmapBytes);
    EXPECT_EQ(cache.totalCount[SurfaceBitmapCacheItem::kFilteredKind], 0u);

    // With the filtered canvas gone, the same request now reaches the unfiltered one and leaves
    // the cache's list empty.
    EXPECT_EQ(cache.purgeBytes(1), bitmapBytes);
    EXPECT_EQ(surface->bitmap, nullptr);
    EXPECT_EQ(cache.totalSize[0], 0u);
    EXPECT_EQ(cache.totalCount[SurfaceBitmapCacheItem::kBitmapKind], 0u);
    EXPECT_EQ(cache.bmHead, nullptr);
}

TEST_F(SurfaceBitmapCacheItemTest, ACanvasTheSurfaceNoLongerHoldsOnlyMarksItPurged)
{
    Canvas* stray = canvas(2, 2);
    SurfaceBitmapCacheItem::account(&cache, surface, stray, SurfaceBitmapCacheItem::kBitmapKind, SCharacter::kSprite);
    // The surface points to neither canvas here, so the purge has nothing to detach. It sets the
    // purged mark but frees nothing, and the count stays at 1.
    itemOf(stray)->purge();
    EXPECT_EQ(surface->purged, 1);
    ASSERT_NE(stray->attachment(), nullptr) << "the canvas and its item stay";
    EXPECT_EQ(cache.totalCount[SurfaceBitmapCacheItem::kBitmapKind], 1u);
    // The test still owns the stray canvas, and deleting it is what brings the count from 1 to 0.
    delete stray;
    EXPECT_EQ(cache.totalCount[SurfaceBitmapCacheItem::kBitmapKind], 0u);
    EXPECT_EQ(cache.totalSize[0], 0u);

    // An item without a canvas counts nothing; without a cache nothing is made.
    SurfaceBitmapCacheItem empty(&cache, surface, nullptr, SurfaceBitmapCacheItem::kBitmapKind, SCharacter::kSprite);
    EXPECT_EQ(empty.byteSize(), 0u);
    Canvas* uncounted = canvas(2, 2);
    SurfaceBitmapCacheItem::account(nullptr, surface, uncounted, SurfaceBitmapCacheItem::kBitmapKind,
                                    SCharacter::kSprite);
    // With a null cache no item is attached, so the canvas remains a plain one for the test to
    // delete.
    EXPECT_EQ(uncounted->attachment(), nullptr);
    delete uncounted;
}

}  // namespace
