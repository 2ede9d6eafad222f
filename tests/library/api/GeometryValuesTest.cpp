// The geometry value classes run on the API block: Point, Rectangle, Matrix,
// ColorTransform and Vector3D as content calls them (late-bound, by their
// public names), their results read straight from the native slot layout.
// The expected numbers are the bit-exact values content sees.
#include "api.ids.h"
#include "api/geom/GeometryClasses.h"
#include "tests/library/api/ApiStartedCore.h"
#include "tests/library/api/NumberLists.h"
#include "tests/support/vmcore/RootedAtoms.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tolvane {
namespace geometry_values_test {

// Infinity is an expected result here, for example where inverting a zero scale divides by zero.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN is unequal to itself, so rows that expect it rely on sameNumbers rather than on ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using number_lists::sameNumber;
using number_lists::sameNumbers;
using number_lists::show;

// Gives the tests two routes to one value: make, callOn, read and write go through the script
// machine by public name, while the ...Values helpers cast the atom to its native class and copy
// the slots out. Rows combine both, changing a value by script and checking it natively, with
// check running them one by one.
class GeometryValues : public ApiStartedCore {
protected:
    Atom cls(const char* name) { return apiGlobal(name, "zinth.geom"); }

    // Builds the argument array with the class in slot 0 and the numbers from slot 1 on, then
    // constructs with the count of the numbers alone. An empty list leaves every parameter at its
    // default, which is how the tests get an identity Matrix.
    Atom make(const char* className, const std::vector<double>& values)
    {
        const Atom c = cls(className);
        // Each number may allocate: the ones made before it stay in the root.
        RootedAtoms rooted(gc, values.size() + 1, c);
        for (size_t i = 0; i < values.size(); ++i)
            rooted.set(i + 1, number(values[i]));
        return atomToObject(c)->construct(static_cast<int32_t>(values.size()), rooted.data());
    }

    // Static methods go through here as well, with the class itself as the object, as in
    // callOn(cls("Point"), "distance", ...).
    Atom callOn(Atom object, const char* method, std::initializer_list<Atom> args = {})
    {
        return callMethod(object, apiName(method, ""), args);
    }
    Atom read(Atom object, const char* property) { return get(object, apiName(property, "")); }
    // Works for accessors and for plain slots alike, since the property is looked up through the
    // object's own vtable; "left" and "x" are both written this way.
    void write(Atom object, const char* property, Atom value)
    {
        const Multiname n = apiName(property, "");
        toplevel->setProperty(object, &n, value, toplevel->vtableOfAtom(object));
    }
    double numberAt(Atom object, const char* property) { return core->atomToNumber(read(object, property)); }

    // The slots of a value, read from the native layout.
    std::vector<double> pointValues(Atom p)
    {
        // The cast is unchecked, here and in the four helpers below, so the caller has to pass an
        // atom that holds an object of exactly the named kind.
        const auto& s = static_cast<PointObject*>(atomToObject(p))->slots;
        return {s.x, s.y};
    }
    std::vector<double> rectValues(Atom r)
    {
        const auto& s = static_cast<RectangleObject*>(atomToObject(r))->slots;
        return {s.x, s.y, s.width, s.height};
    }
    std::vector<double> matrixValues(Atom m)
    {
        const auto& s = static_cast<MatrixObject*>(atomToObject(m))->slots;
        return {s.a, s.b, s.c, s.d, s.tx, s.ty};
    }
    std::vector<double> colorValues(Atom t)
    {
        const auto& s = static_cast<ColorTransformObject*>(atomToObject(t))->slots;
        return {s.redMultiplier, s.greenMultiplier, s.blueMultiplier, s.alphaMultiplier,
                s.redOffset,     s.greenOffset,     s.blueOffset,     s.alphaOffset};
    }
    std::vector<double> vectorValues(Atom v)
    {
        // w is included because the rows check it separately: add and subtract set it to 0, while
        // normalize and project leave it as it was.
        const auto& s = static_cast<Vector3DObject*>(atomToObject(v))->slots;
        return {s.x, s.y, s.z, s.w};
    }
    // Turns a result into a one-number list so that check can treat it like the others; only
    // kTrueAtom becomes 1.
    std::vector<double> boolean(Atom b) { return {b == kTrueAtom ? 1.0 : 0.0}; }
    std::vector<double> numberOf(Atom n) { return {core->atomToNumber(n)}; }

