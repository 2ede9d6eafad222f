// The bitmap-data core: construction by size through the player's view,
// the counting cache items, the collector's count of pixel memory, single
// pixels, change tracking with deferred changes, users and their changed
// rectangles, the rectangle hit test, bitmaps that share a library image
// until touched, clones and the resampled copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapCacheCounterItem.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/filters/FilterCanvas.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/support/raster/RasterTest.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace surfaces_test {
namespace {

// Records what bitmap users are told. The members are static because the answers table takes a
// plain function with no object to hang state on, so the list is shared by the tests and must be
// cleared before the step being measured.
struct Told {
    static void changed(void* node, const SRECT& rect) { marks.push_back({node, rect}); }
    struct Mark {
        void* node;
        SRECT rect;
    };
    static inline std::vector<Mark> marks;
};

// Installed by address, so it has to outlive every bitmap that might still report a change.
// Namespace scope gives it that lifetime.
const BitmapUserAnswers kToldAnswers {&Told::changed};

// Owns the bitmaps, the collector and the installed answers table of one test. The three depend on
// each other, so TearDown undoes them in a fixed order: bitmaps, then table, then collector.
class BitmapDataCore : public raster_test::RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        // The accessor yields a reference to one shared pointer. The old value is kept so TearDown
        // can put it back; otherwise later tests would keep reporting into Told.
        m_savedAnswers = BitmapUserAnswers::installed();
        BitmapUserAnswers::installed() = &kToldAnswers;
        Told::marks.clear();
        // Created once the base fixture is up and handed to the player before any bitmap exists,
        // so every bitmap of the test reports its pixel memory to this collector.
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        player.collector = gc;
    }
    void TearDown() override
    {
        // Newest first: bitmaps that share an image give their uses back
        // before the image goes.
        while (!m_bitmaps.empty())
            m_bitmaps.pop_back();
        // Restored only when the bitmaps are gone. The collector goes after them too, because
        // destroying a bitmap that accounts its memory lowers the collector's byte count.
        BitmapUserAnswers::installed() = m_savedAnswers;
        delete gc;
        RasterTest::TearDown();
    }

    // Takes ownership and hands the raw pointer back. A bitmap that ends itself when its last use
    // goes must not pass through here, or it would be deleted twice.
    SBitmapCore* keep(SBitmapCore* bitmap)
    {
        m_bitmaps.emplace_back(bitmap);
        return bitmap;
    }
    // Makes no check that the bitmap became ready, since some tests ask for sizes that are
    // refused. Callers that touch the pixels or the canvas check for themselves.
    SBitmapCore* sized(int32_t width, int32_t height, bool transparent, uint32_t fill, bool accelerate = false)
    {
        return keep(new SBitmapCore(&player, width, height, transparent, fill, accelerate));
    }
    // A decoded 32-bit image of a library character.
    SBitmapCore* libraryImage(int32_t width, int32_t height, bool hasAlpha)
    {
        auto* image = keep(new SBitmapCore());
        EXPECT_TRUE(image->allocatePixels(kArgb32, width, height, nullptr, false, true));
        image->hasAlpha = hasAlpha ? 1 : 0;
        // Each pixel's value depends on its position, so a wrong row step shows up. With alpha,
        // pixels are stored premultiplied at 0x80. Without it they carry 0x7F in the alpha byte,
        // for example 0x7F280032 at (1, 1), so that a copy which forces alpha to 0xFF can be told
        // from a plain one. The factors 40 and 50 stay below 256 for the 5 x 3 image used here.
        for (int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes);
            for (int32_t x = 0; x < width; ++x)
                row[x] = hasAlpha ? colorScaleChannels(0xFF000000u | (x * 40u) << 16 | (y * 50u), 0x80)
                                  : (0x7F000000u | (x * 40u) << 16 | (y * 50u));
        }
        new SBitmapCoreRef(image);  // the character's own use
        return image;
    }
    // A running total that other bitmaps also feed, so the tests take a baseline first and compare
    // differences, not absolute values.
    int64_t externalBytes() const { return gc->policy().externalBytes; }
    // Widened to 64 bits before the multiplication. It uses the canvas's own row size: a 10 x 10
    // canvas of 40-byte rows gives 400.
    static int64_t bytesOf(const Canvas* canvas) { return int64_t {canvas->rowBytes()} * canvas->height(); }

    Krgc::GC* gc = nullptr;

