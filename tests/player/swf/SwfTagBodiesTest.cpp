/*
 * Compares the body of each tag helper with bytes worked out by hand. Most tests fill a small
 * description struct, pass it to its helper and look at the code and body of the returned SwfTag;
 * expectBodies() does this for whole tables of cases. The same struct is often changed and written
 * again, so the order of statements matters within a test. Override members such as lengths,
 * counts and offsets replace the computed value without touching the rest of the body. Deflated
 * parts are inflated first, so the tests do not depend on the exact compressed bytes.
 */
#include "tests/support/media/MediaBytes.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfTags.h"

#include "tests/player/swf/SwfTestReader.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;
using mediatest::concatenated;

// A row of the tables: the tag a helper returned beside the code and body it should have. The name
// identifies the row when it fails.
struct BodyCase {
    const char* name;
    SwfTag tag;
    uint16_t code;
    Bytes body;
};

// Uses EXPECT, so one wrong row does not hide the rows after it.
void expectBodies(const std::vector<BodyCase>& cases)
{
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, c.tag.code) << c.name;
        EXPECT_EQ(c.body, c.tag.body) << c.name;
    }
}

// Inflates a stream for comparison with known bytes. The 16 spare bytes let a slightly too long
// result come out and show in the comparison, instead of ending as a buffer error from
// uncompress().
Bytes inflated(std::span<const uint8_t> stream, size_t expected)
{
    Bytes out(expected + 16);
    uLongf length = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())));
    out.resize(length);
    return out;
}

// The 10 × 10 pixel square of DefineShape: bounds and records by hand.
Bytes squareBody()
{
    // A width of 9, then 0, 200, 0, 200: 200 needs 8 bits and a sign.
    const Bytes rect = swfcheck::fromBits("01001 000000000 011001000 000000000 011001000");
    // One fill style of type 0 with its RGB colour, no line styles, then 0x10 for one fill index
    // bit and no line index bits.
    const Bytes styles = {1, 0x00, 255, 0, 0, 0, 0x10};
    // Edge records store the width less 2, so 0111 means the 9 bits that ±200 needs.
    const Bytes records = swfcheck::fromBits(
        "0 00011 00000 1"          // style change: move to (0, 0) in 0 bits, fill 0 = 1
        "11 0111 0 0 011001000"    // horizontal +200
        "11 0111 0 1 011001000"    // vertical +200
        "11 0111 0 0 100111000"    // horizontal -200
        "11 0111 0 1 100111000"    // vertical -200
        "0 00000");                // end
    return concatenated({Bytes {1, 0}, rect, styles, records});
}

