// The classic BitmapData natives and the ActionScript 3 BitmapData on one
// player: for each pixel method, the same arguments on bitmaps with equal
// pixels leave equal pixels (transparent and opaque), because both run the
// same bitmap operations.
#include "api/classic/ClassicBitmapNatives.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapPixels.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/classic/ClassicColorNatives.h"
#include "player/core/classic/ClassicGeometry.h"
#include "render/software/SBitmapCore.h"
#include "tests/api/display/DisplayFixture.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace classic_bitmap_same_pixels_test {

using namespace tolvane;
using ClassicObject = ::ScriptObject;

// Large enough that the 8 x 6 rectangle at (1, 2) and its copy at (3, 1), which ends at column 10
// and row 6, lie wholly inside. Pixels outside the target area then show whether a method writes
// too far.
constexpr int32_t kWidth = 12;
constexpr int32_t kHeight = 9;

// Holds both sides on one player. The classic helpers build a NativeCallInfo and call the native
// function directly; the script helpers create real ActionScript 3 objects. Both kinds of bitmap
// end in an SBitmapCore, which is what paint fills and pixelsOf reads, so neither step depends on
// the methods being compared.
class ClassicBitmapSamePixelsTest : public DisplayFixture {
protected:
    void TearDown() override
    {
        // The references are dropped before the base fixture tears down, while the player their
        // objects came from is still there.
        kept.clear();
        DisplayFixture::TearDown();
    }

    // ---- The classic side, called as the native table calls it
    ScriptAtom classic(uintptr_t index, ClassicObject* self, std::vector<ScriptAtom> args, bool construct = false)
    {
        // Value-initialised, so each field not set below is zero.
        NativeCallInfo c {};
        c.player = player.get();
        c.argc = static_cast<uint32_t>(args.size());
        // Points into the by-value vector, so the arguments stay valid only until this function
        // returns.
        c.argv = args.data();
        c.result = ScriptAtom::undefined();
        c.thisAtom = ScriptAtom::object(self);
        // The index picks the method, as in the test's table; index 0 with the constructor flag
        // set builds a bitmap.
        c.methodIndex = index;
        c.isConstructor = construct;
        classicbitmaps::bitmapDataNative(&c);
        return c.result;
    }
    ClassicObject* hold(ClassicObject* o)
    {
        // Each holder is allocated on its own, so growth of the vector moves pointers and leaves
        // the counted atoms where they are. The reference lasts until TearDown.
        kept.push_back(std::make_unique<RCScriptAtom>());
        *kept.back() = ScriptAtom::object(o);
        return o;
    }
    ClassicObject* classicObject(std::initializer_list<std::pair<const char*, double>> fields)
    {
        ClassicObject* o = hold(player->newScriptObject(0));
        for (const auto& [name, value] : fields) {
            ScriptAtom v;
            v.setDouble(value, player.get());
            o->setVariableByCString(name, v, 0);
        }
        return o;
    }
    ClassicObject* classicBitmap(bool transparent)
    {
        // The constructor native turns this plain object into a bitmap in place. No fill is
        // passed, since the test paints every pixel before using it.
        ClassicObject* o = hold(player->newScriptObject(0));
        classic(0, o, {ScriptAtom::integer(kWidth), ScriptAtom::integer(kHeight), ScriptAtom::boolean(transparent)},
                true);
        return o;
    }
    // No null checks: the object must already have been through classicBitmap.
    static SBitmapCore* coreOf(ClassicObject* o) { return reinterpret_cast<SBitmapCore*>(o->info()->nativeData); }
    ScriptAtom n(double v)
    {
        ScriptAtom a;
        a.setDouble(v, player.get());
        return a;
    }
    ScriptAtom s(const char* text)
    {
        ScriptAtom a;
        a.setCString(player.get(), text, 8);
        return a;
    }
    ScriptAtom numbers(std::initializer_list<double> values)
    {
        // Elements are appended in order, so the first value is at index 0, matching
        // scriptNumbers.
        ClassicObject* a = hold(player->newArrayObject(0));
        for (double v : values)
            a->appendElement(n(v), 0);
        return ScriptAtom::object(a);
    }
    ScriptAtom classicColorTransform(std::initializer_list<double> eight)
    {
        // The eight values are the red, green, blue and alpha multipliers, then the four offsets
        // in the same order. The native fills the object given as "this", and that object is
        // returned, not the call's result.
        ClassicObject* o = hold(player->newScriptObject(0));
        std::vector<ScriptAtom> args;
        for (double v : eight)
            args.push_back(n(v));
        NativeCallInfo c {};
        c.player = player.get();
        c.argc = static_cast<uint32_t>(args.size());
        c.argv = args.data();
        c.thisAtom = ScriptAtom::object(o);
        c.isConstructor = true;
        colorTransformNative(&c);
        return ScriptAtom::object(o);
    }