private:
    std::vector<std::unique_ptr<SBitmapCore>> m_bitmaps;
    const BitmapUserAnswers* m_savedAnswers = nullptr;
};

TEST_F(BitmapDataCore, ASizedBitmapGetsAFilledCanvasThroughThePlayersView)
{
    struct Case {
        bool transparent, accelerate;
        uint32_t fill, stored;
        int32_t format;
        uint32_t flags;
    };
    // Row one: half-transparent red is stored premultiplied. Row two: an opaque bitmap drops the
    // fill's alpha 0x80 and stores 0xFF. Row three: a fill of alpha 0 stores 0 and loses its
    // colour. Transparent bitmaps get format 8 and opaque ones format 7, and the lowest flag bit
    // follows accelerate.
    const Case cases[] = {
        {true, false, 0x80FF0000u, colorScaleChannels(0xFFFF0000u, 0x80), 8, 0x10100},
        {false, true, 0x80FF0000u, 0xFFFF0000u, 7, 0x10101},
        {true, true, 0x00123456u, 0, 8, 0x10101},
    };
    for (const Case& c : cases) {
        // The fake player appends the flags of each canvas it is asked for. Emptying the list lets
        // the comparison below prove that exactly one canvas was requested.
        player.canvasFlags.clear();
        // Bitmaps of earlier rows live until TearDown and still count in the cache, so each row
        // measures its growth from here.
        const uint64_t cached = player.bitmapCache()->totalSize[BitmapCacheCounterItem::kSizedBitmapKind];
        SBitmapCore* b = sized(3, 2, c.transparent, c.fill, c.accelerate);
        ASSERT_TRUE(b->isReady());
        ASSERT_EQ(player.canvasFlags, std::vector<uint32_t> {c.flags});
        EXPECT_EQ(b->bits->pixelFormat(), c.format);
        // This is pixel (2, 1), the last one, so the fill must have reached the end of the second
        // row. The step is counted in pixels, not bytes.
        EXPECT_EQ(b->bitmapPixels[2 + b->rowStep], c.stored);
        EXPECT_EQ(b->width(), 3);
        EXPECT_EQ(b->useCount(), 1);
        // Counted in the bitmap cache as a kind-3 item it may never purge.
        EXPECT_EQ(player.bitmapCache()->totalSize[BitmapCacheCounterItem::kSizedBitmapKind],
                  cached + static_cast<uint64_t>(bytesOf(b->bits)));
        // The bitmap is a view of its canvas for the rasteriser.
        EXPECT_EQ(b->lockedPixels, reinterpret_cast<uint8_t*>(b->bitmapPixels));
        EXPECT_EQ(b->hasAlpha, c.transparent ? 1 : 0);
    }
}

TEST_F(BitmapDataCore, RefusedSizesAndMissingCanvasesLeaveTheBitmapNotReady)
{
    player.maxBitmapSide = 100;
    // The limit applies to each side, not to the area: 101 x 1 is refused although it holds only
    // 101 pixels. Zero and negative sides are refused as well.
    const SPOINT refused[] = {{0, 10}, {10, 0}, {-1, 5}, {101, 1}, {1, 101}};
    for (const SPOINT size : refused)
        EXPECT_FALSE(sized(size.x, size.y, true, 0)->isReady()) << size.x << " x " << size.y;
    // From here the size is acceptable and it is the player that gives no canvas. The bitmap must
    // end up just as unusable, with reads answering 0 although there is no pixel memory behind
    // them.
    player.refuseCanvases = true;
    SBitmapCore* none = sized(4, 4, true, 0);
    EXPECT_FALSE(none->isReady());
    EXPECT_EQ(none->bits, nullptr);
    EXPECT_EQ(none->getPixel32(0, 0), 0u);
}