TEST(SwfTagBodiesTest, OneCasePerHelperFamilyMatchesHandComputedBytes)
{
    // The first flag byte is 0x25: 0x01 for the move, 0x04 for the matrix, 0x20 for the name. No
    // character is set, so no id follows the depth.
    PlaceObject2 moved;
    moved.move = true;
    moved.depth = 2;
    moved.matrix = Matrix::translation(20, 40);
    moved.name = "a";

    PlaceObject3 classed;
    classed.className = "Hero";
    // Blend mode 0 is still a set value: its flag and byte are written, as for the visibility
    // below.
    classed.blendMode = 0;
    classed.visible = 1;

    DefineShape square;
    square.bounds = {0, 200, 0, 200, {}};
    // The alpha of 255 does not show up in squareBody(), as a version 1 shape stores RGB only.
    square.shape = filledRectangleShape(1, FillStyle::solid({255, 0, 0, 255}), 200, 200);

    ButtonRecord face;
    DefineButton2 button;
    // The action offset counts from its own field: 2 bytes for the field, 7 for the record and 1
    // for the end of the records give 0x0A. The only condition is also the last one, so its size
    // field is 0.
    button.id = 3;
    button.records = {face};
    button.conditions = {ButtonCondAction {}};

    ShapeRecordWriter glyph;
    glyph.indexBits(1, 0);
    glyph.end();
    DefineFont2 font;
    font.name = "A";
    // The offset table has two 16-bit entries, one for the glyph and one for the code table. The
    // glyph thus starts at 4, and the code table after its two bytes at 6.
    font.glyphs = {FontGlyph {glyph.bytes(), 65, 100, {0, 20, 0, 20, {}}}};
    font.layout = FontLayout {10, 2, 0, {{65, 66, -5}}};

    DefineText text;
    text.id = 2;
    text.bounds = {0, 20, 0, 20, {}};
    TextRecord run;
    run.fontId = 1;
    run.color = Rgba {255, 0, 0, 255};
    // Index 3 takes 2 unsigned bits and advance 100 takes 8 signed ones: 11 and 01100100, padded
    // to 0xD9 0x00.
    run.glyphs = {{3, 100}};
    text.records = {run};

    DefineSound sound;
    // The format byte is 0x2F: format 2, rate 3, 16 bits and stereo. As MP3, the sound also gets a
    // 16-bit seek value between the sample count and the data, here 0.
    sound.sampleCount = 1152;
    sound.data = {0xFF, 0xFB};

    const std::vector<Scene> scenes = {{0, "A"}};
    const std::vector<FrameLabel> labels = {{0, "start"}, {5, "end"}};
    const std::vector<AssetEntry> symbols = {{0, "Main"}, {1, "Hero"}};
    const std::vector<AssetEntry> imports = {{1, "Hero"}};
    const Bytes abc = {0x10, 0x00, 0x2E, 0x00};

    expectBodies({
        {"PlaceObject2", placeObject2(moved), kPlaceObject2, {0x25, 0x02, 0x00, 0x0E, 0x51, 0x40, 'a', 0}},
        {"PlaceObject3", placeObject3(classed), kPlaceObject3,
         {0x00, 0x2A, 0x01, 0x00, 'H', 'e', 'r', 'o', 0, 0x00, 0x01}},
        {"DefineShape", defineShape(square), kDefineShape, squareBody()},
        {"DefineButton2", defineButton2(button), kDefineButton2,
         {0x03, 0x00, 0x00, 0x0A, 0x00, 0x0F, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00}},
        {"DefineFont2", defineFont2(font), kDefineFont2,
         {0x01, 0x00, 0x80, 0x00, 0x01, 'A', 0x01, 0x00, 0x04, 0x00, 0x06, 0x00, 0x10, 0x00, 0x41, 0x0A, 0x00, 0x02,
          0x00, 0x00, 0x00, 0x64, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x01, 0x00, 0x41, 0x42, 0xFB, 0xFF}},
        {"DefineText", defineText(text), kDefineText,
         {0x02, 0x00, 0x30, 0x0A, 0x00, 0xA0, 0x00, 0x02, 0x08, 0x8C, 0x01, 0x00, 0xFF, 0x00, 0x00, 0xF0, 0x00, 0x01,
          0xD9, 0x00, 0x00}},
        {"DefineSound", defineSound(sound), kDefineSound, {0x01, 0x00, 0x2F, 0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFB}},
        {"DefineSceneAndFrameLabelData", defineSceneAndFrameLabelData(scenes, labels), kDefineSceneAndFrameLabelData,
         {0x01, 0x00, 'A', 0, 0x02, 0x00, 's', 't', 'a', 'r', 't', 0, 0x05, 'e', 'n', 'd', 0}},
        {"SymbolClass", symbolClass(symbols), kSymbolClass,
         {0x02, 0x00, 0x00, 0x00, 'M', 'a', 'i', 'n', 0, 0x01, 0x00, 'H', 'e', 'r', 'o', 0}},
        {"DoABC2", doAbc2(kDoAbcLazyInitialize, "frame", abc), kDoAbc2,
         {0x01, 0x00, 0x00, 0x00, 'f', 'r', 'a', 'm', 'e', 0, 0x10, 0x00, 0x2E, 0x00}},
        {"ImportAssets2", importAssets2("lib.swf", imports), kImportAssets2,
         {'l', 'i', 'b', '.', 's', 'w', 'f', 0, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 'H', 'e', 'r', 'o', 0}},
    });
    // The whole tag of one of them: a short header with code 26 and length 8.
    const Bytes whole = placeObject2(moved).bytes();
    // 26 × 64 + 8 is 0x0688, stored low byte first.
    EXPECT_EQ((Bytes {0x88, 0x06}), Bytes(whole.begin(), whole.begin() + 2));
}

