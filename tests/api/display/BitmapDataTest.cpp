// BitmapData on a headless player whose content version a test chooses:
// colour forms (premultiplied storage, script values back), the argument
// checks with their error ids, the clamps of the generators, the copies
// (overlap, alpha merge), the bounded setPixels, and the compiled vector
// transfers.
#include "api.ids.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapPixels.h"
#include "api/geom/GeometryClasses.h"
#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/PixelConverters.h"
#include "render/software/SBitmapCore.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/vmcore/CatchRaise.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/gc/GCRoot.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorObject.h"
#include "vm/values/strings/StringBuffer.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvane {
namespace bitmap_data_test {

// A headless player whose root movie reports the chosen SWF version.
class VersionedPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    // The content version is read through this override, so a test can change the field between
    // two calls and have the later one follow the new version's rules.
    int rootMovieVersion() const override { return version; }
    int version = 10;
};

// What raised() found. With nothing raised the defaults stay, so tests that compare className or
// id also fail when the expected error is missing.
struct Raised {
    bool raised = false;
    std::string className;
    int32_t id = 0;
};

// Builds a player with its script core for each test and holds the objects a test makes until
// TearDown. The helpers create script objects by class id and pass them to keep(), so tests can
// use plain pointers across calls that allocate.
class BitmapDataTest : public CollectorTest {
protected:
    void SetUp() override
    {
        // Comes first because it sets up the collector that the player and the root below are
        // given.
        CollectorTest::SetUp();
        registerCoreLibrary();
        registerApiLibrary();
        player.reset(new VersionedPlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
        player->m_vmCoreDebugSupport = false;
        player->createVmCore();
        // The core exists only after createVmCore(), so it is fetched here. The pointer belongs to
        // the player and ends with it.
        core = PlayerAvmCore::of(player->scriptCore());
        ASSERT_NE(core, nullptr);
        // The vector transfers are members of a later API version.
        core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
        // Makes the collector scan the whole m_kept array. It covers the array's bytes once, so
        // entries added later are seen without registering anything more.
        m_root = std::make_unique<Krgc::GCRoot>(gc, &m_kept, sizeof m_kept);
        toplevel = core->toplevelForMovie(nullptr);
        ASSERT_NE(toplevel, nullptr);
    }
    void TearDown() override
    {
        // Gives back the reference that keep() took for each object. This has to happen while the
        // core and the collector still exist.
        for (ScriptObject*& object : m_kept) {
            if (object)
                object->decrementRef();
        }
        // The root goes before the player, and both before the base class, whose collector they
        // use.
        m_root.reset();
        player.reset();
        CollectorTest::TearDown();
    }

    // Holds an object until the test ends, through a counted reference and an entry in the scanned
    // array. There is room for 64, and bitmap(), rect() and point() each use one per call, which
    // matters for tests that loop.
    template <class T>
    T* keep(T* object)
    {
        EXPECT_LT(m_count, std::size(m_kept));
        object->incrementRef();
        m_kept[m_count++] = object;
        return object;
    }

    // Runs the body and describes the error it raised. An error object gives its number and class
    // name; a raised value that is no object just sets the flag.
    Raised raised(const std::function<void()>& body)
    {
        Raised result;
        // No value means that the body ran to its end; a raised value, even null or undefined,
        // still counts as raised.
        const std::optional<Atom> value = catchRaise(core, body);
        if (!value)
            return result;
        result.raised = true;
        if (isNonNullObject(*value)) {
            // The id stays 0 for an object that is not an Error.
            if (auto* error = dynamic_cast<ErrorObject*>(atomToObject(*value)))
                result.id = error->errorID();
            StringBuffer buffer(core);
            buffer.writeString(atomToObject(*value)->traits()->name());
            // Copies by length, so the name does not depend on a terminator and outlives the
            // buffer.
            result.className.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
        }
        return result;
    }

    // A BitmapData made through its class and the native constructor.
    BitmapDataObject* bitmap(int32_t width, int32_t height, bool transparent = true, uint32_t fill = 0xFFFFFFFF)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        auto* object = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
        // Kept before ctor() runs. ctor() raises for bad sizes, and the entry is then used up
        // although no pointer reaches the caller.
        keep(object);
        object->ctor(width, height, transparent, fill);
        return object;
    }
    RectangleObject* rect(double x, double y, double w, double h)
    {
        // One "n" for each of the four numbers. The parameters are doubles, so what is passed
        // matches the signature even when a test writes integers.
        return keep(static_cast<RectangleObject*>(toplevel->constructWithSignature(
            toplevel->resolveClassById(PlayerToplevel::kRectangleClassId), "nnnn", x, y, w, h)));
    }
    PointObject* point(double x, double y)
    {
        return keep(static_cast<PointObject*>(toplevel->constructWithSignature(
            toplevel->resolveClassById(PlayerToplevel::kPointClassId), "nn", x, y)));
    }
    // Interned strings need no keep(); they go to the natives as operation and blend mode names.
    String* str(const char* text) { return core->internConstantCString(text); }

