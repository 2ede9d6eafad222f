// Pointing a Matrix3D at a target (pointAt, Utils3D.pointTowards) and the
// PerspectiveProjection natives over the viewport they compute: field of
// view and focal length as one quantity, the projection centre, and where
// the viewport's projection puts points.
#include "api/geom/PerspectiveProjectionObject.h"
#include "tests/api/geom/GeomFixture.h"

#include "render/software/Viewport3D.h"
#include "vm/objects/CodeContext.h"

#include <cmath>

namespace tolvane::geom_test {
namespace projection_natives_test {

// Calls the natives directly on objects made through the started core and compares them with
// geometry worked out in the test. Calls that may raise mostly run inside raised(), which hands
// back the error's class name and id for checking. Pointing is judged by where a local direction
// ends up, because many matrices could satisfy the same target. The projection tests hold the
// getters, the viewport and the exported matrix to one focal length.
constexpr double kPi = 3.141592653589793;

class ProjectionNatives : public GeomFixture {
protected:
    // The version can be set only once the base SetUp has started the core, and it is set before
    // any test looks up a class by name. The null check covers a start that failed.
    void SetUp() override
    {
        GeomFixture::SetUp();
        if (core)
            core->setConfiguredApiVersion(PlayerAvmCore::kLastApiVersion);
    }

    // A lookup that raises becomes a failed expectation naming the class, and the result stays
    // null, so callers have to check it before use.
    ClassClosure* classNamed(const char* qualified)
    {
        ClassClosure* cls = nullptr;
        const Raised found = raised([&] {
            cls = toplevel->getClassByName(toplevel->codeContext()->domainEnv(), core->internConstantCString(qualified));
        });
        EXPECT_FALSE(found.raised) << qualified << ": " << found.className;
        return cls;
    }
    PerspectiveProjectionObject* projection()
    {
        ClassClosure* cls = classNamed("zinth.geom.PerspectiveProjection");
        return cls ? static_cast<PerspectiveProjectionObject*>(toplevel->constructWithSignature(cls, "")) : nullptr;
    }
    // Where the matrix sends a direction, normalised.
    static std::array<double, 3> direction(const Matrix3DObject* m, double x, double y, double z)
    {
        // The translation in r[12] to r[14] is left out, since a direction does not depend on
        // position. Dividing by the length removes the scale: (1, 0, 0) under a scale of 2 becomes
        // (2, 0, 0) and then (1, 0, 0) again. The direction must not map to zero length.
        const float* r = m->values().m;
        const double dx = r[0] * x + r[4] * y + r[8] * z;
        const double dy = r[1] * x + r[5] * y + r[9] * z;
        const double dz = r[2] * x + r[6] * y + r[10] * z;
        const double n = std::sqrt(dx * dx + dy * dy + dz * dz);
        return {dx / n, dy / n, dz / n};
    }
    static void expectNear(const std::array<double, 3>& got, const std::array<double, 3>& want, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5) << what << " [" << i << "]";
    }
    static std::array<double, 3> unit(double x, double y, double z)
    {
        const double n = std::sqrt(x * x + y * y + z * z);
        return {x / n, y / n, z / n};
    }
};

TEST_F(ProjectionNatives, PointAtTurnsTheAtDirectionTowardTheTargetAndKeepsPositionAndScale)
{
    const struct {
        const char* what;
        Raw start;
        std::array<double, 3> target;
        std::array<double, 3> at;  // zero: the default (0, 1, 0)
        std::array<double, 3> up;  // zero: the default (0, 0, 1)
    } cases[] = {
        {"from the origin, default directions", kIdentityRaw, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"from a translated position", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1}, {5, 5, 20}, {0, 0, 0}, {0, 0, 0}},
        {"scaled by 2, at along x", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, {3, 4, 12}, {1, 0, 0}, {0, 1, 0}},
        {"at along -z, up along y", kIdentityRaw, {-7, 2, 1}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        Matrix3DObject* m = matrix(numbers(std::vector<double>(c.start.begin(), c.start.end())));
        // A zero triple in the table means the argument is not given: it is passed as null, which
        // makes pointAt use its default.
        const bool defaultAt = c.at == std::array<double, 3>{0, 0, 0};
        Vector3DObject* at = defaultAt ? nullptr : vector3(c.at[0], c.at[1], c.at[2]);
        Vector3DObject* up = c.up == std::array<double, 3>{0, 0, 0} ? nullptr : vector3(c.up[0], c.up[1], c.up[2]);
        const Raised r = raised([&] { m->pointAt(vector3(c.target[0], c.target[1], c.target[2]), at, up); });
        ASSERT_FALSE(r.raised) << c.what << ": " << r.className;
        const Raw after = rawOf(m);
        // The position stays, the column lengths (the scale) stay.
        for (int i = 12; i < 16; ++i)
            EXPECT_EQ(after[i], c.start[i]) << c.what;
        // The length of each axis column is the scale along that axis. For the matrix scaled by 2,
        // every column must still measure 2 after the turn, within float rounding.
        for (int col = 0; col < 3; ++col) {
            const double was = std::hypot(c.start[col * 4], c.start[col * 4 + 1], c.start[col * 4 + 2]);
            EXPECT_NEAR(std::hypot(after[col * 4], after[col * 4 + 1], after[col * 4 + 2]), was, 1e-5) << c.what;
        }
        const std::array<double, 3> localAt = defaultAt ? std::array<double, 3>{0, 1, 0} : c.at;
        // The wanted direction runs from the matrix's position to the target: (5, 5, 20) seen from
        // (5, 5, 5) is (0, 0, 15), or (0, 0, 1) as a unit vector.
        expectNear(direction(m, localAt[0], localAt[1], localAt[2]),
                   unit(c.target[0] - c.start[12], c.target[1] - c.start[13], c.target[2] - c.start[14]), c.what);
    }
}

TEST_F(ProjectionNatives, PointAtThatCannotBeBuiltChangesNothing)
{
    const struct {
        const char* what;
        std::array<double, 3> target;
    } cases[] = {
        {"its own position", {1, 2, 3}},
        // The fixed up of the first turn is the y axis.
        {"straight along y", {1, 50, 3}},
    };
    // The position is (1, 2, 3), so the first target leaves a direction of zero length and the
    // second leaves (0, 48, 0), which is parallel to y.
    const Raw start = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (const auto& c : cases) {
        Matrix3DObject* m = matrix(numbers(std::vector<double>(start.begin(), start.end())));
        // Such targets raise nothing and leave the matrix exactly as it was, while a null target
        // below raises a TypeError.
        EXPECT_FALSE(raised([&] { m->pointAt(vector3(c.target[0], c.target[1], c.target[2]), nullptr, nullptr); }).raised);
        EXPECT_EQ(rawOf(m), start) << c.what;
    }
    Matrix3DObject* m = matrix();
    const Raised none = raised([&] { m->pointAt(nullptr, nullptr, nullptr); });
    EXPECT_EQ(none.className, "TypeError");
    EXPECT_EQ(none.id, 2007);
}

TEST_F(ProjectionNatives, PointTowardsInterpolatesACopyTowardThePointedMatrix)
{
    auto* utils = static_cast<Utils3DClass*>(classNamed("zinth.geom.Utils3D"));
    ASSERT_NE(utils, nullptr);
    const Raw start = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1};
    Matrix3DObject* from = matrix(numbers(std::vector<double>(start.begin(), start.end())));
    // pointAt changes its matrix in place, so the fully turned reference is built on a second
    // matrix and from stays at its start.
    Matrix3DObject* pointed = matrix(numbers(std::vector<double>(start.begin(), start.end())));
    // Seen from (4, 0, 0) the target lies along (0, 0, 1), so the default at direction (0, 1, 0)
    // has to turn by 90 degrees.
    pointed->pointAt(vector3(4, 0, 9), nullptr, nullptr);

