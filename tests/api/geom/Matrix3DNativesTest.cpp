// The Matrix3D and Utils3D natives on a started player core: free-standing
// and bound matrices (a recording node stands for the display node), the
// vector arguments, the errors and what stays unchanged when they are raised.
#include "tests/api/geom/GeomFixture.h"

#include "player/foundation/geometry/Matrix3DInvert.h"

namespace tolvane {
namespace matrix3d_natives_test {

using namespace geom_test;

// The display node's side of a bound matrix: its 3D record, kept in twips,
// and the writes it received.
class RecordingNode final : public Matrix3DNode {
public:
    bool has3DTransform() const override { return present; }
    void read3DTransform(Matrix3DData* out) const override { *out = record; }
    void write3DTransform(const Matrix3DData& values) override
    {
        record = values;
        ++writes;
    }

    bool present = true;
    Matrix3DData record = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    int writes = 0;
};

using Matrix3DNatives = GeomFixture;

TEST_F(Matrix3DNatives, ConstructorAndRawDataTakeOnlySixteenNumbers)
{
    const struct {
        const char* what;
        std::vector<double> values;
        bool taken;
    } cases[] = {
        {"15 numbers", std::vector<double>(15, 2.0), false},
        {"17 numbers", std::vector<double>(17, 2.0), false},
        {"16 numbers", {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}, true},
        {"16 numbers, singular", std::vector<double>(16, 0.0), true},
    };
    for (const auto& c : cases) {
        Matrix3DObject* made = nullptr;
        ASSERT_FALSE(raised([&] { made = matrix(numbers(c.values)); }).raised) << c.what;
        Raw expected = kIdentityRaw;
        if (c.taken) {
            for (int i = 0; i < 16; ++i)
                expected[i] = static_cast<float>(c.values[i]);
        }
        EXPECT_EQ(rawOf(made), expected) << c.what;
        // The free-standing setter takes the same vectors, a singular one too.
        Matrix3DObject* set = matrix();
        ASSERT_FALSE(raised([&] { set->set_rawData(numbers(c.values)); }).raised) << c.what;
        EXPECT_EQ(rawOf(set), expected) << c.what;
    }
    // rawData reads the floats widened to doubles.
    Matrix3DObject* tenth = matrix(numbers({0.1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(numbersIn(tenth->get_rawData())[0], 0.10000000149011612);
}

TEST_F(Matrix3DNatives, ABoundMatrixWritesThroughInTwipsAndRefusesASingularRawData)
{
    RecordingNode node;
    Matrix3DObject* m = matrix();
    m->setOwner(&node);
    m->appendTranslation(1, 2, 3);
    EXPECT_EQ(node.writes, 1);
    EXPECT_EQ(node.record.m[12], 20.0f);
    EXPECT_EQ(node.record.m[13], 40.0f);
    EXPECT_EQ(node.record.m[14], 60.0f);

    const Raw before = rawOf(m);
    const Raised singular = raised([&] { m->set_rawData(numbers(std::vector<double>(16, 0.0))); });
    EXPECT_EQ(singular.className, "ArgumentError");
    EXPECT_EQ(singular.id, 2188);
    EXPECT_EQ(rawOf(m), before);
    EXPECT_EQ(node.writes, 1);

    // Unbinding snapshots the node's record, translation back in pixels.
    node.record.m[12] = 200.0f;
    m->setOwner(nullptr);
    EXPECT_EQ(m->values().m[12], 10.0f);
    EXPECT_EQ(m->owner(), nullptr);

    // A node that lost its 3D transform drops the binding on the next write.
    RecordingNode gone;
    m->setOwner(&gone);
    gone.present = false;
    m->identity();
    EXPECT_EQ(m->owner(), nullptr);
    EXPECT_EQ(gone.writes, 0);
}

TEST_F(Matrix3DNatives, ErrorsLeaveTheMatrixUnchanged)
{
    const struct {
        const char* what;
        std::function<void(Matrix3DObject*)> run;
        const char* className;
        int32_t id;
    } cases[] = {
        {"appendScale(0, 1, 1)", [](Matrix3DObject* m) { m->appendScale(0, 1, 1); }, "ArgumentError", 2183},
        {"prependScale(1, 1, 0)", [](Matrix3DObject* m) { m->prependScale(1, 1, 0); }, "ArgumentError", 2183},
        {"decompose(\"bogus\")",
         [&](Matrix3DObject* m) { m->decompose(core->internConstantCString("bogus")); }, "Error", 2187},
        {"decompose(null)", [](Matrix3DObject* m) { m->decompose(nullptr); }, "TypeError", 2007},
        {"recompose with a quaternion of squared norm 0.5",
         [&](Matrix3DObject* m) {
             ObjectVectorObject* parts = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kVector3DClassId), 3);
             parts->setUintProperty(0, vector3(1, 2, 3)->toAtom());
             parts->setUintProperty(1, vector3(0.5, 0.5, 0, 0)->toAtom());
             parts->setUintProperty(2, vector3(1, 1, 1)->toAtom());
             m->recompose(parts, core->internConstantCString("quaternion"));
         },
         "ArgumentError", 2004},
        {"append(null)", [](Matrix3DObject* m) { m->append(nullptr); }, "TypeError", 2007},
        {"appendRotation without an axis", [](Matrix3DObject* m) { m->appendRotation(90, nullptr, nullptr); }, "TypeError", 2007},
        {"transformVector(null)", [](Matrix3DObject* m) { m->transformVector(nullptr); }, "TypeError", 2007},
        {"transformVectors(null, v)", [&](Matrix3DObject* m) { m->transformVectors(nullptr, numbers({})); }, "TypeError", 2007},
    };
    for (const auto& c : cases) {
        Matrix3DObject* m = matrix(numbers({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
        const Raw before = rawOf(m);
        const Raised error = raised([&] { c.run(m); });
        EXPECT_EQ(error.className, c.className) << c.what;
        EXPECT_EQ(error.id, c.id) << c.what;
        EXPECT_EQ(rawOf(m), before) << c.what;
    }
}

TEST_F(Matrix3DNatives, DecomposeAndRecomposeComponents)
{
    Matrix3DObject* m = matrix();
    auto* parts = static_cast<ObjectVectorObject*>(m->decompose(core->internConstantCString("eulerAngles")));
    ASSERT_EQ(parts->get_length(), 3u);
    const auto part = [&](uint32_t i) { return xyzw(static_cast<Vector3DObject*>(atomToObject(parts->getUintProperty(i)))); };
    EXPECT_EQ(part(0), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(part(1), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(part(2), (std::vector<double>{1, 1, 1, 0}));

    // Two components: false, nothing changes.
    ObjectVectorObject* two = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kVector3DClassId), 2);
    two->setUintProperty(0, vector3(1, 2, 3)->toAtom());
    two->setUintProperty(1, vector3(0, 0, 0)->toAtom());
    EXPECT_FALSE(m->recompose(two, core->internConstantCString("eulerAngles")));
    EXPECT_EQ(rawOf(m), kIdentityRaw);

    // Scale, no rotation, translation: the columns scaled, the translation set.
    ObjectVectorObject* three = VectorClass::of(toplevel)->newVector(toplevel->resolveClassById(kVector3DClassId), 3);
    three->setUintProperty(0, vector3(5, 6, 7)->toAtom());
    three->setUintProperty(1, vector3(0, 0, 0, 1)->toAtom());
    three->setUintProperty(2, vector3(2, 3, 4)->toAtom());
    EXPECT_TRUE(m->recompose(three, core->internConstantCString("quaternion")));
    EXPECT_EQ(rawOf(m), (Raw{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
}

TEST_F(Matrix3DNatives, TransformsKeepOrDivideByW)
{
    // A perspective row: w' = z + 1.
    Matrix3DObject* m = matrix(numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 10, 0, 0, 1}));
    EXPECT_EQ(xyzw(m->transformVector(vector3(1, 2, 3))), (std::vector<double>{11, 2, 3, 4}));
    EXPECT_EQ(xyzw(m->deltaTransformVector(vector3(1, 2, 3))), (std::vector<double>{1, 2, 3, 3}));
    // projectVector divides x, y, z by w' and returns w'.
    Vector3DObject* projected = nullptr;
    const float x = 11.0f / 4.0f;
    const float y = 2.0f / 4.0f;
    const float z = 3.0f / 4.0f;
    // Reach the class object through the toplevel's definition of Utils3D.
    ClassClosure* utilsClass = toplevel->getClassByName(toplevel->codeContext()->domainEnv(), core->internConstantCString("zinth.geom.Utils3D"));
    ASSERT_NE(utilsClass, nullptr);
    projected = static_cast<Utils3DClass*>(utilsClass)->projectVector(m, vector3(1, 2, 3));
    EXPECT_EQ(xyzw(projected), (std::vector<double>{x, y, z, 4}));

    // transformVectors: two whole triples of seven numbers, vout lengthened.
    DoubleVectorObject* out = numbers({});
    m->transformVectors(numbers({1, 2, 3, 0, 0, 0, 9}), out);
    EXPECT_EQ(numbersIn(out), (std::vector<double>{11, 2, 3, 10, 0, 0}));

    // projectVectors: uvts[2], [5], [8] become 1/w', the others stay.
    DoubleVectorObject* verts = numbers({0, 0, 1, 0, 0, 3, 4, 4, 0});
    DoubleVectorObject* points = numbers({});
    DoubleVectorObject* uvts = numbers({7, 7, 7, 7, 7, 7, 7, 7, 7});
    static_cast<Utils3DClass*>(utilsClass)->projectVectors(m, verts, points, uvts);
    EXPECT_EQ(numbersIn(points), (std::vector<double>{5, 0, 2.5, 0, 14, 4}));
    EXPECT_EQ(numbersIn(uvts), (std::vector<double>{7, 7, 0.5, 7, 7, 0.25, 7, 7, 1}));

    // Utils3D makes no instances.
    const Raised construct = raised([&] { utilsClass->construct(0, nullptr); });
    EXPECT_EQ(construct.className, "ArgumentError");
    EXPECT_EQ(construct.id, 2012);
}

TEST_F(Matrix3DNatives, TranslationsAndInterpolation)
{
    // appendTranslation touches only the translation; prependTranslation
    // moves by the scaled offset.
    Matrix3DObject* m = matrix(numbers({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
    m->appendTranslation(1, 2, 3);
    EXPECT_EQ(rawOf(m), (Raw{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));
    m->prependTranslation(1, 1, 1);
    EXPECT_EQ(rawOf(m), (Raw{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 3, 5, 7, 1}));

    // interpolate limits percent to 0..1 and leaves its arguments.
    Matrix3DObject* from = matrix();
    Matrix3DObject* to = matrix(numbers({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}));
    auto* cls = static_cast<Matrix3DClass*>(toplevel->resolveClassById(kMatrix3DClassId));
    Matrix3DObject* past = cls->interpolate(from, to, 7);
    EXPECT_EQ(past->values().m[12], 10.0f);
    Matrix3DObject* before = cls->interpolate(from, to, -1);
    EXPECT_EQ(rawOf(before), kIdentityRaw);
    EXPECT_EQ(rawOf(from), kIdentityRaw);
}

}  // namespace matrix3d_natives_test
}  // namespace tolvane