    CoreGlobals globals;
    std::unique_ptr<VersionedPlayer> player;
    PlayerAvmCore* core = nullptr;
    PlayerToplevel* toplevel = nullptr;

private:
    // A plain array inside the fixture, because the root covers exactly these bytes. Zeroed at the
    // start, so TearDown can skip the unused entries.
    ScriptObject* m_kept[64] = {};
    size_t m_count = 0;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

// ---- Pixel forms and single pixels

TEST_F(BitmapDataTest, SinglePixelsStoreAndReturnTheirForms)
{
    // Each case writes to pixel (0, 0) of a white 4 x 3 bitmap, or just outside it, then compares
    // the raw word with what scripts read. Half red 0x80FF0000 is stored as 0x80800000, since 0xFF
    // scaled by 0x80 / 0xFF is 0x80, and reading divides it back to 0xFF.
    const struct {
        const char* what;
        bool transparent;
        std::function<void(BitmapDataObject*)> write;
        uint32_t stored;    // the word in the pixels
        uint32_t pixel32;   // getPixel32(0, 0)
        uint32_t pixel;     // getPixel(0, 0)
    } cases[] = {
        {"half red on a transparent bitmap is premultiplied", true,
         [](BitmapDataObject* b) { b->setPixel32(0, 0, 0x80FF0000); }, 0x80800000, 0x80FF0000, 0x00FF0000},
        {"half red on an opaque bitmap is opaque red", false,
         [](BitmapDataObject* b) { b->setPixel32(0, 0, 0x80FF0000); }, 0xFFFF0000, 0xFFFF0000, 0x00FF0000},
        {"setPixel on an alpha-0 pixel stores 0", true,
         [](BitmapDataObject* b) {
             b->setPixel32(0, 0, 0x00000000);
             // The pixel's alpha of 0 is kept, and any colour scaled by 0 is 0, so the green is
             // lost and cannot be read back.
             b->setPixel(0, 0, 0x00FF00);
         },
         0x00000000, 0x00000000, 0x00000000},
        {"setPixel keeps the pixel's alpha", true,
         [](BitmapDataObject* b) {
             b->setPixel32(0, 0, 0x40000000);
             // White under the kept alpha 0x40 becomes 0x40 in each channel, and reads back as
             // 0xFF.
             b->setPixel(0, 0, 0xFFFFFF);
         },
         0x40404040, 0x40FFFFFF, 0x00FFFFFF},
        {"outside writes change nothing", true,
         [](BitmapDataObject* b) {
             b->setPixel32(-1, 0, 0x12345678);
             // The width is 4, so x = 4 is the first column outside; y = 3 plays the same part for
             // the height.
             b->setPixel32(4, 0, 0x12345678);
             b->setPixel(0, 3, 0x123456);
         },
         0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF},
    };
    for (const auto& c : cases) {
        BitmapDataObject* b = bitmap(4, 3, c.transparent);
        c.write(b);
        EXPECT_EQ(b->view().at(0, 0), c.stored) << c.what;
        EXPECT_EQ(b->getPixel32(0, 0), c.pixel32) << c.what;
        EXPECT_EQ(b->getPixel(0, 0), c.pixel) << c.what;
        // Reads outside the bitmap give 0 and do not raise, on both sides and below.
        EXPECT_EQ(b->getPixel(-1, 0), 0u) << c.what;
        EXPECT_EQ(b->getPixel(4, 0), 0u) << c.what;
        EXPECT_EQ(b->getPixel32(0, 3), 0u) << c.what;
    }
}

TEST_F(BitmapDataTest, SizesFollowTheContentVersion)
{
    // For version 10 a side may be up to 8191 and the pixels up to 0x3FFFFFF bytes: 4096 x 4095 x
    // 4 is 67092480 and fits, while 4096 x 4096 x 4 is 67108864, one byte over. For version 9 the
    // limit is 2880 on each side.
    const struct {
        int version;
        int32_t width, height;
        bool made;
    } cases[] = {
        {10, 0, 10, false}, {10, 10, -1, false}, {10, 8192, 1, false}, {10, 8191, 1, true},
        {10, 4096, 4095, true}, {10, 4096, 4096, false},  // 4096 x 4096 x 4 is over 0x3FFFFFF bytes
        {9, 2881, 1, false}, {9, 2880, 2880, true}, {9, 1, 2881, false},
    };
    for (const auto& c : cases) {
        player->version = c.version;
        BitmapDataObject* b = nullptr;
        // When the constructor raises, the assignment never happens and b stays null.
        const Raised error = raised([&] { b = bitmap(c.width, c.height); });
        EXPECT_EQ(error.raised, !c.made) << c.version << ": " << c.width << " x " << c.height;
        if (c.made && b) {
            EXPECT_EQ(b->get_width(), c.width);
            // The largest cases take tens of megabytes, and the fixture holds the object until
            // TearDown, so the pixels are given up here.
            b->dispose();
        } else if (!c.made) {
            EXPECT_EQ(error.className, "ArgumentError");
            EXPECT_EQ(error.id, 2015);
        }
    }
}

TEST_F(BitmapDataTest, DisposeMakesEveryNativeButDisposeRaise)
{
    BitmapDataObject* b = bitmap(4, 4);
    BitmapDataObject* other = bitmap(4, 4);
    b->dispose();
    // A sample of reads, writes and copies. In the copyPixels call the receiver is intact and it
    // is the source that was disposed, which raises the same 2015.
    const std::function<void()> calls[] = {
        [&] { b->get_width(); },
        [&] { b->getPixel32(0, 0); },
        [&] { b->fillRect(rect(0, 0, 1, 1), 0); },
        [&] { other->copyPixels(b, rect(0, 0, 1, 1), point(0, 0), nullptr, nullptr, false); },
        [&] { b->clone(); },
    };
    for (const auto& call : calls) {
        const Raised error = raised(call);
        EXPECT_EQ(error.className, "ArgumentError");
        EXPECT_EQ(error.id, 2015);
    }
    // Disposing twice is allowed, so callers need not track whether it was done.
    EXPECT_FALSE(raised([&] { b->dispose(); }).raised);
}

TEST_F(BitmapDataTest, ArgumentChecksRaiseTheirErrors)
{
    BitmapDataObject* b = bitmap(4, 4);
    BitmapDataObject* s = bitmap(4, 4);
    // Null where an object or string is needed gives TypeError 2007, while a value of the wrong
    // kind or an unknown word gives another error. "=" is no threshold operation, and "Multiply"
    // fails by its capital letter, since "multiply" is accepted in the draw test.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* className;
        int32_t id;
    } cases[] = {
        {"fillRect null rect", [&] { b->fillRect(nullptr, 0); }, "TypeError", 2007},
        {"copyPixels null source", [&] { b->copyPixels(nullptr, rect(0, 0, 1, 1), point(0, 0), nullptr, nullptr, false); },
         "TypeError", 2007},
        {"threshold \"=\"",
         [&] { b->threshold(s, rect(0, 0, 4, 4), point(0, 0), str("="), 0, 0, 0xFFFFFFFF, false); }, "ArgumentError",
         2005},
        {"threshold null operation",
         [&] { b->threshold(s, rect(0, 0, 4, 4), point(0, 0), nullptr, 0, 0, 0xFFFFFFFF, false); }, "TypeError",
         2007},
        {"pixelDissolve -1", [&] { b->pixelDissolve(s, rect(0, 0, 4, 4), point(0, 0), 0, -1, 0); }, "RangeError", 2027},
        {"compare null", [&] { b->compare(nullptr); }, "TypeError", 2007},
        {"draw of a Rectangle", [&] { b->draw(rect(0, 0, 1, 1), nullptr, nullptr, nullptr, nullptr, false); },
         "ArgumentError", 2005},
        {"draw with an unknown blend mode",
         [&] { b->draw(s, nullptr, nullptr, str("Multiply"), nullptr, false); }, "ArgumentError", 2008},
        {"hitTest of a bitmap without its point", [&] { b->hitTest(point(0, 0), 1, s->toAtom(), nullptr, 1); }, "TypeError", 2007},
    };
    for (const auto& c : cases) {
        const Raised error = raised(c.call);
        EXPECT_EQ(error.className, c.className) << c.what;
        EXPECT_EQ(error.id, c.id) << c.what;
    }
}