    // ---- The ActionScript 3 side
    BitmapDataObject* scriptBitmap(bool transparent)
    {
        // createInstance only makes the object; the constructor is called separately with the size
        // and fill. Both run inside "run", so that a script exception is reported as a test
        // failure.
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kBitmapDataClassId);
        BitmapDataObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<BitmapDataObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr()));
            made->ctor(kWidth, kHeight, transparent, 0xFFFFFFFFu);
        });
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(made);
    }
    ArrayObject* scriptNumbers(std::initializer_list<double> values)
    {
        // Starts empty and grows by one with each property set.
        ArrayObject* a = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray(0);
        uint32_t k = 0;
        for (double v : values)
            a->setUintProperty(k++, core->doubleToAtom(v));
        return keep(a);
    }
    ColorTransformObject* scriptColorTransform(std::initializer_list<double> eight)
    {
        ClassClosure* cls = toplevel->resolveClassById(PlayerToplevel::kColorTransformClassId);
        // Exactly eight values are required: the signature names eight numbers and the elements
        // are read without a bounds check.
        const std::vector<double> v(eight);
        return static_cast<ColorTransformObject*>(
            keep(toplevel->constructWithSignature(cls, "nnnnnnnn", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])));
    }

    // Equal pixels in both bitmaps: varying colour and alpha.
    static void paint(SBitmapCore* bitmap, bool transparent, uint32_t salt)
    {
        // The salt makes target and source differ. At (1, 1), salt 3 gives 0x31181B04 and salt 101
        // gives 0x937A1B66; green ignores the salt.
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t argb = (static_cast<uint32_t>((x * 29 + y * 17 + salt) & 0xFF) << 24) |
                    (static_cast<uint32_t>((x * 21 + salt) & 0xFF) << 16) |
                    (static_cast<uint32_t>((y * 27) & 0xFF) << 8) | static_cast<uint32_t>((x * y + salt) & 0xFF);
                // The words are written straight into the canvas, so they must first take the form
                // the bitmap stores for its format.
                bitmap->bitmapPixels[x + static_cast<ptrdiff_t>(y) * bitmap->rowStep] =
                    bitmap_pixels::storedForm(argb, transparent);
            }
        }
    }
    static std::vector<uint32_t> pixelsOf(SBitmapCore* bitmap)
    {
        // Raw stored words are compared, without converting them back to plain ARGB, and any
        // padding between rows is left out.
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x)
                out.push_back(bitmap->bitmapPixels[x + static_cast<ptrdiff_t>(y) * bitmap->rowStep]);
        }
        return out;
    }

    // Owns a reference to each classic object made by the helpers, which otherwise hand out bare
    // pointers.
    std::vector<std::unique_ptr<RCScriptAtom>> kept;
};

// The parameter is true for transparent bitmaps and false for opaque ones.
class ClassicBitmapSamePixelsByFormat : public ClassicBitmapSamePixelsTest,
                                        public ::testing::WithParamInterface<bool> { };

