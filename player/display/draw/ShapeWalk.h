// The walks that turn a shape's or a morph shape's records into fill edges,
// stroke edges and colour sources of a node. Both run over a ShapeParser
// positioned on the character's data; the morph walk reads the start and end
// record streams in step and interpolates every edge at the parser's ratio.
// Failures set the parser's m_outOfRange (the caller asks the player to
// quit); a corrupt morph end offset asks for the quit itself.
#pragma once

#include <cstdint>

class DisplayList;
class ShapeParser;
class SObject;

struct ShapeWalkTarget {
    // The node whose edge list receives the edges, and whose clip depth
    // turns its fills into clip colours.
    SObject* node;
    // The list that makes clip colours and answers the quit request.
    DisplayList* list;
};

// hasStyles: false for glyph shapes, whose records carry no style arrays;
// fillsOnly: strokes are left out.
void walkShape(ShapeParser& parser, const ShapeWalkTarget& target, bool hasStyles, bool fillsOnly);

// dataLength: the bytes of the character's data the parser reads from.
void walkMorph(ShapeParser& parser, const ShapeWalkTarget& target, int32_t dataLength);
