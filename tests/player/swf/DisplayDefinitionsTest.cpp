// The shape, morph, bitmap, button, sprite, video and binary-data
// definitions through the dispatch: the fields each records, first
// definitions winning, the button and video attachments, the JPEG tables,
// the bitmap tag start for either header form, and tag 85's placement.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include "player/classic/model/SharedDataRef.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace {

using swftest::SwfTag;

// Definition tags are run through the movie's dispatch, and the tests then inspect the records
// they leave in the character dictionary. play installs the tags in one block and returns where
// each tag starts; at looks a record up by id, and offsetOf turns its data pointer into an offset
// in the latest block, so expected positions can be worked out from the starts. Offsets are
// meaningful only until the next play installs another block. Attachments such as sounds, video
// frames and scaling grids are checked on the record they were added to.
class DisplayDefinitionsTest : public DefinitionTagsTest {
protected:
    // Runs the tags through the dispatch until it stops; the tag starts.
    std::vector<int32_t> play(const std::vector<SwfTag>& tags)
    {
        const std::vector<int32_t> starts = m_runner.install(m, tags);
        while (m->doTag() == 0) {
        }
        return starts;
    }

    // Returns null for an id without a record, which the last test relies on to show that a tag
    // was never run.
    SCharacter* at(uint16_t id) const { return CharacterDictionary::find(m, id); }
    const uint8_t* data() const { return m_runner.blocks.back().get(); }
    // A character's data as an offset into the installed block.
    int32_t offsetOf(const SCharacter* c) const
    {
        return static_cast<int32_t>(static_cast<const uint8_t*>(c->m_data) - data());
    }
};

swftest::Rect rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    swftest::Rect r;
    r.xmin = xmin;
    r.xmax = xmax;
    r.ymin = ymin;
    r.ymax = ymax;
    return r;
}

bool sameRect(const SRECT& a, const swftest::Rect& b)
{
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

TEST_F(DisplayDefinitionsTest, ShapesAndMorphShapesByCode)
{
    struct Case {
        int version;
        bool morph;
        uint16_t tagCode;
    };
    // Only shape version 4 and morph version 2 carry edge bounds and flags of their own. The
    // builders are given both for every version, so the older ones show what happens when the tag
    // cannot hold them.
    const Case cases[] = {{1, false, 2}, {2, false, 22}, {3, false, 32}, {4, false, 83}, {1, true, 46}, {2, true, 84}};
    const swftest::Rect bounds = rect(-20, 400, 0, 300);
    const swftest::Rect edges = rect(-10, 390, 10, 290);
    const swftest::Rect endBounds = rect(0, 800, 0, 600);
    const swftest::Rect endEdges = rect(5, 795, 5, 595);
    std::vector<SwfTag> tags;
    uint16_t id = 10;
    for (const Case& c : cases) {
        if (c.morph) {
            swftest::DefineMorphShape morph;
            morph.version = c.version;
            morph.id = id++;
            morph.startBounds = bounds;
            morph.endBounds = endBounds;
            morph.startEdgeBounds = edges;
            morph.endEdgeBounds = endEdges;
            morph.flags = 0x02;
            tags.push_back(swftest::defineMorphShape(morph));
        } else {
            swftest::DefineShape shape;
            shape.version = c.version;
            shape.id = id++;
            shape.bounds = bounds;
            shape.edgeBounds = edges;
            shape.flags = 0x05;
            tags.push_back(swftest::defineShape(shape));
        }
    }
    const std::vector<int32_t> starts = play(tags);
    // The ids were handed out from 10 in table order, so counting again from 10 pairs every case
    // with its record.
    id = 10;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("tag code " + std::to_string(c.tagCode));
        const SCharacter* s = at(id++);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_tagCode, c.tagCode);
        EXPECT_EQ(s->m_type, c.morph ? SCharacter::kMorphShape : SCharacter::kShape);
        EXPECT_TRUE(sameRect(s->m_bounds, bounds));
        const bool withEdges = c.version == (c.morph ? 2 : 4);
        // Without edge bounds in the tag the record repeats the plain bounds, so the field is
        // filled in either case.
        EXPECT_TRUE(sameRect(s->m_edgeBounds, withEdges ? edges : bounds));
        // A body ends where the next tag starts; the last one has no successor and ends with the
        // script data.
        const int32_t end = k + 1 < starts.size() ? starts[k + 1] : static_cast<int32_t>(m->m_scriptLength);
        EXPECT_EQ(offsetOf(s) + s->m_dataLength, end) << "the body runs to the tag end";
        if (c.morph) {
            EXPECT_TRUE(sameRect(s->u.morph.endBounds, endBounds));
            EXPECT_TRUE(sameRect(s->u.morph.endEdgeBounds, withEdges ? endEdges : endBounds));
            EXPECT_EQ(s->u.morph.flags, withEdges ? 0x02 : 0);
        } else {
            EXPECT_EQ(s->u.shape.flags, withEdges ? 0x05 : 0);
        }
    }
    EXPECT_FALSE(m->m_outOfRange);
}

