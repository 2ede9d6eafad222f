// A CPU canvas over system memory, in any addressable format (3 to 8), rows
// top-down with no padding, pixels zeroed at creation. It is the canvas of
// a script bitmap and of the temporaries of bitmap operations when the
// player's view has no way of its own to make one (a headless player).
#pragma once

#include <cstdint>

#include "render/gpu/interface/Canvas.h"

class BitmapCanvas final : public Canvas {
public:
    // Null when the size or format is refused or the memory cannot be had
    // (sides below 1, more than 2^31 - 1 bytes).
    static BitmapCanvas* create(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags);
    ~BitmapCanvas() override;

private:
    BitmapCanvas(coreplayer::View* view, int32_t width, int32_t height, int32_t format, uint32_t flags,
                 uint8_t* memory, int32_t rowBytes);
};