TEST_F(BitmapDataCore, PixelMemoryIsToldToTheCollectorOnceItCounts)
{
    const int64_t before = externalBytes();
    SBitmapCore* b = sized(10, 10, true, 0);
    // The accounting flag is still off, so this call must report nothing even though the canvas
    // exists.
    b->updateMemoryAccounting();
    EXPECT_EQ(externalBytes(), before) << "nothing before the creating native says so";
    b->accountsMemory = 1;
    b->updateMemoryAccounting();
    EXPECT_EQ(externalBytes(), before + bytesOf(b->bits));
    EXPECT_EQ(b->accountedBytes, static_cast<uint64_t>(bytesOf(b->bits)));
    // Repeating the call with nothing changed must not add the bytes again. The count stays 400
    // above the baseline: 10 pixels of 4 bytes in each of 10 rows.
    b->updateMemoryAccounting();
    EXPECT_EQ(externalBytes(), before + 400) << "told once";
    // A resampled copy counts too.
    b->scaledCopy(4, 5, false);
    ASSERT_NE(b->secondaryCanvas1, nullptr);
    // No accounting call stands between the resampling and this check, so making the copy has to
    // report its own bytes, on top of the 400 of the main canvas.
    EXPECT_EQ(externalBytes(), before + 400 + bytesOf(b->secondaryCanvas1));
    EXPECT_EQ(player.bitmapCache()->totalCount[BitmapCacheCounterItem::kScaledCopyKind], 1u);
    // The script's dispose gives every canvas back; the caller updates.
    b->releaseBitmapData();
    b->updateMemoryAccounting();
    EXPECT_EQ(externalBytes(), before);
    EXPECT_FALSE(b->isReady());
    // The resampled copy went together with the main canvas, and its cache item with it.
    EXPECT_EQ(player.bitmapCache()->totalCount[BitmapCacheCounterItem::kScaledCopyKind], 0u);

    // The last use of a bitmap whose owner has gone destroys it and reports
    // its bytes freed.
    SBitmapCore* shown = new SBitmapCore(&player, 8, 8, false, 0, false);
    // This bitmap is not handed to keep(): it lives by its use count alone, and the fixture would
    // otherwise delete it a second time.
    shown->accountsMemory = 1;
    shown->updateMemoryAccounting();
    int node = 0;
    BitmapUserLink link(shown, &node, nullptr, true);
    EXPECT_EQ(shown->useCount(), 2);
    // Gives back the creator's use. The link still holds one, so the bitmap and its 8 x 8 x 4 =
    // 256 bytes must survive this call.
    shown->releaseUser();
    EXPECT_EQ(externalBytes(), before + 256);
    // Drops the last use and destroys the bitmap. Nothing may read it after this line, which is
    // why only the collector's count is checked.
    link.release();
    EXPECT_EQ(externalBytes(), before);
}

