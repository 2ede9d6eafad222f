// The fixture of the classic BitmapData and displacement map natives: the
// classic geometry movie's clips (tests/player/core/classic/) plus a 4 x 3
// lossless bitmap exported as "tile" (pixel (x, y) has red 40 x, green
// 60 y, blue 200, alpha 255) and two empty clips, "e" at (10, 20) and "f"
// at (240, 180), with content's "zinth.display.BitmapData" the
// player's class 1100 and "zinth.geom.Point" a class copying "x" and "y".
#pragma once

#include "api/classic/ClassicBitmapNatives.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/SBitmapCore.h"
#include "tests/player/core/classic/ClassicGeometryMovie.h"
#include "tests/support/swf/SwfBitmapTags.h"

#include <array>
#include <initializer_list>
#include <vector>

// Tags go out in the order a player needs them: character 3 is defined before "e" and "f" place
// it, and bitmap 9 before the export names it. Character 2, placed as "a" and "b", is not defined
// here, so it has to come from beginClassicSquareMovie.
inline std::vector<uint8_t> classicBitmapMovie(uint8_t version)
{
    swftest::SwfMovieBuilder b;
    beginClassicSquareMovie(b, version, 2);
    const auto place = [&b](uint16_t depth, uint16_t id, int32_t x, int32_t y, const char* name) {
        swftest::PlaceObject2 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = swftest::Matrix {};
        // Translations are stored in twips, 20 to the pixel: "a" at (100, 50) becomes (2000,
        // 1000).
        p.matrix->translateX = x * 20;
        p.matrix->translateY = y * 20;
        p.name = name;
        b.add(swftest::placeObject2(p));
    };
    place(1, 2, 100, 50, "a");
    place(2, 2, 200, 50, "b");
    // A lone ShowFrame gives a sprite of one frame that shows nothing. "e" and "f" share this
    // character but are separate instances at their own depths.
    swftest::DefineSprite empty;
    empty.id = 3;
    empty.tags = {swftest::showFrame()};
    b.add(swftest::defineSprite(empty));
    place(3, 3, 10, 20, "e");
    place(4, 3, 240, 180, "f");
    swftest::DefineBitsLossless tile;
    tile.version = 2;
    tile.id = 9;
    tile.width = 4;
    tile.height = 3;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Byte order is alpha, red, green, blue, and rows run top to bottom. The last pixel,
            // (3, 2), is 255, 120, 120, 200, so both products stay within a byte.
            const uint8_t argb[] = {0xFF, static_cast<uint8_t>(40 * x), static_cast<uint8_t>(60 * y), 200};
            tile.pixels.insert(tile.pixels.end(), std::begin(argb), std::end(argb));
        }
    }
    b.add(swftest::defineBitsLossless(tile));
    const swftest::AssetEntry exported[] = {{9, "tile"}};
    b.add(swftest::exportAssets(exported));
    b.add(swftest::doAction(kClassicMovieActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class ClassicBitmapMovieTest : public ClassicGeometryMovieTest {
protected:
    static constexpr int32_t kBitmapData = 1100;

    void SetUp() override
    {
        // A fatal failure in the base ends only the base's function, so it is checked here before
        // "global" and "geom" are used.
        ClassicGeometryMovieTest::SetUp();
        if (HasFatalFailure())
            return;
        ScriptObject* display = newObject();
        set(get(global, "zinth").objectValue(), "display", ScriptAtom::object(display));
        // Kept in the field as well, because newBitmapData constructs from it without looking the
        // name up again.
        bitmapClass = asConstructor(kBitmapData, 0);
        set(display, "BitmapData", bitmapClass);
        set(geom, "Point", ScriptAtom::object(copyingClass({"x", "y"})));
    }
    std::vector<uint8_t> movieBytes() const override { return classicBitmapMovie(static_cast<uint8_t>(version())); }

    ScriptAtom newBitmapData(std::vector<ScriptAtom> args) { return construct(bitmapClass, std::move(args)); }
    ScriptObject* bitmap(int32_t w, int32_t h, bool transparent = true, uint32_t fill = 0xFFFFFFFFu)
    {
        // The fill travels as a number because 0xFFFFFFFF is beyond a signed 32-bit integer. A
        // constructor that yields no object gives null, which callers must check.
        const ScriptAtom made =
            newBitmapData({i(w), i(h), ScriptAtom::boolean(transparent), num(static_cast<double>(fill))});
        return made.isObject() ? made.objectValue() : nullptr;
    }
    // A method of a BitmapData by index.
    ScriptAtom method(ScriptObject* receiver, int32_t index, std::vector<ScriptAtom> args = {})
    {
        return native(kBitmapData, index, receiver, std::move(args));
    }
    static SBitmapCore* core(ScriptObject* o)
    {
        // Null for a null object or one without info. The cast itself checks nothing, so pass only
        // BitmapData objects.
        return o && o->info() ? reinterpret_cast<SBitmapCore*>(o->info()->nativeData) : nullptr;
    }
    ScriptAtom rect(double x, double y, double w, double h)
    {
        // A plain object with the four fields, not an instance of a rectangle class.
        ScriptObject* r = newObject();
        set(r, "x", num(x));
        set(r, "y", num(y));
        set(r, "width", num(w));
        set(r, "height", num(h));
        return ScriptAtom::object(r);
    }
    ScriptAtom point(double x, double y)
    {
        ScriptObject* p = newObject();
        set(p, "x", num(x));
        set(p, "y", num(y));
        return ScriptAtom::object(p);
    }
    static ScriptAtom obj(ScriptObject* o) { return ScriptAtom::object(o); }
    // The stored words of a bitmap's canvas, row by row.
    static std::vector<uint32_t> pixels(ScriptObject* o)
    {
        // Empty when there is no core or no canvas, so a caller should check the size before
        // indexing.
        SBitmapCore* b = core(o);
        std::vector<uint32_t> out;
        if (!b || !b->bits)
            return out;
        for (int32_t y = 0; y < b->bits->height(); ++y) {
            // rowStep counts 32-bit pixels, not bytes, and may differ from the width. The result
            // is packed, so pixel (x, y) is at x + y * width.
            for (int32_t x = 0; x < b->bits->width(); ++x)
                out.push_back(b->bitmapPixels[x + static_cast<ptrdiff_t>(y) * b->rowStep]);
        }
        return out;
    }
    // Pixels varying with their place (deterministic, some half transparent).
    void paint(ScriptObject* o)
    {
        // Used without a null check: the object must be a live bitmap.
        SBitmapCore* b = core(o);
        for (int32_t y = 0; y < b->height(); ++y) {
            for (int32_t x = 0; x < b->width(); ++x) {
                // At (1, 2): alpha 37 + 22 = 0x3B, red 0x09, green 0x1A, blue 1 ^ 2 = 3, so
                // 0x3B091A03.
                const uint32_t argb = (static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 24) |
                    (static_cast<uint32_t>(x * 9 & 0xFF) << 16) | (static_cast<uint32_t>(y * 13 & 0xFF) << 8) |
                    static_cast<uint32_t>((x ^ y) & 0xFF);
                // Written through native 11, not into the canvas, so the native does the
                // conversion to the stored form.
                method(o, 11, {i(x), i(y), num(static_cast<double>(argb))});
            }
        }
    }

    ScriptAtom bitmapClass;
};
