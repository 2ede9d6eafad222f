// The classic displacement map filter (class 1111) through "ASconstructor"
// and "ASnative": its defaults, the mode names, the float scales and their
// clamp, the map point as a "zinth.geom.Point", the map bitmap's uses, and
// the filter applied to a BitmapData.
#include "render/surfaces/filters/SurfaceFilter.h"
#include "tests/api/classic/ClassicBitmapMovie.h"

#include <cmath>

namespace classic_displacement_map_native_test {

using namespace classicbitmaps;

constexpr int32_t kDisplacement = 1111;

class ClassicDisplacementMapTest : public ClassicBitmapMovieTest {
protected:
    // Makes a displacement map filter through constructor method 0, or gives null if no object
    // comes back.
    ScriptObject* filter(std::vector<ScriptAtom> args = {})
    {
        const ScriptAtom made = construct(asConstructor(kDisplacement, 0), std::move(args));
        return made.isObject() ? made.objectValue() : nullptr;
    }
    // A getter has an odd index and its setter the even index after it: 9 reads what 10 writes.
    // That is why the cases below read at setter - 1.
    ScriptAtom read(ScriptObject* f, int32_t index) { return native(kDisplacement, index, f, {}); }
    void write(ScriptObject* f, int32_t index, ScriptAtom v) { native(kDisplacement, index, f, {v}); }
    // Gives the native record behind the script object, or null without an object or its info. The
    // cast does not check the kind, so pass only objects made by filter().
    static DisplacementMapFilter* record(ScriptObject* f)
    {
        return f && f->info() ? reinterpret_cast<DisplacementMapFilter*>(f->info()->nativeData) : nullptr;
    }
};

TEST_F(ClassicDisplacementMapTest, EdgeCasesOfTheProperties)
{
    // Each check makes its own filter, so no case depends on values left by another. An ASSERT
    // inside a lambda leaves that lambda only, and the loop goes on with the next case.
    const struct {
        const char* what;
        std::function<void()> check;
    } cases[] = {
        {"a new filter without arguments reads its defaults",
         [&] {
             ScriptObject* f = filter();
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->kind(), 36);
             EXPECT_EQ(record(f)->filterType(), SurfaceFilter::kDisplacementMap);
             EXPECT_EQ(text(read(f, 13)), "wrap");
             EXPECT_EQ(number(read(f, 9)), 0);
             EXPECT_EQ(number(read(f, 15)), 0);
             EXPECT_EQ(number(read(f, 17)), 0);
             // Without a map bitmap the getter answers undefined, while the map point still reads
             // as an object with x 0.
             EXPECT_TRUE(read(f, 1).isUndefined());
             EXPECT_EQ(member(read(f, 3), "x"), 0);
         }},
        {"mode names are lower-cased; other texts read back wrap",
         [&] {
             ScriptObject* f = filter();
             write(f, 14, str("CLAMP"));
             EXPECT_EQ(text(read(f, 13)), "clamp");
             write(f, 14, str("Ignore"));
             EXPECT_EQ(text(read(f, 13)), "ignore");
             write(f, 14, str("color"));
             EXPECT_EQ(text(read(f, 13)), "color");
             // The mode was "color" just before, so reading "wrap" shows that an unknown name
             // resets the mode instead of keeping the earlier one.
             write(f, 14, str("mirror"));
             EXPECT_EQ(text(read(f, 13)), "wrap");
         }},
        {"scales are floats clamped to 65535",
         [&] {
             ScriptObject* f = filter();
             // The expected values are exact floats widened to double, so they can be compared
             // with EXPECT_EQ: 0.1 comes back as 0.10000000149011612. 1e40 is beyond the range of
             // a float and must still end at 65535, not at infinity.
             const struct {
                 int32_t setter;
                 double value, reads;
             } scales[] = {
                 {10, 100000, 65535}, {10, -100000, -65535}, {12, 0.1, 0.10000000149011612}, {12, 1e40, 65535}};
             for (const auto& s : scales) {
                 write(f, s.setter, num(s.value));
                 EXPECT_EQ(number(read(f, s.setter - 1)), s.reads) << s.value;
             }
             // NaN has no place in the order of numbers, so the clamp must let it through rather
             // than turn it into one of the limits.
             write(f, 10, num(NAN));
             EXPECT_TRUE(std::isnan(number(read(f, 9))));
         }},
        {"a point of 3.9, -2.5 is stored as (3, -2); one without y gives (0, 0)",
         [&] {
             ScriptObject* f = filter();
             // The fractions are cut towards zero: -2.5 becomes -2, where rounding down would give
             // -3.
             write(f, 4, point(3.9, -2.5));
             const ScriptAtom p = read(f, 3);
             EXPECT_EQ(member(p, "x"), 3);
             EXPECT_EQ(member(p, "y"), -2);
             // The filter still holds (3, -2) from above. Both zeros therefore come from this
             // write, and even the x of 7 is dropped when y is absent.
             ScriptObject* onlyX = newObject();
             set(onlyX, "x", i(7));
             write(f, 4, obj(onlyX));
             EXPECT_EQ(record(f)->mapPoint.x, 0);
             EXPECT_EQ(record(f)->mapPoint.y, 0);
         }},
        {"the point getter answers undefined without a Point class",
         [&] {
             ScriptObject* f = filter();
             // The getter looks the class up when it is called, so deleting it affects a filter
             // that already exists. The class is put back at the end of the case because later
             // cases build and read points.
             geom->deleteVariable(player->internName("Point"));
             EXPECT_TRUE(read(f, 3).isUndefined());
             set(geom, "Point", ScriptAtom::object(copyingClass({"x", "y"})));
         }},
        {"a colour given to the constructor without an alpha gives alpha 1",
         [&] {
             // The order is map, point, the two components, the two scales, mode and colour. A
             // ninth argument would be the alpha; leaving it out gives 1 here, although a filter
             // made without a colour reads 0.
             ScriptObject* f =
                 filter({ScriptAtom::undefined(), point(1, 2), i(1), i(2), i(3), i(4), str("color"), i(0x336699)});
             EXPECT_EQ(number(read(f, 15)), 0x336699);
             EXPECT_EQ(number(read(f, 17)), 1);
             EXPECT_EQ(text(read(f, 13)), "color");
             EXPECT_EQ(record(f)->mapPoint.y, 2);
             // Colour and alpha are set separately and neither may disturb the other. The
             // tolerance of 0.01 covers an alpha held as a byte: 127/255 is about 0.498 and
             // 128/255 about 0.502.
             write(f, 18, num(0.5));
             EXPECT_EQ(number(read(f, 15)), 0x336699);
             write(f, 16, i(0x112233));
             EXPECT_NEAR(number(read(f, 17)), 0.5, 0.01);
         }},
        {"setting a component clears the map's measure",
         [&] {
             ScriptObject* f = filter();
             for (int32_t setter : {6, 8}) {
                 // The flag is raised by hand before each write, so finding it cleared can only be
                 // the work of that setter.
                 record(f)->mapMeasured = true;
                 write(f, setter, i(4));
                 EXPECT_FALSE(record(f)->mapMeasured) << setter;
                 EXPECT_EQ(number(read(f, setter - 1)), 4);
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST_F(ClassicDisplacementMapTest, TheMapBitmapIsCountedByEveryHolder)
{
    ScriptObject* map = bitmap(4, 4, false, 0xFF808080u);
    // The qualified name is needed because the local variable core hides the fixture's method of
    // the same name, even in its own initializer.
    SBitmapCore* core = ClassicBitmapMovieTest::core(map);
    // The bitmap already has holders, so later counts are compared with this starting value and
    // not with fixed numbers.
    const int32_t uses = core->useCount();
    ScriptObject* f = filter({obj(map), point(0, 0), i(1), i(2), i(10), i(10)});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(record(f)->mapBitmap, core);
    EXPECT_EQ(core->useCount(), uses + 1);
    // The getter's BitmapData holds a use of its own.
    const ScriptAtom got = read(f, 1);
    ASSERT_TRUE(got.isObject());
    EXPECT_EQ(ClassicBitmapMovieTest::core(got.objectValue()), core);
    EXPECT_EQ(core->useCount(), uses + 2);
    // A value that is no bitmap leaves the map; another bitmap replaces it.
    record(f)->mapMeasured = true;
    // The flag raised just above has to survive: a write that leaves the map as it is must not
    // throw away its measure either.
    write(f, 2, i(5));
    EXPECT_EQ(record(f)->mapBitmap, core);
    EXPECT_TRUE(record(f)->mapMeasured);
    ScriptObject* other = bitmap(2, 2, false, 0);
    write(f, 2, obj(other));
    EXPECT_EQ(record(f)->mapBitmap, ClassicBitmapMovieTest::core(other));
    EXPECT_FALSE(record(f)->mapMeasured);
    // The filter gave up its use when it took the other bitmap. What remains above the start is
    // the one held by the BitmapData the getter returned.
    EXPECT_EQ(core->useCount(), uses + 1);
    // Receivers of another kind and unnamed indexes do nothing.
    ScriptObject* plain = newObject();
    // Index 9 is a working getter on a displacement filter, so undefined here comes from the
    // receiver being a plain object.
    EXPECT_TRUE(native(kDisplacement, 9, plain, {}).isUndefined());
    EXPECT_TRUE(read(f, 19).isUndefined());
}

TEST_F(ClassicDisplacementMapTest, TheFilterMovesABitmapsPixels)
{
    // A map whose red channel pushes every pixel by the scale.
    ScriptObject* map = bitmap(8, 8, false, 0xFFFF8080u);
    // The source needs pixels that differ from column to column, since a shift of a single flat
    // colour could not be seen.
    ScriptObject* source = bitmap(8, 8, false, 0);
    paint(source);
    // Both components are 1, the red channel, but the second scale is 0, so the pixels move along
    // the rows only. The "clamp" mode settles what happens where the shifted position falls
    // outside the source.
    ScriptObject* f = filter({obj(map), point(0, 0), i(1), i(1), i(4), i(0), str("clamp")});
    ScriptObject* moved = bitmap(8, 8, false, 0);
    // Method 5 applies the filter to the source and writes into the receiver; a result of 0 is
    // expected when it has worked.
    EXPECT_EQ(number(native(kBitmapData, 5, moved, {obj(source), rect(0, 0, 8, 8), point(0, 0), obj(f)})), 0);
    // The same rectangle is copied without a filter, which gives the unmoved picture to compare
    // with.
    ScriptObject* still = bitmap(8, 8, false, 0);
    native(kBitmapData, 4, still, {obj(source), rect(0, 0, 8, 8), point(0, 0)});
    EXPECT_NE(pixels(moved), pixels(still));
    // Red 255 against 128 at a scale of 4 moves by 127 x 4 / 256 columns:
    // the first pixel lies between the source's second and third.
    const auto red = [](uint32_t p) { return (p >> 16) & 0xFF; };
    // 127 x 4 / 256 is about 1.98 columns, so the value lies close to the third pixel. The upper
    // bound includes equality because rounding may bring it to exactly that pixel's red. Both
    // checks rely on red rising along the first row of the painted source.
    EXPECT_GT(red(pixels(moved)[0]), red(pixels(still)[1]));
    EXPECT_LE(red(pixels(moved)[0]), red(pixels(still)[2]));
}

}  // namespace classic_displacement_map_native_test