TEST_F(BitmapDataTest, FilterWithoutAnApplierRaisesAndLeavesThePixels)
{
    // The filter objects install the applier; until then every filter is
    // one that cannot be applied, raised before a pixel changes.
    BitmapDataObject* b = bitmap(4, 4, true, 0x80402010);
    BitmapDataObject* s = bitmap(4, 4, true, 0xFFFFFFFF);
    // The source is white and the target is not, so a copy made before the error would change this
    // word.
    const uint32_t before = b->view().at(1, 1);
    EXPECT_EQ(raised([&] { b->applyFilter(s, rect(0, 0, 4, 4), point(0, 0), nullptr); }).id, 2007);
    EXPECT_TRUE(raised([&] { b->applyFilter(s, rect(0, 0, 4, 4), point(0, 0), rect(0, 0, 1, 1)); }).raised);
    EXPECT_TRUE(raised([&] { b->generateFilterRect(rect(0, 0, 4, 4), rect(0, 0, 1, 1)); }).raised);
    EXPECT_EQ(b->view().at(1, 1), before);
}

// ---- Generators

TEST_F(BitmapDataTest, NoiseClampsItsRange)
{
    // Low is capped at 255 and high is then raised to at least low: 300 and 10 become 255 and 255,
    // 10 and 5 become 10 and 10. The range is left with one value, so each pixel is known in spite
    // of the random source.
    const struct {
        uint32_t low, high;
        uint32_t expectedChannel;
    } cases[] = {{300, 10, 255}, {10, 5, 10}, {7, 7, 7}};
    for (const auto& c : cases) {
        BitmapDataObject* b = bitmap(8, 8, false);
        // The channel mask 7 selects red, green and blue (1, 2 and 4); 8 would be alpha. The
        // bitmap is opaque, so alpha reads 0xFF.
        b->noise(1, c.low, c.high, 7, false);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(b->getPixel32(x, y), 0xFF000000u | c.expectedChannel * 0x010101u) << c.low << "," << c.high;
        }
    }
    // A real range gives several values, all inside it, the same for a seed.
    BitmapDataObject* first = bitmap(16, 16, true);
    BitmapDataObject* second = bitmap(16, 16, true);
    // Red and alpha vary here. Same seed and same arguments must give the same words, pixel for
    // pixel.
    first->noise(42, 20, 40, 1 | 8, false);
    second->noise(42, 20, 40, 1 | 8, false);
    std::set<uint32_t> reds;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            EXPECT_EQ(first->view().at(x, y), second->view().at(x, y));
            // Alpha is not changed by premultiplying, so it can be taken from the raw word.
            const uint32_t alpha = first->view().at(x, y) >> 24;
            EXPECT_GE(alpha, 20u);
            EXPECT_LE(alpha, 40u);
        }
    }
    // The red range is checked on an opaque bitmap. Under an alpha of 20 to 40 the stored red
    // would be scaled down and could not be read back exactly.
    BitmapDataObject* opaque = bitmap(16, 16, false);
    opaque->noise(42, 20, 40, 1, false);
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t red = opaque->getPixel32(x, y) >> 16 & 0xFF;
            EXPECT_GE(red, 20u);
            EXPECT_LE(red, 40u);
            // Channels outside the mask are 0, not left white.
            EXPECT_EQ(opaque->getPixel32(x, y) & 0xFFFF, 0u);
            reds.insert(red);
        }
    }
    // 20 to 40 holds 21 values and there are 256 pixels, so more than 15 different ones are
    // expected from an even spread. A generator stuck on a few values fails here.
    EXPECT_GT(reds.size(), 15u);
}

TEST_F(BitmapDataTest, PerlinNoiseCapsOctavesAndSkipsNonPointOffsets)
{
    BitmapDataObject* many = bitmap(24, 24, false);
    BitmapDataObject* capped = bitmap(24, 24, false);
    BitmapDataObject* fewer = bitmap(24, 24, false);
    // Offsets that are no Points are skipped.
    auto* offsets = keep(static_cast<ArrayObject*>(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(2)));
    offsets->setUintProperty(0, core->intToAtom(5));
    offsets->setUintProperty(1, rect(1, 1, 1, 1)->toAtom());
    // Checks two rules at once: 1000 octaves must give the same picture as 255, and an offsets
    // array with a number and a Rectangle must act like no array at all.
    many->perlinNoise(8, 8, 1000, 3, false, true, 7, false, offsets);
    capped->perlinNoise(8, 8, 255, 3, false, true, 7, false, nullptr);
    fewer->perlinNoise(8, 8, 1, 3, false, true, 7, false, nullptr);
    bool anyDifferent = false;
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            ASSERT_EQ(many->getPixel32(x, y), capped->getPixel32(x, y));
            // Guards against a trivial pass. If octaves had no effect, the comparison above would
            // hold for any cap.
            anyDifferent |= many->getPixel32(x, y) != fewer->getPixel32(x, y);
        }
    }
    EXPECT_TRUE(anyDifferent);
}

// ---- Queries

