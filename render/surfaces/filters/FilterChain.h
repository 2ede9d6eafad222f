// A display object's filter list on pixels: the filters applied in list
// order, each to the previous one's result, the last straight into the
// filtered image. The cached surface of a node runs its list through this
// (its content bitmap in, its filtered bitmap out).
#pragma once

#include "render/surfaces/filters/SurfaceFilter.h"

// The area a content of `content` covers after every filter of the list
// has grown it, in the content's coordinates.
SRECT filteredBoundsOf(const SurfaceFilterList& filters, const SRECT& content, const FilterScale& scale);

// Filters the width x height content of `content` into `filtered`, whose
// size is that of filteredBoundsOf (its top-left is the grown area's
// top-left). Intermediate results live in temporary premultiplied canvases.
// False when a filter cannot be applied or a temporary cannot be had.
bool applyFilterList(const SurfaceFilterList& filters, Canvas* content, int32_t width, int32_t height,
                     Canvas* filtered, const FilterScale& scale, const FilterContext& context);