TEST_F(BitmapDataCore, SinglePixelsStoreTheirFormsAndMarkOnePixel)
{
    // Separates the word handed to setPixel32, the word found in pixel memory and the word
    // getPixel32 answers. On a transparent bitmap the three can differ.
    struct Case {
        const char* what;
        bool transparent;
        uint32_t written, stored, read;
    };
    const Case cases[] = {
        {"alpha 0 on a transparent bitmap stores 0", true, 0x00FF8040u, 0, 0},
        {"alpha 0 on an opaque bitmap stores the colour, opaque", false, 0x00FF8040u, 0xFFFF8040u, 0xFFFF8040u},
        {"half alpha is premultiplied and read back rounded", true, 0x80FF8040u, colorScaleChannels(0xFFFF8040u, 0x80),
         colorUnpremultiply(colorScaleChannels(0xFFFF8040u, 0x80))},
        {"an opaque pixel comes back unchanged", false, 0xFF123456u, 0xFF123456u, 0xFF123456u},
    };
    for (const Case& c : cases) {
        // The white fill makes a missing write visible: in the first row the expected stored word
        // is 0, which an untouched pixel would not show.
        SBitmapCore* b = sized(3, 3, c.transparent, 0xFFFFFFFFu);
        int node = 0;
        // Changes are told to users, so without one registered the list would stay empty and the
        // count below could not be checked.
        b->addUser(&node);
        Told::marks.clear();
        b->setPixel32(1, 2, c.written);
        EXPECT_EQ(b->bitmapPixels[1 + 2 * b->rowStep], c.stored) << c.what;
        EXPECT_EQ(b->getPixel32(1, 2), c.read) << c.what;
        ASSERT_EQ(Told::marks.size(), 1u) << c.what;
        // Rectangles are ordered left, right, top, bottom, with right and bottom exclusive, so
        // pixel (1, 2) is {1, 2, 2, 3}.
        EXPECT_EQ(Told::marks[0].rect, (SRECT {1, 2, 2, 3})) << c.what;
        // Outside: nothing written, nothing marked, 0 read.
        b->setPixel32(3, 0, c.written);
        b->setPixel(-1, 0, 0x123456);
        EXPECT_EQ(Told::marks.size(), 1u) << c.what;
        EXPECT_EQ(b->getPixel32(0, 3), 0u);
        // The node is a local of this loop round, so it has to be unregistered before it goes out
        // of scope.
        b->releaseUser(&node);
    }
    // The unpremultiplied read follows the rounding rule: (x R[a] + 127) >> 8
    // with R[a] = 65280 / a.
    SBitmapCore* b = sized(1, 1, true, 0);
    // Writes the stored word directly, past setPixel32, so that the reading side is tested by
    // itself.
    b->bitmapPixels[0] = 0x80402010u;
    // With alpha 0x80 the factor is 510. Channel 0x40 gives (64 x 510 + 127) >> 8 = 127, 0x20
    // gives 64 and 0x10 gives 32.
    const auto unpremultiplied = [](uint32_t x) { return (x * (65280u / 0x80) + 127) >> 8; };
    EXPECT_EQ(b->getPixel32(0, 0), 0x80000000u | unpremultiplied(0x40) << 16 | unpremultiplied(0x20) << 8 |
                                       unpremultiplied(0x10));
    // setPixel keeps the pixel's alpha.
    b->setPixel(0, 0, 0xFFFFFF);
    // White written over alpha 0x80 is stored premultiplied, 0x80 in each channel. Had the alpha
    // been replaced, the word would be 0xFFFFFFFF.
    EXPECT_EQ(b->bitmapPixels[0], 0x80808080u);
}

TEST_F(BitmapDataCore, DeferredChangesClearTheCopiesButTellNoUser)
{
    SBitmapCore* b = sized(10, 10, true, 0);
    int node = 0;
    BitmapUserLink link(b, &node, nullptr, true);
    // Set by hand as if both copies were current. No copy is needed, because only the clearing of
    // the flags is observed.
    b->upToDate = b->upToDate2 = 1;
    b->changesDeferred = 1;
    Told::marks.clear();
    b->markChanged({0, 1, 0, 1});
    EXPECT_EQ(b->upToDate, 0);
    EXPECT_EQ(b->upToDate2, 0);
    EXPECT_TRUE(Told::marks.empty());
    b->changesDeferred = 0;
    b->markChanged({0, 1, 0, 1});
    // Exactly one mark: the change made while deferral was on was not queued to arrive later, so
    // whoever defers changes has to mark them again afterwards.
    ASSERT_EQ(Told::marks.size(), 1u);
    EXPECT_EQ(Told::marks[0].node, &node);
    // A released link's node is no user any more.
    link.release();
    Told::marks.clear();
    b->markChanged({0, 1, 0, 1});
    EXPECT_TRUE(Told::marks.empty());
}

