// The hit-test walk a display list runs from its root: the interactive
// target under a point in render units, and the nearest node within a
// search distance on each axis when nothing is hit exactly.
#pragma once

#include <cstdint>

class DisplayList;
class SObject;
struct SPOINT;

SObject* displayListHitWalk(DisplayList* list, const SPOINT& point, uint8_t queryFlags, int32_t distance,
                            SObject** nearest);
