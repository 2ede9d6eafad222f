/*
 * Maps glyph numbers that run across a whole snapshot to the glyphs of single static-text nodes,
 * and back. The queries keep a running base, the sum of the counts before the current node, and
 * add it to or subtract it from a node's own index. Text comes from the plain string or from
 * StaticText's extraction; hit testing and range walks go through StaticText::forEachGlyph, with a
 * struct on the stack carrying state to the callback. The order of the nodes therefore fixes the
 * numbering, and negative counts are taken as 0 throughout.
 */
#include "player/display/text/StaticTextQueries.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/display/shapes/ShapeDrawerLayout.h"
#include "player/display/text/TextSelection.h"
#include "player/foundation/geometry/MatrixInvert.h"
#include "player/foundation/geometry/MatrixTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The per-axis limit for a nearest candidate, and also the search radius once the caller's
// distance reaches kFarPixels.
constexpr int64_t kFarTwips = 32767;
constexpr double kFarPixels = 0x7FFF;

// Sums in 64 bits, since several int32 counts together can pass the int32 range.
int64_t total(const std::vector<SnapshotNode>& nodes)
{
    int64_t sum = 0;
    for (const SnapshotNode& n : nodes)
        sum += std::max(n.glyphCount, 0);
    return sum;
}

// Rounds down, also below zero: at 20 twips to the pixel, 1.99 gives 39 and -0.01 gives -1. The
// clamp keeps the result within int32, which the SPOINT casts rely on.
int64_t toTwips(double pixels)
{
    const double twips = std::floor(pixels * drawing::kTwipsPerPixel);
    return static_cast<int64_t>(std::clamp(twips, -2147483648.0, 2147483647.0));
}

struct NearSearch {
    SObject* node;
    int64_t base;
    SPOINT point;
    bool nearest;
    int64_t bestSquare;
    int64_t bestIndex;
    int64_t exactIndex;
};

// Returning true moves on to the next glyph, so a glyph without a box is passed over. The nearest
// candidate is updated first, but an exact hit ends the walk and wins over it in the caller.
bool testGlyph(StaticTextGlyph& g)
{
    auto* s = static_cast<NearSearch*>(g.user);
    SRECT box;
    if (!StaticText::glyphBox(s->node, g.font, g.glyphIndex, &box))
        return true;
    const int64_t index = s->base + g.indexInNode;
    if (s->nearest) {
        const SPOINT centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
        SPOINT mapped;
        matrixTransformPoint(&g.matrix, &centre, &mapped);
        const int64_t dx = std::abs(int64_t{mapped.x} - s->point.x);
        const int64_t dy = std::abs(int64_t{mapped.y} - s->point.y);
        // The strict comparison keeps the earlier glyph when two centres are equally far.
        if (dx < kFarTwips && dy < kFarTwips && dx * dx + dy * dy < s->bestSquare) {
            s->bestSquare = dx * dx + dy * dy;
            s->bestIndex = index;
        }
    }
    MATRIX inverse;
    // The point is taken back into font units rather than the box forward, so a rotated or skewed
    // glyph is tested against its true outline box, edges included. A matrix without an inverse
    // can still give a nearest candidate.
    if (matrixInvert(&g.matrix, &inverse, nullptr)) {
        SPOINT local;
        matrixTransformPoint(&inverse, &s->point, &local);
        if (local.x >= box.xmin && local.x <= box.xmax && local.y >= box.ymin && local.y <= box.ymax) {
            s->exactIndex = index;
            return false;
        }
    }
    return true;
}

// from and to are inclusive and relative to the node; from is negative when the range began in an
// earlier node.
struct RangeWalk {
    int64_t base;
    int64_t from;
    int64_t to;
    StaticText::GlyphCallback callback;
    void* user;
};

bool walkInRange(StaticTextGlyph& g)
{
    auto* w = static_cast<RangeWalk*>(g.user);
    if (g.indexInNode < w->from || g.indexInNode > w->to)
        return true;
    // The callback gets a copy because the walk's own glyph must keep its node index and its
    // pointer to the RangeWalk.
    StaticTextGlyph copy = g;
    copy.indexInNode = static_cast<int32_t>(w->base + g.indexInNode);
    copy.user = w->user;
    return w->callback(copy);
}

} // namespace

