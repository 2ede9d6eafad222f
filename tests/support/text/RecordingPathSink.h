#pragma once
// A path sink that keeps every element it is given, and views of the result
// as contours of points for comparisons.

#include <cstdint>
#include <vector>

#include "text/services/fonts/cff/tykGlyphPath.h"

namespace tyk::test {

struct RecordingPathSink : tykPathSink {
    std::vector<tykPathElement> elements;

    RecordingPathSink();
    void clear() { elements.clear(); }

    // One contour: its move point, then the points of each line and curve
    // (one for a line, three for a cubic, two for a quadratic).
    struct Contour {
        std::vector<tykPathPoint> points;
        std::vector<std::int32_t> kinds;  // per element after the move
    };
    std::vector<Contour> contours() const { return contoursOf(elements); }
    static std::vector<Contour> contoursOf(const std::vector<tykPathElement>& elements);
    // Every point of every element (pt1 to pt3 as the kind uses).
    std::vector<tykPathPoint> points() const;
    // Elements whose pt0 is not the end of the element before: a path
    // that does not chain.
    std::size_t brokenLinks() const;
};

} // namespace tyk::test