TEST_F(DisplayDefinitionsTest, TheFirstDefinitionOfAnIdWins)
{
    swftest::DefineShape first;
    first.id = 3;
    first.bounds = rect(0, 20, 0, 20);
    swftest::DefineShape again = first;
    again.bounds = rect(0, 40, 0, 40);
    swftest::DefineSprite sprite;
    sprite.id = 3;
    // The third tag reuses the id with another kind of character. It must neither change the type
    // nor chain a second record to the first.
    play({swftest::defineShape(first), swftest::defineShape(again), swftest::defineSprite(sprite)});
    const SCharacter* s = at(3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_type, SCharacter::kShape);
    EXPECT_EQ(s->m_bounds.xmax, 20);
    EXPECT_EQ(s->m_next, nullptr) << "one record";
}

TEST_F(DisplayDefinitionsTest, ButtonsAndTheirSoundAndColourTransform)
{
    swftest::DefineButton button;
    button.id = 4;
    swftest::DefineButton2 button2;
    button2.id = 5;
    button2.trackAsMenu = true;
    const std::array<swftest::ButtonSound, 4> sounds{};
    swftest::ColorTransform half;
    half.redMult = 128;
    // A base offset other than 0 separates the position in the block from m_streamOffset, which
    // has the base added.
    m->m_baseOffset = 100;
    // The results below index this order: 0 is a sound that comes too early, 1 and 2 the buttons,
    // 3 and 4 sounds for button 4, 5 the colour transform, 6 a sound for an id that does not
    // exist.
    const auto starts = play({swftest::defineButtonSound(4, sounds), swftest::defineButton(button),
                              swftest::defineButton2(button2), swftest::defineButtonSound(4, sounds),
                              swftest::defineButtonSound(4, sounds), swftest::defineButtonCxform(5, half),
                              swftest::defineButtonSound(9, sounds)});
    const SCharacter* b = at(4);
    const SCharacter* b2 = at(5);
    ASSERT_TRUE(b && b2);
    EXPECT_EQ(b->m_tagCode, 7);
    EXPECT_EQ(b2->m_tagCode, 34);
    EXPECT_EQ(b->u.button.flags, 0);
    EXPECT_EQ(b2->u.button.flags, 1);
    // Two bytes of short header and two of id precede the data. DefineButton2 has a flags byte in
    // addition, hence the 3 further down.
    EXPECT_EQ(offsetOf(b), starts[1] + 2 + 2) << "after the header and id";
    EXPECT_EQ(b->m_streamOffset, offsetOf(b) + 100);
    EXPECT_EQ(offsetOf(b2), starts[2] + 2 + 3) << "after the flags byte";
    // The sound before the button did nothing; the first one after it is
    // kept, the second ignored.
    ASSERT_NE(b->u.button.soundData, nullptr);
    EXPECT_EQ(b->u.button.soundData - data(), starts[3] + 2 + 2);
    // The length leaves out the header and the id: it runs from 4 bytes after the start of tag 3
    // to the start of tag 4.
    EXPECT_EQ(b->u.button.soundLength, starts[4] - (starts[3] + 4));
    EXPECT_EQ(b->u.button.cxformData, nullptr);
    ASSERT_NE(b2->u.button.cxformData, nullptr);
    EXPECT_EQ(b2->u.button.cxformData - data(), starts[5] + 4);
    EXPECT_EQ(b2->u.button.soundData, nullptr);
}

TEST_F(DisplayDefinitionsTest, SpritesAndBinaryData)
{
    swftest::DefineSprite sprite;
    sprite.id = 6;
    sprite.tags = {swftest::showFrame(), swftest::showFrame()};
    const std::vector<uint8_t> blob{9, 8, 7, 6, 5};
    m->m_baseOffset = 40;
    const auto starts = play({swftest::defineSprite(sprite), swftest::defineBinaryData(7, blob, 0xFFFFFFFF)});
    const SCharacter* s = at(6);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_type, SCharacter::kSprite);
    EXPECT_EQ(s->u.sprite.frameCount, 2);
    // The header takes 2 bytes, the id and the frame count 2 each, so the inner tags begin 6 bytes
    // after the start.
    EXPECT_EQ(offsetOf(s), starts[0] + 2 + 4) << "the first inner tag";
    EXPECT_EQ(s->u.sprite.tagLength, starts[1] - offsetOf(s));
    EXPECT_EQ(s->m_dataLength, s->u.sprite.tagLength);
    EXPECT_EQ(s->m_streamOffset, offsetOf(s) + 40);
    EXPECT_EQ(s->u.sprite.frameLabels, nullptr);

    const SCharacter* binary = at(7);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->m_type, SCharacter::kBinaryData);
    // Two bytes of header, two of id and four reserved ones come before the blob. The reserved
    // bytes are filled with ones here, and the record is made all the same.
    EXPECT_EQ(offsetOf(binary), starts[1] + 2 + 6) << "6 bytes after the body";
    EXPECT_EQ(binary->m_dataLength, 5);
    EXPECT_EQ(static_cast<const uint8_t*>(binary->m_data)[0], 9);
}