TEST_F(BitmapDataCore, AUsersDirtyRectangleGrowsByAPixelAndStaysInTheBitmap)
{
    SBitmapCore* b = sized(10, 10, true, 0);
    struct Case {
        const char* what;
        std::vector<SRECT> added;
        SRECT dirty;  // empty: none
    };
    SRECT none;
    rectSetEmpty(&none);
    // Each added rectangle grows by one pixel on every side, is cut to 0..10 and joins what is
    // there. {5, 6, 7, 8} grows to {4, 7, 6, 9} and joins {0, 2, 0, 2} as {0, 7, 0, 9}. To the
    // right of the bitmap, a left edge of 12 grows to 11, past the bitmap, and is dropped; 11
    // grows to 10 and stays as a zero-width result; 10 grows to 9 and covers the last column.
    const Case cases[] = {
        {"pixel (0, 0)", {{0, 1, 0, 1}}, {0, 2, 0, 2}},
        {"two pixels", {{0, 1, 0, 1}, {5, 6, 7, 8}}, {0, 7, 0, 9}},
        {"the far corner", {{9, 10, 9, 10}}, {8, 10, 8, 10}},
        {"two pixels outside right", {{12, 13, 0, 1}}, none},
        {"one pixel outside right keeps a zero-width result", {{11, 12, 0, 1}}, {10, 10, 0, 2}},
        {"just outside right reaches the last column", {{10, 11, 0, 1}}, {9, 10, 0, 2}},
        {"an empty rectangle adds nothing", {{3, 3, 3, 3}}, none},
    };
    for (const Case& c : cases) {
        // A fresh link for each row, so no dirty rectangle carries over from the row before.
        BitmapUserLink link(b, nullptr, nullptr);
        for (const SRECT& r : c.added)
            link.addDirtyRect(r);
        if (rectIsEmpty(&c.dirty))
            EXPECT_TRUE(rectIsEmpty(&link.dirty)) << c.what;
        else
            EXPECT_EQ(link.dirty, c.dirty) << c.what;
        // These two hold for every row, including those whose rectangle was dropped.
        EXPECT_EQ(link.state, 2u);
        EXPECT_EQ(link.flag, 0);
    }
}

TEST_F(BitmapDataCore, TheRectangleHitTestReadsAlphaOnlyWhereTheBoxesMeet)
{
    SBitmapCore* transparent = sized(4, 4, true, 0);
    transparent->setPixel32(2, 2, 0x80FFFFFFu);
    SBitmapCore* opaque = sized(4, 4, false, 0);
    struct Case {
        const char* what;
        SBitmapCore* bitmap;
        uint32_t threshold;
        SPOINT at;
        SRECT rect;
        bool hit;
    };
    // The rectangle is in the same space as the bitmap's position: with the bitmap at (10, 10),
    // {12, 13, 12, 13} is its pixel (2, 2). Alpha 0x80 hits at threshold 0x80 but not at 0x81, so
    // reaching the threshold is enough. The "no overlap" row uses threshold 0, which any pixel
    // would reach, so its miss can only come from the boxes. An opaque bitmap hits even at 255.
    const Case cases[] = {
        {"over the pixel", transparent, 0x80, {10, 10}, {12, 13, 12, 13}, true},
        {"above its alpha", transparent, 0x81, {10, 10}, {12, 13, 12, 13}, false},
        {"beside it", transparent, 1, {0, 0}, {0, 2, 0, 4}, false},
        {"no overlap", transparent, 0, {0, 0}, {4, 6, 0, 4}, false},
        {"an opaque bitmap: any overlap", opaque, 255, {0, 0}, {3, 9, 3, 9}, true},
        {"an opaque bitmap touched at an edge only", opaque, 0, {0, 0}, {4, 9, 0, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bitmap->hitTestRect(c.threshold, c.at, c.rect), c.hit) << c.what;
}

TEST_F(BitmapDataCore, TwoBitmapsShareALibraryImageUntilOneTouchesPixels)
{
    for (const bool hasAlpha : {false, true}) {
        SBitmapCore* image = libraryImage(5, 3, hasAlpha);
        // Taken anew in each round, because the bitmaps of the first round stay alive through the
        // second.
        const int64_t before = externalBytes();
        SBitmapCore* a = keep(new SBitmapCore(SBitmapCore::FromCharacter {}, &player, image));
        SBitmapCore* b = keep(new SBitmapCore(SBitmapCore::FromCharacter {}, &player, image));
        for (SBitmapCore* shared : {a, b}) {
            shared->accountsMemory = 1;
            shared->updateMemoryAccounting();
        }
        ASSERT_EQ(a->characterImage, b->characterImage);
        // The character's own hold and one per bitmap.
        EXPECT_EQ(a->characterImage->count, 3);
        // While sharing, the bitmap has no canvas of its own; its size and readiness come from the
        // library image. Code that needs the pixels must detach first.
        EXPECT_EQ(a->bits, nullptr);
        EXPECT_EQ(a->width(), 5);
        EXPECT_EQ(a->height(), 3);
        EXPECT_TRUE(a->isReady());
        EXPECT_EQ(externalBytes(), before) << "sharing costs no pixel memory";
        EXPECT_EQ(image->useCount(), 3);

        // The touch that ends the sharing: this bitmap gets its own canvas and lets go of the
        // image, while the other one goes on sharing it.
        a->detachCharacterImage();
        a->updateMemoryAccounting();
        ASSERT_NE(a->bits, nullptr);
        EXPECT_EQ(a->bits->pixelFormat(), hasAlpha ? 8 : 7);
        EXPECT_EQ(a->characterImage, nullptr);
        EXPECT_EQ(b->characterImage->count, 2);
        EXPECT_EQ(image->useCount(), 2);
        EXPECT_EQ(externalBytes(), before + bytesOf(a->bits)) << "exactly the copy's bytes";
        EXPECT_EQ(player.bitmapCache()->totalCount[BitmapCacheCounterItem::kCharacterCopyKind], 1u);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                // The source is addressed in bytes per row and the copy in pixels per row. For the
                // opaque image, 0x7F280032 at (1, 1) must arrive as 0xFF280032.
                const uint32_t source =
                    reinterpret_cast<const uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes)[x];
                // An opaque image's copy has alpha 0xFF in every pixel.
                EXPECT_EQ(a->bitmapPixels[x + y * a->rowStep], hasAlpha ? source : source | 0xFF000000u)
                    << x << "," << y;
            }
        }
        // A clone of the sharing bitmap shares as well.
        SBitmapCore* clone = keep(new SBitmapCore(SBitmapCore::CloneOf {}, &player, b, false));
        EXPECT_EQ(clone->characterImage, b->characterImage);
        // Two holds were left after the detaching, and the clone adds the third.
        EXPECT_EQ(b->characterImage->count, 3);

        // Returns the copy's memory and its cache item, so the second round again finds exactly
        // one item of the character-copy kind.
        a->releaseBitmapData();
        a->updateMemoryAccounting();
        EXPECT_EQ(externalBytes(), before);
    }
}

