// A built movie of DefineEditText fields: frame 1 places each field by name
// at its depth, moved down 1000 twips a depth, on a 400 x 400 pixel stage.
#pragma once

#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTextTags.h"

#include <cstdint>
#include <vector>

struct PlacedEditText {
    uint16_t depth;
    const char* name;
    swftest::DefineEditText field;
};

inline std::vector<uint8_t> editTextMovie(uint8_t version, const std::vector<PlacedEditText>& fields)
{
    swftest::SwfMovieBuilder b;
    b.version(version).frameRate(0x1800);
    b.frameRect({0, 400 * 20, 0, 400 * 20, {}});
    for (const PlacedEditText& placed : fields)
        b.add(swftest::defineEditText(placed.field));
    for (const PlacedEditText& placed : fields) {
        swftest::PlaceObject2 p;
        p.depth = placed.depth;
        p.characterId = placed.field.id;
        p.name = placed.name;
        p.matrix = swftest::Matrix::translation(0, placed.depth * 1000);
        b.add(swftest::placeObject2(p));
    }
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}