    const struct {
        const char* what;
        double percent;
        Raw expected;
    } cases[] = {
        {"none of the way", 0, start},
        {"all of the way", 1, rawOf(pointed)},
        {"beyond: limited to all", 3, rawOf(pointed)},
        {"below: limited to none", -1, start},
    };
    for (const auto& c : cases) {
        Matrix3DObject* result = nullptr;
        ASSERT_FALSE(raised([&] { result = utils->pointTowards(c.percent, from, vector3(4, 0, 9), nullptr, nullptr); }).raised);
        ASSERT_NE(result, nullptr);
        // Even at 0 percent the result is a new object, so a caller may change it without touching
        // the source.
        EXPECT_NE(result, from) << c.what;
        const Raw got = rawOf(result);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.what << " [" << i << "]";
    }
    // Half way turns the at direction half the angle (90 degrees in all).
    Matrix3DObject* half = utils->pointTowards(0.5, from, vector3(4, 0, 9), nullptr, nullptr);
    // 45 degrees from y toward z is (0, 0.707, 0.707).
    expectNear(direction(half, 0, 1, 0), unit(0, std::sqrt(0.5), std::sqrt(0.5)), "half way");
    EXPECT_EQ(rawOf(from), start);

    // Each row has one null and one valid argument, so each null is shown to raise without help
    // from the other.
    const struct {
        Matrix3DObject* mat;
        Vector3DObject* pos;
    } nulls[] = {{nullptr, vector3(1, 1, 1)}, {from, nullptr}};
    for (const auto& n : nulls) {
        const Raised r = raised([&] { utils->pointTowards(1, n.mat, n.pos, nullptr, nullptr); });
        EXPECT_EQ(r.id, 2007);
    }
}

