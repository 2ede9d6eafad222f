// Grid fitting of pixel paths (render hint mode 3). The stroke fitter snaps a
// stroke's horizontal and vertical centre lines onto sample rows and columns
// and rounds its width to whole pixels; the outline hinter moves the edges of
// an outline's stems between sample rows or columns, widens thin stems by a
// size-dependent strength and interpolates every other point. Both work on
// the 16.16 pixel path after the render matrix and before curve flattening.
#pragma once

#include <cstdint>

#include "text/glyphs/core/DFFixed.h"
#include "text/glyphs/core/DFRender.h"

namespace pellior {

// A horizontal or vertical segment of a stroke, or a stem of an outline
// (whose width leads the record).
struct DFStemEdge {
    Fixed width;     // stems only
    Fixed pos;       // across the segment; for a stem the centre of its first edge
    Fixed min;       // extent along the segment
    Fixed max;
    int32_t pixel;   // the pixel it snaps to
    int32_t lower;   // the other candidate
    int32_t canLower;
    int32_t active;
    int32_t merged;
    int32_t neighbourCount;
    int32_t neighbours[4];  // indices of earlier edges close below it
    int32_t source;         // the caller's tag (the hinter's first edge), carried through sorting
};

void dfSortEdges(DFStemEdge* edges, int32_t count);
void dfLinkEdges(DFStemEdge* edges, int32_t count);
void dfResolveEdges(DFStemEdge* edges, int32_t count);
// The last unmerged edge with pos <= v scanning from the start, as
// (pos, pixel << 16); (fallback, fallback) when there is none.
void dfEdgeBelow(const DFStemEdge* edges, int32_t count, Fixed v, Fixed fallback, Fixed* pos, Fixed* pixel);
// The last unmerged edge with pos >= v scanning from the end.
void dfEdgeAbove(const DFStemEdge* edges, int32_t count, Fixed v, Fixed fallback, Fixed* pos, Fixed* pixel);

int32_t dfGridFitStrokePath(DFContext* context, DFPixelElement* elements, int32_t count, Fixed* width, Fixed xLow,
                            Fixed yLow, Fixed xHigh, Fixed yHigh);
int32_t dfHintOutlinePath(DFContext* context, DFPixelElement* elements, int32_t count, Fixed pixelsPerEm);

} // namespace pellior
