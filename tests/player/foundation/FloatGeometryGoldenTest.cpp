// Bit-exact guards of the single-precision geometry. The float paths of the
// 2D matrices, the 3D maths, the vector rescaling and the textured-triangle
// gradients must give the same bits as an independent reference
// (golden/float_geometry.py) that rounds every operation to single
// precision on its own. Tolerances or exactly representable values would let
// a reordered sum, a fused multiply-add or a vectorised rewrite pass; these
// tables do not. Each function's cases run as one test; a failure lists the
// first differing cases and how many differ.
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/Matrix3DData.h"
#include "player/foundation/geometry/Matrix3DDecompose.h"
#include "player/foundation/geometry/Matrix3DInvert.h"
#include "player/foundation/geometry/Matrix3DRotation.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixFromShapes.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/Projection3D.h"
#include "player/foundation/geometry/TriangleGradients.h"
#include "player/foundation/geometry/VectorLength.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the table: the function, its input words and the expected
// result words, each a hexadecimal bit pattern (8 digits for a float or a
// 32-bit integer, 16 for a double).
struct GoldenCase {
    // Line number in the table file, used to point to the row in failure messages.
    int line;
    std::string function;
    std::vector<std::string> inputs;
    // Results are kept as text, because Outputs produces the same spelling and the comparison is
    // made word by word.
    std::vector<std::string> outputs;
};

