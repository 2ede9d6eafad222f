/*
 * Builds whole movies with SwfMovieBuilder and the tag helpers, then checks them by parsing the
 * bytes again with swfcheck::walkMovie. everyTagMovie() supplies the large sample that the
 * compression, walk, flip and chunk tests share; each call builds it anew from fixed values and
 * two generated script files. The corruption tests start from a sound movie, damage one thing and
 * compare the walk's stop reason and offset with the expected ones. Offsets from tagOffsets()
 * refer to the uncompressed bytes, so they also serve for compressed movies, whose walk reports
 * positions after inflation.
 */
#include "host/cg/PngWriter.h"
#include "tests/support/abc/AbcBuilder.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/media/Mp3Writer.h"
#include "tests/support/swf/ShapeRecordWriter.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"

#include "tests/player/swf/SwfTestReader.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;
using swfcheck::WalkStop;

// Reads a whole generated file. A non-void function cannot use ASSERT, so a file that does not
// open is recorded as a failure and comes back as empty bytes; callers that index into the result
// check its size first. Binary mode keeps line-ending translation away from the data.
Bytes readGenerated(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A filled square of 200 × 200 twips, which is 10 × 10 pixels. The version goes both to the tag
// and to the shape data, because the two have to agree on the style format.
SwfTag square(int version, uint16_t id)
{
    DefineShape shape;
    shape.version = version;
    shape.id = id;
    shape.bounds = {0, 200, 0, 200, {}};
    // Only version 4 writes edge bounds. With a fill and no outline they equal the shape bounds.
    shape.edgeBounds = shape.bounds;
    shape.shape = filledRectangleShape(version, FillStyle::solid({0, 128, 255, 255}), 200, 200);
    return defineShape(shape);
}

// A closed triangle: (0, 0) to (400, 0) to (400, -600) and back. It serves as a font glyph and as
// the start shape of the morphs.
Bytes glyphShape()
{
    ShapeRecordWriter glyph;
    // One bit for fill indices and none for lines: enough for fill 1 below, the only style the
    // glyph uses.
    glyph.indexBits(1, 0);
    StyleChange start;
    start.moveTo = std::pair {0, 0};
    start.fill0 = 1;
    glyph.styleChange(start);
    glyph.straightEdge(400, 0);
    glyph.straightEdge(0, -600);
    glyph.straightEdge(-400, 600);
    glyph.end();
    return glyph.bytes();
}

// Every tag helper once, with real images, sounds and script blocks in the
// tags that carry them.
SwfMovieBuilder everyTagMovie()
{
    // Characters are defined before the tags that refer to them, and the ids are spread out by
    // kind: shapes and morphs from 1, bitmaps from 10, buttons 20, sounds 30, fonts and text 40,
    // video 50, sprite 60. Adding a helper here also means adding its code to kEveryCode, since
    // the walk test compares the two sets for equality.
    SwfMovieBuilder movie;
    movie.version(10).frameRate(0x1800);
    movie.add(fileAttributes(kAttrActionScript3 | kAttrHasMetadata));
    movie.add(metadata("<rdf:RDF/>"));
    movie.add(scriptLimits(1000, 60));
    movie.add(setBackgroundColor({255, 255, 255}));
    movie.add(protect());
    movie.add(enableDebugger2("digest"));
    movie.add(debugId({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    const std::vector<Scene> scenes = {{0, "Scene 1"}};
    // The labels name frames 0 and 1, matching the two showFrame() tags on the main timeline.
    const std::vector<FrameLabel> labels = {{0, "intro"}, {1, "game"}};
    movie.add(defineSceneAndFrameLabelData(scenes, labels));

    // Each version has its own tag code, and the version doubles as the character id. Shape 1 is
    // the one that buttons, the sprite and placements use later.
    for (int v = 1; v <= 4; ++v)
        movie.add(square(v, static_cast<uint16_t>(v)));
    DefineMorphShape morph;
    morph.id = 5;
    MorphFillStyle fill;
    fill.endColor = {255, 0, 0, 255};
    morph.styles.fills = {fill};
    // The start edges are the glyph's triangle; the end edges move its points.
    ShapeRecordWriter endEdges;
    // The end edges carry no style indices, hence zero index bits; styles come from the start
    // edges. Both sides have three edges, so each start edge has a partner: the base grows from
    // 400 to 800.
    endEdges.indexBits(0, 0);
    endEdges.moveTo(0, 0);
    endEdges.straightEdge(800, 0);
    endEdges.straightEdge(0, -600);
    endEdges.straightEdge(-800, 600);
    endEdges.end();
    morph.startEdges = glyphShape();
    morph.endEdges = endEdges.bytes();
    movie.add(defineMorphShape(morph));
    // The same morph goes out again under a new id, this time through the version 2 tag.
    morph.id = 6;
    morph.version = 2;
    movie.add(defineMorphShape(morph));
    // The inner rectangle, 20 to 180, lies inside the 0 to 200 bounds of shape 1.
    movie.add(defineScalingGrid(1, {20, 180, 20, 180, {}}));

    mediatest::JpegOptions jpeg;
    jpeg.width = 20;
    jpeg.height = 12;
    // The tables and the abbreviated image come from the same options, because tag 10 leaves its
    // tables out and depends on this one for them.
    movie.add(jpegTables(mediatest::writeJpegTablesOnly(jpeg)));
    movie.add(defineBits(10, mediatest::writeAbbreviatedJpeg(jpeg)));
    host::PngImage png;
    png.width = 3;
    png.height = 2;
    // This tag carries a PNG instead of a JPEG, the other kind of image data it may hold.
    movie.add(defineBitsJpeg2(11, host::writePng(png)));
    JpegWithAlpha withAlpha;
    withAlpha.id = 12;
    withAlpha.image = mediatest::writeJpeg(jpeg);
    // The alpha plane has one byte for each pixel of the 20 × 12 image, 240 in all.
    withAlpha.alpha.assign(20 * 12, 0x80);
    movie.add(defineBitsJpeg3(withAlpha));
    withAlpha.id = 13;
    withAlpha.deblocking = 0x0100;
    movie.add(defineBitsJpeg4(withAlpha));
    DefineBitsLossless lossless;
    lossless.id = 14;
    lossless.format = kColorMapped8;
    lossless.width = 2;
    lossless.height = 2;
    // Two entries make 0 and 1 the only valid indices in the pixels below. The four pixels form a
    // 2 × 2 checkerboard.
    lossless.colorTable = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    lossless.pixels = {0, 1, 1, 0};
    movie.add(defineBitsLossless(lossless));
    lossless.id = 15;
    lossless.version = 2;
    movie.add(defineBitsLossless(lossless));

    ButtonRecord face;
    face.characterId = 1;
    DefineButton button;
    button.id = 20;
    button.records = {face};
    movie.add(defineButton(button));
    DefineButton2 button2;
    button2.id = 21;
    button2.records = {face};
    button2.conditions = {ButtonCondAction {}};
    movie.add(defineButton2(button2));

    const Bytes mp3 = mediatest::writeMp3Frames({}, 4);
    DefineSound sound;
    sound.id = 30;
    // Four MP3 frames of 1152 samples each, so the count agrees with the frames written above.
    sound.sampleCount = 4 * 1152;
    sound.data = mp3;
    movie.add(defineSound(sound));
    sound.id = 31;
    movie.add(defineSoundInternal(sound));
    std::array<ButtonSound, 4> buttonSounds {};
    // The other three entries keep sound id 0, which stands for no sound in that state.
    buttonSounds[2].soundId = 30;
    movie.add(defineButtonSound(21, buttonSounds));
    ColorTransform dim;
    // 256 is a factor of 1.0, so 128 halves the red.
    dim.redMult = 128;
    movie.add(defineButtonCxform(20, dim));

    ShapeRecordWriter noGlyph;
    // An empty outline for the space. Its place in the glyph list, second after the triangle, has
    // to match the order of info.codes below.
    noGlyph.indexBits(1, 0);
    noGlyph.end();
    DefineFont font;
    font.id = 40;
    font.glyphs = {glyphShape(), noGlyph.bytes()};
    movie.add(defineFont(font));
    DefineFontInfo info;
    info.fontId = 40;
    info.name = "Pixel";
    info.codes = {'A', ' '};
    movie.add(defineFontInfo(info));
    info.version = 2;
    movie.add(defineFontInfo(info));
    DefineFont2 font2;
    font2.id = 41;
    font2.name = "Pixel";
    // The glyph's code is 'A', its advance 500, and its bounds enclose the triangle: 0 to 400
    // across, -600 to 0 down.
    font2.glyphs = {FontGlyph {glyphShape(), 'A', 500, {0, 400, -600, 0, {}}}};
    font2.layout = FontLayout {800, 200, 0, {{'A', 'A', -20}}};
    movie.add(defineFont2(font2));
    font2.id = 42;
    // The version 3 font gets its own id because the alignment zones that follow refer to it.
    font2.version = 3;
    movie.add(defineFont2(font2));
    DefineFontAlignZones zones;
    zones.fontId = 42;
    // One record for the font's single glyph. Each pair is a start and a size, so the zones cover
    // 0 to 400 across and -600 to 0 down, the glyph's own bounds.
    zones.zones = {ZoneRecord {{{0, toFloat16(400.0f)}, {toFloat16(-600.0f), toFloat16(600.0f)}}, true, true}};
    movie.add(defineFontAlignZones(zones));
    DefineFont4 font4;
    font4.id = 43;
    font4.name = "Cff";
    font4.data = {'O', 'T', 'T', 'O'};
    movie.add(defineFont4(font4));
    DefineText text;
    text.id = 44;
    text.bounds = {0, 1000, -600, 0, {}};
    TextRecord run;
    run.fontId = 41;
    run.color = Rgba {0, 0, 0, 255};
    // Glyph 0 twice with the font's advance of 500 gives a run 1000 wide, which is the width of
    // the text bounds.
    run.glyphs = {{0, 500}, {0, 500}};
    text.records = {run};
    movie.add(defineText(text));
    text.id = 45;
    text.version = 2;
    movie.add(defineText(text));
    CsmTextSettings csm;
    // The settings point at text 45, so they have to follow its definition.
    csm.textId = 45;
    movie.add(csmTextSettings(csm));
    DefineEditText edit;
    edit.id = 46;
    edit.bounds = {0, 2000, 0, 400, {}};
    edit.fontId = 41;
    edit.initialText = "score";
    edit.variableName = "score";
    movie.add(defineEditText(edit));

    DefineVideoStream video;
    video.id = 50;
    video.numFrames = 2;
    video.width = 16;
    video.height = 16;
    movie.add(defineVideoStream(video));
    const Bytes blob = {1, 2, 3};
    movie.add(defineBinaryData(51, blob));

    DefineSprite sprite;
    sprite.id = 60;
    // The sprite has a timeline of its own. Its showFrame() must not count towards the two frames
    // of the movie.
    sprite.tags = {placeObject2([] {
                       PlaceObject2 p;
                       p.characterId = 1;
                       return p;
                   }()),
                   showFrame()};
    movie.add(defineSprite(sprite));
    movie.add(doInitAction(60, Bytes {0x00}));
    // The same entry list feeds the export and both import tags; only the wrapping differs.
    const std::vector<AssetEntry> exported = {{60, "Clip"}};
    movie.add(exportAssets(exported));
    movie.add(importAssets("lib.swf", exported));
    movie.add(importAssets2("lib.swf", exported));

    movie.add(doAbc(readGenerated(ZINTH_SWF_TIMELINE_STUB)));
    movie.add(doAbc2(kDoAbcLazyInitialize, "timeline", readGenerated(ZINTH_SWF_TIMELINE_ABC)));
    // Id 0 stands for the main timeline rather than a character. Id 60 ties the sprite to the
    // class that place3 names below.
    const std::vector<AssetEntry> symbols = {{0, "game.MainTimeline"}, {60, "game.Hero"}};
    movie.add(symbolClass(symbols));

    movie.add(placeObject(1, 1, Matrix::translation(100, 100)));
    PlaceObject2 place2;
    // The four placements use depths 1 to 4, as a depth holds a single object at a time.
    place2.depth = 2;
    place2.characterId = 60;
    place2.name = "hero";
    movie.add(placeObject2(place2));
    PlaceObject3 place3;
    place3.depth = 3;
    place3.className = "game.Hero";
    place3.blendMode = 0;
    place3.visible = 1;
    movie.add(placeObject3(place3));
    movie.add(placeBitmap(14, 4, {0, 40, 0, 40, {}}));
    movie.add(setTabIndex(2, 1));
    movie.add(frameLabel("intro"));
    movie.add(doAction(Bytes {0x07, 0x00}));
    movie.add(startSound(30));
    movie.add(startSound2("game.Ding"));
    SoundStreamHead head;
    // 1152 samples per block, the content of the one MP3 frame in the stream block below.
    head.sampleCount = 1152;
    movie.add(soundStreamHead(head));
    head.version = 2;
    movie.add(soundStreamHead(head));
    movie.add(mp3StreamBlock(1152, 0, mediatest::writeMp3Frames({}, 1)));
    movie.add(soundStreamBlock(Bytes {0, 0, 0, 0}));
    movie.add(videoFrame(50, 0, Bytes {0x00}));
    movie.add(showFrame());
    // The second frame takes objects away: the older tag names character and depth, the newer one
    // only the depth.
    movie.add(removeObject(1, 1));
    movie.add(removeObject2(2));
    movie.add(showFrame());
    movie.add(end());
    return movie;
}

// The codes the movie above must hold, from the format's tag list.
const std::set<uint16_t> kEveryCode = {
    0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 26, 28, 32, 33, 34, 35, 36,
    37, 39, 43, 45, 46, 48, 56, 57, 59, 60, 61, 62, 63, 64, 65, 66, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 82, 83,
    84, 85, 86, 87, 89, 90, 91, 1022,
};

TEST(SwfMovieTest, UncompressedHeaderStatesSignatureVersionLengthAndFrames)
{
    SwfMovieBuilder movie;
    movie.version(9).frameRate(0x0C80).add(showFrame()).add(showFrame()).add(showFrame()).add(end());
    const Bytes fws = movie.bytes();
    EXPECT_EQ((Bytes {'F', 'W', 'S', 9}), Bytes(fws.begin(), fws.begin() + 4));
    // The reader starts after the three signature bytes and the version, at the 32-bit file
    // length.
    swfcheck::Reader r(fws, 4);
    EXPECT_EQ(fws.size(), r.u32());
    const auto rect = swfcheck::readRect(r);
    // The default stage is 11000 × 8000 twips, or 550 × 400 pixels at 20 twips each.
    EXPECT_EQ(11000, rect.xmax);
    EXPECT_EQ(8000, rect.ymax);
    EXPECT_EQ(0x0C80, r.u16());
    EXPECT_EQ(3, r.u16());
    // Without an explicit count the header takes the number of showFrame() tags added, here three.
    EXPECT_EQ(3, movie.countedFrames());
    EXPECT_EQ(fws, movie.bytes());  // the same calls, the same bytes

    // An explicit count replaces the computed one even though only three frames exist. The walk
    // reports what the header states and still reaches the End tag.
    movie.frameCount(7).frameRect({0, 20, 0, 20, {}});
    const auto walk = swfcheck::walkMovie(movie.bytes());
    EXPECT_EQ(7, walk.frameCount);
    EXPECT_EQ(WalkStop::End, walk.stop);
}

TEST(SwfMovieTest, CompressedMovieIsTheUncompressedOneDeflatedFromOffset8)
{
    const SwfMovieBuilder movie = everyTagMovie();
    const Bytes fws = movie.bytes();
    const Bytes cws = movie.bytes(Compression::Zlib);
    EXPECT_EQ('C', cws[0]);
    // Only the first signature byte differs. The version and the length field are the same, so the
    // compressed header still states the uncompressed size.
    EXPECT_EQ(Bytes(fws.begin() + 1, fws.begin() + 8), Bytes(cws.begin() + 1, cws.begin() + 8));
    EXPECT_LT(cws.size(), fws.size());
    // The buffer is 8 bytes larger than the body needs, as the header is not part of the stream;
    // it is cut to the true length before the comparison.
    Bytes inflated(fws.size());
    uLongf length = inflated.size();
    ASSERT_EQ(Z_OK, uncompress(inflated.data(), &length, cws.data() + 8, static_cast<uLong>(cws.size() - 8)));
    inflated.resize(length);
    EXPECT_EQ(Bytes(fws.begin() + 8, fws.end()), inflated);
}

TEST(SwfMovieTest, EveryTagHelperOnceWalksToEndAtTheFileLength)
{
    const SwfMovieBuilder movie = everyTagMovie();
    for (const auto compression : {Compression::None, Compression::Zlib}) {
        const Bytes file = movie.bytes(compression);
        const auto walk = swfcheck::walkMovie(file);
        // The checks below mean nothing unless the walk got to the end, so this one aborts the
        // test.
        ASSERT_EQ(WalkStop::End, walk.stop);
        // The walk's offset counts uncompressed bytes, so it equals the stated file length for
        // both forms.
        EXPECT_EQ(swfcheck::Reader(file, 4).u32(), walk.offset);
        EXPECT_EQ(walk.available, walk.offset);
        EXPECT_EQ(2, walk.frameCount);

        std::set<uint16_t> codes;
        std::vector<size_t> offsets;
        size_t showFrames = 0;
        for (const auto& t : walk.tags) {
            codes.insert(t.code);
            offsets.push_back(t.headerOffset);
            showFrames += t.code == kShowFrame;
            // The smallest header that holds the body.
            EXPECT_EQ(t.length >= 63, t.longHeader) << t.code;
        }
        // Equality of the sets catches a helper with a wrong code as well as one that is absent
        // from the movie.
        EXPECT_EQ(kEveryCode, codes);
        // Unlike the set of codes, the list of offsets also fixes the order and number of the
        // tags.
        EXPECT_EQ(movie.tagOffsets(), offsets);
        EXPECT_EQ(movie.countedFrames(), showFrames);
    }
}

TEST(SwfMovieTest, TagsCarryTheGeneratedBlocksAsGiven)
{
    const Bytes stub = readGenerated(ZINTH_SWF_TIMELINE_STUB);
    const Bytes abc = readGenerated(ZINTH_SWF_TIMELINE_ABC);
    // The size is asserted before slicing, since an empty read would make begin() + 4 invalid.
    ASSERT_EQ(24u, stub.size());
    EXPECT_EQ((Bytes {0, 0, 0, 0}), Bytes(stub.begin(), stub.begin() + 4));
    ASSERT_GT(abc.size(), 4u);
    EXPECT_EQ((Bytes {0x10, 0x00, 0x2E, 0x00}), Bytes(abc.begin(), abc.begin() + 4));  // 46.16

    abctest::AbcBuilder builder;
    builder.string("built");
    const Bytes built = builder.bytes();
    SwfMovieBuilder movie;
    movie.add(doAbc(stub)).add(doAbc2(0, "built", built)).add(end());
    const auto walk = swfcheck::walkMovie(movie.bytes());
    // The indexing below needs the tags to be there, so a wrong count ends the test.
    ASSERT_EQ(3u, walk.tags.size());
    const Bytes& data = walk.data;
    EXPECT_EQ(stub, Bytes(data.begin() + static_cast<std::ptrdiff_t>(walk.tags[0].bodyOffset),
                          data.begin() + static_cast<std::ptrdiff_t>(walk.tags[0].bodyOffset + stub.size())));
    // The block follows 4 bytes of flags and the name "built" with its zero, 6 bytes. The plain
    // tag before it has no such prefix, so its block starts at bodyOffset.
    const size_t blockAt = walk.tags[1].bodyOffset + 4 + 6;
    EXPECT_EQ(built, Bytes(data.begin() + static_cast<std::ptrdiff_t>(blockAt),
                           data.begin() + static_cast<std::ptrdiff_t>(blockAt + built.size())));
}

// One damaged file and the outcome expected of its walk. An empty offset leaves the position
// unchecked, for damage whose stopping place depends on how the data was deflated.
struct CorruptCase {
    const char* name;
    Bytes file;
    WalkStop stop;
    std::optional<size_t> offset;  // where the walk stops, where the description says
};

TEST(SwfMovieTest, EachCorruptVariantStopsTheWalkWhereItsDescriptionSays)
{
    SwfMovieBuilder movie;
    movie.add(fileAttributes()).add(square(1, 1)).add(placeObject2([] {
        PlaceObject2 p;
        p.characterId = 1;
        return p;
    }()));
    movie.add(showFrame()).add(end());
    const Bytes fws = movie.bytes();
    const Bytes cws = movie.bytes(Compression::Zlib);
    const std::vector<size_t> at = movie.tagOffsets();
    // The last entry belongs to the End tag, the place where the cuts of a single byte must stop
    // the walk.
    const size_t endTag = at.back();

    SwfMovieBuilder badLength;
    // The damaged tag is the second one, hence index 1. The sound tag before it shows that the
    // walk gets that far.
    badLength.add(fileAttributes()).add(withTopBitLength(showFrame())).add(end());
    const size_t badTag = badLength.tagOffsets()[1];

    SwfMovieBuilder pastEnd;
    // No End tag is added: the claimed body has to run off the end of the file.
    pastEnd.add(fileAttributes()).add(runningPastEnd(showFrame(), 4));
    const size_t pastTag = pastEnd.tagOffsets()[1];

    const uint8_t trailer[] = {0xDE, 0xAD, 0xBE, 0xEF};
    // Offsets 0, 3 and 4 are the signature, version and length fields of the header. Cutting one
    // byte, or stating a length one byte short, leaves half of the two-byte End tag, so both
    // report its start. A length stated too long does no harm, because the End tag comes first. In
    // compressed files the stream starts at 8, so its own two-byte header ends at 10.
    const std::vector<CorruptCase> cases = {
        {"cut inside the End tag", truncatedAt(fws, fws.size() - 1), WalkStop::Incomplete, endTag},
        {"cut inside the file header", truncatedAt(fws, 5), WalkStop::Incomplete, 0},
        {"cut compressed body", truncatedAt(cws, cws.size() / 2), WalkStop::Incomplete, {}},
        {"lower-case FWS", lowerCaseSignature(fws), WalkStop::BadSignature, 0},
        {"lower-case CWS", lowerCaseSignature(cws), WalkStop::BadSignature, 0},
        {"garbage signature", garbageSignature(fws), WalkStop::BadSignature, 0},
        {"version 0", withVersion(fws, 0), WalkStop::BadVersion, 3},
        {"file length below 8", fileLengthBelowHeader(fws), WalkStop::BadFileLength, 4},
        {"file length 2 GiB", withFileLength(fws, 0x80000000u), WalkStop::BadFileLength, 4},
        {"file length short of the body", fileLengthShortOfBody(fws, 1), WalkStop::Incomplete, endTag},
        {"file length past the body", fileLengthPastBody(fws, 100), WalkStop::End, fws.size()},
        {"long length with bit 31", badLength.bytes(), WalkStop::BadTagLength, badTag},
        {"tag past the end", pastEnd.bytes(), WalkStop::Incomplete, pastTag},
        // The walk stops after the two header bytes, in the first block, at the checksum.
        {"zlib header", damagedZlibStream(cws, ZlibDamage::Header), WalkStop::InflateFailed, 10},
        {"zlib block type", damagedZlibStream(cws, ZlibDamage::BlockType), WalkStop::InflateFailed, 11},
        {"zlib checksum", damagedZlibStream(cws, ZlibDamage::Checksum), WalkStop::InflateFailed, cws.size()},
        {"bytes after the zlib stream", withBytesAfterZlibEnd(cws, trailer), WalkStop::End, fws.size()},
        {"inflates beyond the length", inflatingBeyondLength(movie, 2), WalkStop::InflateFailed, {}},
    };
    for (const auto& c : cases) {
        const auto walk = swfcheck::walkMovie(c.file);
        EXPECT_EQ(c.stop, walk.stop) << c.name;
        if (c.offset) {
            EXPECT_EQ(*c.offset, walk.offset) << c.name;
        }
    }
    // A cut compressed body delivers part of the movie: the walk stops at a
    // tag that did not arrive whole, the first bytes of the movie intact.
    for (const size_t keep : {cws.size() / 2, cws.size() * 3 / 4}) {
        const auto cut = swfcheck::walkMovie(truncatedAt(cws, keep));
        EXPECT_EQ(WalkStop::Incomplete, cut.stop);
        EXPECT_LT(cut.available, fws.size());
        // The reported offset has to be the start of a real tag, not some point inside one.
        EXPECT_TRUE(std::find(at.begin(), at.end(), cut.offset) != at.end());
        EXPECT_EQ(Bytes(fws.begin(), fws.begin() + static_cast<std::ptrdiff_t>(cut.available)), cut.data);
    }
    // The shortened movie inflates whole up to its stated length, then stops.
    const auto beyond = swfcheck::walkMovie(inflatingBeyondLength(movie, 2));
    EXPECT_EQ(fws.size() - 2, beyond.data.size());
}

TEST(SwfMovieTest, AnnouncedFieldsAndUnterminatedStringsRunPastTheirTag)
{
    PlaceObject2 place;
    place.characterId = 1;
    const SwfTag announced = placeObject2Announcing(place, kPlaceHasName | kPlaceHasClipDepth);
    // 0x02 for the character, which is written, plus 0x20 for the name and 0x40 for the clip
    // depth, which are only announced.
    EXPECT_EQ(0x62, announced.body[0]);
    // Fields are read in tag order: flags, depth, character, name. The body ends after the
    // character, so the name is where the reader runs out.
    swfcheck::Reader r(announced.body);
    const uint8_t flags = r.u8();
    r.u16();
    if (flags & kPlaceHasCharacter)
        r.u16();
    if (flags & kPlaceHasName)
        r.string();
    EXPECT_TRUE(r.overrun());

    PlaceObject3 place3;
    const SwfTag announced3 = placeObject3Announcing(place3, kPlaceHasOpaqueBackground);
    // The second flag byte announces the background colour, yet the body ends after the depth, 1.
    EXPECT_EQ((Bytes {0x00, 0x40, 0x01, 0x00}), announced3.body);

    // Two bytes of id and one of flags, so the name starts at offset 3 and runs to the end of the
    // body.
    const uint8_t fontPrefix[] = {1, 0, 0};
    const SwfTag font4 = withUnterminatedString(kDefineFont4, fontPrefix, "Name");
    swfcheck::Reader f(font4.body, 3);
    EXPECT_EQ("Name", f.string());
    EXPECT_TRUE(f.overrun());

    const SwfTag label = withUnterminatedString(kFrameLabel, {}, "intro");
    EXPECT_EQ((Bytes {'i', 'n', 't', 'r', 'o'}), label.body);
    SwfMovieBuilder movie;
    movie.add(label).add(end());
    EXPECT_EQ(WalkStop::End, swfcheck::walkMovie(movie.bytes()).stop);  // the framing itself is sound
}

TEST(SwfMovieTest, SeededFlipsAreDeterministicAndSpareTheFileHeader)
{
    const Bytes fws = everyTagMovie().bytes();
    const Bytes once = flipBytes(fws, 7, 20);
    EXPECT_EQ(once, flipBytes(fws, 7, 20));
    EXPECT_NE(once, flipBytes(fws, 8, 20));
    EXPECT_EQ(Bytes(fws.begin(), fws.begin() + 8), Bytes(once.begin(), once.begin() + 8));
    size_t changed = 0;
    for (size_t i = 0; i < fws.size(); ++i)
        changed += fws[i] != once[i];
    // Several flips may fall on the same byte, so 20 is an upper limit and not an exact count.
    EXPECT_GE(changed, 1u);
    EXPECT_LE(changed, 20u);
    // With an intact header the walk may stop for various reasons, depending on the seed. The loop
    // requires that it returns for every seed and never blames the signature.
    for (uint32_t seed = 0; seed < 50; ++seed) {
        const auto walk = swfcheck::walkMovie(flipBytes(fws, seed, 4));
        EXPECT_NE(WalkStop::BadSignature, walk.stop);  // flips start at offset 8
    }
}

TEST(SwfMovieTest, ChunksCoverTheBytesInSeededSizes)
{
    const Bytes fws = everyTagMovie().bytes();
    const auto chunks = splitIntoChunks(fws, 12, 1, 64);
    Bytes joined;
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_LE(chunks[i].size(), 64u);
        // The last chunk takes whatever remains, so only the chunks before it are held to the
        // minimum.
        if (i + 1 < chunks.size()) {
            EXPECT_GE(chunks[i].size(), 1u);
        }
        joined.insert(joined.end(), chunks[i].begin(), chunks[i].end());
    }
    EXPECT_EQ(fws, joined);
    EXPECT_EQ(chunks, splitIntoChunks(fws, 12, 1, 64));
    EXPECT_NE(chunks, splitIntoChunks(fws, 13, 1, 64));
    // Equal limits fix the size at 7, and the count is the file size divided by 7, rounded up.
    const auto whole = splitIntoChunks(fws, 1, 7, 7);
    EXPECT_EQ((fws.size() + 6) / 7, whole.size());
    // A minimum of 0 would allow empty chunks, and a minimum above the maximum leaves no size to
    // choose.
    EXPECT_THROW(splitIntoChunks(fws, 1, 0, 4), std::invalid_argument);
    EXPECT_THROW(splitIntoChunks(fws, 1, 5, 4), std::invalid_argument);
}

}  // namespace
}  // namespace swftest
