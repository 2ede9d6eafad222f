// Concatenating colour transforms down the display tree.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"

// The colour transform of a child C drawn inside a parent P: per channel
// add' = P.add + (C.add x P.mult >> 8) and mult' = P.mult x C.mult >> 8, kept
// to 16 bits; an identity parent (flags 0) gives C unchanged.
ColorTransform colorTransformCombine(const ColorTransform& parent, const ColorTransform& child);