// Splits each row at a lone colon: the function name and the inputs stand before it, the results
// after it. A vectorSetLength row has three input words (x, y and the length) and two result
// words. A file that can't be opened gives an empty list, which the last test of this file
// reports.
std::vector<GoldenCase> loadTable() {
    std::vector<GoldenCase> cases;
    std::ifstream file(ZINTH_FLOAT_GEOMETRY_GOLDEN);
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        // Blank and comment lines are skipped, but the loop still counts them, so the reported
        // number matches the one an editor shows.
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::istringstream words(text);
        GoldenCase c{line, {}, {}, {}};
        words >> c.function;
        // Turns true at the colon and stays true, which sends the remaining words of the row to
        // the outputs.
        bool results = false;
        for (std::string word; words >> word;) {
            if (word == ":") {
                results = true;
            } else {
                (results ? c.outputs : c.inputs).push_back(word);
            }
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The file is read on first use and then shared by the tests, each of which picks out its own
// rows.
const std::vector<GoldenCase>& goldenTable() {
    static const std::vector<GoldenCase> cases = loadTable();
    return cases;
}

// Reads a case's input words in order; a word of the wrong width or a read
// past the end marks the case as malformed.
class Inputs {
public:
    // Keeps a reference to the words, so the case must outlive the reader. The test loop meets
    // this by iterating over the static table.
    explicit Inputs(const std::vector<std::string>& words) : m_words(words) {}

    // Catches both kinds of mismatch between a row and its runner: too few or wrongly sized words
    // clear the flag, and unread words leave the position short of the end.
    bool consumedExactly() const { return m_wellFormed && m_next == m_words.size(); }

    uint32_t word() { return static_cast<uint32_t>(next(8)); }
    // Takes over the bit pattern without converting the number: 3F800000 becomes 1.0f, and NaN
    // payloads or a negative zero arrive as written.
    float f() { return std::bit_cast<float>(word()); }
    // Negative numbers are stored in two's complement, so FFFFFFFF reads as -1.
    int32_t i() { return static_cast<int32_t>(word()); }
    bool flag() { return word() != 0; }
    double d() { return std::bit_cast<double>(next(16)); }

    // One statement per component fixes the reading order as x, y, z, w.
    Vector4Data v4() {
        Vector4Data v;
        v.x = f();
        v.y = f();
        v.z = f();
        v.w = f();
        return v;
    }

    Matrix3DData m3() {
        Matrix3DData m;
        for (float& e : m.m) {
            e = f();
        }
        return m;
    }

    // a..d as stored (float bits or 16.16 integers, as the form word says),
    // tx, ty, form.
    MATRIX m2() {
        // The form word comes last in the row, so the four coefficients are held as raw bits until
        // it is known whether they are floats or integers.
        uint32_t coefficients[4];
        for (uint32_t& c : coefficients) {
            c = word();
        }
        MATRIX m;
        m.tx = i();
        m.ty = i();
        m.form = word();
        // The test looks at the matrix itself, so the form has to be stored before this call.
        // 3F800000 becomes the float 1.0 in one branch and the integer 1065353216 in the other.
        if (matrixIsFloat(&m)) {
            m._fp = {std::bit_cast<float>(coefficients[0]), std::bit_cast<float>(coefficients[1]),
                     std::bit_cast<float>(coefficients[2]), std::bit_cast<float>(coefficients[3])};
        } else {
            m._fixed = {static_cast<int32_t>(coefficients[0]), static_cast<int32_t>(coefficients[1]),
                        static_cast<int32_t>(coefficients[2]), static_cast<int32_t>(coefficients[3])};
        }
        return m;
    }

private:
    // A bad read returns zero and does not advance, so the runner can finish normally and the
    // caller checks consumedExactly afterwards. Requiring the exact digit count stops a float from
    // being read out of a 16-digit double.
    uint64_t next(size_t digits) {
        if (m_next >= m_words.size() || m_words[m_next].size() != digits) {
            m_wellFormed = false;
            return 0;
        }
        return std::stoull(m_words[m_next++], nullptr, 16);
    }

    const std::vector<std::string>& m_words;
    size_t m_next = 0;
    bool m_wellFormed = true;
};

// Collects result words in the table's spelling. NaN is written as the
// canonical quiet NaN: its sign and payload are not part of the behaviour.
class Outputs {
public:
    const std::vector<std::string>& words() const { return m_words; }

    // Apart from NaN the bits are kept as they are, so 0.0 and -0.0 give different words and a
    // changed sign of zero is a mismatch.
    void f(float v) { put(std::isnan(v) ? 0x7FC00000u : std::bit_cast<uint32_t>(v), 8); }
    // The value passes through uint32_t first. Widening -1 directly to 64 bits would print sixteen
    // digits instead of ffffffff.
    void i(int32_t v) { put(static_cast<uint32_t>(v), 8); }
    void flag(bool v) { i(v ? 1 : 0); }
    void d(double v) { put(std::isnan(v) ? 0x7FF8000000000000u : std::bit_cast<uint64_t>(v), 16); }

    void floats(const float* v, int count) {
        for (int k = 0; k < count; ++k) {
            f(v[k]);
        }
    }

    void v4(const Vector4Data& v) {
        const float values[4] = {v.x, v.y, v.z, v.w};
        floats(values, 4);
    }

    void m3(const Matrix3DData& m) { floats(m.m, kMatrix3DElements); }

    // Writes the words in the order Inputs::m2 reads them. Only the coefficient set that the form
    // selects is touched.
    void m2(const MATRIX& m) {
        if (matrixIsFloat(&m)) {
            const float values[4] = {m._fp.a, m._fp.b, m._fp.c, m._fp.d};
            floats(values, 4);
        } else {
            i(m._fixed.a);
            i(m._fixed.b);
            i(m._fixed.c);
            i(m._fixed.d);
        }
        i(m.tx);
        i(m.ty);
        // The form is part of the result, so a function that returns the right numbers in the
        // other representation still fails.
        i(static_cast<int32_t>(m.form));
    }

private:
    // Pads with zeros to the full width and writes lower-case digits. The comparison is on text,
    // so the expected words need the same spelling.
    void put(uint64_t v, int digits) {
        // Sixteen digits for a double and the terminating zero.
        char text[17];
        std::snprintf(text, sizeof(text), "%0*llx", digits, static_cast<unsigned long long>(v));
        m_words.emplace_back(text);
    }

    std::vector<std::string> m_words;
};

// Makes matrixFromRectToRect run with a content version of 8 or later. The answer for earlier
// content is not exercised by these rows.
class Version8Player : public IContentVersion {
public:
    bool isVersion8OrLater() const override { return true; }
};

using Runner = void (*)(Inputs&, Outputs&);

// What each function of the table computes from its inputs; the order of
// the words is the generator's.
const std::map<std::string, Runner>& runners() {
    // The lambdas capture nothing and so convert to plain function pointers. Each one must read
    // its whole row, because leftover words fail the test, and must write its results in the order
    // of the table.
    static const std::map<std::string, Runner> table = {
        {"matrixConcat",
         [](Inputs& in, Outputs& out) {
             // The matrices are read in separate statements, since the order in which function
             // arguments are evaluated is not fixed.
             const MATRIX m1 = in.m2();
             const MATRIX m2 = in.m2();
             MATRIX result;
             matrixConcat(&m1, &m2, &result);
             out.m2(result);
         }},
        {"matrixConcatToFloat",
         [](Inputs& in, Outputs& out) {
             const MATRIX m1 = in.m2();
             const MATRIX m2 = in.m2();
             const bool roundHalfUp = in.flag();
             MATRIX result;
             matrixConcatToFloat(&m1, &m2, &result, roundHalfUp);
             out.m2(result);
         }},
        {"matrixInvert",
         [](Inputs& in, Outputs& out) {
             const MATRIX m = in.m2();
             MATRIX result;
             // The return value is recorded first and the matrix after it in either case, so what
             // the function leaves in the result when it reports failure is compared as well.
             out.flag(matrixInvert(&m, &result, nullptr));
             out.m2(result);
         }},
        {"matrixDeltaTransformPoint",
         [](Inputs& in, Outputs& out) {
             const MATRIX m = in.m2();
             // Inside braces the initialisers are evaluated from left to right, so x is read
             // before y. The same two reads as arguments of a call would have no fixed order.
             const SPOINT v{in.i(), in.i()};
             SPOINT result;
             matrixDeltaTransformPoint(&m, &v, &result);
             out.i(result.x);
             out.i(result.y);
         }},
        {"matrixTransformPoint",
         [](Inputs& in, Outputs& out) {
             const MATRIX m = in.m2();
             const SPOINT p{in.i(), in.i()};
             SPOINT result;
             matrixTransformPoint(&m, &p, &result);
             out.i(result.x);
             out.i(result.y);
         }},
        {"matrixTransformPointFloat",
         [](Inputs& in, Outputs& out) {
             const MATRIX m = in.m2();
             const FloatPoint p{in.f(), in.f()};
             FloatPoint result;
             matrixTransformPointFloat(&m, &p, &result);
             out.f(result.x);
             out.f(result.y);
         }},
        {"matrixSetRotationFloat",
         [](Inputs& in, Outputs& out) {
             MATRIX result;
             matrixSetRotationFloat(in.f(), &result);
             out.m2(result);
         }},
        {"matrixFromRectToRect",
         [](Inputs& in, Outputs& out) {
             SRECT src;
             SRECT dst;
             // Reads the source rectangle completely before the destination, each as xmin, ymin,
             // xmax, ymax.
             for (SRECT* r : {&src, &dst}) {
                 r->xmin = in.i();
                 r->ymin = in.i();
                 r->xmax = in.i();
                 r->ymax = in.i();
             }
             const Version8Player player;
             MATRIX result;
             matrixFromRectToRect(&src, &dst, &result, &player);
             out.m2(result);
         }},
        {"matrixFromTriangles",
         [](Inputs& in, Outputs& out) {
             SPOINT src[3];
             SPOINT dst[3];
             // Three corner points of the source triangle, then three of the destination: twelve
             // words in all.
             for (SPOINT* triangle : {src, dst}) {
                 for (int k = 0; k < 3; ++k) {
                     triangle[k].x = in.i();
                     triangle[k].y = in.i();
                 }
             }
             MATRIX result;
             matrixFromTriangles(src, dst, &result);
             out.m2(result);
         }},
        {"vectorSetLength",
         [](Inputs& in, Outputs& out) {
             SPOINT v{in.i(), in.i()};
             // Rescales the vector in place, so the results come from the same variable that held
             // the input. The length is the only read within the call.
             vectorSetLength(&v, in.i());
             out.i(v.x);
             out.i(v.y);
         }},
        {"matrix3DAppend",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             const Matrix3DData p = in.m3();
             matrix3DAppend(&m, &p);
             out.m3(m);
         }},
        {"matrix3DProjectPoint",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             const float p[3] = {in.f(), in.f(), in.f()};
             float result[4];
             // Three coordinates go in and four come out, and the fourth is compared too.
             matrix3DProjectPoint(&m, result, p);
             out.floats(result, 4);
         }},
        {"matrix3DTransformVectors",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             const float v[4] = {in.f(), in.f(), in.f(), in.f()};
             float result[4];
             // The last argument is the number of vectors: one, made of four floats.
             matrix3DTransformVectors(&m, result, v, 1);
             out.floats(result, 4);
         }},
        {"matrix3DDeterminant",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             out.f(matrix3DDeterminant(&m));
         }},
        {"matrix3DInvert",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             // Inverts in place. The flag is written before the matrix is read back, and on
             // failure the table also fixes what remains in it.
             out.flag(matrix3DInvert(&m));
             out.m3(m);
         }},
        {"matrix3DDecompose",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             // The outputs start at zero, so parts that the function does not write when it gives
             // up have known bits to compare.
             Vector4Data translation{};
             Matrix3DData rotation{};
             float scale[3] = {};
             out.flag(matrix3DDecompose(&m, &translation, &rotation, scale));
             out.v4(translation);
             out.m3(rotation);
             out.floats(scale, 3);
         }},
        {"matrix3DDecomposeShears",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             Vector4Data translation{};
             Matrix3DData shearZ{};
             Matrix3DData shearXY{};
             Matrix3DData rotation{};
             float scale[3] = {};
             // The order of the results is translation, the two shear matrices, rotation and
             // scale, with the flag in front.
             out.flag(matrix3DDecomposeShears(&m, &translation, &shearZ, &shearXY, &rotation, scale));
             out.v4(translation);
             out.m3(shearZ);
             out.m3(shearXY);
             out.m3(rotation);
             out.floats(scale, 3);
         }},
        {"matrix3DRotationAngles",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             Vector4Data translation{};
             float angles[4] = {};
             float scale[3] = {};
             out.flag(matrix3DRotationAngles(&m, &translation, angles, scale));
             out.v4(translation);
             out.floats(angles, 4);
             out.floats(scale, 3);
         }},
        {"matrix3DToEuler",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData r = in.m3();
             float angles[3];
             matrix3DToEuler(angles, &r);
             out.floats(angles, 3);
         }},
        {"matrix3DToQuaternion",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             Vector4Data q;
             // Reading the flag inside the call is fine here because it is the only read among the
             // arguments.
             matrix3DToQuaternion(&q, &m, in.flag());
             out.v4(q);
         }},
        {"matrix3DFromQuaternion",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             const Vector4Data q = in.v4();
             matrix3DFromQuaternion(&m, &q, in.flag());
             out.m3(m);
         }},
        {"matrix3DAxisAngleRotation",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             // The angle is a double and takes one 16-digit word, while the axis components are
             // floats of 8 digits. Swapping the types would mark the row as malformed.
             const double angle = in.d();
             const float x = in.f();
             const float y = in.f();
             const float z = in.f();
             matrix3DAxisAngleRotation(&m, angle, x, y, z, in.flag());
             out.m3(m);
         }},
        {"matrix3DPrincipalRotation",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             const int axis = in.i();
             const double angle = in.d();
             matrix3DPrincipalRotation(&m, axis, angle, in.flag());
             out.m3(m);
         }},
        {"matrix3DPerspective",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             const float a = in.f();
             const float b = in.f();
             const double fov = in.d();
             // Both effects are checked: the matrix that is changed in place and the float that is
             // returned.
             const float result = matrix3DPerspective(&m, a, b, fov, in.flag());
             out.m3(m);
             out.f(result);
         }},
        {"quaternionSlerp",
         [](Inputs& in, Outputs& out) {
             const Vector4Data q1 = in.v4();
             const Vector4Data q2 = in.v4();
             Vector4Data result;
             quaternionSlerp(&result, &q1, &q2, in.f());
             out.v4(result);
         }},
        {"quaternionToAxisAngle",
         [](Inputs& in, Outputs& out) {
             const Vector4Data q = in.v4();
             Vector4Data axis;
             // Has no starting value, so the function is expected to set it for each quaternion in
             // the table.
             double angle;
             quaternionToAxisAngle(&q, &axis, &angle);
             out.v4(axis);
             out.d(angle);
         }},
        {"vector3Normalize",
         [](Inputs& in, Outputs& out) {
             Vector4Data v = in.v4();
             vector3Normalize(&v);
             out.v4(v);
         }},
        {"matrix3DInterpolate",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m1 = in.m3();
             const Matrix3DData m2 = in.m3();
             // The first matrix is both an input and the place of the result.
             matrix3DInterpolate(&m1, &m2, in.f());
             out.m3(m1);
         }},
        {"matrix3DPointAt",
         [](Inputs& in, Outputs& out) {
             Matrix3DData m = in.m3();
             const Vector4Data at = in.v4();
             const Vector4Data up = in.v4();
             out.flag(matrix3DPointAt(&m, &at, &up, in.i()));
             out.m3(m);
         }},
        {"project3DPoint",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             const float p[3] = {in.f(), in.f(), in.f()};
             const bool hasView = in.flag();
             // The view matrix is present in the row even when the flag is zero, and has to be
             // read so that the words come out even. It is then ignored and a null pointer is
             // passed.
             const Matrix3DData view = in.m3();
             int32_t result[3];
             project3DPoint(&m, p, result, hasView ? &view : nullptr);
             for (int32_t v : result) {
                 out.i(v);
             }
         }},
        {"project2DPoint",
         [](Inputs& in, Outputs& out) {
             const Matrix3DData m = in.m3();
             const int32_t p[2] = {in.i(), in.i()};
             // As with the 3D variant, a view matrix follows the flag whether or not it is used.
             const bool hasView = in.flag();
             const Matrix3DData view = in.m3();
             int32_t result[2];
             project2DPoint(&m, p, result, hasView ? &view : nullptr);
             out.i(result[0]);
             out.i(result[1]);
         }},
        {"triangleTextureGradients",
         [](Inputs& in, Outputs& out) {
             // Three points of two coordinates and three sets of u, v and t. With width, height
             // and the flag that makes 6 + 9 + 3 = 18 input words.
             float vertices[6];
             float uvt[9];
             for (float& v : vertices) {
                 v = in.f();
             }
             for (float& v : uvt) {
                 v = in.f();
             }
             const int32_t width = in.i();
             const int32_t height = in.i();
             const bool normalised = in.flag();
             TriangleGradients result;
             triangleTextureGradients(vertices, uvt, width, height, &result, normalised);
             // Sixteen result words: four floats each for u, v and t, then four integers. The
             // reserved fields are compared too, so the function has to give them definite values.
             out.floats(result.u, 4);
             out.floats(result.v, 4);
             out.floats(result.t, 4);
             out.i(result.uMax);
             out.i(result.vMax);
             out.i(result.reserved[0]);
             out.i(result.reserved[1]);
         }},
    };
    return table;
}