    // run is a stored call rather than a finished value, so the objects of a row are made only
    // when check reaches it, inside raised.
    struct Row {
        const char* what;
        std::function<std::vector<double>()> run;
        std::vector<double> expected;
    };
    // Runs the rows in order, which matters where one changes shared state. A raised error ends
    // the whole list, as ASSERT returns from check, while a wrong number is reported and the next
    // row still runs.
    void check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            std::vector<double> actual;
            const RaisedError error = raised([&] { actual = row.run(); });
            ASSERT_FALSE(error.raised) << row.what << ": " << error.message;
            EXPECT_TRUE(sameNumbers(actual, row.expected))
                << row.what << ": got " << show(actual) << "expected " << show(row.expected);
        }
    }
};

TEST_F(GeometryValues, PointRectangleAndMatrixArithmetic)
{
    const double pi = std::acos(-1.0);
    // The double nearest to pi/2 is slightly off, so its cosine is this small remainder instead of
    // 0.
    const double tiny = 6.123233995736766e-17;
    check({
        {"(3,4).length", [&] { return numberOf(read(make("Point", {3, 4}), "length")); }, {5}},
        {"(3,4).normalize(10)",
         [&] {
             // The length is 5, so both coordinates are multiplied by 10 / 5 = 2.
             const Atom p = make("Point", {3, 4});
             callOn(p, "normalize", {number(10)});
             return pointValues(p);
         },
         {6, 8}},
        {"(0,0).normalize(10) stays",
         [&] {
             // There is no direction to scale, so the point has to stay as it is instead of
             // turning into NaN through 0 / 0.
             const Atom p = make("Point", {0, 0});
             callOn(p, "normalize", {number(10)});
             return pointValues(p);
         },
         {0, 0}},
        {"interpolate weights the first point",
         [&] {
             // With 0.25 the first point counts a quarter and the second three quarters: x is 0 *
             // 0.25 + 10 * 0.75 = 7.5 and y is 20 * 0.75 = 15.
             return pointValues(callOn(cls("Point"), "interpolate",
                                       {make("Point", {0, 0}), make("Point", {10, 20}), number(0.25)}));
         },
         {7.5, 15}},
        {"distance", [&] { return numberOf(callOn(cls("Point"), "distance", {make("Point", {1, 1}), make("Point", {4, 5})})); }, {5}},
        {"subtract and add",
         [&] {
             const Atom p = make("Point", {5, 7});
             const Atom q = make("Point", {2, 3});
             // Both results go into one list, the difference (3, 4) before the sum (7, 10). That
             // add still sees (5, 7) also shows that subtract returned a new point and left p
             // alone.
             auto out = pointValues(callOn(p, "subtract", {q}));
             const auto sum = pointValues(callOn(p, "add", {q}));
             out.insert(out.end(), sum.begin(), sum.end());
             return out;
         },
         {3, 4, 7, 10}},
        {"Point equals with NaN", [&] { return boolean(callOn(make("Point", {kNaN, 0}), "equals", {make("Point", {kNaN, 0})})); }, {0}},
        {"contains (0,0)", [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "contains", {number(0), number(0)})); }, {1}},
        {"contains (10,5) is outside the right edge",
         [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "contains", {number(10), number(5)})); },
         {0}},
        {"contains (9.999,9.999)",
         [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "contains", {number(9.999), number(9.999)})); },
         {1}},
        {"containsRect itself", [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "containsRect", {make("Rectangle", {0, 0, 10, 10})})); }, {1}},
        {"containsRect a point inside", [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "containsRect", {make("Rectangle", {5, 5, 0, 0})})); }, {1}},
        {"containsRect a point on the corner", [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "containsRect", {make("Rectangle", {0, 0, 0, 0})})); }, {0}},
        {"touching rectangles do not intersect",
         [&] { return boolean(callOn(make("Rectangle", {0, 0, 10, 10}), "intersects", {make("Rectangle", {10, 0, 5, 5})})); },
         {0}},
        {"touching rectangles' intersection is empty",
         [&] { return rectValues(callOn(make("Rectangle", {0, 0, 10, 10}), "intersection", {make("Rectangle", {10, 0, 5, 5})})); },
         {0, 0, 0, 0}},
        {"intersection", [&] { return rectValues(callOn(make("Rectangle", {0, 0, 10, 10}), "intersection", {make("Rectangle", {5, 5, 10, 10})})); }, {5, 5, 5, 5}},
        {"union", [&] { return rectValues(callOn(make("Rectangle", {0, 0, 10, 10}), "union", {make("Rectangle", {5, 5, 10, 10})})); }, {0, 0, 15, 15}},
        {"union of an empty rectangle ignores its position",
         [&] { return rectValues(callOn(make("Rectangle", {0, 0, 0, 0}), "union", {make("Rectangle", {5, 5, 1, 1})})); },
         {5, 5, 1, 1}},
        {"an empty rectangle's intersection with null",
         [&] { return rectValues(callOn(make("Rectangle", {3, 3, 0, 4}), "intersection", {kNullObjectAtom})); },
         {0, 0, 0, 0}},
        {"left keeps the right edge",
         [&] {
             // Moving x from 0 to 2 takes 2 off the width, 10 to 8, so that x + width is still 10.
             const Atom r = make("Rectangle", {0, 0, 10, 10});
             write(r, "left", number(2));
             return rectValues(r);
         },
         {2, 0, 8, 10}},
        {"right keeps the left edge",
         [&] {
             // Only the width changes, to 5 - 0 = 5; x is not touched.
             const Atom r = make("Rectangle", {0, 0, 10, 10});
             write(r, "right", number(5));
             return rectValues(r);
         },
         {0, 0, 5, 10}},
        {"bottomRight reads right and bottom", [&] { return pointValues(read(make("Rectangle", {1, 2, 3, 4}), "bottomRight")); }, {4, 6}},
        {"(0,0,-5,0) is empty", [&] { return boolean(callOn(make("Rectangle", {0, 0, -5, 0}), "isEmpty")); }, {1}},
        {"inflate(3,3) of (0,0,-5,0)",
         [&] {
             // Each edge moves out by 3, so x and y drop by 3 and both sizes grow by 6: the width
             // is -5 + 6 = 1 and the height 0 + 6 = 6. Both are now positive, which is why the
             // appended isEmpty result is 0.
             const Atom r = make("Rectangle", {0, 0, -5, 0});
             callOn(r, "inflate", {number(3), number(3)});
             auto out = rectValues(r);
             out.push_back(callOn(r, "isEmpty") == kTrueAtom ? 1 : 0);
             return out;
         },
         {-3, -3, 1, 6, 0}},
        {"a NaN width is not empty", [&] { return boolean(callOn(make("Rectangle", {0, 0, kNaN, 10}), "isEmpty")); }, {0}},
        {"invert without skew",
         [&] {
             // Without skew the scales are simply inverted, 1/2 and 1/4, and the translation
             // becomes -(0.5 * 10) = -5 and -(0.25 * 20) = -5.
             const Atom m = make("Matrix", {2, 0, 0, 4, 10, 20});
             callOn(m, "invert");
             return matrixValues(m);
         },
         {0.5, 0, 0, 0.25, -5, -5}},
        {"invert of a zero scale is infinite, not the identity",
         [&] {
             // 1 / 0 gives Infinity for both scales, and the translation follows as -(Infinity *
             // 5). A zero check added to this path would change what content sees.
             const Atom m = make("Matrix", {0, 0, 0, 0, 5, 5});
             callOn(m, "invert");
             return matrixValues(m);
         },
         {kInf, 0, 0, kInf, -kInf, -kInf}},
        {"invert of a singular skewed matrix is the identity",
         [&] {
             // The determinant is 1 * 4 - 2 * 2 = 0. The skewed path does test for that, and it
             // resets the translation (7, 9) to 0 along with the rest.
             const Atom m = make("Matrix", {1, 2, 2, 4, 7, 9});
             callOn(m, "invert");
             return matrixValues(m);
         },
         {1, 0, 0, 1, 0, 0}},
        {"createGradientBox(200, 100)",
         [&] {
             // The translation is half the box, 200 / 2 and 100 / 2, and each scale is the side
             // divided by 1638.4, so 200 gives 0.1220703125.
             const Atom m = make("Matrix", {});
             callOn(m, "createGradientBox", {number(200), number(100)});
             return matrixValues(m);
         },
         {0.1220703125, 0, 0, 0.06103515625, 100, 50}},
        {"rotate(pi/2) is not exact",
         [&] {
             // The cosine lands in a and d and the sine in b and, negated, in c; the tiny cosine
             // must not be rounded to 0.
             const Atom m = make("Matrix", {});
             callOn(m, "rotate", {number(pi / 2)});
             return matrixValues(m);
         },
         {tiny, 1, -1, tiny, 0, 0}},
        {"scale scales the translation",
         [&] {
             // The translation is multiplied too: 5 * 2 = 10 and 7 * 3 = 21.
             const Atom m = make("Matrix", {1, 0, 0, 1, 5, 7});
             callOn(m, "scale", {number(2), number(3)});
             return matrixValues(m);
         },
         {2, 0, 0, 3, 10, 21}},
        {"concat with itself uses the old values",
         [&] {
             // Argument and receiver are one object, so every product has to be formed before its
             // inputs are overwritten. a becomes 1 * 1 + 2 * 3 = 7 and b 1 * 2 + 2 * 4 = 10; with
             // the new a already stored, b would come out as 7 * 2 + 2 * 4 = 22. tx is 5 * 1 + 6 *
             // 3 + 5 = 28.
             const Atom m = make("Matrix", {1, 2, 3, 4, 5, 6});
             callOn(m, "concat", {m});
             return matrixValues(m);
         },
         {7, 10, 15, 22, 28, 40}},
        {"the no-skew path keeps b at 0 for an infinite a",
         [&] {
             // The full formula for b would contain Infinity * 0, which is NaN. With no skew on
             // either side that product must not be formed at all, so the two paths cannot be
             // merged into one.
             const Atom m = make("Matrix", {kInf, 0, 0, 1, 0, 0});
             callOn(m, "concat", {make("Matrix", {1, 0, 0, 1, 0, 0})});
             return matrixValues(m);
         },
         {kInf, 0, 0, 1, 0, 0}},
        {"the general path turns a negative-zero skew positive",
         [&] {
             // c is 1, so this matrix counts as skewed and takes the other path from the row
             // above, although b is a zero on both sides.
             const Atom m = make("Matrix", {1, -0.0, 1, 1, 0, 0});
             callOn(m, "concat", {make("Matrix", {1, -0.0, 0, 1, 0, 0})});
             return matrixValues(m);
         },
         {1, 0, 1, 1, 0, 0}},
        {"transformPoint adds the translation last",
         [&] { return pointValues(callOn(make("Matrix", {2, 0, 0, 4, 10, 20}), "transformPoint", {make("Point", {1, 1})})); },
         {12, 24}},
        {"deltaTransformPoint ignores the translation",
         [&] { return pointValues(callOn(make("Matrix", {2, 0, 0, 4, 10, 20}), "deltaTransformPoint", {make("Point", {1, 1})})); },
         {2, 4}},
        {"clone copies all six values",
         [&] { return matrixValues(callOn(make("Matrix", {1, 2, 3, 4, 5, 6}), "clone")); },
         {1, 2, 3, 4, 5, 6}},
    });
}

