// The classic geometry builders and readers on a built movie with two
// placed sprites: objects built through the global class paths, bounds in
// another clip's coordinates, points converted in place, display nodes and
// bitmaps named by values, and the bitmap-rectangle-point triple.
#include "tests/player/core/classic/ClassicGeometryMovie.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/software/SBitmapCore.h"

namespace classic_geometry_test {

class ClassicGeometryTest : public ClassicGeometryMovieTest {};

// Each builder gets a fresh call record and leaves the new object in the record's result, so the
// checks read only from there. The rows that break the Rectangle class come last because nothing
// puts the class back.
TEST_F(ClassicGeometryTest, TheBuildersConstructTheGlobalClassesWithConvertedValues)
{
    std::vector<ScriptAtom> none;
    NativeCallInfo c = callRecord(none);
    MATRIX fixed{};
    fixed.form = kMatrixFormFixed;
    // Scale and skew are 16.16 fixed point, so 0x10000 is 1, 0x8000 is 0.5 and -0x4000 is -0.25.
    // The four values differ, so a swapped pair would show up in the members.
    fixed._fixed = {0x10000, 0x8000, -0x4000, 0x20000};
    // The translation is in twips, 20 to the pixel: 30 / 20 = 1.5 and -50 / 20 = -2.5. The odd
    // halves show that the fraction survives the conversion.
    fixed.tx = 30;
    fixed.ty = -50;
    newMatrixObject(&c, fixed);
    ASSERT_TRUE(c.result.isObject());
    keep(c.result);
    EXPECT_EQ(member(c.result, "a"), 1);
    EXPECT_EQ(member(c.result, "b"), 0.5);
    EXPECT_EQ(member(c.result, "c"), -0.25);
    EXPECT_EQ(member(c.result, "d"), 2);
    EXPECT_EQ(member(c.result, "tx"), 1.5) << "30 twips";
    EXPECT_EQ(member(c.result, "ty"), -2.5);
    // copyingClass gives each class its own prototype object, so this identity holds only for an
    // object made through the Matrix class, not for a plain object with the same members.
    EXPECT_EQ(c.result.objectValue()->getProto(), get(get(geom, "Matrix").objectValue(), "prototype").objectValue())
        << "made as new makes it";

    NativeCallInfo r = callRecord(none);
    // Unlike the matrix translation, these four values arrive as they are, with no division by 20.
    newRectangleObject(&r, 3, -4, 50, 60);
    ASSERT_TRUE(r.result.isObject());
    keep(r.result);
    EXPECT_EQ(member(r.result, "x"), 3);
    EXPECT_EQ(member(r.result, "y"), -4);
    EXPECT_EQ(member(r.result, "width"), 50);
    EXPECT_EQ(member(r.result, "height"), 60);
    EXPECT_EQ(player->argumentStack().m_iCount, 0) << "the construction's value is taken off the stack";

    // Content that deleted the class, or replaced it with a number.
    const struct {
        const char* what;
        ScriptAtom value;
        bool remove;
    } gone[] = {{"deleted", ScriptAtom::undefined(), true}, {"a number", i(3), false}};
    // The rows build on each other: the first removes the class, the second puts a number under
    // the same name. In both the lookup ends at something that can't be constructed.
    for (const auto& g : gone) {
        SCOPED_TRACE(g.what);
        if (g.remove)
            geom->deleteVariable(player->internName("Rectangle"));
        else
            set(geom, "Rectangle", g.value);
        NativeCallInfo d = callRecord(none);
        // callRecord starts the result as undefined, so it is set to 9 first; only a builder that
        // writes the result on failure can pass the check below.
        d.result = i(9);
        newRectangleObject(&d, 1, 2, 3, 4);
        EXPECT_TRUE(d.result.isUndefined());
        EXPECT_EQ(player->argumentStack().m_iCount, 0);
    }
}

TEST_F(ClassicGeometryTest, ABitmapDataObjectIsMadeByItsClassAndGivenTheBitmap)
{
    // Content's BitmapData: its construction gives the object a bitmap of
    // the size asked for.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // The function captures sizes by reference and adds one entry per construction with enough
    // arguments, so the list shows both how often the class was constructed and with what.
    ScriptObject* bitmapClass = function([&](NativeCallInfo& c) {
        ScriptObject* self = c.thisAtom.isObject() ? c.thisAtom.objectValue() : nullptr;
        if (!self || c.argc < 2)
            return ScriptAtom::undefined();
        sizes.emplace_back(c.argv[0].intValue(), c.argv[1].intValue());
        // The kind marks the object as one whose native data is a bitmap pointer; atomToBitmap
        // needs both, as the class without a kind shows further down.
        self->setKind(kClassicBitmapDataKind);
        self->setNativeData(reinterpret_cast<uintptr_t>(new SBitmapCore(player.get(), 1, 1, true, 0, false)));
        return ScriptAtom::undefined();
    });
    set(bitmapClass, "prototype", ScriptAtom::object(newObject()));
    // The class is found by the path zinth.display.BitmapData, so display has to hang on the same
    // global object that holds geom.
    ScriptObject* display = newObject();
    set(get(global, "zinth").objectValue(), "display", ScriptAtom::object(display));
    set(display, "BitmapData", ScriptAtom::object(bitmapClass));

    auto* pixels = new SBitmapCore(player.get(), 4, 3, true, 0xFF0000FFu, false);
    std::vector<ScriptAtom> none;
    NativeCallInfo c = callRecord(none);
    // The object is delivered through this atom rather than the record's result. Starting it at 5
    // makes the isObject check prove that it was written.
    ScriptAtom out = i(5);
    EXPECT_EQ(newBitmapDataObject(&out, &c, pixels), &out);
    ASSERT_TRUE(out.isObject());
    keep(out);
    // One entry of 1 by 1 means a single construction that asked for a placeholder, although the
    // bitmap handed over is 4 by 3.
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(reinterpret_cast<SBitmapCore*>(out.objectValue()->info()->nativeData), pixels)
        << "the one-by-one bitmap is replaced";
    EXPECT_EQ(atomToBitmap(&c, out, false), pixels);

    // A class that makes no BitmapData: the object as made, nothing given.
    set(display, "BitmapData", ScriptAtom::object(copyingClass({"w", "h"})));
    // copyingClass only stores its arguments as w and h, so the object keeps kind 0 and must not
    // be given the native pointer.
    ScriptAtom other;
    newBitmapDataObject(&other, &c, pixels);
    ASSERT_TRUE(other.isObject());
    keep(other);
    EXPECT_EQ(other.objectValue()->kind(), 0);
    EXPECT_EQ(atomToBitmap(&c, other, false), nullptr);
    // The object is detached before the bitmap is released, so it doesn't go on naming a bitmap
    // the test has given up.
    out.objectValue()->setNativeData(0);
    pixels->releaseUser(nullptr);
}

TEST_F(ClassicGeometryTest, BoundsAreInTheOwnSpaceOrInTheNamedClips)
{
    ASSERT_NE(node("b"), nullptr);
    // Copied before any call, so that the comparison after the loop covers b both as the source
    // and as the target.
    const MATRIX before = node("b")->matrix;
    // On the stage b covers x 200 to 280 and y 50 to 110; less a's place (100, 50) that is 100 to
    // 180 and 0 to 60. The other way, a covers 100 to 140 and 50 to 80; less b's place (200, 50)
    // that is -100 to -60 and 0 to 30, then halved by b's scale to -50 to -30 and 0 to 15.
    const struct {
        const char* what;
        const char* source;
        std::vector<const char*> target;
        double xMin, xMax, yMin, yMax;
    } cases[] = {
        {"own space, unaffected by the scale and place", "b", {}, 0, 40, 0, 30},
        {"the same clip named", "b", {"b"}, 0, 40, 0, 30},
        {"b in a's space", "b", {"a"}, 100, 180, 0, 60},
        {"a in b's space", "a", {"b"}, -50, -30, 0, 15},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<ScriptAtom> args;
        for (const char* t : k.target)
            args.push_back(str(t));
        // The record takes the argument count and data pointer at this moment, so args must be
        // filled before it and not grow afterwards.
        NativeCallInfo c = callRecord(args, str(k.source));
        getBoundsObject(&c, false);
        ASSERT_TRUE(c.result.isObject());
        keep(c.result);
        EXPECT_EQ(member(c.result, "xMin"), k.xMin);
        EXPECT_EQ(member(c.result, "xMax"), k.xMax);
        EXPECT_EQ(member(c.result, "yMin"), k.yMin);
        EXPECT_EQ(member(c.result, "yMax"), k.yMax);
    }
    EXPECT_EQ(std::memcmp(&node("b")->matrix, &before, sizeof before), 0) << "the matrix is restored";
    std::vector<ScriptAtom> missing{str("nothing")};
    NativeCallInfo c = callRecord(missing, str("a"));
    getBoundsObject(&c, false);
    EXPECT_TRUE(c.result.isUndefined()) << "a target that names no clip";
}

TEST_F(ClassicGeometryTest, PointsConvertInPlaceOnlyWhenBothCoordinatesAreNumbers)
{
    // Clip a is unscaled at (100, 50), so (1, 2.5) becomes (101, 52.5) and (101, 52) becomes (1,
    // 2). In the last two rows the numeric coordinate keeps its value, which shows that a point is
    // never half converted.
    const struct {
        const char* what;
        ScriptAtom x, y;
        bool toLocal;
        double wantX, wantY;
    } cases[] = {
        {"local to stage", i(1), num(2.5), false, 101, 52.5},
        {"stage to local", i(101), i(52), true, 1, 2},
        {"a string x changes nothing", str("1"), i(2), false, 1, 2},
        {"a missing y changes nothing", i(1), ScriptAtom::undefined(), false, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ScriptObject* point = newObject();
        set(point, "x", k.x);
        // For the missing y the property isn't created at all, and the check after the call
        // expects that it still reads as undefined.
        if (!k.y.isUndefined())
            set(point, "y", k.y);
        set(point, "kept", i(7));
        std::vector<ScriptAtom> args{ScriptAtom::object(point)};
        NativeCallInfo c = callRecord(args, str("a"));
        convertPointObject(&c, k.toLocal);
        EXPECT_TRUE(c.result.isUndefined());
        // The string row compares the atom itself, since reading it as a number would hide a
        // change from "1" to 1.
        if (k.x.isNumberType())
            EXPECT_EQ(number(get(point, "x")), k.wantX);
        else
            EXPECT_EQ(get(point, "x"), k.x) << "the string stays";
        if (!k.y.isUndefined())
            EXPECT_EQ(number(get(point, "y")), k.wantY);
        else
            EXPECT_TRUE(get(point, "y").isUndefined());
        EXPECT_EQ(get(point, "kept"), i(7)) << "the other properties stay";
    }
}

TEST_F(ClassicGeometryTest, NodesAndBitmapsAreNamedByHandlesPathsAndBitmapDataObjects)
{
    std::vector<ScriptAtom> none;
    NativeCallInfo c = callRecord(none);
    EXPECT_EQ(atomToDisplayNode(&c, handle("a")), node("a"));
    EXPECT_EQ(atomToDisplayNode(&c, str("b")), node("b"));
    EXPECT_EQ(atomToDisplayNode(&c, str("nothing")), nullptr);
    EXPECT_EQ(atomToDisplayNode(&c, i(1)), nullptr);
    EXPECT_EQ(atomToDisplayNode(&c, ScriptAtom::object(newObject())), nullptr);
    EXPECT_EQ(atomToBitmap(&c, handle("a"), true), nullptr) << "a sprite shows no bitmap";

    auto* pixels = new SBitmapCore(player.get(), 4, 3, true, 0xFF00FF00u, false);
    ASSERT_TRUE(pixels->isReady());
    // Made without a size, this bitmap serves the row that expects status -3.
    auto* empty = new SBitmapCore(player.get());
    ScriptObject* data = newObject();
    data->setKind(kClassicBitmapDataKind);
    data->setNativeData(reinterpret_cast<uintptr_t>(pixels));
    ScriptObject* unready = newObject();
    unready->setKind(kClassicBitmapDataKind);
    unready->setNativeData(reinterpret_cast<uintptr_t>(empty));
    ScriptObject* otherKind = newObject();
    // It carries the same bitmap pointer as data but no kind, so only the kind check can reject
    // it.
    otherKind->setNativeData(reinterpret_cast<uintptr_t>(pixels));
    EXPECT_EQ(atomToBitmap(&c, ScriptAtom::object(data), false), pixels);
    EXPECT_EQ(atomToBitmap(&c, ScriptAtom::object(otherKind), false), nullptr) << "kind 27 only";

    ScriptObject* rect = newObject();
    set(rect, "x", i(1));
    set(rect, "y", i(2));
    set(rect, "width", i(3));
    set(rect, "height", i(4));
    // With x and y but no width or height, this object also stands in for a bad rectangle in the
    // last row.
    ScriptObject* point = newObject();
    set(point, "x", i(5));
    set(point, "y", i(6));
    // Status 0 is success, -2 no bitmap, -3 a bitmap that isn't ready and -4 no rectangle. An
    // empty call lacks both bitmap and rectangle yet gives -2, so the bitmap is judged first. A
    // missing or unusable point is no error.
    const struct {
        const char* what;
        std::vector<ScriptAtom> args;
        int32_t status;
        SPOINT point;
    } cases[] = {
        {"all three", {ScriptAtom::object(data), ScriptAtom::object(rect), ScriptAtom::object(point)}, 0, {5, 6}},
        {"no third argument: the point (0, 0)", {ScriptAtom::object(data), ScriptAtom::object(rect)}, 0, {0, 0}},
        {"a third argument that is no point", {ScriptAtom::object(data), ScriptAtom::object(rect), i(4)}, 0, {0, 0}},
        {"no bitmap", {i(3), ScriptAtom::object(rect)}, -2, {0, 0}},
        {"no arguments", {}, -2, {0, 0}},
        {"a bitmap without pixels", {ScriptAtom::object(unready), ScriptAtom::object(rect)}, -3, {0, 0}},
        {"no rectangle", {ScriptAtom::object(data), ScriptAtom::object(point)}, -4, {0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The row is const and the record needs a mutable vector; the copy lives as long as the
        // record that points into it.
        std::vector<ScriptAtom> args = k.args;
        NativeCallInfo r = callRecord(args);
        SBitmapCore* bitmap = nullptr;
        SRECT area{};
        // Starting at (-1, -1) makes the default point (0, 0) visible as something the reader
        // wrote.
        SPOINT at{-1, -1};
        EXPECT_EQ(readBitmapRectPoint(&r, &bitmap, &area, &at), k.status);
        // On a failure status only the status is checked; the outputs are left open.
        if (k.status == 0) {
            EXPECT_EQ(bitmap, pixels);
            EXPECT_EQ(area.xmin, 1);
            EXPECT_EQ(area.ymin, 2);
            EXPECT_EQ(at, k.point);
        }
    }
    // Both data and otherKind name the same bitmap, so every object is detached before the two
    // bitmaps go.
    data->setNativeData(0);
    otherKind->setNativeData(0);
    unready->setNativeData(0);
    pixels->releaseUser(nullptr);
    delete empty;
}

}  // namespace classic_geometry_test