TEST_F(ProjectionNatives, FieldOfViewAndFocalLengthAreOneQuantity)
{
    PerspectiveProjectionObject* p = projection();
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->get_fieldOfView(), 55, 1e-9);
    // Half the 500-pixel area over tan(fov / 2).
    EXPECT_NEAR(p->get_focalLength(), 250 / std::tan(55.0 / 2 * kPi / 180), 1e-3);

    for (const double f : {100.0, 250.0, 1000.0, 0.5}) {
        ASSERT_FALSE(raised([&] { p->set_focalLength(f); }).raised) << f;
        // Compared as a ratio, because the lengths run from 0.5 to 1000 and one absolute tolerance
        // would not suit both ends.
        EXPECT_NEAR(p->get_focalLength() / f, 1.0, 1e-5) << f;
        // A focal length of 250 gives 2 * atan(1), or 90 degrees; 0.5 gives nearly 180.
        EXPECT_NEAR(p->get_fieldOfView(), 2 * std::atan(250 / f) * 180 / kPi, 1e-6) << f;
    }
    // The loop over the refused values relies on this 90, expecting to find it again after every
    // error.
    ASSERT_FALSE(raised([&] { p->set_fieldOfView(90); }).raised);
    EXPECT_NEAR(p->get_focalLength(), 250, 1e-3);

    // Both ends of the angle are excluded: 0 degrees has no finite focal length, and 180 degrees
    // would make it 0, which the other setter refuses as well.
    const struct {
        const char* what;
        std::function<void()> run;
        int32_t id;
    } refused[] = {
        {"fieldOfView 180", [&] { p->set_fieldOfView(180); }, 2182},
        {"fieldOfView 0", [&] { p->set_fieldOfView(0); }, 2182},
        {"fieldOfView NaN", [&] { p->set_fieldOfView(NAN); }, 2182},
        {"focalLength 0", [&] { p->set_focalLength(0); }, 2186},
        {"focalLength NaN", [&] { p->set_focalLength(NAN); }, 2186},
        {"focalLength -Infinity", [&] { p->set_focalLength(-INFINITY); }, 2186},
        {"focalLength Infinity", [&] { p->set_focalLength(INFINITY); }, 2186},
    };
    for (const auto& r : refused) {
        const Raised got = raised(r.run);
        EXPECT_EQ(got.className, "ArgumentError") << r.what;
        EXPECT_EQ(got.id, r.id) << r.what;
        EXPECT_NEAR(p->get_fieldOfView(), 90, 1e-9) << r.what << " leaves the value";
    }
}

TEST_F(ProjectionNatives, TheProjectionCentreIsWhereTheAxisLands)
{
    PerspectiveProjectionObject* p = projection();
    ASSERT_NE(p, nullptr);
    // Fetched before the centre moves and used after it, so the test also requires this viewport
    // to follow the change.
    const Viewport3D* v = p->activeViewport();
    PointObject* centre = p->get_projectionCenter();
    EXPECT_EQ((std::vector<double>{centre->slots.x, centre->slots.y}), (std::vector<double>{250, 250}));

    ASSERT_FALSE(raised([&] { p->set_projectionCenter(static_cast<PointObject*>(toplevel->newPoint({100, 40}))); }).raised);
    centre = p->get_projectionCenter();
    EXPECT_EQ((std::vector<double>{centre->slots.x, centre->slots.y}), (std::vector<double>{100, 40}));
    // The refused null must leave the centre at (100, 40), since the points below are expected
    // around 100 * 4 = 400 and 40 * 4 = 160.
    EXPECT_EQ(raised([&] { p->set_projectionCenter(nullptr); }).id, 2007);

    // Points on the axis land on the centre (render units, 4 a pixel); a
    // point off the axis by x lands focal length x x / z further.
    const double focal = p->get_focalLength() * 4;
    const struct {
        float x, y, z;
    } points[] = {{0, 0, 100}, {0, 0, 7}, {50, 0, 200}, {0, -30, 60}};
    for (const auto& pt : points) {
        // projectPoints writes its results over the input, so the expected values are computed
        // from pt and not from this array.
        Vector4Data projected[1] = {{pt.x, pt.y, pt.z, 1}};
        v->projectPoints(projected, 1);
        // For (50, 0, 200) the offset is a quarter of the focal length: about 1921 / 4 = 480,
        // landing near x = 880.
        EXPECT_NEAR(projected[0].x, 400 + focal * pt.x / pt.z, 1e-2) << pt.x << " " << pt.z;
        EXPECT_NEAR(projected[0].y, 160 + focal * pt.y / pt.z, 1e-2) << pt.y << " " << pt.z;
    }

    // The projection matrix content reads: w takes z, the focal length on
    // the diagonal in render units.
    Matrix3DObject* m = p->toMatrix3D();
    ASSERT_NE(m, nullptr);
    const Raw raw = rawOf(m);
    // With 1 here and 0 at index 15, the transformed w equals z, and dividing by it gives the same
    // focal * x / z as above.
    EXPECT_EQ(raw[11], 1.0f);
    EXPECT_EQ(raw[15], 0.0f);
    EXPECT_NEAR(raw[0], focal, 1e-2);
    EXPECT_NEAR(raw[5], focal, 1e-2);
}

}  // namespace projection_natives_test
}  // namespace tolvane::geom_test