TEST_F(GeometryValues, ColorTransformColorAndConcat)
{
    // Reads the packed color of a transform given as four multipliers followed by four offsets.
    // The offsets are cut to integers, shifted to their places and combined without being limited
    // to 0..255, and the result is read as unsigned: 300 in green is 300 * 256 = 76800, which
    // reaches into red, and -1 in red sets the upper 16 bits, 4294901760.
    auto colorOf = [&](std::vector<double> values) { return numberOf(read(make("ColorTransform", values), "color")); };
    check({
        {"offsets (255, 128, 0)", [&] { return colorOf({1, 1, 1, 1, 255, 128, 0, 0}); }, {16744448}},
        {"an offset above 255 spills", [&] { return colorOf({1, 1, 1, 1, 0, 300, 0, 0}); }, {76800}},
        {"redOffset 1.9 counts 1", [&] { return colorOf({1, 1, 1, 1, 1.9, 0, 0, 0}); }, {65536}},
        {"redOffset -1.9 counts -1", [&] { return colorOf({1, 1, 1, 1, -1.9, 0, 0, 0}); }, {4294901760.0}},
        {"blueOffset -1 sets every bit", [&] { return colorOf({1, 1, 1, 1, 0, 0, -1, 0}); }, {4294967295.0}},
        {"a NaN offset counts 0", [&] { return colorOf({1, 1, 1, 1, kNaN, 0, 5, 0}); }, {5}},
        {"setting color keeps the alpha terms",
         [&] {
             // The three color multipliers go to 0 and the offsets take the bytes 0x12 = 18, 0x34
             // = 52 and 0x56 = 86. The alpha multiplier 0.5 and the alpha offset 4 stay.
             const Atom t = make("ColorTransform", {1, 1, 1, 0.5, 1, 2, 3, 4});
             write(t, "color", core->uintToAtom(0x123456));
             return colorValues(t);
         },
         {0, 0, 0, 0.5, 18, 52, 86, 4}},
        {"concat applies the argument first",
         [&] {
             // The red offset is 10 + 0.5 * 20 = 20, the argument's offset scaled by the
             // receiver's multiplier. The opposite order would give 20 + 2 * 10 = 40. The
             // multipliers cannot tell the orders apart, as 0.5 * 2 is 1 either way.
             const Atom t = make("ColorTransform", {0.5, 1, 1, 1, 10, 0, 0, 0});
             callOn(t, "concat", {make("ColorTransform", {2, 1, 1, 1, 20, 0, 0, 0})});
             return colorValues(t);
         },
         {1, 1, 1, 1, 20, 0, 0, 0}},
        {"concat with itself squares the multipliers",
         [&] {
             // The offset needs the multiplier from before the change: 3 + 2 * 3 = 9 for red and 5
             // + 3 * 5 = 20 for alpha. If the squared multiplier were stored first, red would
             // become 3 + 4 * 3 = 15.
             const Atom t = make("ColorTransform", {2, 1, 1, 3, 3, 0, 0, 5});
             callOn(t, "concat", {t});
             return colorValues(t);
         },
         {4, 1, 1, 9, 9, 0, 0, 20}},
        {"the defaults", [&] { return colorValues(make("ColorTransform", {})); }, {1, 1, 1, 1, 0, 0, 0, 0}},
    });
}