TEST_F(BitmapDataTest, ColorBoundsCompareAndHistogram)
{
    BitmapDataObject* b = bitmap(6, 5, true, 0);
    // Fills 3 x 2 pixels, columns 1 to 3 and rows 2 to 3, out of 30. The figures in the rest of
    // the test follow from these 6 green and 24 clear pixels.
    b->fillRect(rect(1, 2, 3, 2), 0xFF00FF00);
    RectangleObject* found = b->getColorBoundsRect(0xFFFFFFFF, 0xFF00FF00, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->slots.x, 1);
    EXPECT_EQ(found->slots.y, 2);
    EXPECT_EQ(found->slots.width, 3);
    EXPECT_EQ(found->slots.height, 2);
    // A colour that is not there gives null and not an empty rectangle.
    EXPECT_EQ(b->getColorBoundsRect(0xFFFFFFFF, 0xFFFF0000, true), nullptr);

    // compare() answers with a number when there is no picture to give: -3 for different widths,
    // -4 for different heights, 0 for equal pixels. The last row gets the same green area first so
    // that it is equal.
    const struct {
        int32_t w, h;
        double expected;
    } sizes[] = {{7, 5, -3}, {6, 4, -4}, {6, 5, 0}};
    for (const auto& c : sizes) {
        BitmapDataObject* other = bitmap(c.w, c.h, true, 0);
        if (c.w == 6 && c.h == 5)
            other->fillRect(rect(1, 2, 3, 2), 0xFF00FF00);
        EXPECT_EQ(core->atomToNumber(b->compare(other)), c.expected) << c.w << " x " << c.h;
    }
    BitmapDataObject* changed = bitmap(6, 5, true, 0);
    changed->fillRect(rect(1, 2, 3, 2), 0xFF00F000);
    const Atom difference = b->compare(changed);
    ASSERT_TRUE(isNonNullObject(difference));
    auto* d = static_cast<BitmapDataObject*>(atomToObject(difference));
    // With equal alphas the result holds the channel differences: 0xFF - 0xF0 = 0x0F in green,
    // shown opaque. Equal pixels come out as 0.
    EXPECT_EQ(d->getPixel32(1, 2), 0xFF000F00u);
    EXPECT_EQ(d->getPixel32(0, 0), 0u);

    // Only the pixels inside the bitmap count.
    ScriptObject* h = b->histogram(rect(-10, -10, 100, 100));
    // Four lists in the order red, green, blue, alpha, so index 1 is green and 3 is alpha.
    auto* channels = static_cast<ObjectVectorObject*>(h);
    ASSERT_EQ(channels->get_length(), 4u);
    auto* green = static_cast<DoubleVectorObject*>(atomToObject(channels->getElement(1)));
    auto* alpha = static_cast<DoubleVectorObject*>(atomToObject(channels->getElement(3)));
    // The rectangle reaches far outside, yet the counts add up to 6 + 24 = 30, the bitmap's own
    // pixels. The clear ones count as value 0 in green too.
    EXPECT_EQ(green->getElement(255), 6);
    EXPECT_EQ(green->getElement(0), 24);
    EXPECT_EQ(alpha->getElement(0), 24);
    EXPECT_EQ(alpha->getElement(255), 6);
}

// ---- Copies

TEST_F(BitmapDataTest, OverlappingCopiesReadTheOriginalPixels)
{
    BitmapDataObject* b = bitmap(8, 8, false, 0);
    // Gives each pixel its own number, so a pixel copied from the wrong place cannot look right.
    // The bitmap is opaque, so small values are stored exactly.
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            b->setPixel(x, y, static_cast<uint32_t>(y * 8 + x));
    }
    std::vector<uint32_t> before(64);
    for (int32_t i = 0; i < 64; ++i)
        before[static_cast<size_t>(i)] = b->getPixel(i % 8, i / 8);
    // Down and right by one, inside the source rectangle.
    b->copyPixels(b, rect(0, 0, 6, 6), point(1, 1), nullptr, nullptr, false);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(b->getPixel(x + 1, y + 1), before[static_cast<size_t>(y * 8 + x)]) << x << "," << y;
    }
    // Lies outside the target area and keeps its value.
    EXPECT_EQ(b->getPixel(0, 0), before[0]);
}

TEST_F(BitmapDataTest, MergeAlphaCompositesOverTheDestination)
{
    BitmapDataObject* dest = bitmap(5, 1, true, 0xFF0000FF);
    BitmapDataObject* source = bitmap(5, 1, true, 0);
    // Half, clear, opaque and two other alphas, so the formula is tried at both ends and in
    // between.
    const uint32_t colors[5] = {0x80FF0000, 0x00000000, 0xFF00FF00, 0x40FFFFFF, 0xC0102030};
    for (int32_t x = 0; x < 5; ++x)
        source->setPixel32(x, 0, colors[x]);
    dest->copyPixels(source, rect(0, 0, 5, 1), point(0, 0), nullptr, nullptr, true);
    for (int32_t x = 0; x < 5; ++x) {
        // OVER on the premultiplied forms, channel by channel.
        const uint32_t s = source->view().at(x, 0), d = 0xFF0000FF;
        uint32_t expected = 0;
        for (int shift : {0, 8, 16, 24}) {
            const uint32_t sc = s >> shift & 0xFF, dc = d >> shift & 0xFF;
            // The row converter divides by 256 and not by 255, but the two rules agree here
            // because the destination's channels are just 0 or 255: 255 x (256 - 128) >> 8 is 127
            // as well.
            const uint32_t scaled = (dc * (255 - (s >> 24)) + 127) / 255;
            expected |= (sc + scaled) << shift;
        }
        EXPECT_EQ(dest->view().at(x, 0), expected) << x;
    }
    // Without merging the source replaces the destination.
    BitmapDataObject* replaced = bitmap(5, 1, true, 0xFF0000FF);
    // Even the clear source pixel is written, so it erases the blue instead of leaving it.
    replaced->copyPixels(source, rect(0, 0, 5, 1), point(0, 0), nullptr, nullptr, false);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(replaced->view().at(x, 0), source->view().at(x, 0));
}

