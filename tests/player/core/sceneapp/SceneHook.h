// What the scene-and-timer test reads of its movie's compiled code: how
// often each of the document class's handlers ran.
#pragma once

namespace tolvane::aot::corescene {

struct SceneCounts {
    int enterFrames = 0;
    int frameScripts = 0;
    int timerTicks = 0;
    int timerCompletes = 0;
};

extern SceneCounts counts;

}  // namespace tolvane::aot::corescene
