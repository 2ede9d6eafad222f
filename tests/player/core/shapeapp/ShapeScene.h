// The drawing of the drawn-shape test's document class (ShapeApplication.asd),
// in stage pixels: the movie's compiled bodies draw it and the test checks
// the pixels it must give.
#pragma once

#include <cstdint>

namespace shape_scene {

struct Rect {
    double x, y, width, height;
};
struct Circle {
    double x, y, radius;
};

// The first shape: a filled rectangle, then a stroked, filled circle.
constexpr Rect kRect{10, 10, 30, 20};
constexpr uint32_t kRectColour = 0xFF0000;
constexpr Circle kCircle{70, 30, 12};
constexpr uint32_t kCircleColour = 0x00FF00;
constexpr int32_t kStrokeWidth = 4;
constexpr uint32_t kStrokeColour = 0x0000FF;
// The sprite placed at (kHolderX, kHolderY) and the square of its child.
constexpr double kHolderX = 10;
constexpr double kHolderY = 50;
constexpr Rect kSquare{0, 0, 20, 20};
constexpr uint32_t kSquareColour = 0xFFFF00;

}  // namespace shape_scene