std::u16string StaticTextQueries::getText(const std::vector<SnapshotNode>& nodes, const std::u16string& plainText,
                                          int32_t begin, int32_t end, bool includeLineEndings)
{
    const int64_t count = total(nodes);
    const int64_t from = std::clamp<int64_t>(begin, 0, count);
    // Clamping from below by from makes a reversed range empty: with 10 glyphs, 7..3 becomes 7..7.
    const int64_t to = std::clamp<int64_t>(end, from, count);
    std::u16string out;
    if (from >= to)
        return out;
    if (!includeLineEndings) {
        const int64_t available = static_cast<int64_t>(plainText.size());
        // The plain text may be shorter than the glyph total; substr would throw for a start past
        // its end.
        if (from < available)
            out = plainText.substr(static_cast<size_t>(from), static_cast<size_t>(std::min(to, available) - from));
        return out;
    }
    int64_t base = 0;
    bool contributed = false;
    for (const SnapshotNode& n : nodes) {
        const int64_t glyphs = std::max(n.glyphCount, 0);
        if (base < to && base + glyphs > from) {
            // Turns the half-open range into inclusive node indices. With counts 5 and 4 and the
            // range 3..7, the first node gives 3..4 and the second 0..1.
            const int32_t first = static_cast<int32_t>(std::max<int64_t>(from - base, 0));
            const int32_t last = static_cast<int32_t>(std::min(to - base, glyphs) - 1);
            std::u16string part;
            // By glyph: a node's range must not lose its last glyphs to the
            // line breaks before them.
            if (StaticText::extractGlyphRange(n.node, first, last, u"\n", &part) && !part.empty()) {
                // The break waits for a node that yields text, so nodes without any add no leading
                // or doubled breaks.
                if (contributed)
                    out += u'\n';
                out += part;
                contributed = true;
            }
        }
        base += glyphs;
    }
    return out;
}

std::u16string StaticTextQueries::getSelectedText(const std::vector<SnapshotNode>& nodes,
                                                  const std::u16string& plainText, bool includeLineEndings)
{
    std::u16string out;
    int64_t base = 0;
    bool contributed = false;
    for (const SnapshotNode& n : nodes) {
        const int64_t glyphs = std::max(n.glyphCount, 0);
        const auto* selection = n.node ? static_cast<const TextSelection*>(n.node->ext().textSelection) : nullptr;
        bool nodeContributed = false;
        // A node without a selection skips the loop, but its count still goes into base to keep
        // later numbers right.
        for (int64_t i = 0; selection && i < glyphs; ++i) {
            if (!selection->byteAt(i))
                continue;
            if (!includeLineEndings) {
                if (base + i < static_cast<int64_t>(plainText.size()))
                    out += plainText[static_cast<size_t>(base + i)];
                continue;
            }
            std::u16string character;
            if (!StaticText::extractGlyphRange(n.node, static_cast<int32_t>(i), static_cast<int32_t>(i), nullptr,
                                               &character) ||
                character.empty())
                continue;
            // Written before a node's first character if an earlier node gave text; selected
            // glyphs within one node are joined without a break.
            if (contributed && !nodeContributed)
                out += u'\n';
            out += character;
            nodeContributed = true;
        }
        contributed = contributed || nodeContributed;
        base += glyphs;
    }
    return out;
}

int32_t StaticTextQueries::hitTestTextNearPos(const std::vector<SnapshotNode>& nodes, double x, double y,
                                              double maxDistance)
{
    // A negative distance counts by its size, and 0 switches the nearest search off below.
    const int64_t far = std::abs(maxDistance) >= kFarPixels ? kFarTwips : std::abs(toTwips(maxDistance));
    NearSearch search{nullptr,
                      0,
                      SPOINT{static_cast<int32_t>(toTwips(x)), static_cast<int32_t>(toTwips(y))},
                      maxDistance != 0,
                      INT64_MAX,
                      -1,
                      -1};
    for (const SnapshotNode& n : nodes) {
        search.node = n.node;
        StaticText::forEachGlyph(n.node, nullptr, testGlyph, &search);
        if (search.exactIndex >= 0)
            return static_cast<int32_t>(search.exactIndex);
        search.base += std::max(n.glyphCount, 0);
    }
    // Compares squares to avoid a root: 10 pixels are 200 twips, so bestSquare may be up to 40000.
    if (search.bestIndex >= 0 && search.bestSquare <= far * far)
        return static_cast<int32_t>(search.bestIndex);
    return -1;
}

void StaticTextQueries::forEachGlyphInRange(const std::vector<SnapshotNode>& nodes, int32_t begin, int32_t end,
                                            StaticText::GlyphCallback callback, void* user)
{
    const int64_t count = total(nodes);
    // Without glyphs the upper bound below would be -1, under the lower bound, which std::clamp
    // does not allow.
    if (count == 0)
        return;
    const int64_t from = std::clamp<int64_t>(begin, 0, count - 1);
    // Both ends land on existing glyphs: with 9 glyphs, 50..60 becomes 8..8, and an end before
    // begin leaves the one glyph at begin.
    const int64_t to = std::clamp<int64_t>(end, from, count - 1);
    int64_t base = 0;
    for (const SnapshotNode& n : nodes) {
        const int64_t glyphs = std::max(n.glyphCount, 0);
        if (base <= to && base + glyphs > from) {
            RangeWalk walk{base, from - base, std::min(to - base, glyphs - 1), callback, user};
            StaticText::forEachGlyph(n.node, nullptr, walkInRange, &walk);
        }
        base += glyphs;
    }
}
