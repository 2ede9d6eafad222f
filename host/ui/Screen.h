// The screen: its bounds in points (portrait, from the device profile), the
// application frame (the bounds less the status bar where it shows) and
// the scale, pixels per point.
#pragma once

#include "host/cg/Geometry.h"

namespace host {

class Screen {
public:
    static const Screen& main();

    Rect bounds() const;
    Rect applicationFrame() const;
    float scale() const;
};

}  // namespace host