TEST(SwfTagBodiesTest, ControlAndFileTags)
{
    ColorTransform added;
    // 255 needs 9 signed bits, and the two unchanged terms are written in the same width.
    added.redAdd = 255;
    const std::vector<ClipActionRecord> onLoad = {{0x00000001, {}, {0x00}}};
    // A key press event carries a key code, which becomes an extra byte ahead of the actions.
    const std::vector<ClipActionRecord> onKey = {{kClipEventKeyPress, 0x41, {0x00}}};
    std::array<uint8_t, 16> uuid {};
    for (uint8_t i = 0; i < 16; ++i)
        uuid[i] = i;

    // Optional parts at the end vanish altogether: PlaceObject without a transform stops after its
    // matrix, and Protect without a digest has an empty body.
    expectBodies({
        {"PlaceObject", placeObject(5, 1, {}, added), kPlaceObject,
         concatenated({Bytes {5, 0, 1, 0, 0x00}, swfcheck::fromBits("1 0 1001 011111111 000000000 000000000")})},
        {"PlaceObject without a transform", placeObject(5, 1), kPlaceObject, {5, 0, 1, 0, 0x00}},
        {"RemoveObject", removeObject(4, 2), kRemoveObject, {4, 0, 2, 0}},
        {"RemoveObject2", removeObject2(2), kRemoveObject2, {2, 0}},
        {"SetBackgroundColor", setBackgroundColor({1, 2, 3}), kSetBackgroundColor, {1, 2, 3}},
        {"FrameLabel", frameLabel("a", true), kFrameLabel, {'a', 0, 1}},
        {"SetTabIndex", setTabIndex(3, 7), kSetTabIndex, {3, 0, 7, 0}},
        {"tag 85", placeBitmap(1, 1, {0, 20, 0, 20, {}}), kPlaceBitmap, {1, 0, 1, 0, 0x30, 0x0A, 0x00, 0xA0}},
        {"FileAttributes", fileAttributes(kAttrActionScript3 | kAttrHasMetadata | kAttrUseNetwork), kFileAttributes,
         {0x19, 0, 0, 0}},
        {"ScriptLimits", scriptLimits(1000, 60), kScriptLimits, {0xE8, 0x03, 0x3C, 0x00}},
        {"DebugID", debugId(uuid), kDebugId, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"EnableDebugger2", enableDebugger2("x"), kEnableDebugger2, {0, 0, 'x', 0}},
        {"Protect", protect(), kProtect, {}},
        {"Protect with a digest", protect("x"), kProtect, {0, 0, 'x', 0}},
        {"Metadata", metadata("<r/>"), kMetadata, {'<', 'r', '/', '>', 0}},
    });
    // Two reserved bytes, the union of all event flags, then the record: its flags, a 32-bit size
    // and the actions. Zero flags end the list.
    EXPECT_EQ((Bytes {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0, 0, 0, 0}), clipActions(onLoad));
    // For version 5 the event flags shrink from four bytes to two in all three places; the size
    // stays at 32 bits.
    EXPECT_EQ((Bytes {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0x00, 0, 0}), clipActions(onLoad, 5));
    // The size of 2 counts the key code as well as the single action byte.
    EXPECT_EQ((Bytes {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0x41, 0x00, 0, 0, 0, 0}), clipActions(onKey));

    // Every PlaceObject3 field in tag order, announced by both flag bytes.
    PlaceObject3 all;
    all.move = true;
    all.depth = 9;
    all.className = "C";
    all.characterId = 4;
    // This sets a flag bit only; no field in the body belongs to it.
    all.hasImage = true;
    // A default matrix that is set still counts as present and takes one byte, as does the default
    // colour transform below.
    all.matrix = Matrix {};
    all.colorTransform = ColorTransform {};
    all.ratio = 0x1234;
    all.name = "n";
    all.clipDepth = 10;
    // The filter list is passed in ready encoded; this single 0 is a count of no filters.
    all.filters = Bytes {0};
    all.blendMode = 3;
    all.cacheAsBitmap = 1;
    all.visible = 0;
    all.opaqueBackground = Rgba {1, 2, 3, 4};
    all.clipActions = clipActions(onLoad);
    EXPECT_EQ(concatenated({Bytes {0xFF, 0x7F, 9, 0, 'C', 0, 4, 0, 0x00, 0x00, 0x34, 0x12, 'n', 0, 10, 0, 0, 3, 1, 0,
                                   1, 2, 3, 4},
                            clipActions(onLoad)}),
              placeObject3(all).body);
    // The flag bytes 0xFF 0x7F as one little-endian value. The top bit belongs to no field.
    EXPECT_EQ(0x7FFF, presentFlags(all));
}

