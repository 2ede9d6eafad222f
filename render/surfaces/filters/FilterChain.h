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

// The intermediate canvases of filter passes (between two filters of a
// list): how many were made and let go of so far, and a seam that may
// refuse one (index: its place in its pass, from 0). A refused canvas ends
// the pass as a failed one.
struct FilterIntermediateCounts {
    int64_t made = 0;
    int64_t released = 0;
};
FilterIntermediateCounts filterIntermediateCounts();
using FilterIntermediateGate = bool (*)(int32_t index, void* data);
void setFilterIntermediateGate(FilterIntermediateGate gate, void* data);

// Whether a filter's result at a pixel depends only on the source within
// its reach, the same wherever the pixel lies: its result over part of an
// image can be made from that part alone.
bool filterIsLocal(const SurfaceFilter& filter);