TEST_F(DisplayDefinitionsTest, VideoStreamsAndTheirFrames)
{
    swftest::DefineVideoStream video;
    video.id = 8;
    video.numFrames = 3;
    video.width = 16;
    video.height = 9;
    video.deblocking = 2;
    video.smoothing = true;
    video.codecId = 4;
    swftest::DefineVideoStream empty = video;
    empty.id = 9;
    empty.numFrames = 0;
    const std::vector<uint8_t> frame{1, 2, 3, 4};
    const auto starts = play({swftest::defineVideoStream(video), swftest::defineVideoStream(empty),
                              swftest::videoFrame(8, 1, frame), swftest::videoFrame(8, 3, frame),
                              swftest::videoFrame(9, 0, frame)});
    const SCharacter* v = at(8);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_type, SCharacter::kVideo);
    EXPECT_EQ(v->u.video.frameCount, 3);
    EXPECT_EQ(v->u.video.lastFrame, 0xFFFF);
    EXPECT_EQ(v->u.video.codec, 4);
    EXPECT_EQ(v->u.video.videoFlags & 0x01, 0) << "smoothing cleared";
    EXPECT_NE(v->u.video.videoFlags, 0) << "deblocking kept";
    // Bounds are in twips, 20 to a pixel: 16 × 20 = 320 wide and 9 × 20 = 180 high.
    EXPECT_EQ(v->m_bounds.xmax, 320);
    EXPECT_EQ(v->m_bounds.ymax, 180);
    EXPECT_EQ(v->m_bounds.xmin, 0);
    EXPECT_EQ(v->m_edgeBounds.ymax, 180);
    ASSERT_NE(v->u.video.frameData, nullptr);
    // The frame bytes follow the header, the id and the frame number, 2 bytes each. Number 1 goes
    // to entry 1; number 3 wraps round the three entries to 0.
    EXPECT_EQ(v->u.video.frameData[1] - data(), starts[2] + 2 + 4);
    EXPECT_EQ(v->u.video.frameLengths[1], 4);
    EXPECT_EQ(v->u.video.frameData[0] - data(), starts[3] + 2 + 4) << "frame 3 of 3 fills entry 0";
    // No frame numbered 2 was sent, so a reader of this table has to expect null entries.
    EXPECT_EQ(v->u.video.frameData[2], nullptr);

    const SCharacter* none = at(9);
    ASSERT_NE(none, nullptr);
    // A stream of no frames gets no tables. The frame sent to it finds no entry to go to and is
    // dropped without counting as an error.
    EXPECT_EQ(none->u.video.frameData, nullptr);
    EXPECT_EQ(none->u.video.frameLengths, nullptr);
    EXPECT_FALSE(m->m_outOfRange);
}

TEST_F(DisplayDefinitionsTest, OneJpegTablesObjectPerMovie)
{
    const std::vector<uint8_t> bad{0};
    const std::vector<uint8_t> good{7};
    const std::vector<uint8_t> other{9};
    play({swftest::jpegTables(bad), swftest::jpegTables(good), swftest::jpegTables(other)});
    // The third tag causes no call at all: once tables are held, another tag is not even read. A
    // failed read does not block the next attempt.
    EXPECT_EQ(player->callsStartingWith("jpeg tables"), (std::vector<std::string>{"jpeg tables 0", "jpeg tables 7"}))
        << "a failed read leaves none; the second good one is ignored";
    ASSERT_NE(m->m_jpegTables, nullptr);
    // In this fake the tables object is an int holding the tag's byte, so its value tells which
    // tag supplied it.
    EXPECT_EQ(*static_cast<int*>(m->m_jpegTables), 7);
    EXPECT_EQ(player->liveJpegTables, 1);
    // The movie owns the tables: clearing it has to free them and reset the pointer.
    m->clearMovie();
    EXPECT_EQ(player->liveJpegTables, 0);
    EXPECT_EQ(m->m_jpegTables, nullptr);
}

