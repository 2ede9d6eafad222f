// The drawings of the drawing and pixel real-use tests' document classes
// (DrawnApplication.asd), and what their compiled bodies read back for the
// tests to check.
#pragma once

#include "tests/player/core/shapeapp/ShapeScene.h"

#include <cstdint>

namespace drawn_scene {

// ---- RotatedDrawing, in the shape's own pixels.
using Rect = shape_scene::Rect;
using Circle = shape_scene::Circle;
constexpr Rect kRoundRect{10, 10, 40, 30};
constexpr double kCornerSize = 12;  // the corner ellipse's width and height
constexpr uint32_t kRoundRectColour = 0xFF0000;
// A radial gradient over the circle's box: kInnerColour at the centre,
// kOuterColour at the radius.
constexpr Circle kCircle{60, 20, 10};
constexpr uint32_t kInnerColour = 0x00FF00;
constexpr uint32_t kOuterColour = 0x0000FF;
// The shape's matrix: a quarter turn ((x, y) goes to (-y, x)), then moved.
constexpr double kTurn[6] = {0, 1, -1, 0, 95, 5};

// What RotatedDrawing read after turning the shape: whether it had a stage,
// getBounds(stage) as x, y, width, height, and transform.concatenatedMatrix
// as a, b, c, d, tx, ty.
struct RotatedReadings {
    bool ran = false;
    bool hadStage = false;
    double bounds[4] = {};
    double concatenated[6] = {};
};

// ---- BlurredCells: an opaque checkerboard of kCell-pixel cells, white
// where the cell's column and row add up to an even number, blurred by
// kBlur pixels both ways at quality 1.
constexpr int32_t kBitmapSide = 64;
constexpr int32_t kCell = 8;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr double kBlur = 2;
// The pixels read: the centre of cell (1, 0) and the two pixels either side
// of the edge between cells (0, 0) and (1, 0), on the cells' middle row.
constexpr int32_t kCentreX = kCell + kCell / 2;
constexpr int32_t kMiddleRow = kCell / 2;
constexpr int32_t kEdgeLeftX = kCell - 1;
constexpr int32_t kEdgeRightX = kCell;
// The blur of the glow the Bitmap shows its bitmap with.
constexpr double kGlowBlur = 5;

struct CellReadings {
    bool ran = false;
    uint32_t centre = 0;
    uint32_t edgeLeft = 0;
    uint32_t edgeRight = 0;
    // filters[0].blurX, and whether filters[0] was a new object at each read.
    double glowBlurX = 0;
    bool newFilterObjects = false;
};

}  // namespace drawn_scene
