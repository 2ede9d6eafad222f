/*
 * Builds a small four-frame movie and, beside it, the table of what playing it must show after
 * each step. The two are coupled by hand: depths, names, the x position and the action markers in
 * the table repeat values given to the builder, so a change to one needs the matching change to
 * the other.
 */
#include "tests/support/swf/SwfSampleMovies.h"

#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"

namespace swftest {

namespace {

// The marker tells a test which frame queued the block; the 0 after it ends the action list.
SwfTag action(uint8_t marker) {
    const std::vector<uint8_t> bytes{marker, 0};
    return doAction(bytes);
}

PlaceObject2 place(uint16_t depth, std::optional<uint16_t> id, std::optional<std::string> name = {}) {
    PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = std::move(name);
    return p;
}

}  // namespace

SwfMovieBuilder fourFrameMovie() {
    DefineShape shape;
    shape.id = 1;
    DefineSprite sprite;
    sprite.id = 2;
    sprite.tags = {placeObject(1, 1), showFrame(), showFrame()};
    // Without a character id and with the move flag set, this changes what already sits at depth 1
    // instead of placing something new.
    PlaceObject2 move = place(1, {});
    move.move = true;
    move.matrix = Matrix{};
    move.matrix->translateX = 100;

    SwfMovieBuilder builder;
    builder.version(8);
    builder.add(setBackgroundColor({0x11, 0x22, 0x33}))
        .add(defineShape(shape))
        .add(defineSprite(sprite))
        .add(frameLabel("start"))
        .add(placeObject2(place(1, 1)))
        .add(placeObject2(place(2, 2, "a")))
        .add(placeObject2(place(3, 2, "b")))
        .add(action(0x10))
        .add(showFrame());
    builder.add(placeObject2(move)).add(action(0x11)).add(showFrame());
    // Removal goes by depth, so "a" at 2 disappears while "b", the same sprite at 3, stays.
    builder.add(frameLabel("remove")).add(removeObject2(2)).add(action(0x12)).add(showFrame());
    builder.add(setBackgroundColor({0x44, 0x55, 0x66}))
        .add(frameLabel("last"))
        .add(action(0x13))
        .add(showFrame())
        .add(end());
    return builder;
}

const std::vector<FourFrameStep>& fourFrameSteps() {
    const std::string shapeAt0 = "1 shape 0 -";
    const std::string shapeAt100 = "1 shape 100 -";
    const std::string spriteA = "2 sprite 0 a";
    const std::string spriteB = "3 sprite 0 b";
    using S = FourFrameStep;
    // Static, so the returned reference stays valid after the call. The loop back to frame 0
    // expects the shape at 0 again and "a" restored.
    static const std::vector<FourFrameStep> steps = {
        {S::kSeek0, 0, {shapeAt0, spriteA, spriteB}, {0x10}},
        {S::kTick, 1, {shapeAt100, spriteA, spriteB}, {0x11}},
        {S::kTick, 2, {shapeAt100, spriteB}, {0x12}},
        {S::kTick, 3, {shapeAt100, spriteB}, {0x13}},
        {S::kTick, 0, {shapeAt0, spriteA, spriteB}, {0x10}},  // the loop, in the same tick
        {S::kTick, 1, {shapeAt100, spriteA, spriteB}, {0x11}},
        {S::kGotoRemove, 2, {shapeAt100, spriteB}, {0x12}},
        {S::kTick, 2, {shapeAt100, spriteB}, {}},  // stopped
    };
    return steps;
}

}  // namespace swftest