TEST_F(BitmapDataTest, RowCompositingMatchesThePixelRule)
{
    // copyPixels with mergeAlpha composites a row through the 8 <- 8
    // converter: s + ((d x (256 - sa)) >> 8) per channel.
    std::mt19937 random(7);
    // 67 is no multiple of 4 or 8, so a converter that works in blocks also has to get the
    // remaining pixels right.
    std::vector<uint32_t> source(67), dest(67), expected(67);
    for (size_t i = 0; i < source.size(); ++i) {
        // Opaque and clear pixels are mixed in on purpose, as random alphas would seldom hit them.
        // Index 35 fits both conditions and is opaque, since the first test wins.
        const uint32_t a = i % 5 == 0 ? 255 : (i % 7 == 0 ? 0 : random() & 0xFF);
        source[i] = bitmap_pixels::premultiply((a << 24) | (random() & 0xFFFFFF));
        dest[i] = bitmap_pixels::premultiply(random());
        // A clear source leaves the destination as it is. The formula agrees, because d x 256 >> 8
        // is d. At alpha 255 the destination's part is d x 1 >> 8 = 0, so the source replaces it.
        expected[i] = a == 0 ? dest[i] : 0;
        for (int shift = 0; a != 0 && shift < 32; shift += 8) {
            const uint32_t sc = source[i] >> shift & 0xFF, dc = dest[i] >> shift & 0xFF;
            // Capped at 255 so that a channel cannot carry into the next one.
            expected[i] |= std::min<uint32_t>(sc + ((dc * (256 - a)) >> 8), 255) << shift;
        }
    }
    // The converters are set up before one is looked up.
    initPixelConverters();
    pixelConverterFor(8, 8)(RowConvertJob {reinterpret_cast<uint8_t*>(dest.data()),
                                           reinterpret_cast<const uint8_t*>(source.data()),
                                           static_cast<int32_t>(dest.size()), 0, 0});
    EXPECT_EQ(dest, expected);
}

TEST_F(BitmapDataTest, SetPixelsWithTooFewBytesStopsAtTheEnd)
{
    BitmapDataObject* b = bitmap(3, 3, false, 0xFF000000);
    auto* bytes = keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
    // One whole pixel and the first byte of a second. Bytes are read with alpha first, so the
    // pixel is 0xFF112233.
    const uint8_t data[5] = {0xFF, 0x11, 0x22, 0x33, 0x44};
    for (uint8_t byte : data)
        bytes->byteArray().writeU8(byte);
    // Writing has left the position at the end; setPixels() reads from the current position.
    bytes->byteArray().setPosition(0);
    // Drops whatever is pending from making the bitmap, so the rectangle taken below can only come
    // from setPixels().
    b->takeChangedRect();
    const Raised error = raised([&] { b->setPixels(rect(0, 0, 3, 3), bytes); });
    EXPECT_EQ(error.className, "EOFError");
    EXPECT_EQ(error.id, 2030);
    // The pixel read before the end stays written, while the one that was cut short keeps its old
    // value.
    EXPECT_EQ(b->getPixel32(0, 0), 0xFF112233u);
    EXPECT_EQ(b->getPixel32(1, 0), 0xFF000000u);
    const SRECT marked = b->takeChangedRect();
    EXPECT_TRUE(rectIsEmpty(&marked));

    // Enough bytes: the clipped area only, read back by getPixels.
    BitmapDataObject* c = bitmap(2, 2, true, 0);
    auto* full = keep(static_cast<ByteArrayClass*>(toplevel->byteArrayClass())->newByteArray());
    for (uint32_t v : {0x80FF0000u, 0xFF00FF00u, 0x00000000u, 0x400000FFu, 0xDEADBEEFu})
        full->byteArray().writeU32(v);
    full->byteArray().setPosition(0);
    // The area is clipped to 2 x 2 before reading, so 4 x 4 = 16 bytes are used and the fifth word
    // stays unread.
    c->setPixels(rect(0, 0, 5, 5), full);
    EXPECT_EQ(full->byteArray().position(), 16u);
    // Clipped on all sides in the same way, so it returns exactly the four pixels.
    ByteArrayObject* out = c->getPixels(rect(-1, -1, 10, 10));
    ASSERT_EQ(out->byteArray().length(), 16u);
    out->byteArray().setPosition(0);
    // The values survive the way through premultiplied storage, because their channels are just 0
    // or 0xFF: 0xFF under alpha 0x80 is stored as 0x80 and read as 0xFF again.
    EXPECT_EQ(out->byteArray().readU32(), 0x80FF0000u);
    EXPECT_EQ(out->byteArray().readU32(), 0xFF00FF00u);
    EXPECT_EQ(out->byteArray().readU32(), 0x00000000u);
    EXPECT_EQ(out->byteArray().readU32(), 0x400000FFu);
}

TEST_F(BitmapDataTest, ThresholdCountsAndWritesTheColour)
{
    BitmapDataObject* source = bitmap(4, 1, false, 0xFF000000);
    source->setPixel(1, 0, 0x800000);
    source->setPixel(2, 0, 0xFF0000);
    BitmapDataObject* dest = bitmap(4, 1, true, 0);
    // The mask leaves just red to compare with 0x80. Pixels 1 and 2 have 0x80 and 0xFF and pass,
    // pixels 0 and 3 have 0.
    const uint32_t count = dest->threshold(source, rect(0, 0, 4, 1), point(0, 0), str(">="), 0x00800000,
                                           0xFF00FF00, 0x00FF0000, true);
    EXPECT_EQ(count, 2u);
    // Did not pass, but with the last argument true the source pixel is copied, so the clear
    // destination turns opaque black.
    EXPECT_EQ(dest->getPixel32(0, 0), 0xFF000000u);
    EXPECT_EQ(dest->getPixel32(1, 0), 0xFF00FF00u);
    EXPECT_EQ(dest->getPixel32(2, 0), 0xFF00FF00u);
}