TEST_P(ClassicBitmapSamePixelsByFormat, EveryPixelMethodLeavesThePixelsTheScriptBitmapLeaves)
{
    // One target and one source for each side; methods that need no source leave theirs unused.
    struct Pair {
        BitmapDataObject* script;
        BitmapDataObject* scriptSource;
        ClassicObject* classic;
        ClassicObject* classicSource;
    };
    // viaScript performs the whole call, while classicArgs only builds the argument list, which
    // the loop passes to the native at "index". A new method needs both halves to describe the
    // same call.
    struct Method {
        const char* name;
        std::function<void(ClassicBitmapSamePixelsTest&, const Pair&)> viaScript;
        std::function<std::vector<ScriptAtom>(ClassicBitmapSamePixelsTest&, const Pair&)> classicArgs;
        uintptr_t index;
    };
    // The classic counterparts of rectangle(1, 2, 8, 6) and point(3, 1). A change to one side's
    // numbers must be made on the other too.
    auto r = [this]() { return ScriptAtom::object(classicObject({{"x", 1}, {"y", 2}, {"width", 8}, {"height", 6}})); };
    auto p = [this]() { return ScriptAtom::object(classicObject({{"x", 3}, {"y", 1}})); };
    auto src = [](const Pair& q) { return ScriptAtom::object(q.classicSource); };
    auto i = [](int32_t v) { return ScriptAtom::integer(v); };
    const Method methods[] = {
        {"setPixel", [](auto&, const Pair& q) { q.script->setPixel(3, 2, 0x123456); },
         [&](auto&, const Pair&) {
             return std::vector<ScriptAtom> {i(3), i(2), i(0x123456)};
         },
         2},
        {"setPixel32", [](auto&, const Pair& q) { q.script->setPixel32(3, 2, 0x80123456u); },
         [&](auto&, const Pair&) {
             // Sent as a number because 0x80123456 does not fit a signed 32-bit integer;
             // 0x7F00FF00 in the fillRect case still does.
             return std::vector<ScriptAtom> {i(3), i(2), this->n(static_cast<double>(0x80123456u))};
         },
         11},
        {"fillRect", [this](auto&, const Pair& q) { q.script->fillRect(this->rectangle(1, 2, 8, 6), 0x7F00FF00u); },
         [&](auto&, const Pair&) {
             return std::vector<ScriptAtom> {r(), i(0x7F00FF00)};
         },
         3},
        {"copyPixels merging alpha",
         [this](auto&, const Pair& q) {
             q.script->copyPixels(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), nullptr, nullptr,
                                  true);
         },
         [&](auto&, const Pair& q) {
             // The two undefined values hold the places of the alpha bitmap and alpha point, so
             // that "true" lands on the merge argument.
             return std::vector<ScriptAtom> {
                 src(q), r(), p(), ScriptAtom::undefined(), ScriptAtom::undefined(), ScriptAtom::boolean(true)};
         },
         4},
        {"copyPixels replacing",
         [this](auto&, const Pair& q) {
             q.script->copyPixels(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), nullptr, nullptr,
                                  false);
         },
         [&](auto&, const Pair& q) {
             // The trailing arguments are left out, which also checks that the classic default for
             // merging is false.
             return std::vector<ScriptAtom> {src(q), r(), p()};
         },
         4},
        {"threshold",
         [this](auto&, const Pair& q) {
             // The mask keeps only alpha. In the transparent run, source pixel (1, 2) has alpha
             // 164, passes, and turns opaque blue; (8, 2) has alpha 111, fails, and is copied
             // because the last argument is true.
             q.script->threshold(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), this->name(">="),
                                 0x80000000u, 0xFF0000FFu, 0xFF000000u, true);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {src(q),
                                             r(),
                                             p(),
                                             this->s(">="),
                                             this->n(static_cast<double>(0x80000000u)),
                                             this->n(static_cast<double>(0xFF0000FFu)),
                                             this->n(static_cast<double>(0xFF000000u)),
                                             ScriptAtom::boolean(true)};
         },
         7},
        {"pixelDissolve",
         [this](auto&, const Pair& q) {
             // With the same seed, 7, both sides must pick the same 20 of the rectangle's 48
             // pixels.
             q.script->pixelDissolve(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), 7, 20,
                                     0xFF00FF00u);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {src(q), r(), p(), i(7), i(20), this->n(static_cast<double>(0xFF00FF00u))};
         },
         9},
        {"floodFill", [](auto&, const Pair& q) { q.script->floodFill(2, 2, 0x8000FF00u); },
         [&](auto&, const Pair&) {
             // No neighbour of the painted pixel (2, 2) has its colour, so the fill covers that
             // single pixel.
             return std::vector<ScriptAtom> {i(2), i(2), this->n(static_cast<double>(0x8000FF00u))};
         },
         12},
        {"colorTransform",
         [this](auto&, const Pair& q) {
             // Results are clamped as well as scaled: a red of 100 becomes 100 * 0.5 + 10 = 60,
             // while a green of 10 would fall to -10 and stops at 0.
             q.script->colorTransform(this->rectangle(1, 2, 8, 6),
                                      this->scriptColorTransform({0.5, 1, 0.25, 0.75, 10, -20, 30, 5}));
         },
         [&](auto&, const Pair&) {
             return std::vector<ScriptAtom> {r(), this->classicColorTransform({0.5, 1, 0.25, 0.75, 10, -20, 30, 5})};
         },
         15},
        {"scroll", [](auto&, const Pair& q) { q.script->scroll(2, -1); },
         [&](auto&, const Pair&) {
             // Two right and one up. The columns and row left uncovered keep their old pixels, and
             // these are compared too.
             return std::vector<ScriptAtom> {i(2), i(-1)};
         },
         6},
        {"noise", [](auto&, const Pair& q) { q.script->noise(5, 10, 200, 7, false); },
         [&](auto&, const Pair&) {
             // Seed 5, values from 10 to 200, and channel bits 1 + 2 + 4 for red, green and blue.
             return std::vector<ScriptAtom> {i(5), i(10), i(200), i(7), ScriptAtom::boolean(false)};
         },
         19},
        {"perlinNoise", [](auto&, const Pair& q) { q.script->perlinNoise(10, 8, 3, 4, true, true, 7, false, nullptr); },
         [&](auto&, const Pair&) {
             // The offsets argument is left out here and null on the script side; both mean no
             // offsets.
             return std::vector<ScriptAtom> {this->n(10),
                                             this->n(8),
                                             i(3),
                                             i(4),
                                             ScriptAtom::boolean(true),
                                             ScriptAtom::boolean(true),
                                             i(7),
                                             ScriptAtom::boolean(false)};
         },
         14},
        {"paletteMap",
         [this](auto&, const Pair& q) {
             // The arrays are far shorter than the 256 values of a channel, so both sides must
             // treat missing entries alike. Green and alpha have no array.
             q.script->paletteMap(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1),
                                  this->scriptNumbers({0x10000, 0x20000, 0x30000}), nullptr,
                                  this->scriptNumbers({1, 2}), nullptr);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {src(q),
                                             r(),
                                             p(),
                                             this->numbers({0x10000, 0x20000, 0x30000}),
                                             ScriptAtom::undefined(),
                                             this->numbers({1, 2})};
         },
         17},
        {"merge",
         [this](auto&, const Pair& q) {
             // Multipliers are out of 256: at 100, a source red of 200 over a target red of 0
             // gives 20000 / 256, about 78, and 256 takes the source alpha whole.
             q.script->merge(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), 100, 50, 200, 256);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {src(q), r(), p(), i(100), i(50), i(200), i(256)};
         },
         18},
        {"copyChannel",
         [this](auto&, const Pair& q) {
             // Channel bit 1 is red and 4 is blue: the source's red goes into the target's blue.
             q.script->copyChannel(q.scriptSource, this->rectangle(1, 2, 8, 6), this->point(3, 1), 1, 4);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {src(q), r(), p(), i(1), i(4)};
         },
         20},
        {"draw",
         [](auto&, const Pair& q) { q.script->draw(q.scriptSource, nullptr, nullptr, nullptr, nullptr, false); },
         [&](auto&, const Pair& q) { return std::vector<ScriptAtom> {src(q)}; }, 8},
        // (A classic matrix takes the player's form, 16.16 below version 8:
        // the identity here; a scaled draw is compared in the natives' test.)
        {"draw with a colour transform, a blend mode, a clip and smoothing",
         [this](auto&, const Pair& q) {
             // The null matrix here matches the identity object on the classic side. The transform
             // takes a green of 54 to 54 * 0.5 + 40 = 67, and the clip limits drawing to columns 1
             // to 9 and rows 1 to 7.
             q.script->draw(q.scriptSource, nullptr, this->scriptColorTransform({1, 0.5, 1, 1, 0, 40, 0, 0}),
                            this->name("multiply"), this->rectangle(1, 1, 9, 7), true);
         },
         [&](auto&, const Pair& q) {
             return std::vector<ScriptAtom> {
                 src(q),
                 ScriptAtom::object(
                     this->classicObject({{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"tx", 0}, {"ty", 0}})),
                 this->classicColorTransform({1, 0.5, 1, 1, 0, 40, 0, 0}),
                 this->s("multiply"),
                 ScriptAtom::object(this->classicObject({{"x", 1}, {"y", 1}, {"width", 9}, {"height", 7}})),
                 ScriptAtom::boolean(true)};
         },
         8},
    };
    const bool transparent = GetParam();
    {
        for (const Method& m : methods) {
            SCOPED_TRACE(std::string(m.name) + (transparent ? " transparent" : " opaque"));
            // New bitmaps for every method, so no result depends on the order of the table.
            const Pair q {scriptBitmap(transparent), scriptBitmap(transparent), classicBitmap(transparent),
                          classicBitmap(transparent)};
            // Checked before coreOf reinterprets the object's native data as a bitmap.
            ASSERT_EQ(q.classic->kind(), kClassicBitmapDataKind);
            // Targets get salt 3 and sources salt 101, the same on both sides; equal starting
            // pixels are what makes the later comparison meaningful.
            paint(q.script->ownPixels(), transparent, 3);
            paint(coreOf(q.classic), transparent, 3);
            paint(q.scriptSource->ownPixels(), transparent, 101);
            paint(coreOf(q.classicSource), transparent, 101);
            const Thrown thrown = run([&] { m.viaScript(*this, q); });
            ASSERT_FALSE(thrown.raised) << thrown.message;
            // The native's return value is ignored; only the pixels count here.
            classic(m.index, q.classic, m.classicArgs(*this, q));
            const std::vector<uint32_t> expected = pixelsOf(q.script->ownPixels());
            // A mismatch does not stop the loop, so the remaining methods still run, and the trace
            // names the one that failed.
            EXPECT_EQ(pixelsOf(coreOf(q.classic)), expected);
            // The operation changed something (else the comparison shows little).
            ClassicObject* untouched = classicBitmap(transparent);
            // Painting with the target's salt rebuilds its starting pixels. Without this check, a
            // method that did nothing on either side would pass.
            paint(coreOf(untouched), transparent, 3);
            EXPECT_NE(pixelsOf(coreOf(untouched)), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ClassicBitmapSamePixelsByFormat, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "transparent" : "opaque"; });

}  // namespace classic_bitmap_same_pixels_test
