// The pointer fixture with 3D planes: sprites given z and rotations by
// script, projected through the default perspective of the movie's top node
// (55 degrees over the 100 x 100 pixel stage).
#pragma once

#include "tests/player/core/PointerTest.h"

#include <cmath>
#include <string>

namespace pointer_test {

constexpr double kHalfFieldOfView = 27.5 * 3.14159265358979323846 / 180.0;

// The distance of the eye from the stage plane, in pixels.
inline double stageFocalLength()
{
    return kStagePixels / 2.0 * std::cos(kHalfFieldOfView) / std::sin(kHalfFieldOfView);
}

class Pointer3DTest : public PointerTest {
protected:
    // The movie played with device units of twipsPerUnit twips; the list
    // draws oversampled, so its stage matrix is scaled up by the factor the
    // device matrix takes out again.
    void playWithDeviceUnit(float twipsPerUnit)
    {
        playMovie();
        ASSERT_FALSE(HasFatalFailure());
        const float n = static_cast<float>(list->oversampling());
        matrixSetScaleFloat(n / twipsPerUnit, n / twipsPerUnit, &list->stageMatrix);
    }
    tolvane::DisplayObject* display(const std::string& name)
    {
        return static_cast<tolvane::DisplayObject*>(object(name));
    }
    // The named node's display object with its 3D position and rotations
    // (pixels and degrees) set by script.
    void place3D(const std::string& name, double z, double rotationX, double rotationY)
    {
        tolvane::MethodFrameGuard running(core, toplevel->codeContext());
        display(name)->set_z(z);
        display(name)->set_rotationX(rotationX);
        display(name)->set_rotationY(rotationY);
    }
};

}  // namespace pointer_test