TEST_F(BitmapDataTest, ChannelMergeAndPaletteWorkOnScriptColours)
{
    // Entry i holds 255 - i as a whole colour, so the result lands in the blue byte and not in the
    // red one.
    auto* reds = keep(static_cast<ArrayObject*>(static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(256)));
    for (uint32_t i = 0; i < 256; ++i)
        reds->setUintProperty(i, core->uintToAtom(255 - i));
    // In each case source 0xFFC08040 goes onto destination 0xFF102030. Channels are single bits,
    // so 3 names none: as a source it reads as 0, as a destination nothing is written.
    const struct {
        const char* what;
        std::function<void(BitmapDataObject* dest, BitmapDataObject* source)> run;
        uint32_t expected;
    } cases[] = {
        {"copyChannel red to blue",
         [&](BitmapDataObject* d, BitmapDataObject* s) { d->copyChannel(s, rect(0, 0, 2, 2), point(0, 0), 1, 4); },
         0xFF1020C0},
        {"copyChannel of an unknown source channel copies 0",
         [&](BitmapDataObject* d, BitmapDataObject* s) { d->copyChannel(s, rect(0, 0, 2, 2), point(0, 0), 3, 4); },
         0xFF102000},
        {"copyChannel into an unknown channel changes nothing",
         [&](BitmapDataObject* d, BitmapDataObject* s) { d->copyChannel(s, rect(0, 0, 2, 2), point(0, 0), 1, 3); },
         0xFF102030},
        {"merge halves",
         [&](BitmapDataObject* d, BitmapDataObject* s) {
             // 128 of 256 takes half of each side: (0xC0 + 0x10) / 2 = 0x68, (0x80 + 0x20) / 2 =
             // 0x50, (0x40 + 0x30) / 2 = 0x38.
             d->merge(s, rect(0, 0, 2, 2), point(0, 0), 128, 128, 128, 128);
         },
         0xFF685038},
        {"paletteMap maps red and keeps the rest",
         [&](BitmapDataObject* d, BitmapDataObject* s) {
             // Red 0xC0 is 192 and maps to 63 = 0x3F in the blue byte. Adding the kept blue 0x40
             // gives 0x7F, green stays 0x80, and nothing is left in red.
             d->paletteMap(s, rect(0, 0, 2, 2), point(0, 0), reds, nullptr, nullptr, nullptr);
         },
         // The tables hold whole colours that are summed: red 0xC0 maps to
         // 0x3F (in blue's place), the missing tables keep their channels.
         0xFF00807F},
    };
    for (const auto& c : cases) {
        // Both bitmaps are made afresh, so no case sees the result of the one before.
        BitmapDataObject* dest = bitmap(2, 2, false, 0xFF102030);
        BitmapDataObject* source = bitmap(2, 2, false, 0xFFC08040);
        c.run(dest, source);
        EXPECT_EQ(dest->getPixel32(1, 1), c.expected) << c.what;
    }
}

TEST_F(BitmapDataTest, PixelDissolvePremultipliesItsFillFromVersion10)
{
    const struct {
        int version;
        uint32_t stored;
    } cases[] = {{10, 0x80800000}, {9, 0x80FF0000}};
    for (const auto& c : cases) {
        player->version = c.version;
        BitmapDataObject* b = bitmap(3, 3, true, 0);
        // Every pixel of the area, from any seed; the answer continues the walk.
        const int32_t next = b->pixelDissolve(b, rect(0, 0, 3, 3), point(0, 0), 5, 9, 0x80FF0000);
        EXPECT_EQ(next, 14) << c.version;
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(b->view().at(i % 3, i / 3), c.stored) << c.version << " pixel " << i;
    }
    // Part of the pixels: pixel (0, 0) first and then that many more, and
    // the next call with the answered seed reaches the others.
    BitmapDataObject* b = bitmap(4, 4, true, 0);
    BitmapDataObject* source = bitmap(4, 4, true, 0xFF00FF00);
    // The source is another bitmap now, so its green pixels are copied. The version is still 9
    // from the loop, which makes no difference to opaque pixels.
    const int32_t next = b->pixelDissolve(source, rect(0, 0, 4, 4), point(0, 0), 77, 6, 0);
    auto changed = [&] {
        int n = 0;
        for (int32_t i = 0; i < 16; ++i)
            n += b->view().at(i % 4, i / 4) != 0;
        return n;
    };
    // Six were asked for and (0, 0) comes on top, which makes 7.
    EXPECT_EQ(changed(), 7);
    // Nine pixels are still clear. Passing the earlier answer as the seed carries on from there;
    // starting again from 77 would walk over the same pixels first.
    b->pixelDissolve(source, rect(0, 0, 4, 4), point(0, 0), next, 10, 0);
    EXPECT_EQ(changed(), 16);
}

