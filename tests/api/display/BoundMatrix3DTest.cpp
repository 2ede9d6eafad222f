// A script Matrix3D bound to a display object's node: when the node lets go
// of it (a replacement, or the node going away) the matrix keeps the
// node's values, translation in pixels, and stands alone, so later reads
// and writes touch nothing of the node.
#include "tests/api/display/DisplayFixture.h"

#include "api/geom/Matrix3DObject.h"
#include "api/geom/TransformObject.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"

namespace tolvane {
namespace {

class BoundMatrix3D : public DisplayFixture {
protected:
    // A display object on the stage moved to (x, y, z): a 3D object whose
    // transform binds one matrix.
    DisplayObject* placed3D(double x, double y, double z)
    {
        DisplayObject* object = displayObject(stageRoot());
        const Thrown thrown = run([&] {
            object->set_x(x);
            object->set_y(y);
            object->set_z(z);
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return object;
    }
    Matrix3DObject* boundMatrix(DisplayObject* object)
    {
        Matrix3DObject* matrix = nullptr;
        const Thrown thrown = run([&] { matrix = keep(object->get_transform())->get_matrix3D(); });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return keep(matrix);
    }
    static uintptr_t nodeMatrixWord(DisplayObject* object) { return object->node()->ext().matrix3DObject; }
};

TEST_F(BoundMatrix3D, ANodeLettingGoLeavesTheMatrixWithTheNodesValues)
{
    // Nodes let go of their matrix through one service, whether they take
    // another one or go away; the replacement is the path reachable here.
    const struct Case {
        double x, y, z;
    } cases[] = {{10, -4, 5}, {2.5, 7, -30}, {0, 0, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        DisplayObject* object = placed3D(c.x, c.y, c.z);
        Matrix3DObject* matrix = boundMatrix(object);
        ASSERT_NE(matrix, nullptr);
        ASSERT_NE(matrix->owner(), nullptr);
        ASSERT_EQ(nodeMatrixWord(object), reinterpret_cast<uintptr_t>(matrix));

        object->node()->setMatrix3DObject(nullptr);

        EXPECT_EQ(matrix->owner(), nullptr) << "the matrix stands alone";
        const Matrix3DData& v = matrix->values();
        EXPECT_FLOAT_EQ(v.m[12], static_cast<float>(c.x)) << "translation back in pixels";
        EXPECT_FLOAT_EQ(v.m[13], static_cast<float>(c.y));
        EXPECT_FLOAT_EQ(v.m[14], static_cast<float>(c.z));
        EXPECT_FLOAT_EQ(v.m[0], 1.0f);
        EXPECT_FLOAT_EQ(v.m[5], 1.0f);

        // Writing the free matrix no longer reaches the object.
        Matrix3DData moved = v;
        moved.m[12] = 99;
        matrix->setValues(moved);
        matrix->writeThrough();
        EXPECT_DOUBLE_EQ(object->get_x(), c.x);
        EXPECT_EQ(nodeMatrixWord(object), 0u);
    }
}

TEST_F(BoundMatrix3D, AMatrixBoundElsewhereIsLeftAlone)
{
    DisplayObject* first = placed3D(1, 2, 3);
    DisplayObject* second = placed3D(4, 5, 6);
    Matrix3DObject* firstMatrix = boundMatrix(first);
    ASSERT_NE(firstMatrix, nullptr);
    Matrix3DNode* firstOwner = firstMatrix->owner();
    ASSERT_NE(firstOwner, nullptr);

    // The second node is handed the first object's matrix word directly
    // and then lets go of it: the matrix is not the second object's, so it
    // stays bound to the first.
    second->node()->setMatrix3DObject(reinterpret_cast<ScriptObject*>(firstMatrix));
    second->node()->setMatrix3DObject(nullptr);
    EXPECT_EQ(firstMatrix->owner(), firstOwner);
}

}  // namespace
}  // namespace tolvane