TEST_F(BitmapDataCore, AClonesCanvasHoldsAnExactCopy)
{
    SBitmapCore* b = sized(4, 3, true, 0);
    b->setPixel32(0, 0, 0x00000000u);
    b->setPixel32(1, 0, 0x80FF0000u);
    b->setPixel32(3, 2, 0xFF00FF00u);
    // Drops the flags recorded for the source bitmap, leaving only the clone's request to compare.
    player.canvasFlags.clear();
    SBitmapCore* clone = keep(new SBitmapCore(SBitmapCore::CloneOf {}, &player, b, true));
    ASSERT_TRUE(clone->isReady());
    EXPECT_EQ(player.canvasFlags, std::vector<uint32_t> {0x101});
    EXPECT_EQ(player.bitmapCache()->totalCount[BitmapCacheCounterItem::kCloneKind], 1u);
    // Compares stored words, not values read through getPixel32, so a copy that unpremultiplied
    // and premultiplied again could not hide its rounding.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(clone->bitmapPixels[x + y * clone->rowStep], b->bitmapPixels[x + y * b->rowStep]);
    // Writing to the clone must leave the source as it was, which shows that the two have separate
    // pixel memory.
    clone->setPixel32(3, 2, 0);
    EXPECT_EQ(b->getPixel32(3, 2), 0xFF00FF00u);
    // A source that is not ready gives a clone that is not.
    player.refuseCanvases = true;
    SBitmapCore* none = sized(2, 2, true, 0);
    EXPECT_FALSE(keep(new SBitmapCore(SBitmapCore::CloneOf {}, &player, none, false))->isReady());
}

