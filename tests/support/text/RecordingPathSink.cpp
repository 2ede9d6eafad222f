/*
 * Stores path elements as they arrive and cuts them into contours afterwards, going by the kind of
 * each element. points joins the contours into one list, while brokenLinks looks at the raw
 * elements.
 */
#include "tests/support/text/RecordingPathSink.h"

namespace tyk::test {

namespace {

void record(tykPathSink* sink, const tykPathElement* element)
{
    static_cast<RecordingPathSink*>(sink)->elements.push_back(*element);
}

tykPathPoint endOf(const tykPathElement& e)
{
    return e.kind == tykPathCubic ? e.pt3 : e.kind == tykPathQuadratic ? e.pt2 : e.pt1;
}

} // namespace

// One function serves all four callbacks, as the element itself carries its kind.
RecordingPathSink::RecordingPathSink() : tykPathSink{record, record, record, record} {}

std::vector<RecordingPathSink::Contour> RecordingPathSink::contoursOf(const std::vector<tykPathElement>& elements)
{
    std::vector<Contour> out;
    for (const tykPathElement& e : elements) {
        if (e.kind == tykPathMove || out.empty()) {
            out.push_back({});
            out.back().points.push_back(e.pt1);
            if (e.kind == tykPathMove)
                continue;
        }
        Contour& c = out.back();
        c.kinds.push_back(e.kind);
        c.points.push_back(e.pt1);
        // Relies on the line kind being numbered below the quadratic one and the cubic kind not
        // below it.
        if (e.kind >= tykPathQuadratic)
            c.points.push_back(e.pt2);
        if (e.kind == tykPathCubic)
            c.points.push_back(e.pt3);
    }
    return out;
}

std::vector<tykPathPoint> RecordingPathSink::points() const
{
    std::vector<tykPathPoint> out;
    for (const Contour& c : contours())
        out.insert(out.end(), c.points.begin(), c.points.end());
    return out;
}

std::size_t RecordingPathSink::brokenLinks() const
{
    std::size_t broken = 0;
    // Starts at 1, as the first element has none before it. A move is checked too: its pt0 must be
    // the end of the previous contour.
    for (std::size_t k = 1; k < elements.size(); ++k) {
        const tykPathPoint end = endOf(elements[k - 1]);
        if (elements[k].pt0.x != end.x || elements[k].pt0.y != end.y)
            ++broken;
    }
    return broken;
}

} // namespace tyk::test