TEST_F(DisplayDefinitionsTest, BitmapsRecordTheirTagStartForEitherHeader)
{
    swftest::DefineBitsLossless lossless;
    lossless.id = 11;
    lossless.pixels = {0xFF, 1, 2, 3};
    // Both tags have the same pixels and differ in id and header form, so their bodies are equally
    // long and any difference comes from the header.
    const SwfTag shortForm = swftest::defineBitsLossless(lossless).withHeader(swftest::TagHeader::Short);
    lossless.id = 12;
    const SwfTag longForm = swftest::defineBitsLossless(lossless).withHeader(swftest::TagHeader::Long);
    const auto starts = play({shortForm, longForm});
    for (const uint16_t id : {11, 12}) {
        SCOPED_TRACE(id);
        const SCharacter* b = at(id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->m_type, SCharacter::kBitmap);
        const int32_t start = starts[id - 11];
        // Unlike the other definitions, whose data begins after the header, a bitmap points at the
        // header itself. Its reader must therefore parse the tag first.
        EXPECT_EQ(offsetOf(b), start) << "the tag's own start";
        EXPECT_EQ(player->nameOf(b->u.bitmap.bitmap), "bitmap of " + player->nameOf(b));
        // The header read at m_data gives code 20 and the body's length.
        SParser reader;
        // The parser takes a non-const pointer, hence the cast. Its range is exactly the record's
        // data, so a wrong start or length would spoil the code or the tag end.
        reader.attachData(const_cast<uint8_t*>(static_cast<const uint8_t*>(b->m_data)), 0, b->m_dataLength);
        EXPECT_EQ(reader.getTag(b->m_dataLength), 20);
        EXPECT_EQ(reader.m_tagEnd, b->m_dataLength);
        // What remains after the header is the body. The short form's size serves for both ids
        // because the bodies are equally long.
        EXPECT_EQ(reader.m_tagEnd - reader.m_pos, static_cast<int32_t>(shortForm.body.size()));
    }
}

TEST_F(DisplayDefinitionsTest, ScalingGridsAndBitmapPlacement)
{
    FakeNode* root = player->newNode();
    m->setRootNode(root->opaque());
    swftest::DefineShape shape;
    shape.id = 2;
    swftest::DefineBitsLossless lossless;
    lossless.id = 13;
    lossless.pixels = {0xFF, 1, 2, 3};
    const swftest::Rect bounds = rect(0, 200, 0, 100);
    const auto starts = play({swftest::defineShape(shape), swftest::defineScalingGrid(2, bounds),
                              swftest::defineScalingGrid(77, bounds), swftest::defineBitsLossless(lossless),
                              swftest::placeBitmap(2, 4, bounds), swftest::placeBitmap(13, 6, bounds)});
    const SCharacter* s = at(2);
    ASSERT_NE(s->m_scale9Grid, nullptr);
    EXPECT_EQ(s->m_scale9Grid - data(), starts[1] + 2 + 2);
    // The grid is kept as raw bytes within the block: it starts after the header and id, and its
    // length runs to the next tag. The grid for id 77, which is not defined, has no effect.
    EXPECT_EQ(s->m_scale9GridLength, starts[2] - (starts[1] + 4));

    const std::vector<FakeNode*> children = TestSwfPlayer::children(root);
    ASSERT_EQ(children.size(), 1u) << "a shape is not placed as a bitmap";
    EXPECT_EQ(children[0]->depth, 6);
    const SCharacter* record = children[0]->character;
    EXPECT_EQ(record->m_id, SCharacter::kIdPlacedBitmap);
    EXPECT_EQ(record->m_type, SCharacter::kBitmapObject);
    EXPECT_TRUE(record->m_flags & SCharacter::kFlagOwnedByNode);
    // The bounds come from the placement tag and not from the bitmap's size, and they fill both
    // rectangles of the record.
    EXPECT_TRUE(sameRect(record->m_bounds, bounds));
    EXPECT_TRUE(sameRect(record->m_edgeBounds, bounds));
    EXPECT_EQ(children[0]->placedBy, m);
    ASSERT_EQ(player->placements.size(), 1u);
    EXPECT_EQ(player->placements[0].flags, 0x02u);
    EXPECT_EQ(player->placements[0].blendMode, 1);
    EXPECT_EQ(player->callsStartingWith("bitmap link").size(), 1u);
}

TEST_F(DisplayDefinitionsTest, AMorphShapeCutInItsBoundsAsksToQuit)
{
    // The id, then a RECT announcing 20-bit fields in one byte.
    play({swftest::makeTag(46, {21, 0, 0xA0}), swftest::makeTag(2, {22, 0, 0})});
    const SCharacter* morph = at(21);
    ASSERT_NE(morph, nullptr) << "the record is made before the bounds are read";
    // The field widths promise far more bits than the byte holds: its top five bits, 10100, mean
    // 20, and only three bits are left. Reading runs past the tag end, so end minus position turns
    // negative, and code that uses the length must expect that.
    EXPECT_LT(morph->m_dataLength, 0) << "the negative length is kept as it is";
    EXPECT_TRUE(m->m_outOfRange);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(at(22), nullptr) << "the dispatch stopped at the quit";
}

} // namespace