TEST_F(BitmapDataTest, HitTestAgainstRectanglesPointsAndBitmaps)
{
    BitmapDataObject* b = bitmap(4, 4, true, 0);
    // The single pixel that can be hit: (2, 2) with alpha 0x80. The rest is clear.
    b->fillRect(rect(2, 2, 1, 1), 0x80FFFFFF);
    BitmapDataObject* other = bitmap(2, 2, true, 0xFFFFFFFF);
    // The first point places the bitmap, so (12, 12) with the bitmap at (10, 10) means pixel (2,
    // 2). A pixel hits when its alpha is at least the threshold: 0x80 hits at 0x80 and misses at
    // 0x81. If 300 were cut to a byte it would be 44, and the pixel would wrongly hit.
    const struct {
        const char* what;
        std::function<bool()> test;
        bool expected;
    } cases[] = {
        {"a point on the pixel, the bitmap placed at (10, 10)",
         [&] { return b->hitTest(point(10, 10), 0x80, point(12, 12)->toAtom(), nullptr, 1); }, true},
        {"the same point above the pixel's alpha",
         [&] { return b->hitTest(point(10, 10), 0x81, point(12, 12)->toAtom(), nullptr, 1); }, false},
        {"a threshold of 300 counts as 255",
         [&] { return b->hitTest(point(0, 0), 300, rect(0, 0, 4, 4)->toAtom(), nullptr, 1); }, false},
        {"a rectangle over the pixel", [&] { return b->hitTest(point(0, 0), 1, rect(2, 2, 5, 5)->toAtom(), nullptr, 1); },
         true},
        {"a rectangle beside it", [&] { return b->hitTest(point(0, 0), 1, rect(0, 0, 2, 4)->toAtom(), nullptr, 1); },
         false},
        {"a bitmap overlapping the pixel",
         [&] { return b->hitTest(point(0, 0), 1, other->toAtom(), point(1, 1), 1); }, true},
        {"a bitmap overlapping only clear pixels",
         [&] { return b->hitTest(point(0, 0), 1, other->toAtom(), point(0, 0), 1); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(), c.expected) << c.what;
}

TEST_F(BitmapDataTest, FloodFillAndScroll)
{
    BitmapDataObject* b = bitmap(5, 5, false, 0xFFFFFFFF);
    // A black wall in column 2 from top to bottom parts the white area in two.
    b->fillRect(rect(2, 0, 1, 5), 0xFF000000);
    // Fills the connected white area from the corner: columns 0 and 1 turn red, the wall and the
    // columns behind it stay.
    b->floodFill(0, 0, 0xFFFF0000);
    EXPECT_EQ(b->getPixel(1, 4), 0xFF0000u);
    EXPECT_EQ(b->getPixel(2, 2), 0x000000u);
    EXPECT_EQ(b->getPixel(3, 3), 0xFFFFFFu);
    // Moves the picture one column to the right: the wall is now in column 3, and column 2 shows
    // the red from column 1.
    b->scroll(1, 0);
    EXPECT_EQ(b->getPixel(3, 2), 0x000000u);
    EXPECT_EQ(b->getPixel(2, 2), 0xFF0000u);
}

// Records every marked rectangle.
struct RecordingChanges final : BitmapChangeListener {
    // Receives each change when it is reported, so the order in the list is the order of the
    // reports.
    void bitmapChanged(BitmapDataObject*, const SRECT& rect) override { marked.push_back(rect); }
    std::vector<SRECT> marked;
};

TEST_F(BitmapDataTest, ChangedRectanglesFollowTheLock)
{
    RecordingChanges changes;
    // The listener is shared by all bitmaps and points at a local here, so it has to be cleared
    // before the test returns.
    BitmapDataObject::setChangeListener(&changes);
    BitmapDataObject* b = bitmap(6, 4);
    b->setPixel32(1, 2, 0xFF000000);
    // From here on writes are not reported one by one; the two pixels written next leave no entry
    // of their own.
    b->lock();
    b->setPixel32(3, 3, 0xFF000000);
    b->setPixel(4, 3, 0);
    b->unlock(nullptr);
    b->fillRect(rect(1, 1, 2, 2), 0);
    // Reports its rectangle although no lock is open. The left edge 0.5 rounds to the even 0, and
    // the right edge comes to 2.
    b->unlock(rect(0.5, 0, 1.5, 1));
    BitmapDataObject::setChangeListener(nullptr);
    // Pixel, nothing while locked, the whole bitmap at unlock, the filled
    // rectangle, the rounded rectangle of the second unlock (ties to even).
    const std::vector<SRECT> expected {{1, 2, 2, 3}, {0, 6, 0, 4}, {1, 3, 1, 3}, {0, 2, 0, 1}};
    EXPECT_EQ(changes.marked, expected);
}

// Two BitmapData of one library image share it (no pixel memory of their
// own) until one reads a pixel: that one gets a copy of exactly the
// image's pixels (an opaque image's with alpha 0xFF), the collector is told
// of exactly the copy's bytes, the other still shares, and dispose gives
// the bytes and the uses back.
TEST_F(BitmapDataTest, BitmapDataOfALibraryImageShareItUntilOneReadsAPixel)
{
    ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
    for (const bool hasAlpha : {false, true}) {
        auto image = std::make_unique<SBitmapCore>();
        ASSERT_TRUE(image->allocatePixels(kArgb32, 5, 3, nullptr, false, true));
        image->hasAlpha = hasAlpha ? 1 : 0;
        for (int32_t y = 0; y < 3; ++y) {
            // Steps by rowBytes and not by the width, since a row may be longer than its pixels.
            auto* row = reinterpret_cast<uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes);
            for (int32_t x = 0; x < 5; ++x)
                row[x] = hasAlpha ? 0x80402010u + static_cast<uint32_t>(x * 3 + y)
                                  : 0x7F102030u + static_cast<uint32_t>(x << 8 | y);
        }
        new SBitmapCoreRef(image.get());  // the character's own use
        // Taken after the first reference, so the later checks count just what the two bitmaps
        // add.
        const int32_t uses = image->useCount();
        const int64_t before = gc->policy().externalBytes;
        BitmapDataObject* a = keep(BitmapDataClass::createForBitmap(cls, image.get()));
        BitmapDataObject* b = keep(BitmapDataClass::createForBitmap(cls, image.get()));
        EXPECT_EQ(a->bitmap(), image.get());
        EXPECT_EQ(b->bitmap(), image.get());
        ASSERT_NE(image->imageLink, nullptr);
        EXPECT_EQ(image->imageUsers, 2) << "one link, shown by two bitmaps";
        EXPECT_EQ(image->imageLink->count, 3) << "the character's hold and one per bitmap";
        EXPECT_EQ(image->useCount(), uses + 2);
        EXPECT_EQ(gc->policy().externalBytes, before) << "sharing costs no pixel memory";
        EXPECT_EQ(a->get_width(), 5);
        EXPECT_EQ(a->get_transparent(), hasAlpha);

        // The read that ends the sharing for a. Everything before it, the width and the
        // transparency included, was answered from the shared image.
        const uint32_t first = a->getPixel32(1, 2);
        SBitmapCore* copy = a->bitmap();
        ASSERT_NE(copy, image.get()) << "the first pixel access copies";
        ASSERT_NE(copy->bits, nullptr);
        // The copy has no tie to the library image any more, so a write to it cannot reach the
        // image or b.
        EXPECT_EQ(copy->characterImage, nullptr);
        EXPECT_EQ(b->bitmap(), image.get()) << "the other still shares";
        EXPECT_EQ(image->imageUsers, 1);
        EXPECT_EQ(image->imageLink->count, 2);
        EXPECT_EQ(image->useCount(), uses + 1);
        // Counts the copy's real row length, padding included, and widens to 64 bits before
        // multiplying.
        const int64_t copyBytes = int64_t {copy->bits->rowBytes()} * copy->bits->height();
        EXPECT_EQ(gc->policy().externalBytes, before + copyBytes) << "exactly the copy's bytes";
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const uint32_t source =
                    reinterpret_cast<const uint32_t*>(image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes)[x];
                // The opaque image was filled with alpha 0x7F on purpose. Its alpha means nothing,
                // so the copy has to carry 0xFF.
                EXPECT_EQ(a->view().at(x, y), hasAlpha ? source : source | 0xFF000000u) << x << "," << y;
            }
        }
        const uint32_t stored = a->view().at(1, 2);
        // getPixel32() answered with the script form, so for an image with alpha the stored word
        // is turned back before comparing.
        EXPECT_EQ(first, hasAlpha ? bitmap_pixels::unpremultiply(stored) : stored);

        a->dispose();
        EXPECT_EQ(gc->policy().externalBytes, before) << "dispose gives the copy's bytes back";
        // b never made a copy, so disposing it returns its use of the image and no bytes.
        b->dispose();
        EXPECT_EQ(image->imageUsers, 0);
        EXPECT_EQ(image->useCount(), uses);
        EXPECT_EQ(gc->policy().externalBytes, before);
    }
}

