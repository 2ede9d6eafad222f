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

// Whether the drawing of the node's subtree covers the point (twips of the
// top of its tree): the point goes into the render units of the node's
// display list and the subtree is tested by shape under its parent chain's
// drawing transform. A node off a display list is never hit.
bool hitTestShapeAt(SObject* node, const SPOINT& point);