TEST(SwfTagBodiesTest, ShapeMorphSpriteAndButtonTags)
{
    DefineShape shape4;
    shape4.version = 4;
    shape4.id = 2;
    shape4.bounds = {0, 20, 0, 20, {}};
    // Empty edge bounds take a single byte, 0x00, and sit between the bounds and the flags byte
    // that only version 4 has.
    shape4.edgeBounds = {0, 0, 0, 0, {}};
    shape4.flags = 0x04;
    // The shape data is copied as given, so a single arbitrary byte will do here.
    shape4.shape = {0xAB};
    EXPECT_EQ(kDefineShape4, defineShape(shape4).code);
    EXPECT_EQ((Bytes {2, 0, 0x30, 0x0A, 0x00, 0xA0, 0x00, 0x04, 0xAB}), defineShape(shape4).body);
    shape4.version = 5;
    EXPECT_THROW(defineShape(shape4), std::invalid_argument);

    DefineMorphShape morph;
    MorphFillStyle fill;
    morph.styles.fills = {fill};
    morph.startEdges = {0x10, 0x00};
    morph.endEdges = {0x00, 0x00};
    // One fill: type 0, a start and an end RGBA colour, then no line styles. That makes 11 bytes.
    const Bytes styles = {1, 0x00, 0, 0, 0, 255, 0, 0, 0, 255, 0};
    // The offset of 13 leads from the end of its own field to the end edges: 11 bytes of styles
    // and 2 of start edges.
    EXPECT_EQ(concatenated({Bytes {1, 0, 0x00, 0x00, 13, 0, 0, 0}, styles, morph.startEdges, morph.endEdges}),
              defineMorphShape(morph).body);
    // Version 2 adds a pair of edge bounds and a flags byte. The offset set below goes out as
    // given instead of the computed 13.
    morph.version = 2;
    morph.flags = 0x01;
    morph.offset = 0xFFFFFFFF;
    EXPECT_EQ(kDefineMorphShape2, defineMorphShape(morph).code);
    EXPECT_EQ(concatenated({Bytes {1, 0, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, styles,
                            morph.startEdges, morph.endEdges}),
              defineMorphShape(morph).body);

    DefineSprite sprite;
    sprite.id = 7;
    sprite.tags = {showFrame(), placeObject2({}), showFrame()};
    // The frame count of 2 comes from the showFrame() tags, and the last two zero bytes are the
    // End tag that the helper appends.
    EXPECT_EQ((Bytes {7, 0, 2, 0, 0x40, 0x00, 0x83, 0x06, 0x00, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00}),
              defineSprite(sprite).body);
    // Now the count is stated, not computed, and a tag follows the End tag. With appendEnd off,
    // that ShowFrame closes the body.
    sprite.frameCount = 9;
    sprite.tags.push_back(end());
    sprite.tags.push_back(showFrame());
    sprite.appendEnd = false;
    const Bytes counted = defineSprite(sprite).body;
    EXPECT_EQ(9, counted[2]);
    EXPECT_EQ((Bytes {0x40, 0x00}), Bytes(counted.end() - 2, counted.end()));

    ButtonRecord plain;
    plain.states = kButtonUp;
    plain.filters = Bytes {0};  // DefineButton has neither filters nor blend modes
    plain.blendMode = 2;
    DefineButton button1;
    button1.records = {plain};
    button1.actions = {0x07, 0x00};
    // Records in this older button stop after the matrix: no colour transform, and the states byte
    // keeps its filter and blend bits clear.
    EXPECT_EQ((Bytes {1, 0, 0x01, 1, 0, 1, 0, 0x00, 0x00, 0x07, 0x00}), defineButton(button1).body);

    DefineButton2 button2;
    button2.records = {plain};
    button2.trackAsMenu = true;
    ButtonCondAction press;
    // The key code sits above the lower 9 bits: 13 × 512 is 0x1A00, and the transition adds
    // 0x0004.
    press.conditions = static_cast<uint16_t>(kCondOverUpToOverDown | buttonKeyPress(13));
    press.actions = {0x06, 0x00};
    ButtonCondAction release;
    button2.conditions = {press, release};
    // The first condition starts 12 bytes after the ActionOffset field; each
    // CondActionSize counts itself, the conditions and the actions.
    EXPECT_EQ((Bytes {1, 0, 1, 12, 0, 0x31, 1, 0, 1, 0, 0x00, 0x00, 0x00, 0x02, 0x00, 6, 0, 0x04, 0x1A, 0x06, 0x00,
                      0, 0, 0x08, 0x00, 0x00}),
              defineButton2(button2).body);
    // An explicit 0 goes into the field after the id and flags, although the conditions are still
    // in the body.
    button2.actionOffset = 0;
    const Bytes noOffset = defineButton2(button2).body;
    EXPECT_EQ((Bytes {0, 0}), Bytes(noOffset.begin() + 3, noOffset.begin() + 5));

    std::array<ButtonSound, 4> sounds {};
    sounds[1].soundId = 5;
    sounds[1].info.loopCount = 2;
    // An id of 0 takes two bytes and no sound info. Only the second entry has more: flag 0x04 for
    // the loop count, then the count itself.
    EXPECT_EQ((Bytes {3, 0, 0, 0, 5, 0, 0x04, 2, 0, 0, 0, 0, 0}), defineButtonSound(3, sounds).body);
    ColorTransform dim;
    dim.redMult = 0;
    EXPECT_EQ(concatenated({Bytes {3, 0}, swfcheck::fromBits("0 1 1010 0000000000 0100000000 0100000000")}),
              defineButtonCxform(3, dim).body);
    EXPECT_EQ((Bytes {2, 0, 0x30, 0x0A, 0x00, 0xA0}), defineScalingGrid(2, {0, 20, 0, 20, {}}).body);
}

TEST(SwfTagBodiesTest, BitmapTagsDeflateTheirPixelsAndAlphaPlanes)
{
    DefineBitsLossless mapped;
    mapped.format = kColorMapped8;
    mapped.width = 1;
    mapped.height = 2;
    mapped.colorTable = {{255, 0, 0, 255}, {0, 0, 255, 128}};
    mapped.pixels = {0, 1};
    const SwfTag tag = defineBitsLossless(mapped);
    EXPECT_EQ(kDefineBitsLossless, tag.code);
    // Id, format 3, width, height, and the colour table size less one: 1 for two entries. The
    // deflated data starts after these 8 bytes.
    EXPECT_EQ((Bytes {1, 0, 3, 1, 0, 2, 0, 1}), Bytes(tag.body.begin(), tag.body.begin() + 8));
    // RGB entries, then rows padded to four bytes.
    EXPECT_EQ((Bytes {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 1, 0, 0, 0}),
              inflated(std::span(tag.body).subspan(8), 14));

    // Version 2 adds alpha to the table entries. With padding off the two one-pixel rows take 2
    // bytes instead of 8, so 10 bytes come out.
    mapped.version = 2;
    mapped.padRows = false;
    // Only the size byte in the header changes; the table in the stream keeps its two entries.
    mapped.colorTableSize = 255;
    const SwfTag tag2 = defineBitsLossless(mapped);
    EXPECT_EQ(kDefineBitsLossless2, tag2.code);
    EXPECT_EQ(255, tag2.body[7]);
    EXPECT_EQ((Bytes {255, 0, 0, 255, 0, 0, 255, 128, 0, 1}), inflated(std::span(tag2.body).subspan(8), 10));

    DefineBitsLossless rgb15;
    rgb15.format = kRgb15;
    rgb15.pixels = {0x7C, 0x00};
    const Bytes rgb15Body = defineBitsLossless(rgb15).body;
    // Formats without a colour table have no size byte, so the stream starts at 7. The two-byte
    // row is padded to four.
    EXPECT_EQ((Bytes {0x7C, 0x00, 0, 0}), inflated(std::span(rgb15Body).subspan(7), 4));

    DefineBitsLossless argb;
    argb.version = 2;
    argb.pixels = {0x80, 0x40, 0x20, 0x10};
    const Bytes argbBody = defineBitsLossless(argb).body;
    EXPECT_EQ(argb.pixels, inflated(std::span(argbBody).subspan(7), 4));
    // A ready-made stream replaces the deflated pixels and is copied as it stands, whether or not
    // it would inflate.
    argb.zlibData = Bytes {0xDE, 0xAD};
    EXPECT_EQ((Bytes {1, 0, 5, 1, 0, 1, 0, 0xDE, 0xAD}), defineBitsLossless(argb).body);
    // The ready-made stream has to go first, so that the pixels are used again. Three bytes are
    // then too few for one four-byte pixel, and the helper throws.
    argb.zlibData.reset();
    argb.pixels.pop_back();
    EXPECT_THROW(defineBitsLossless(argb), std::invalid_argument);

    JpegWithAlpha jpeg;
    jpeg.image = {0xFF, 0xD8, 0xFF, 0xD9};
    jpeg.alpha = {0x40, 0x80};
    const SwfTag jpeg3 = defineBitsJpeg3(jpeg);
    // Id, the image length in 32 bits, then the image. The length tells where the alpha stream
    // begins, here at offset 10.
    EXPECT_EQ((Bytes {1, 0, 4, 0, 0, 0, 0xFF, 0xD8, 0xFF, 0xD9}), Bytes(jpeg3.body.begin(), jpeg3.body.begin() + 10));
    EXPECT_EQ(jpeg.alpha, inflated(std::span(jpeg3.body).subspan(10), 2));
    // The deblocking value takes two bytes between length and image, which moves the alpha stream
    // to offset 12. The length still counts the image alone.
    jpeg.deblocking = 0x0100;
    const SwfTag jpeg4 = defineBitsJpeg4(jpeg);
    EXPECT_EQ((Bytes {1, 0, 4, 0, 0, 0, 0x00, 0x01, 0xFF, 0xD8}), Bytes(jpeg4.body.begin(), jpeg4.body.begin() + 10));
    EXPECT_EQ(jpeg.alpha, inflated(std::span(jpeg4.body).subspan(12), 2));
    // An empty plane writes no alpha stream at all. The length of 100 is the stated one; the image
    // still has 4 bytes.
    jpeg.alpha.clear();
    jpeg.imageLength = 100;
    EXPECT_EQ((Bytes {1, 0, 100, 0, 0, 0, 0x00, 0x01, 0xFF, 0xD8, 0xFF, 0xD9}), defineBitsJpeg4(jpeg).body);
    jpeg.alphaStream = Bytes {0x78};
    EXPECT_EQ(0x78, defineBitsJpeg3(jpeg).body.back());

    EXPECT_EQ((Bytes {2, 0, 0xFF, 0xD8}), defineBits(2, Bytes {0xFF, 0xD8}).body);
    EXPECT_EQ(kJpegTables, jpegTables(Bytes {0xFF, 0xD8, 0xFF, 0xD9}).code);
    EXPECT_EQ((Bytes {2, 0, 0x89, 'P'}), defineBitsJpeg2(2, Bytes {0x89, 'P'}).body);
}

TEST(SwfTagBodiesTest, FontAndTextTags)
{
    DefineFont font;
    font.glyphs = {{0x10, 0x00}, {0x10, 0x00}};
    // Two 16-bit offsets fill 4 bytes, so the glyphs start at 4 and 6. The first offset also gives
    // the number of glyphs, as the tag has no count.
    EXPECT_EQ((Bytes {1, 0, 4, 0, 6, 0, 0x10, 0x00, 0x10, 0x00}), defineFont(font).body);

    DefineFont2 wide;
    wide.version = 3;
    wide.bold = true;
    wide.italic = true;
    wide.name = "Arial";
    wide.wideOffsets = true;
    // With two 32-bit offsets the glyph starts at 8 and the code table at 10. The code takes two
    // bytes, low byte first.
    wide.glyphs = {FontGlyph {{0x10, 0x00}, 0x263A, 0, {}}};
    // Bold italic with wide offsets and codes; code table after the 32-bit offsets.
    EXPECT_EQ(kDefineFont3, defineFont2(wide).code);
    EXPECT_EQ((Bytes {1, 0, 0x0F, 0x00, 5, 'A', 'r', 'i', 'a', 'l', 1, 0, 8, 0, 0, 0, 10, 0, 0, 0, 0x10, 0x00, 0x3A,
                      0x26}),
              defineFont2(wide).body);

    DefineFont2 lying;
    lying.name = "Ab";
    // Name length, glyph count and offsets now disagree with the single glyph and two-letter name,
    // which are still written as they are. Offsets may be negative: -2 becomes 0xFE 0xFF.
    lying.nameLength = 40;
    lying.glyphCount = 3;
    lying.glyphs = {FontGlyph {{0x10, 0x00}, 65, 0, {}}};
    lying.offsets = std::vector<int32_t> {-2, 4};
    EXPECT_EQ((Bytes {1, 0, 0x00, 0x00, 40, 'A', 'b', 3, 0, 0xFE, 0xFF, 4, 0, 0x10, 0x00, 65}), defineFont2(lying).body);

    DefineFont4 font4;
    font4.bold = true;
    font4.name = "F";
    font4.data = {1, 2, 3};
    EXPECT_EQ((Bytes {1, 0, 0x05, 'F', 0, 1, 2, 3}), defineFont4(font4).body);
    // Without data its flag 0x04 goes too, leaving only bold.
    font4.data.clear();
    font4.terminateName = false;
    EXPECT_EQ((Bytes {1, 0, 0x01, 'F'}), defineFont4(font4).body);

    DefineFontInfo info;
    info.name = "Ar";
    info.bold = true;
    info.codes = {65, 66};
    EXPECT_EQ((Bytes {1, 0, 2, 'A', 'r', 0x02, 65, 66}), defineFontInfo(info).body);
    // Version 2 adds a language byte and writes the codes in 16 bits; flag 0x01 for wide codes is
    // set along with bold.
    info.version = 2;
    info.language = 1;
    EXPECT_EQ(kDefineFontInfo2, defineFontInfo(info).code);
    EXPECT_EQ((Bytes {1, 0, 2, 'A', 'r', 0x03, 1, 65, 0, 66, 0}), defineFontInfo(info).body);
    info.version = 1;
    // The given byte replaces all computed flags, bold included. It lies at 5, after the id, the
    // name length and two letters.
    info.flags = 0x40;
    EXPECT_EQ(0x40, defineFontInfo(info).body[5]);

    DefineFontAlignZones zones;
    // The hint fills the top two bits of its byte, so 2 becomes 0x80.
    zones.csmTableHint = 2;
    // Each record states its own number of zones, two and then one, and ends in a mask byte: 0x01
    // for x, 0x02 for y.
    zones.zones = {ZoneRecord {{{toFloat16(1.0f), toFloat16(2.0f)}, {0, 0}}, true, true},
                   ZoneRecord {{{0, 0}}, true, false}};
    EXPECT_EQ((Bytes {1, 0, 0x80, 2, 0x00, 0x3C, 0x00, 0x40, 0, 0, 0, 0, 0x03, 1, 0, 0, 0, 0, 0x01}),
              defineFontAlignZones(zones).body);

    CsmTextSettings csm;
    csm.textId = 2;
    // Grid fit 2 shifted by 3 is 0x10; the remaining 0x40 in the byte comes from a default.
    csm.gridFit = 2;
    csm.thickness = 1.0f;
    EXPECT_EQ((Bytes {2, 0, 0x50, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0}), csmTextSettings(csm).body);

    DefineText text2;
    text2.version = 2;
    // No font is set, so neither a font id nor a text height appears in the record.
    TextRecord styled;
    styled.color = Rgba {1, 2, 3, 4};
    styled.xOffset = -1;
    styled.yOffset = 2;
    styled.glyphs = {{0, -1}, {1, 0}};
    text2.records = {styled};
    // The index is unsigned and the advance signed, yet one bit is enough for each: index 1 is 1,
    // and advance -1 is a lone sign bit.
    EXPECT_EQ(1, glyphBitsFor(text2.records));
    EXPECT_EQ(1, advanceBitsFor(text2.records));
    // Entries in 1 + 1 bits: 0 and -1, then 1 and 0.
    EXPECT_EQ((Bytes {1, 0, 0x00, 0x00, 1, 1, 0x87, 1, 2, 3, 4, 0xFF, 0xFF, 2, 0, 2, 0x60, 0x00}),
              defineText(text2).body);

    DefineEditText edit;
    edit.id = 4;
    edit.bounds = {0, 20, 0, 20, {}};
    edit.wordWrap = true;
    edit.html = true;
    edit.fontId = 1;
    edit.color = Rgba {0, 0, 0, 255};
    edit.maxLength = 10;
    edit.variableName = "v";
    edit.initialText = "hi";
    // 0xC7 combines text, word wrap, colour, length limit and font; HTML is in the second flag
    // byte. The variable name comes before the text, whatever the order of the assignments.
    EXPECT_EQ((Bytes {4, 0, 0x30, 0x0A, 0x00, 0xA0, 0xC7, 0x02, 1, 0, 0xF0, 0, 0, 0, 0, 255, 10, 0, 'v', 0, 'h', 'i', 0}),
              defineEditText(edit).body);
    DefineEditText classed;
    classed.fontClass = "F";
    // Alignment in one byte, then margins, indent and leading in two each. Leading is signed, so
    // -4 becomes 0xFC 0xFF.
    classed.layout = EditTextLayout {2, 1, 2, 3, -4};
    classed.useOutlines = true;
    EXPECT_EQ((Bytes {1, 0, 0x00, 0x00, 0xA1, 'F', 0, 0xF0, 0, 2, 1, 0, 2, 0, 3, 0, 0xFC, 0xFF, 0}),
              defineEditText(classed).body);
}

TEST(SwfTagBodiesTest, SoundVideoAndBinaryTags)
{
    SoundInfo info;
    info.syncStop = true;
    info.inPoint = 1;
    info.outPoint = 2;
    info.loopCount = 3;
    info.envelope = std::vector<EnvelopePoint>(10, EnvelopePoint {44, 1, 2});
    const SwfTag start = startSound(4, info);
    // Id, flags, in and out points, loop count, point count and ten envelope points. Each point
    // takes 8 bytes: a 32-bit position and two 16-bit levels.
    EXPECT_EQ(2u + 1 + 4 + 4 + 2 + 1 + 10 * 8, start.body.size());
    EXPECT_EQ((Bytes {4, 0, 0x2F, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 10, 44, 0, 0, 0, 1, 0, 2, 0}),
              Bytes(start.body.begin(), start.body.begin() + 22));
    // Only the count byte changes, at 2 + 1 + 4 + 4 + 2 = 13; the ten points stay in the body.
    info.envelopeCount = 8;
    EXPECT_EQ(8, startSound(4, info).body[13]);
    EXPECT_EQ((Bytes {'S', 0, 0x00}), startSound2("S").body);

    SoundStreamHead head;
    head.version = 2;
    head.sampleCount = 1152;
    EXPECT_EQ(kSoundStreamHead2, soundStreamHead(head).code);
    // Playback format, stream format, samples per block, and a 16-bit seek value for MP3.
    EXPECT_EQ((Bytes {0x0F, 0x2F, 0x80, 0x04, 0x00, 0x00}), soundStreamHead(head).body);
    // ADPCM has no seek value, so the body shrinks by two bytes.
    head.streamFormat = kSoundAdpcm;
    head.streamRate = kRate5k;
    head.stream16Bit = false;
    EXPECT_EQ((Bytes {0x0F, 0x11, 0x80, 0x04}), soundStreamHead(head).body);
    EXPECT_EQ((Bytes {0x80, 0x04, 0xFF, 0xFF, 0xAA}), mp3StreamBlock(1152, -1, Bytes {0xAA}).body);

    DefineSound pcm;
    pcm.format = kSoundPcmLittleEndian;
    pcm.rate = kRate22k;
    pcm.stereo = false;
    pcm.sampleCount = 2;
    pcm.data = {1, 2, 3, 4};
    // 0x3A is format 3, rate 2, 16 bits and mono. Without MP3 the data follows the sample count
    // directly.
    EXPECT_EQ((Bytes {1, 0, 0x3A, 2, 0, 0, 0, 1, 2, 3, 4}), defineSound(pcm).body);
    EXPECT_EQ(kDefineSoundInternal, defineSoundInternal(pcm).code);
    EXPECT_EQ(defineSound(pcm).body, defineSoundInternal(pcm).body);
    // The format in the upper four bits, then rate, sample size and stereo: 0x60 + 0x0C + 0x02 +
    // 0.
    EXPECT_EQ(0x6E, soundFormatByte(kSoundNellymoser, kRate44k, true, false));

    DefineVideoStream video;
    video.id = 2;
    video.numFrames = 10;
    video.width = 320;
    video.height = 240;
    video.deblocking = 1;
    video.smoothing = true;
    video.codecId = 4;
    // Smoothing is the lowest bit and deblocking starts just above it, so 1 and true give 0x03.
    EXPECT_EQ((Bytes {2, 0, 10, 0, 0x40, 0x01, 0xF0, 0x00, 0x03, 4}), defineVideoStream(video).body);
    EXPECT_EQ((Bytes {2, 0, 3, 0, 0xAA}), videoFrame(2, 3, Bytes {0xAA}).body);
    // Four reserved zero bytes separate the id from the data.
    EXPECT_EQ((Bytes {9, 0, 0, 0, 0, 0, 1, 2}), defineBinaryData(9, Bytes {1, 2}).body);
}

TEST(SwfTagBodiesTest, AssetAndActionTags)
{
    const std::vector<AssetEntry> entries = {{3, "x"}};
    EXPECT_EQ((Bytes {1, 0, 3, 0, 'x', 0}), exportAssets(entries).body);
    EXPECT_EQ((Bytes {'u', 0, 1, 0, 3, 0, 'x', 0}), importAssets("u", entries).body);
    // The newer import has two more bytes ahead of the count. The first defaults to 1, as the
    // ImportAssets2 row above shows, and is set to 0 here.
    EXPECT_EQ((Bytes {'u', 0, 0, 0, 1, 0, 3, 0, 'x', 0}), importAssets2("u", entries, 0).body);
    EXPECT_EQ((Bytes {0x07, 0x00}), doAction(Bytes {0x07, 0x00}).body);
    // The id of the sprite comes first; plain DoAction has no such prefix.
    EXPECT_EQ((Bytes {5, 0, 0x07, 0x00}), doInitAction(5, Bytes {0x07, 0x00}).body);
    EXPECT_EQ(kDoAbc, doAbc(Bytes {1}).code);
    EXPECT_EQ((Bytes {1}), doAbc(Bytes {1}).body);
    EXPECT_EQ((Bytes {0, 0, 0, 0, 0, 1}), doAbc2(0, "", Bytes {1}).body);
}

}  // namespace
}  // namespace swftest