// The test parameters come from the runners and not from the table. A function that has no rows
// therefore still gets a test, which fails for having too few cases.
std::vector<std::string> functionNames() {
    std::vector<std::string> names;
    for (const auto& [name, runner] : runners()) {
        names.push_back(name);
    }
    return names;
}

// Puts a space between words but none in front of the first, for use in failure messages.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += text.empty() ? word : " " + word;
    }
    return text;
}

// Enough cases that random and extreme inputs both reach every function.
constexpr int kFewestCasesPerFunction = 20;
// Limits the detailed messages per function. Further mismatches are still counted in the closing
// summary.
constexpr int kReportedMismatches = 3;

class FloatGeometryGolden : public testing::TestWithParam<std::string> {};

TEST_P(FloatGeometryGolden, MatchesTheReferenceBitForBit) {
    const std::string& function = GetParam();
    // at() finds the name, since the parameters are taken from the same map.
    const Runner run = runners().at(function);
    int cases = 0;
    int mismatches = 0;
    for (const GoldenCase& c : goldenTable()) {
        if (c.function != function) {
            continue;
        }
        ++cases;
        Inputs in(c.inputs);
        Outputs out;
        run(in, out);
        // Checked after the run, because only then is it known how many words the runner took. A
        // row that does not fit ends the test for this function, as its results were computed from
        // zeros or shifted words.
        ASSERT_TRUE(in.consumedExactly()) << "line " << c.line << ": the inputs do not fit " << function;
        // The counter is increased only when the words differ, because && skips its right side
        // otherwise. With five mismatches the first three print their words and the other two are
        // only counted.
        if (out.words() != c.outputs && ++mismatches <= kReportedMismatches) {
            ADD_FAILURE() << function << ", table line " << c.line << "\n  inputs   " << joined(c.inputs)
                          << "\n  expected " << joined(c.outputs) << "\n  got      " << joined(out.words());
        }
    }
    // Without this, a function whose rows were removed or misspelled would pass with nothing
    // compared.
    EXPECT_GE(cases, kFewestCasesPerFunction) << "too few cases of " << function << " in " << ZINTH_FLOAT_GEOMETRY_GOLDEN;
    EXPECT_EQ(mismatches, 0) << mismatches << " of " << cases << " cases of " << function << " differ";
}

// The function name becomes the suffix of the test name, which works because the names hold only
// letters and digits. The parameters are gathered outside any test body, and the static map inside
// runners() is built on first call, so it is ready whenever that happens.
INSTANTIATE_TEST_SUITE_P(Functions, FloatGeometryGolden, testing::ValuesIn(functionNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Checks the table in the other direction. The parameterised tests skip rows whose function they
// do not know, so a misspelled name would go unnoticed there.
TEST(FloatGeometryGoldenTable, EveryCaseNamesAFunctionWithResults) {
    ASSERT_FALSE(goldenTable().empty()) << "no cases read from " << ZINTH_FLOAT_GEOMETRY_GOLDEN;
    for (const GoldenCase& c : goldenTable()) {
        EXPECT_EQ(runners().count(c.function), 1u) << "line " << c.line << ": unknown function " << c.function;
        // A row without a colon would put its words among the inputs and leave the results empty.
        EXPECT_FALSE(c.outputs.empty()) << "line " << c.line << " has no results";
    }
}

}  // namespace
