#pragma once

// Tag helpers: shapes, morph shapes, sprites, buttons and scaling grids. The
// shape bytes come from ShapeRecordWriter; the helpers add the id, the bounds
// and the fields around them.

#include "tests/support/swf/ShapeStyles.h"
#include "tests/support/swf/SwfRecords.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace swftest {

struct DefineShape {
    int version = 1;  // DefineShape 1 to 4
    uint16_t id = 1;
    Rect bounds;
    Rect edgeBounds;    // version 4
    uint8_t flags = 0;  // version 4: 0x04 fill winding, 0x02 non-scaling, 0x01 scaling strokes
    std::vector<uint8_t> shape;  // SHAPEWITHSTYLE
};

SwfTag defineShape(const DefineShape& shape);
// A DefineShape3 rectangle (or square) of whole pixels at the origin,
// filled with fill.
SwfTag rectangleShape(uint16_t id, int32_t widthPixels, int32_t heightPixels, const FillStyle& fill);
SwfTag squareShape(uint16_t id, int32_t sidePixels, const FillStyle& fill);

struct DefineMorphShape {
    int version = 1;  // DefineMorphShape 1 or 2
    uint16_t id = 1;
    Rect startBounds, endBounds;
    Rect startEdgeBounds, endEdgeBounds;  // version 2
    uint8_t flags = 0;                    // version 2: 0x02 non-scaling, 0x01 scaling strokes
    MorphStyles styles;
    std::vector<uint8_t> startEdges, endEdges;  // SHAPE records
    // The Offset field; by default the distance from its end to the end edges.
    std::optional<uint32_t> offset;
};

SwfTag defineMorphShape(const DefineMorphShape& morph);

struct DefineSprite {
    uint16_t id = 1;
    std::optional<uint16_t> frameCount;  // by default the ShowFrame tags among `tags`
    std::vector<SwfTag> tags;
    bool appendEnd = true;  // an End tag after `tags` unless the last one is End
};

SwfTag defineSprite(const DefineSprite& sprite);

enum ButtonState : uint8_t {
    kButtonUp = 0x01,
    kButtonOver = 0x02,
    kButtonDown = 0x04,
    kButtonHitTest = 0x08,
    kButtonAllStates = 0x0F,
};

struct ButtonRecord {
    uint8_t states = kButtonAllStates;
    uint16_t characterId = 1;
    uint16_t depth = 1;
    Matrix matrix;
    ColorTransform colorTransform;                // DefineButton2 (CXFORMWITHALPHA)
    std::optional<std::vector<uint8_t>> filters;  // DefineButton2: a whole FILTERLIST, as given
    std::optional<uint8_t> blendMode;             // DefineButton2
};

struct DefineButton {
    uint16_t id = 1;
    std::vector<ButtonRecord> records;
    std::vector<uint8_t> actions = {0};  // action records with their end flag, as given
};

SwfTag defineButton(const DefineButton& button);

// BUTTONCONDACTION conditions as the little-endian word of the file: the
// transitions in the low byte, the key code shifted left by 9 and
// OverDownToIdle (0x0100) in the high byte.
enum ButtonCondition : uint16_t {
    kCondIdleToOverUp = 0x0001,
    kCondOverUpToIdle = 0x0002,
    kCondOverUpToOverDown = 0x0004,
    kCondOverDownToOverUp = 0x0008,
    kCondOverDownToOutDown = 0x0010,
    kCondOutDownToOverDown = 0x0020,
    kCondOutDownToIdle = 0x0040,
    kCondIdleToOverDown = 0x0080,
    kCondOverDownToIdle = 0x0100,
};
constexpr uint16_t buttonKeyPress(uint8_t keyCode) { return static_cast<uint16_t>((keyCode & 0x7F) << 9); }

struct ButtonCondAction {
    uint16_t conditions = kCondOverDownToOverUp;
    std::vector<uint8_t> actions = {0};  // action records with their end flag, as given
};

struct DefineButton2 {
    uint16_t id = 1;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonCondAction> conditions;
    std::optional<uint16_t> actionOffset;  // as written; by default where the first condition starts
};

SwfTag defineButton2(const DefineButton2& button);

// The sounds of the four transitions, in tag order: OverUpToIdle,
// IdleToOverUp, OverUpToOverDown, OverDownToOverUp. Id 0 plays nothing and
// carries no SOUNDINFO.
struct ButtonSound {
    uint16_t soundId = 0;
    SoundInfo info;
};

SwfTag defineButtonSound(uint16_t buttonId, const std::array<ButtonSound, 4>& sounds);
SwfTag defineButtonCxform(uint16_t buttonId, const ColorTransform& transform);
SwfTag defineScalingGrid(uint16_t characterId, const Rect& splitter);

}  // namespace swftest