TEST_F(BitmapDataCore, TheResampledCopyFollowsItsSizeAndTheChanges)
{
    // A single colour makes the expected result independent of how the copy is sampled: any pixel
    // of any size must be this colour.
    SBitmapCore* b = sized(8, 8, false, 0xFF336699u);
    b->scaledCopy(4, 4, true);
    ASSERT_NE(b->secondaryCanvas1, nullptr);
    EXPECT_EQ(b->upToDate, 1);
    Canvas* first = b->secondaryCanvas1;
    b->scaledCopy(4, 4, true);
    EXPECT_EQ(b->secondaryCanvas1, first) << "the same size keeps the copy";
    // Any marked change, even of one pixel, makes the whole copy out of date.
    b->markChanged({0, 1, 0, 1});
    EXPECT_EQ(b->upToDate, 0);
    // Width and height differ so that swapping them would be noticed.
    b->scaledCopy(2, 3, false);
    ASSERT_NE(b->secondaryCanvas1, nullptr);
    EXPECT_EQ(b->secondaryCanvas1->width(), 2);
    EXPECT_EQ(b->secondaryCanvas1->height(), 3);
    EXPECT_EQ(b->upToDate, 1);
    // The pixel pointer is read only between lock and unlock.
    ASSERT_TRUE(b->secondaryCanvas1->lock(nullptr));
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(b->secondaryCanvas1->pixels()), 0xFF336699u);
    b->secondaryCanvas1->unlock(true);
}

// A displacement map at a filter scale other than 1 is read from a copy
// resampled to trunc(0.99 + scale x size) a side: a 4 x 4 map of red 0
// (one pixel left at scale 2, scaleX 1) covers the whole 8 x 8 source at
// scale 2, where the map itself would cover only its top-left quarter.
TEST_F(BitmapDataCore, ADisplacementMapIsReadResampledToTheFilterScale)
{
    struct Row {
        double scale;
        bool copied;
    };
    const Row rows[] = {{1.0, false}, {1.5, true}, {2.0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        // Red 0 drives the x displacement. Green and blue sit at 128, the neutral value, because
        // 128 is subtracted from the map's channel.
        SBitmapCore* map = sized(4, 4, false, 0xFF008080u);
        DisplacementMapFilter filter;
        filter.setMap(map);
        filter.componentX = 1;
        filter.componentY = 3;  // no single channel: no displacement in y
        filter.scaleX = 1;
        // Clamping decides what column 0 shows: its source would be column -1, so it repeats
        // column 0.
        filter.mode = DisplacementMapFilter::kClamp;
        const int32_t w = 8, h = 8;
        auto source = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
        auto dest = FilterCanvas::create(w, h, FilterCanvas::kPremultipliedFormat);
        // Each pixel differs from its neighbours, so a shift of one column is visible. The largest
        // channel value is 7 x 30 = 210.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                source->row(y)[x] = 0xFF000000u | static_cast<uint32_t>(x * 30) << 16 | static_cast<uint32_t>(y * 30);
        const SRECT whole{0, w, 0, h};
        const FilterScale scale{row.scale, row.scale};
        ASSERT_TRUE(filter.applyToSurface(source.get(), whole, dest.get(), whole, whole, scale, FilterContext{}));
        // Scale 1.5 gives trunc(6.99) = 6 and scale 2 gives trunc(8.99) = 8.
        const int32_t side = static_cast<int32_t>(std::trunc(0.99 + row.scale * 4));
        if (row.copied) {
            ASSERT_NE(map->secondaryCanvas1, nullptr);
            EXPECT_EQ(map->secondaryCanvas1->width(), side);
            EXPECT_EQ(map->secondaryCanvas1->height(), side);
        } else {
            EXPECT_EQ(map->secondaryCanvas1, nullptr) << "read as it is";
        }
        // Only scale 2 moves by a whole pixel: 512 x -128 = -65536. At 1.5 it is 384 x -128 =
        // -49152, three quarters of a pixel, and the output would be a mixture of neighbours.
        if (row.scale != 2.0)
            continue;
        // Dx = trunc(1 x 2 x 256) x (0 - 128): one whole pixel left.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(dest->row(y)[x], source->row(y)[std::max(x - 1, 0)]) << x << ", " << y;
    }
}

}  // namespace
}  // namespace surfaces_test
