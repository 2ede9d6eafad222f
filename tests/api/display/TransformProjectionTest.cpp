// The perspective projection of a display object's transform: a projection
// assigned to the transform is copied into the object's node (which owns
// the copy), a projection read back is bound to the node's own viewport, a
// second assignment overwrites that viewport in place and null removes it.
#include "api.ids.h"
#include "tests/api/display/DisplayFixture.h"

#include "api/geom/PerspectiveProjectionObject.h"
#include "api/geom/TransformObject.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/Viewport3D.h"

#include <cmath>

namespace tolvane {
namespace {

// The script side gives the field of view in degrees and the viewport stores radians, so 30
// degrees is compared as about 0.5236.
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The helpers return values, so they can only use the non-fatal EXPECT checks: fatal ones need a
// function that returns void. After a failure they may return null, which is why many tests check
// the results themselves.
class TransformProjection : public DisplayFixture {
protected:
    // Builds a projection that belongs to no node yet. Construction and the first angle share one
    // run, so an error in either is reported with its message.
    PerspectiveProjectionObject* newProjection(double degrees)
    {
        ClassClosure* cls = PerspectiveProjectionClass::of(toplevel);
        EXPECT_NE(cls, nullptr);
        PerspectiveProjectionObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<PerspectiveProjectionObject*>(toplevel->constructWithSignature(cls, ""));
            made->set_fieldOfView(degrees);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        keep(made);
        return made;
    }
    TransformObject* transformOf(DisplayObject* object)
    {
        TransformObject* transform = nullptr;
        const Thrown thrown = run([&] { transform = object->get_transform(); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        keep(transform);
        return transform;
    }
    // The signature "nnnn" passes four numbers, the fourth being a fixed 1. This goes straight to
    // the toplevel and not through run(), so it has no error report of its own.
    Vector3DObject* vector(double x, double y, double z)
    {
        ClassClosure* cls = toplevel->resolveClassById(DisplayObject::kVector3DClassId);
        return static_cast<Vector3DObject*>(keep(toplevel->constructWithSignature(cls, "nnnn", x, y, z, 1.0)));
    }
    PointObject* local3DToGlobal(DisplayObject* object, Vector3DObject* v)
    {
        PointObject* out = nullptr;
        const Thrown thrown = run([&] { out = object->local3DToGlobal(v); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    PointObject* localToGlobal(DisplayObject* object, double x, double y)
    {
        PointObject* out = nullptr;
        const Thrown thrown = run([&] { out = object->localToGlobal(point(x, y)); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return out;
    }
    // Looks only at the node's own record: a node without an extension has no viewport and gives
    // null, even if an ancestor has one.
    static Viewport3D* nodeViewport(DisplayObject* object)
    {
        SObject* node = object->node();
        return node->extension.value() ? node->ext().viewport3D : nullptr;
    }
};

TEST_F(TransformProjection, AssignedProjectionsAreCopiedIntoTheNodeAndReadBackBound)
{
    DisplayObject* object = displayObject(stageRoot());
    ASSERT_NE(object, nullptr);
    TransformObject* transform = transformOf(object);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->get_perspectiveProjection(), nullptr);
    EXPECT_EQ(nodeViewport(object), nullptr);

    struct Step {
        double degrees;  // 0: assign null
        bool nodeHasProjection;
    };
    // Covers creating (70), overwriting (30), removing (null) and creating again (45). The order
    // matters, since each step starts from the node the step before left behind.
    const Step steps[] = {{70, true}, {30, true}, {0, false}, {45, true}};
    Viewport3D* first = nullptr;
    for (const Step& step : steps) {
        PerspectiveProjectionObject* value = step.degrees ? newProjection(step.degrees) : nullptr;
        const Thrown thrown = run([&] { transform->set_perspectiveProjection(value); });
        ASSERT_FALSE(thrown.raised) << thrown.message;
        Viewport3D* own = nodeViewport(object);
        ASSERT_EQ(own != nullptr, step.nodeHasProjection) << step.degrees;
        PerspectiveProjectionObject* read = transform->get_perspectiveProjection();
        ASSERT_EQ(read != nullptr, step.nodeHasProjection) << step.degrees;
        if (!own) {
            // After a removal the old viewport is no longer a valid thing to compare with, so the
            // 45 degree step skips the identity check.
            first = nullptr;
            continue;
        }
        // A second assignment overwrites the node's viewport in place.
        if (first) {
            EXPECT_EQ(own, first) << step.degrees;
        }
        first = own;
        EXPECT_NEAR(own->fieldOfView, step.degrees * kRadiansPerDegree, 1e-9);
        EXPECT_NEAR(read->get_fieldOfView(), step.degrees, 1e-9);
        // The node owns a copy: changing the assigned object leaves it.
        value->set_fieldOfView(step.degrees + 10);
        EXPECT_NEAR(own->fieldOfView, step.degrees * kRadiansPerDegree, 1e-9);
        // The object read back writes the node's own viewport.
        read->set_fieldOfView(step.degrees + 5);
        EXPECT_NEAR(own->fieldOfView, (step.degrees + 5) * kRadiansPerDegree, 1e-9);
        // Reads the property afresh, so the new angle has to come from the node and not from the
        // object that wrote it.
        EXPECT_NEAR(transform->get_perspectiveProjection()->get_fieldOfView(), step.degrees + 5, 1e-9);
    }
}

TEST_F(TransformProjection, ABoundProjectionIsComputedForTheNodesArea)
{
    DisplayObject* object = displayObject(stageRoot());
    ASSERT_NE(object, nullptr);
    TransformObject* transform = transformOf(object);
    ASSERT_NE(transform, nullptr);
    const Thrown thrown = run([&] { transform->set_perspectiveProjection(newProjection(55)); });
    ASSERT_FALSE(thrown.raised) << thrown.message;
    PerspectiveProjectionObject* read = transform->get_perspectiveProjection();
    ASSERT_NE(read, nullptr);
    // 60 degrees makes the half angle exactly the 30 used for the focal length below.
    read->set_fieldOfView(60);
    Viewport3D* own = nodeViewport(object);
    ASSERT_NE(own, nullptr);
    // A node placed by no movie, under a root of no movie, projects over a
    // 500 x 500 pixel area in its surface's unit size.
    const int32_t k = static_cast<int32_t>(own->scale);
    ASSERT_GT(k, 0);
    // With 20 twips to a pixel, 500 pixels are 10000 twips; dividing by 40 turns that into pixels
    // and halves it in one step, giving 250 x k. With k = 4 that would be 1000.
    EXPECT_EQ(own->halfWidth, 10000 * k / 40);
    EXPECT_EQ(own->halfHeight, 10000 * k / 40);
    // focal length = half width x cot(field of view / 2), in pixels.
    const double expected = (own->halfWidth / static_cast<double>(k)) / std::tan(30 * kRadiansPerDegree);
    EXPECT_NEAR(read->get_focalLength(), expected, 1e-3 * expected);
}

TEST_F(TransformProjection, LocalPointsProjectThroughTheAncestorsProjection)
{
    ContainerObject* parent = container(stageRoot());
    ASSERT_NE(parent, nullptr);
    // The two children get the same 2D position and differ only in depth, so any difference
    // between their results comes from z.
    DisplayObject* flat = displayObject(parent->node());
    DisplayObject* raised = displayObject(parent->node());
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(raised, nullptr);
    // Offsets are in twips: 600, -400 moves the parent by 30, -20 pixels, and 2000, 1000 moves
    // each child by 100, 50 pixels inside it.
    matrixSet(&parent->node()->matrix, 1, 0, 0, 1, 600, -400);
    matrixSet(&flat->node()->matrix, 1, 0, 0, 1, 2000, 1000);
    matrixSet(&raised->node()->matrix, 1, 0, 0, 1, 2000, 1000);
    TransformObject* parentTransform = transformOf(parent);
    ASSERT_FALSE(run([&] { parentTransform->set_perspectiveProjection(newProjection(55)); }).raised);
    PerspectiveProjectionObject* projection = parentTransform->get_perspectiveProjection();
    ASSERT_NE(projection, nullptr);
    const double focal = projection->get_focalLength();
    ASSERT_GT(focal, 0);
    // Puts this node one focal length behind the plane, so its factor is focal / (focal + focal) =
    // 0.5.
    ASSERT_FALSE(run([&] { raised->set_z(focal); }).raised);

    // The first projection gives the viewport its matrices; read the centre
    // (pixels) afterwards.
    PointObject* origin2D = localToGlobal(flat, 0, 0);
    ASSERT_NE(origin2D, nullptr);
    ASSERT_NE(local3DToGlobal(flat, vector(0, 0, 0)), nullptr);
    Viewport3D* viewport = nodeViewport(parent);
    ASSERT_NE(viewport, nullptr);
    const double cx = viewport->scaledCenterX / viewport->scale;
    const double cy = viewport->scaledCenterY / viewport->scale;
    const double gx = origin2D->slots.x;
    const double gy = origin2D->slots.y;

    struct Case {
        const char* what;
        DisplayObject* object;
        double x, y, z;
        // The point on the plane z = 0 it lies in front of or behind, and
        // the distance factor focal / (focal + depth).
        double planeX, planeY, factor;
    };
    // A factor of 0.5 puts the point halfway between its place on the plane and the centre. Half a
    // focal length in front gives focal / (focal / 2) = 2, so the distance from the centre
    // doubles, including that of the 6 pixels added in x.
    const Case cases[] = {
        {"origin on the plane", flat, 0, 0, 0, gx, gy, 1},
        {"a point on the plane", flat, 10, -4, 0, gx + 10, gy - 4, 1},
        {"one focal length behind", flat, 0, 0, focal, gx, gy, 0.5},
        {"half a focal length in front", flat, 6, 0, -focal / 2, gx + 6, gy, 2},
        {"a node one focal length behind", raised, 0, 0, 0, gx, gy, 0.5},
        {"a point of that node", raised, 8, 2, 0, gx + 8, gy + 2, 0.5},
    };
    for (const Case& c : cases) {
        PointObject* global = local3DToGlobal(c.object, vector(c.x, c.y, c.z));
        ASSERT_NE(global, nullptr) << c.what;
        // The tolerance of 0.05 pixel is one twip.
        EXPECT_NEAR(global->slots.x, cx + (c.planeX - cx) * c.factor, 0.05) << c.what;
        EXPECT_NEAR(global->slots.y, cy + (c.planeY - cy) * c.factor, 0.05) << c.what;
    }
    // A point on the plane is where the 2D conversion puts it.
    PointObject* onPlane = localToGlobal(flat, 10, -4);
    PointObject* projected = local3DToGlobal(flat, vector(10, -4, 0));
    EXPECT_NEAR(projected->slots.x, onPlane->slots.x, 0.05);
    EXPECT_NEAR(projected->slots.y, onPlane->slots.y, 0.05);
}

TEST_F(TransformProjection, Local3DToGlobalRefusesNullAndMakesTheNode3D)
{
    DisplayObject* object = displayObject(stageRoot());
    ASSERT_NE(object, nullptr);
    const Thrown refused = run([&] { object->local3DToGlobal(nullptr); });
    EXPECT_TRUE(refused.raised);
    EXPECT_EQ(refused.id, 2007);
    EXPECT_EQ(refused.message, "Error #2007: Parameter position must be non-null.");
    // The null argument is refused before the node is touched, so a failed call must not have
    // turned it into a 3D node.
    EXPECT_FALSE(object->is3D());

    // Nothing below the stage root projects: the root gets its default
    // projection (55 degrees) and the node its 3D record.
    PointObject* global = local3DToGlobal(object, vector(3, 4, 5));
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(object->is3D());
    // The default projection belongs to the root; the object itself gets none, although it is now
    // 3D.
    EXPECT_EQ(nodeViewport(object), nullptr);
    ASSERT_TRUE(stageRoot()->extension.value());
    Viewport3D* rootViewport = stageRoot()->ext().viewport3D;
    ASSERT_NE(rootViewport, nullptr);
    EXPECT_NEAR(rootViewport->fieldOfView, 55 * kRadiansPerDegree, 1e-6);
    const double cx = rootViewport->scaledCenterX / rootViewport->scale;
    const double cy = rootViewport->scaledCenterY / rootViewport->scale;
    const double focal = rootViewport->focalLength / rootViewport->scale;
    PointObject* plane = localToGlobal(object, 3, 4);
    // The point lies 5 pixels behind the plane and is drawn slightly towards the centre: with a
    // focal length of 495 the factor would be 495 / 500 = 0.99.
    const double factor = focal / (focal + 5);
    EXPECT_NEAR(global->slots.x, cx + (plane->slots.x - cx) * factor, 0.05);
    EXPECT_NEAR(global->slots.y, cy + (plane->slots.y - cy) * factor, 0.05);
}

}  // namespace
}  // namespace tolvane
