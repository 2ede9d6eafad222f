// The walk over a shaped line's records and the lines nested in it (the
// groups of turned or embedded elements). Nesting is script-controlled, so
// the nested runs are kept on a list of their own, never on the machine's
// stack: a group's record opens its line at the group's origin and turn, and
// the walk goes on inside it until it ends.
#pragma once

#include "text/classic/CTETextServices.h"
#include "text/services/layout/tykGlyphLine.h"
#include "text/services/layout/tykPositioning.h"

#include <cstdint>
#include <vector>

namespace tolvane {

// One open run: its origin and turn in the outermost line's space.
struct ShapedRunLevel {
    tyk::tykShapingRun* run;
    int32_t x, y;
    uint32_t rotation;

    // The origin of a record at (dx, dy) inside this run.
    void moveBy(int32_t dx, int32_t dy, int32_t* outX, int32_t* outY) const
    {
        rotateOffset(x, y, rotation, dx, dy, outX, outY);
    }
};

// Walks the records of `line` (the kinds in `flags`, which must include
// groups for nested lines to be entered) from the origin and turn given.
// visit(record, level, afterNested) sees every record, groups before their
// nested line is opened; afterNested is true for the record right after a
// nested line ended. A false answer from visit ends the walk. Answers the
// text services' status (0 when the walk ran without failure).
template <class Visit>
tyk::tykStatus walkShapedRuns(const tyk::tykGlyphLine* line, uint32_t flags, int32_t x, int32_t y,
                              uint32_t rotation, Visit&& visit)
{
    tyk::tykStatus status = 0;
    std::vector<ShapedRunLevel> levels;
    if (tyk::tykShapingRun* top = tyk::tykShapingRunCreate(line, flags, textServicesMemory(), &status))
        levels.push_back(ShapedRunLevel{top, x, y, rotation});
    bool afterNested = false;
    while (!levels.empty() && status == 0) {
        const ShapedRunLevel level = levels.back();
        if (!tyk::tykShapingRunAdvance(level.run)) {
            tyk::tykShapingRunDestroy(level.run);
            levels.pop_back();
            afterNested = true;
            continue;
        }
        tyk::tykShapingRecord record{};
        tyk::tykShapingRunNextCluster(level.run, &record, &status);
        if (status != 0)
            break;
        const bool keepGoing = visit(static_cast<const tyk::tykShapingRecord&>(record), level, afterNested);
        afterNested = false;
        if (!keepGoing)
            break;
        if (record.kind != tyk::tykRunGroup)
            continue;
        int32_t gx = 0, gy = 0;
        level.moveBy(record.values[0], record.values[1], &gx, &gy);
        const uint32_t turned = tyk::tykCombineRotation(level.rotation, static_cast<uint32_t>(record.values[2]));
        if (auto* nested = static_cast<const tyk::tykGlyphLine*>(record.object)) {
            if (tyk::tykShapingRun* inner = tyk::tykShapingRunCreate(nested, flags, textServicesMemory(), &status))
                levels.push_back(ShapedRunLevel{inner, gx, gy, turned});
        }
    }
    for (ShapedRunLevel& level : levels)
        tyk::tykShapingRunDestroy(level.run);
    return status;
}

}  // namespace tolvane
