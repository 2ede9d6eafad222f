// The tag reader beside libid3tag: 200 generated tags (versions 2.3 and
// 2.4, unsynchronised, compressed frames, all four encodings, surrogate
// pairs) give the same text for every text frame in both readers, and the
// text the generator put in.

#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tests/media/sound/decoders/Id3FrameList.h"
#include "tests/support/media/Id3TagWriter.h"

#if defined(ZINTH_HAVE_ID3TAG)
#include <id3tag.h>
#endif

namespace {

#if defined(ZINTH_HAVE_ID3TAG)
std::string utf8OfUcs4(const id3_ucs4_t* text)
{
    if (!text)
        return {};
    id3_utf8_t* utf8 = id3_ucs4_utf8duplicate(text);
    std::string out(reinterpret_cast<const char*>(utf8));
    std::free(utf8);
    return out;
}

// The text of every text frame as libid3tag reads it: the first string of
// a text frame, the value of "TXXX", the full text of "COMM".
id3test::FrameList libid3tagFrames(const std::vector<uint8_t>& bytes)
{
    id3test::FrameList frames;
    id3_tag* tag = id3_tag_parse(bytes.data(), bytes.size());
    if (!tag)
        return frames;
    for (unsigned i = 0; i < tag->nframes; ++i) {
        const id3_frame* frame = tag->frames[i];
        const std::string id(frame->id, 4);
        if (id == "COMM") {
            frames.emplace_back(id, utf8OfUcs4(id3_field_getfullstring(id3_frame_field(frame, 3))));
        } else if (id == "TXXX") {
            frames.emplace_back(id, utf8OfUcs4(id3_field_getstring(id3_frame_field(frame, 2))));
        } else if (id[0] == 'T') {
            const union id3_field* list = id3_frame_field(frame, 1);
            frames.emplace_back(id, id3_field_getnstrings(list) ? utf8OfUcs4(id3_field_getstrings(list, 0)) : "");
        }
    }
    id3_tag_delete(tag);
    return frames;
}
#endif

TEST(ID3CrossCheck, TwoHundredGeneratedTagsAgreeWithLibid3tag)
{
#if !defined(ZINTH_HAVE_ID3TAG)
    GTEST_SKIP() << "libid3tag (libid3tag0-dev) is not installed: the cross-check needs it";
#else
    std::mt19937 random(20261220);
    size_t unsynchronised = 0;
    for (int i = 0; i < 200; ++i) {
        const mediatest::GeneratedId3Tag tag = mediatest::generateId3Tag(random);
        SCOPED_TRACE(i);
        unsynchronised += (tag.bytes[5] & 0x80) != 0;
        const id3test::FrameList ours = id3test::readFrames(tag.bytes);
        EXPECT_EQ(ours, tag.texts);
        EXPECT_EQ(libid3tagFrames(tag.bytes), ours);
    }
    // The generator covers what the check is for.
    EXPECT_GT(unsynchronised, 20u);
#endif
}

} // namespace