TEST_F(GeometryValues, Vector3DMembers)
{
    check({
        {"X_AXIS cross Y_AXIS has w 1",
         [&] { return vectorValues(callOn(read(cls("Vector3D"), "X_AXIS"), "crossProduct", {read(cls("Vector3D"), "Y_AXIS")})); },
         {0, 0, 1, 1}},
        {"the axes' angle",
         [&] { return numberOf(callOn(cls("Vector3D"), "angleBetween", {read(cls("Vector3D"), "X_AXIS"), read(cls("Vector3D"), "Y_AXIS")})); },
         {1.5707963267948966}},
        {"normalize multiplies by the reciprocal",
         [&] {
             // The list starts with the returned old length, 5, followed by the slots. 3 * (1 / 5)
             // is 0.6000000000000001 in doubles while 3 / 5 is 0.6, so replacing the
             // multiplication by a division would show here. w keeps its 7.
             const Atom v = make("Vector3D", {3, 4, 0, 7});
             auto out = numberOf(callOn(v, "normalize"));
             const auto values = vectorValues(v);
             out.insert(out.end(), values.begin(), values.end());
             return out;
         },
         {5, 0.6000000000000001, 0.8, 0, 7}},
        {"normalize of the zero vector",
         [&] {
             // The returned length is 0 and the slots stay 0; taking the reciprocal without a
             // check would leave NaN in them.
             const Atom v = make("Vector3D", {});
             auto out = numberOf(callOn(v, "normalize"));
             const auto values = vectorValues(v);
             out.insert(out.end(), values.begin(), values.end());
             return out;
         },
         {0, 0, 0, 0, 0}},
        {"angleBetween with a zero vector",
         [&] { return numberOf(callOn(cls("Vector3D"), "angleBetween", {make("Vector3D", {}), make("Vector3D", {1, 0, 0})})); },
         {kNaN}},
        {"equals ignores w",
         [&] { return boolean(callOn(make("Vector3D", {1, 2, 3, 4}), "equals", {make("Vector3D", {1, 2, 3, 5})})); },
         {1}},
        {"equals with allFour",
         [&] { return boolean(callOn(make("Vector3D", {1, 2, 3, 4}), "equals", {make("Vector3D", {1, 2, 3, 5}), kTrueAtom})); },
         {0}},
        {"nearEquals",
         [&] { return boolean(callOn(make("Vector3D", {1, 2, 3, 0}), "nearEquals", {make("Vector3D", {1.05, 2, 3, 9}), number(0.1)})); },
         {1}},
        {"nearEquals with allFour",
         [&] {
             // x differs by 0.05, within the tolerance of 0.1, so it is w, 0 against 9, that makes
             // the comparison fail once all four are asked for.
             return boolean(callOn(make("Vector3D", {1, 2, 3, 0}), "nearEquals",
                                   {make("Vector3D", {1.05, 2, 3, 9}), number(0.1), kTrueAtom}));
         },
         {0}},
        {"a tolerance of 0 never matches",
         [&] { return boolean(callOn(make("Vector3D", {1, 2, 3, 0}), "nearEquals", {make("Vector3D", {1, 2, 3, 0}), number(0)})); },
         {0}},
        {"add and subtract give w 0",
         [&] {
             // The w values 4 and 9 are chosen so that neither 4 + 9 nor 4 - 9 is 0; the 0 in both
             // results shows that w is not computed from the operands.
             const Atom a = make("Vector3D", {1, 2, 3, 4});
             const Atom b = make("Vector3D", {1, 1, 1, 9});
             auto out = vectorValues(callOn(a, "add", {b}));
             const auto d = vectorValues(callOn(a, "subtract", {b}));
             out.insert(out.end(), d.begin(), d.end());
             return out;
         },
         {2, 3, 4, 0, 0, 1, 2, 0}},
        {"distance",
         [&] { return numberOf(callOn(cls("Vector3D"), "distance", {make("Vector3D", {1, 2, 3}), make("Vector3D", {1, 5, 7})})); },
         {5}},
        {"project divides by w",
         [&] {
             // x, y and z are divided by 2, and w itself stays 2 instead of becoming 1.
             const Atom v = make("Vector3D", {2, 4, 6, 2});
             callOn(v, "project");
             return vectorValues(v);
         },
         {1, 2, 3, 2}},
        {"the axes are shared mutable vectors",
         [&] {
             // The value written through one read of X_AXIS is seen by the next read, so both
             // return the same object. This row stays last: the rows above that use X_AXIS expect
             // it to be (1, 0, 0).
             write(read(cls("Vector3D"), "X_AXIS"), "x", number(9));
             return vectorValues(read(cls("Vector3D"), "X_AXIS"));
         },
         {9, 0, 0, 0}},
    });
}

