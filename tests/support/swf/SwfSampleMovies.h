// Movies that more than one layer's tests play, with what playing them must
// show, so that the SWF layer's model display list and the display layer's
// real one are held to the same table.
#pragma once

#include "tests/support/swf/SwfMovieBuilder.h"

#include <string>
#include <vector>

namespace swftest {

// Four frames of version 8: a shape (id 1) and a 2-frame sprite (id 2) placed
// twice ("a" at 2, "b" at 3) under the label "start"; the shape moved to
// x 100; the label "remove" and the sprite at 2 removed; a second background
// colour and the label "last". Each frame queues a DoAction whose first byte
// is 0x10 + the frame index.
SwfMovieBuilder fourFrameMovie();

// The steps a test takes on it: seek to frame 0, tick (advance one frame),
// or go to the label "REMOVE" and stop; after each, the current frame, the
// root's children as "depth character x name" (character names "shape" and
// "sprite", "-" without a name) and the first bytes of the DoAction blocks
// the step queued.
struct FourFrameStep {
    enum Kind { kSeek0, kTick, kGotoRemove } kind;
    int32_t frame;
    std::vector<std::string> children;
    std::vector<int> actions;
};
const std::vector<FourFrameStep>& fourFrameSteps();

}  // namespace swftest