TEST_F(BitmapDataTest, CloneCopiesPixelsAndForm)
{
    // The difference of two sizes cancels any fixed cost per bitmap and leaves 4 bytes for each
    // extra pixel: (10000 - 16) x 4 = 39936.
    EXPECT_EQ(bitmap(100, 100)->bytesUsed() - bitmap(4, 4)->bytesUsed(), uint64_t {(100 * 100 - 4 * 4) * 4});
    BitmapDataObject* b = bitmap(3, 2, true, 0x80336699);
    BitmapDataObject* copy = b->clone();
    EXPECT_EQ(copy->get_width(), 3);
    EXPECT_EQ(copy->get_height(), 2);
    EXPECT_TRUE(copy->get_transparent());
    EXPECT_EQ(copy->view().at(2, 1), b->view().at(2, 1));
    // Clearing a pixel of the copy must not show in the original, which proves that the pixels are
    // not shared.
    copy->setPixel32(0, 0, 0);
    EXPECT_NE(b->getPixel32(0, 0), 0u);
}

TEST_F(BitmapDataTest, DrawOfABitmapAppliesMatrixAndColourTransform)
{
    BitmapDataObject* source = bitmap(2, 2, false, 0xFF102030);
    BitmapDataObject* dest = bitmap(6, 6, true, 0);
    // The offsets are in twentieths of a pixel: 40 and 20 move the image by 2 and 1. Scaled by 2,
    // it covers columns 2 to 5 and rows 1 to 4.
    auto* m = keep(static_cast<MatrixObject*>(toplevel->newMatrix(2, 0, 0, 2, 40, 20)));
    dest->draw(source, m, nullptr, str("normal"), nullptr, false);
    // The first and last covered corners are tested, then one pixel to the left and one below, so
    // a shift by one pixel is caught.
    EXPECT_EQ(dest->getPixel32(2, 1), 0xFF102030u);
    EXPECT_EQ(dest->getPixel32(5, 4), 0xFF102030u);
    EXPECT_EQ(dest->getPixel32(1, 1), 0u);
    EXPECT_EQ(dest->getPixel32(2, 5), 0u);

    // "multiply" blends each channel with the destination's (within one
    // step of rounding); the source is drawn onto itself from a copy.
    BitmapDataObject* grey = bitmap(2, 2, false, 0xFF808080);
    BitmapDataObject* tint = bitmap(2, 2, false, 0xFF8040FF);
    grey->draw(tint, nullptr, nullptr, str("multiply"), nullptr, false);
    const uint32_t got = grey->getPixel32(1, 1);
    for (int shift : {0, 8, 16}) {
        // Product over 255 with rounding: red 0x80 x 0x80 gives 64, green 0x40 x 0x80 gives 32,
        // and blue 0xFF x 0x80 gives 128.
        const int expected = static_cast<int>(((0xFF8040FFu >> shift & 0xFF) * 0x80 + 127) / 255);
        EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), expected, 1) << shift;
    }
    tint->draw(tint, m, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(tint->getPixel32(1, 1), 0xFF8040FFu);
}

// ---- Compiled members

TEST_F(BitmapDataTest, VectorTransfersClipAndCheckTheLength)
{
    BitmapDataObject* b = bitmap(4, 3, true, 0);
    b->setPixel32(2, 1, 0x80FF0000);
    // Clipped to columns 2 and 3 and rows 1 and 2, so 4 values come back, starting with the pixel
    // at (2, 1).
    const Atom got = toplevel->callMethodWithSignature(b, "getVector", "o", rect(2, 1, 10, 10));
    ASSERT_TRUE(isNonNullObject(got));
    auto* vector = static_cast<UIntVectorObject*>(atomToObject(got));
    ASSERT_EQ(vector->get_length(), 4u);
    // The values are script colours, not the premultiplied words in storage.
    EXPECT_EQ(vector->getElement(0), 0x80FF0000u);
    const Atom none = toplevel->callMethodWithSignature(b, "getVector", "o", rect(10, 10, 2, 2));
    ASSERT_TRUE(isNonNullObject(none));
    // An area entirely outside gives an empty vector, not null, so callers can read its length
    // without a check.
    EXPECT_EQ(static_cast<UIntVectorObject*>(atomToObject(none))->get_length(), 0u);

    // rect is a new Rectangle on every read.
    const Atom r1 = toplevel->getPublicProperty(b, "rect");
    const Atom r2 = toplevel->getPublicProperty(b, "rect");
    ASSERT_TRUE(isNonNullObject(r1));
    // Different atoms mean different objects, so changing one that was read does not alter the
    // next.
    EXPECT_NE(r1, r2);
    const auto& slots = static_cast<RectangleObject*>(atomToObject(r1))->slots;
    EXPECT_EQ((std::vector<double>{slots.x, slots.y, slots.width, slots.height}), (std::vector<double>{0, 0, 4, 3}));

    BitmapDataObject* big = bitmap(10, 10, true, 0);
    // 50 values for an area of 100 pixels: setVector() raises 1125.
    UIntVectorObject* shortVector = UIntVectorClass::of(toplevel)->newVector(50);
    const Raised tooShort =
        raised([&] { toplevel->callMethodWithSignature(big, "setVector", "oo", rect(0, 0, 10, 10), shortVector); });
    EXPECT_EQ(tooShort.className, "RangeError");
    EXPECT_EQ(tooShort.id, 1125);
    const Raised nullRect =
        raised([&] { toplevel->callMethodWithSignature(big, "setVector", "oo", nullptr, nullptr); });
    EXPECT_EQ(nullRect.id, 2007);

    UIntVectorObject* longVector = UIntVectorClass::of(toplevel)->newVector(120);
    // Each value holds its own index, so the pixel read below tells which element was used.
    for (uint32_t i = 0; i < 120; ++i)
        longVector->setElement(i, 0xFF000000u | i);
    toplevel->callMethodWithSignature(big, "setVector", "oo", rect(0, 0, 10, 10), longVector);
    // The last of 100 pixels takes element 99 = 0x63. The 20 values after it are ignored, so a
    // vector may be too long but not too short.
    EXPECT_EQ(big->getPixel32(9, 9), 0xFF000063u);
}

}  // namespace bitmap_data_test
}  // namespace tolvane