TEST_F(GeometryValues, TextsUseTheNumberConversion)
{
    // An empty list checks the text of the default value. The long Matrix row covers the special
    // cases of number conversion: both infinities, a fraction, and 1e21, the size at which script
    // numbers switch to exponent notation. Vector3D leaves w out even when it is 4.
    const struct {
        const char* cls;
        std::vector<double> values;
        const char* expected;
    } cases[] = {
        {"Point", {}, "(x=0, y=0)"},
        {"Point", {1.5, kNaN}, "(x=1.5, y=NaN)"},
        {"Rectangle", {}, "(x=0, y=0, w=0, h=0)"},
        {"Matrix", {}, "(a=1, b=0, c=0, d=1, tx=0, ty=0)"},
        {"Matrix", {kInf, -kInf, 0.1, 1e21, -0.5, 3}, "(a=Infinity, b=-Infinity, c=0.1, d=1e+21, tx=-0.5, ty=3)"},
        {"ColorTransform", {},
         "(redMultiplier=1, greenMultiplier=1, blueMultiplier=1, alphaMultiplier=1, redOffset=0, greenOffset=0, "
         "blueOffset=0, alphaOffset=0)"},
        {"Vector3D", {}, "Vector3D(0, 0, 0)"},
        {"Vector3D", {1, 2, 3, 4}, "Vector3D(1, 2, 3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(callOn(make(c.cls, c.values), "toString")), c.expected) << c.cls;
}

TEST_F(GeometryValues, NullArgumentsRaiseTypeError1009BeforeAnyChange)
{
    // Each row makes a fresh receiver from values and hands it to run. For the static methods that
    // value is the first argument, so only the second one is null.
    const struct {
        const char* what;
        const char* cls;
        // Has to list every slot of the class, because the check below counts back from the end of
        // the object by this many doubles.
        std::vector<double> values;
        std::function<void(Atom)> run;
    } cases[] = {
        {"Rectangle.union(null)", "Rectangle", {0, 0, 0, 0}, [&](Atom r) { callOn(r, "union", {kNullObjectAtom}); }},
        {"Rectangle.intersection(null)", "Rectangle", {0, 0, 5, 5}, [&](Atom r) { callOn(r, "intersection", {kNullObjectAtom}); }},
        {"Rectangle.topLeft = null", "Rectangle", {1, 2, 3, 4}, [&](Atom r) { write(r, "topLeft", kNullObjectAtom); }},
        {"Rectangle.inflatePoint(null)", "Rectangle", {1, 2, 3, 4}, [&](Atom r) { callOn(r, "inflatePoint", {kNullObjectAtom}); }},
        {"Point.distance(p, null)", "Point", {1, 2}, [&](Atom p) { callOn(cls("Point"), "distance", {p, kNullObjectAtom}); }},
        {"Point.add(null)", "Point", {1, 2}, [&](Atom p) { callOn(p, "add", {kNullObjectAtom}); }},
        {"Matrix.concat(null)", "Matrix", {1, 2, 3, 4, 5, 6}, [&](Atom m) { callOn(m, "concat", {kNullObjectAtom}); }},
        {"Matrix.transformPoint(null)", "Matrix", {1, 2, 3, 4, 5, 6}, [&](Atom m) { callOn(m, "transformPoint", {kNullObjectAtom}); }},
        {"ColorTransform.concat(null)", "ColorTransform", {2, 2, 2, 2, 1, 1, 1, 1}, [&](Atom t) { callOn(t, "concat", {kNullObjectAtom}); }},
        {"Vector3D.incrementBy(null)", "Vector3D", {1, 2, 3, 4}, [&](Atom v) { callOn(v, "incrementBy", {kNullObjectAtom}); }},
        {"Vector3D.angleBetween(v, null)", "Vector3D", {1, 2, 3, 4}, [&](Atom v) { callOn(cls("Vector3D"), "angleBetween", {v, kNullObjectAtom}); }},
    };
    for (const auto& c : cases) {
        // Made outside raised, so that an error caught below can only come from the call with the
        // null.
        const Atom value = make(c.cls, c.values);
        const RaisedError error = raised([&] { c.run(value); });
        EXPECT_EQ(error.className, "TypeError") << c.what;
        EXPECT_EQ(error.id, 1009) << c.what;
        // The receiver's slots are as they were made.
        const auto* object = atomToObject(value);
        // Finds the slots from the end of the native instance: for a Point, the last 2 * 8 = 16
        // bytes before nativeSize; for a Matrix, the last 48. This holds only while the slots are
        // the last thing in the object.
        const auto* first = reinterpret_cast<const double*>(reinterpret_cast<const char*>(object) +
                                                            object->vtable->traits->nativeSize() -
                                                            c.values.size() * sizeof(double));
        // A method that wrote some of its results before reaching the null would pass the two
        // checks above and fail here.
        EXPECT_TRUE(sameNumbers(std::vector<double>(first, first + c.values.size()), c.values)) << c.what;
    }
}

TEST_F(GeometryValues, SlotsAreDoublesRightAfterTheHeaderForNativeReaders)
{
    // The machine's property reads and the native layout address the same
    // storage.
    const struct {
        const char* cls;
        // One order serves three purposes: the constructor's parameters, the doubles in memory and
        // the property names. Reordering the slots of a class breaks its row even if scripts would
        // not notice.
        std::vector<const char*> names;
    } cases[] = {{"Point", {"x", "y"}},
                 {"Rectangle", {"x", "y", "width", "height"}},
                 {"Matrix", {"a", "b", "c", "d", "tx", "ty"}},
                 {"ColorTransform",
                  {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset", "greenOffset",
                   "blueOffset", "alphaOffset"}},
                 {"Vector3D", {"x", "y", "z", "w"}}};
    for (const auto& c : cases) {
        std::vector<double> values;
        // Gives 0.25, 3.25, 6.25 and so on: all different, so that swapped slots show, and all
        // exact in binary, so that plain equality is enough.
        for (size_t i = 0; i < c.names.size(); ++i)
            values.push_back(0.25 + static_cast<double>(i) * 3);
        const Atom made = make(c.cls, values);
        const auto* object = atomToObject(made);
        // Counts forward from the end of the script object header, so any member placed before the
        // first slot would shift every value read here.
        const auto* slots = reinterpret_cast<const double*>(reinterpret_cast<const char*>(object) +
                                                            ObjectLayout::kScriptObjectSize);
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(slots[i], values[i]) << c.cls << "." << c.names[i];
            EXPECT_EQ(numberAt(made, c.names[i]), values[i]) << c.cls << "." << c.names[i];
        }
    }
}

TEST_F(GeometryValues, IntegerRectanglesRoundEachEdgeToNearestEvenWithoutReordering)
{
    // The edges are x, x + width, y and y + height, each rounded by itself. In the first row 1.5
    // goes to 2, 4.5 to 4 and 2.5 to 2, since halves go to the even neighbor; rounding the width
    // instead of the right edge would lose this. The third row's width of -4 gives xmin 10 and
    // xmax 6, which are not swapped. The last row shows edges beyond the 32-bit range held at its
    // limits.
    const struct {
        std::vector<double> values;
        SRECT expected;  // xmin, xmax, ymin, ymax
    } cases[] = {
        {{1.5, 2.5, 3, 0.5}, {2, 4, 2, 3}},
        {{0.4, -0.6, 1.2, 1.2}, {0, 2, -1, 1}},
        {{10, 0, -4, 1}, {10, 6, 0, 1}},
        {{1e12, -1e12, 0, 0}, {2147483647, 2147483647, -2147483648, -2147483648}},
    };
    for (const auto& c : cases) {
        SRECT out{};
        // getSRECT is static and takes the rectangle as a pointer, so it is called directly here,
        // with no script call in between.
        RectangleObject::getSRECT(static_cast<RectangleObject*>(atomToObject(make("Rectangle", c.values))), &out);
        EXPECT_EQ(out, c.expected) << show(c.values);
    }
}

TEST_F(GeometryValues, Matrix3DConstructsThroughItsNativeAndClonesItsRawData)
{
    // 15 numbers are one too few for a 4x4 matrix, and the constructor then falls back to the
    // identity without raising. In the second row 0.1 comes back as 0.10000000149011612, the
    // nearest float widened to a double, so the values are stored in single precision.
    const struct {
        const char* what;
        std::vector<double> values;
        std::vector<double> expected;
    } cases[] = {
        {"15 numbers give the identity", std::vector<double>(15, 3.0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"16 numbers, read back as floats", {0.1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1},
         {0.10000000149011612, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1}},
    };
    for (const auto& c : cases) {
        // The constructor takes a vector of numbers rather than separate arguments, so the
        // fixture's make does not fit, and the vector is created at its full length and filled by
        // index.
        DoubleVectorObject* v = DoubleVectorClass::of(toplevel)->newVector(static_cast<uint32_t>(c.values.size()));
        for (uint32_t i = 0; i < c.values.size(); ++i)
            v->setElement(i, c.values[i]);
        Atom made = kUndefinedAtom;
        const RaisedError failed = raised([&] { made = construct(cls("Matrix3D"), {v->toAtom()}); });
        ASSERT_FALSE(failed.raised) << c.what << ": " << failed.message;
        const Atom copy = callOn(made, "clone");
        // The atoms must differ, as clone has to give a new object and not the receiver.
        EXPECT_NE(copy, made) << c.what;
        // rawData is read from the copy alone, so one comparison covers the constructor, clone and
        // the getter.
        auto* raw = static_cast<DoubleVectorObject*>(atomToObject(read(copy, "rawData")));
        std::vector<double> values;
        for (uint32_t i = 0; i < raw->get_length(); ++i)
            values.push_back(raw->getElement(i));
        // Exact comparison is possible because the expected numbers already carry the float
        // rounding and contain no NaN.
        EXPECT_EQ(values, c.expected) << c.what;
    }
}

}  // namespace geometry_values_test
}  // namespace tolvane
