// The computation of a perspective viewport: the perspective of its field of
// view over half the projection area, then the mapping of the normalised
// result to render units around the scaled centre and through the stage
// matrix.
#include "player/foundation/geometry/MatrixConcat.h"
#include "render/software/Viewport3D.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// 55 degrees.
constexpr double kDefaultFieldOfView = 0.9599310885968813;
// A 500 x 500 pixel area at 4 render units a pixel.
constexpr int32_t kDefaultScale = 4;
constexpr int32_t kDefaultAreaTwips = 10000;

}  // namespace

void Viewport3D::setDefault()
{
    fieldOfView = kDefaultFieldOfView;
    scale = static_cast<float>(kDefaultScale);
    halfWidth = halfHeight = kDefaultAreaTwips * kDefaultScale / 40;
    scaledCenterX = scaledCenterY = static_cast<float>(halfWidth);
    centerX = centerY = static_cast<float>(kDefaultAreaTwips) / 40.0f;
    computed = false;
    MATRIX unit;
    matrixSetIdentity(&unit, nullptr);
    update(kDefaultAreaTwips, kDefaultAreaTwips, kDefaultScale, unit);
    computed = false;
}

void Viewport3D::init(double fieldOfViewDegrees, const MATRIX& stageMatrix, int32_t k, const SRECT& stageRect)
{
    fieldOfView = fieldOfViewDegrees * kDegreesToRadians;
    scale = static_cast<float>(k);
    centerX = static_cast<float>((stageRect.xmax - stageRect.xmin) / 40.0);
    centerY = static_cast<float>((stageRect.ymax - stageRect.ymin) / 40.0);
    scaledCenterX = scale * centerX;
    scaledCenterY = scale * centerY;
    computed = false;
    update(stageRect.xmax - stageRect.xmin, stageRect.ymax - stageRect.ymin, k, stageMatrix);
    computed = false;
}

void Viewport3D::update(int32_t stageWidthTwips, int32_t stageHeightTwips, int32_t k, const MATRIX& stageMatrix)
{
    if (computed)
        return;
    halfWidth = static_cast<int32_t>(static_cast<int64_t>(stageWidthTwips) * k / 40);
    halfHeight = static_cast<int32_t>(static_cast<int64_t>(stageHeightTwips) * k / 40);
    const auto w = static_cast<float>(halfWidth);
    const auto h = static_cast<float>(halfHeight);
    focalLength = matrix3DPerspective(&projectionToStage, w, h, fieldOfView, true);
    scale = static_cast<float>(k);
    perspective = projectionToStage;

    // S: the half sizes; C: S, then the stage matrix.
    MATRIX halfSize;
    matrixSetScaleFloat(w, h, &halfSize);
    MATRIX toStage;
    matrixConcat(&halfSize, &stageMatrix, &toStage);
    Matrix3DData mapping{};
    matrix3DFrom2D(&mapping, &toStage, 1.0f);
    // The centre as a translation applied before the mapping.
    const float tx = halfWidth != 0 ? scaledCenterX / w : 0.0f;
    const float ty = halfHeight != 0 ? scaledCenterY / h : 0.0f;
    for (int c = 0; c < 3; ++c)
        mapping.m[12 + c] = mapping.m[12 + c] + (tx * mapping.m[c] + ty * mapping.m[4 + c]);
    matrix3DAppend(&projectionToStage, &mapping);

    // Until the device mapping is set up: a stage matrix without scale.
    focalX = focalY = focalLength;
    mappedCenterX = scaledCenterX;
    mappedCenterY = scaledCenterY;

    Matrix3DData halfSize3D{};
    matrix3DFrom2D(&halfSize3D, &halfSize, 1.0f);
    matrix3DAppend(&perspective, &halfSize3D);
    computed = true;
}
