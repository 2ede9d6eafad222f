/*
 * Checks the bytes that tag builders emit for record headers: a little-endian word holding the
 * code above a six-bit length, with 63 there meaning a 32-bit length follows. The first tests
 * compare hand-computed bytes for automatic, forced and misdeclared headers. The last one writes
 * random tags through one SwfTagWriter and decodes the stream with swfcheck::Reader, which shares
 * no code with the builders, so an error common to writing and reading cannot hide.
 */
#include "tests/support/swf/SwfTags.h"

#include "tests/player/swf/SwfTestReader.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace swftest {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SwfTagHeaderTest, ShortHeadersBelow63BytesLongOnesFrom63)
{
    EXPECT_EQ((Bytes {0x40, 0x00}), showFrame().bytes());
    EXPECT_EQ((Bytes {0x00, 0x00}), end().bytes());

    const Bytes body62(62, 0xAA);
    const Bytes tag62 = makeTag(kDefineShape, body62).bytes();
    // The word is 2 << 6 | 62 = 0x00BE, stored low byte first; 62 is the largest length the six
    // bits can state.
    EXPECT_EQ((Bytes {0xBE, 0x00}), Bytes(tag62.begin(), tag62.begin() + 2));
    EXPECT_EQ(64u, tag62.size());

    const Bytes body63(63, 0xAA);
    const Bytes tag63 = makeTag(kDefineShape, body63).bytes();
    EXPECT_EQ((Bytes {0xBF, 0x00, 0x3F, 0x00, 0x00, 0x00}), Bytes(tag63.begin(), tag63.begin() + 6));
    EXPECT_EQ(69u, tag63.size());
}

TEST(SwfTagHeaderTest, FormsCanBeForcedWhereTheLengthFits)
{
    const Bytes body {1, 2, 3, 4};
    EXPECT_EQ((Bytes {0xBF, 0x04, 0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4}),
              makeTag(kSoundStreamHead, body).withHeader(TagHeader::Long).bytes());
    EXPECT_EQ((Bytes {0x84, 0x04, 1, 2, 3, 4}), makeTag(kSoundStreamHead, body).withHeader(TagHeader::Short).bytes());
    // Even an empty body takes the 6-byte header when forced.
    EXPECT_EQ((Bytes {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}), showFrame().withHeader(TagHeader::Long).bytes());
    // A short header cannot state 63, since that value marks the long form, so bytes() throws
    // instead of switching form.
    EXPECT_THROW(makeTag(kDefineShape, Bytes(63)).withHeader(TagHeader::Short).bytes(), std::invalid_argument);
    EXPECT_THROW(makeTag(kMaxTagCode + 1).bytes(), std::invalid_argument);
}

TEST(SwfTagHeaderTest, DeclaredLengthsCanLie)
{
    const Bytes body(10, 0);
    // A short header stating 20 over 10 bytes of body.
    const Bytes shortLie = makeTag(kDefineShape, body).withDeclaredLength(20).bytes();
    // 2 << 6 | 20 = 0x0094. The size below stays 2 + 10, because declaring a length neither pads
    // nor cuts the body.
    EXPECT_EQ((Bytes {0x94, 0x00}), Bytes(shortLie.begin(), shortLie.begin() + 2));
    EXPECT_EQ(12u, shortLie.size());
    // A declared length of 63 or more takes the long header by itself.
    const Bytes longLie = makeTag(kDefineShape, body).withDeclaredLength(0x80000000u | 10).bytes();
    EXPECT_EQ((Bytes {0xBF, 0x00, 0x0A, 0x00, 0x00, 0x80}), Bytes(longLie.begin(), longLie.begin() + 6));
    EXPECT_EQ(16u, longLie.size());
    // The declared length decides whether the short form fits: the 10-byte body alone would.
    EXPECT_THROW(makeTag(kDefineShape, body).withDeclaredLength(63).withHeader(TagHeader::Short).bytes(),
                 std::invalid_argument);
}

TEST(SwfTagHeaderTest, BitmapAndStreamBlockTagsTakeShortHeadersWhereTheyFit)
{
    // The readers of these tags assume the long form; short ones must be writable.
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ((Bytes {0x46, 0x05, 1, 0, 0xFF, 0xD8, 0xFF, 0xD9}),
              defineBitsJpeg2(1, jpeg).withHeader(TagHeader::Short).bytes());
    EXPECT_EQ((Bytes {0xC4, 0x04, 0, 0, 0, 0}), mp3StreamBlock(0, 0, {}).withHeader(TagHeader::Short).bytes());
    EXPECT_EQ((Bytes {0xFF, 0x04, 4, 0, 0, 0, 0, 0, 0, 0}), mp3StreamBlock(0, 0, {}).withHeader(TagHeader::Long).bytes());
    // Lengths just below and at 2^31.
    const Bytes below = showFrame().withDeclaredLength(0x7FFFFFFF).bytes();
    EXPECT_EQ((Bytes {0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}), below);
    // Writing accepts the top bit, though walkMovie stops at such a length with BadTagLength.
    const Bytes at = showFrame().withDeclaredLength(0x80000000u).bytes();
    EXPECT_EQ((Bytes {0x7F, 0x00, 0x00, 0x00, 0x00, 0x80}), at);
}

TEST(SwfTagHeaderTest, RandomTagsReadBackWithTheirCodesLengthsAndOffsets)
{
    std::mt19937 random(1022);
    SwfTagWriter writer;
    std::vector<SwfTag> tags;
    std::vector<size_t> offsets;
    for (int i = 0; i < 300; ++i) {
        SwfTag tag = makeTag(static_cast<uint16_t>(random() % (kMaxTagCode + 1)), Bytes(random() % 130, 0x5A));
        const auto form = random() % 3;
        // Bodies run from 0 to 129 bytes, covering both header forms. Form 0 asks for Short, but
        // falls back to Auto when the body is too long, as forcing it would throw.
        if (form == 1 || tag.body.size() > kMaxShortTagLength)
            tag.header = form == 2 ? TagHeader::Long : TagHeader::Auto;
        else
            tag.header = form == 2 ? TagHeader::Long : TagHeader::Short;
        offsets.push_back(writer.write(tag));
        tags.push_back(tag);
    }
    // Needs a name that outlives the loop, because Reader only keeps a view of the bytes.
    const Bytes stream = writer.data();
    size_t at = 0;
    for (size_t i = 0; i < tags.size(); ++i) {
        ASSERT_EQ(offsets[i], at);
        swfcheck::Reader r(stream, at);
        const uint16_t word = r.u16();
        uint32_t length = word & 0x3F;
        const bool isLong = length == 0x3F;
        if (isLong)
            length = r.u32();
        EXPECT_EQ(tags[i].code, word >> 6);
        EXPECT_EQ(tags[i].body.size(), length);
        EXPECT_EQ(isLong, tags[i].header == TagHeader::Long || tags[i].body.size() > kMaxShortTagLength);
        // The position is now just past the 2- or 6-byte header, so adding the length gives the
        // next tag's expected offset.
        at = r.position() + length;
    }
    EXPECT_EQ(stream.size(), at);
}

}  // namespace
}  // namespace swftest
