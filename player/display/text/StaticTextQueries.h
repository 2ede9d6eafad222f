// The text-snapshot queries over a snapshot's static-text nodes: the
// nodes in snapshot order with their glyph counts (a node's glyphs are
// numbered from the sum of the counts before it) and the snapshot's plain
// text. The snapshot record finds its nodes (container path and items) and
// hands them here.
#pragma once

#include "player/display/text/StaticText.h"

#include <cstdint>
#include <string>
#include <vector>

class SObject;

struct SnapshotNode {
    SObject* node = nullptr;
    int32_t glyphCount = 0;
};

class StaticTextQueries {
public:
    // The characters begin..end (end excluded) clamped to the glyph total:
    // from the plain text, or with line endings from each node's extracted
    // text ("\n" between records on new lines and between nodes).
    static std::u16string getText(const std::vector<SnapshotNode>& nodes, const std::u16string& plainText,
                                  int32_t begin, int32_t end, bool includeLineEndings);
    // Every selected glyph's character in order.
    static std::u16string getSelectedText(const std::vector<SnapshotNode>& nodes, const std::u16string& plainText,
                                          bool includeLineEndings);
    // The glyph whose box holds the point (pixels), else the nearest glyph
    // centre within the maximum distance (pixels; 0: exact hits only), else
    // -1.
    static int32_t hitTestTextNearPos(const std::vector<SnapshotNode>& nodes, double x, double y,
                                      double maxDistance);
    // Walks the glyphs begin..end (both included, clamped) of the nodes, for
    // run information; the glyph's indexInNode is its snapshot index.
    static void forEachGlyphInRange(const std::vector<SnapshotNode>& nodes, int32_t begin, int32_t end,
                                    StaticText::GlyphCallback callback, void* user);
};
