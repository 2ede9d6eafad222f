// The id3 object of a classic Sound (method 32) over exported MP3 sounds
// with version 1 and 2 tags, and the gathering of a loaded sound's tags
// block by block ("onID3" once per kind of tag that completes), hostile
// announced sizes and mutated generated tags split at every block boundary.
#include "tests/player/core/classic/ClassicSoundMovie.h"

#include "media/sound/decoders/ID3V2.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <cstdlib>
#include <random>

namespace classic_sound_id3_test {

using namespace classic_sound_test;
using mediatest::Id3TagFrame;
using mediatest::Id3TagSpec;
using mediatest::id3Text;
using mediatest::utf8Of;

std::vector<uint8_t> v2Tag(std::vector<Id3TagFrame> frames, uint8_t version = 3)
{
    Id3TagSpec spec;
    spec.version = version;
    spec.frames = std::move(frames);
    return mediatest::writeId3Tag(spec);
}

const std::u32string kTitle = U"T\u00eftle \u4e16";

std::vector<uint8_t> v22Tag()
{
    std::vector<uint8_t> tag = v2Tag({id3Text("TIT2", U"ignored")});
    tag[3] = 2;
    return tag;
}

std::vector<ExportedSound> fixtureSounds()
{
    const std::vector<uint8_t> v1 = id3v1Tag("  v1 title  ", "v1 artist", "v1 album", "1999", "v1 comment", 7, 17);
    const std::vector<uint8_t> v10 =
        id3v1Tag("t", "a", "b", "2000", "a comment of thirty characters", -1, 3);
    return {
        {"both", 1, swftest::kRate44k, 0,
         concat({v2Tag({id3Text("TIT2", kTitle, 1), id3Text("TPE1", U"v2 artist", 3),
                        mediatest::id3UserText(U"desc", U"user value"), mediatest::id3Comment(U"c1", U"first"),
                        mediatest::id3Comment(U"c2", U"second")}),
                 mp3Frames(), v1})},
        {"v22", 2, swftest::kRate44k, 0, concat({v22Tag(), mp3Frames(), v1})},
        {"v10", 3, swftest::kRate44k, 0, concat({mp3Frames(), v10})},
        {"plain", 4, swftest::kRate44k, 0, mp3Frames(8)},
        {"emptyAfter", 5, swftest::kRate44k, 0,
         concat({v2Tag({id3Text("TIT2", U"kept"), Id3TagFrame{"TPE1", {0}}}), mp3Frames()})},
    };
}

class ClassicSoundId3Test : public ClassicSoundMovieTest {
protected:
    std::vector<ExportedSound> sounds() const override { return fixtureSounds(); }
    ScriptObject* attached(const char* name)
    {
        ScriptObject* s = newSound();
        listenForId3(s);
        sound(s, 7, {str(name)});
        return s;
    }
};

struct Id3Row {
    const char* sound;
    const char* property;
    std::string expected;
};

TEST_F(ClassicSoundId3Test, Id3ObjectByTagKind)
{
    const Id3Row rows[] = {
        // Version 2 frames replace version 1 fields; others stay.
        {"both", "songname", utf8Of(kTitle)},
        {"both", "TIT2", utf8Of(kTitle)},
        {"both", "artist", "v2 artist"},
        {"both", "album", "v1 album"},
        {"both", "year", "1999"},
        {"both", "track", "7"},
        {"both", "genre", "17"},
        // TXXX keeps its value, not its description.
        {"both", "TXXX", "user value"},
        // Two comments: the second wins, the array holds both.
        {"both", "comment", "second"},
        // A frame without text under version 8 keeps the text before it.
        // Version 2.2 gives no frames: version 1 alone, trailing spaces
        // removed, leading ones kept.
        {"v22", "songname", "  v1 title"},
        {"v22", "TIT2", "<undefined>"},
        // Version 1.0: the comment's 30 characters, no track.
        {"v10", "comment", "a comment of thirty characters"},
        {"v10", "track", "<undefined>"},
        {"v10", "genre", "3"},
        {"emptyAfter", "TPE1", "kept"},
    };
    for (const Id3Row& row : rows) {
        SCOPED_TRACE(std::string(row.sound) + "." + row.property);
        ScriptObject* s = attached(row.sound);
        EXPECT_EQ(id3Property(sound(s, 32), row.property), row.expected);
    }
}

TEST_F(ClassicSoundId3Test, CommentsFormAnArrayAndPlainSoundsHaveNoId3)
{
    ScriptObject* s = attached("both");
    const ScriptAtom comments = get(sound(s, 32).toScriptObject(), "COMM");
    ASSERT_TRUE(comments.isObject());
    EXPECT_EQ(text(get(comments.toScriptObject(), "0")), "first");
    EXPECT_EQ(text(get(comments.toScriptObject(), "1")), "second");
    EXPECT_EQ(number(get(comments.toScriptObject(), "length")), 2);
    EXPECT_TRUE(sound(attached("plain"), 32).isUndefined());
}

TEST_F(ClassicSoundId3Test, AttachReportsTagsOnceAndDefinesTheAccessors)
{
    // The prototype gets "id3" and "duration"; "onID3" hears true.
    ScriptObject* tagged = attached("both");
    EXPECT_EQ(id3Calls, 1);
    EXPECT_EQ(id3Argument.word(), ScriptAtom::kTrueWord);
    EXPECT_NE(tagged->getProto()->findVariableByCString("id3"), nullptr);
    EXPECT_NE(tagged->getProto()->findVariableByCString("duration"), nullptr);
    id3Calls = 0;
    attached("plain");
    EXPECT_EQ(id3Calls, 0);
    // An unknown name attaches nothing.
    ScriptObject* none = newSound();
    sound(none, 7, {str("missing")});
    EXPECT_EQ(classicSoundRecordOf(none)->soundId, -1);
}

class ClassicSoundId3Version9Test : public ClassicSoundId3Test {
protected:
    int version() const override { return 9; }
};

TEST_F(ClassicSoundId3Version9Test, AFrameWithoutTextIsEmptyAboveVersion8)
{
    EXPECT_EQ(id3Property(sound(attached("emptyAfter"), 32), "TPE1"), "");
}

// ---------------------------------------------------------------- gathering

// The blocks of data split at the given boundaries, with the load's phases.
struct Blocks {
    std::vector<std::pair<size_t, size_t>> ranges;
};

Blocks splitAt(size_t size, std::vector<size_t> cuts)
{
    Blocks b;
    size_t from = 0;
    cuts.push_back(size);
    for (size_t cut : cuts) {
        if (cut > from && cut <= size) {
            b.ranges.emplace_back(from, cut);
            from = cut;
        }
    }
    return b;
}

class ClassicSoundGatherTest : public ClassicSoundId3Test {
protected:
    // A Sound whose attached sound has no tags, fed the file as a load
    // feeds it: one block is the whole file (phase 3); several are streamed
    // blocks (phase 2 each), then the newest 128 bytes (phase 4).
    ScriptObject* feed(const std::vector<uint8_t>& file, const Blocks& blocks)
    {
        ScriptObject* s = attached("plain");
        id3Calls = 0;
        if (blocks.ranges.size() == 1) {
            classicSoundGatherId3(player.get(), s, file.data(), int32_t(file.size()), kId3OnlyBlock);
            return s;
        }
        for (const auto& [from, to] : blocks.ranges)
            classicSoundGatherId3(player.get(), s, file.data() + from, int32_t(to - from), kId3FirstBlock);
        if (file.size() >= 128)
            classicSoundGatherId3(player.get(), s, file.data() + file.size() - 128, 128, kId3LastBlock);
        return s;
    }
};

TEST_F(ClassicSoundGatherTest, EveryBlockBoundaryGivesTheWholeFileTags)
{
    const std::vector<uint8_t> tag = v2Tag({id3Text("TIT2", kTitle, 1), mediatest::id3Comment(U"", U"comm", 0)});
    const std::vector<uint8_t> file =
        concat({tag, mp3Frames(2), id3v1Tag("v1 title", "v1 artist", "", "", "", 1, 0)});
    // The whole file in one block: one report with every tag.
    ScriptObject* whole = feed(file, splitAt(file.size(), {}));
    EXPECT_EQ(id3Calls, 1);
    const ScriptAtom wholeId3 = sound(whole, 32);
    ASSERT_EQ(id3Property(wholeId3, "songname"), utf8Of(kTitle));
    ASSERT_EQ(id3Property(wholeId3, "artist"), "v1 artist");
    for (size_t cut = 1; cut < file.size(); ++cut) {
        SCOPED_TRACE(cut);
        ScriptObject* s = feed(file, splitAt(file.size(), {cut}));
        // A first block of ten bytes or more starts the version 2 tag; the
        // version 1 tag comes with the newest 128 bytes.
        const bool v2 = cut >= size_t(ID3V2::kHeaderSize);
        const bool v1 = true;
        ASSERT_EQ(id3Calls, int(v2) + int(v1));
        const ScriptAtom id3 = sound(s, 32);
        ASSERT_EQ(id3Property(id3, "songname"), v2 ? utf8Of(kTitle) : v1 ? "v1 title" : "<undefined>");
        ASSERT_EQ(id3Property(id3, "comment"), v2 ? "comm" : v1 ? "" : "<undefined>");
    }
}

TEST_F(ClassicSoundGatherTest, AnnouncedSizeDoesNotAllocateAheadOfTheBytes)
{
    // A header announcing 256 MB, then ten bytes: the buffer holds what came.
    std::vector<uint8_t> header = v2Tag({});
    const uint32_t announced = (1u << 28) - 1;
    for (int i = 0; i < 4; ++i)
        header[6 + i] = uint8_t((announced >> (7 * (3 - i))) & 0x7F);
    header.resize(20, 'x');
    ScriptObject* s = feed(header, splitAt(header.size(), {}));
    const ClassicId3v2Buffer* gathered = classicSoundRecordOf(s)->id3v2Buffer.get();
    ASSERT_NE(gathered, nullptr);
    EXPECT_EQ(gathered->total, int32_t(announced + 10));
    EXPECT_EQ(gathered->filled, 20);
    EXPECT_LE(gathered->bytes.capacity(), 4096u);
    EXPECT_EQ(id3Calls, 0);
}

size_t fuzzIterations()
{
    const char* value = std::getenv("ZINTH_ID3_FUZZ_ITERATIONS");
    return value ? size_t(std::strtoul(value, nullptr, 10)) : 12;
}

TEST_F(ClassicSoundGatherTest, MutatedTagsSplitAtEveryBoundary)
{
    std::mt19937 random(1790);
    const double start = testsupport::threadCpuSeconds();
    for (size_t i = 0; i < fuzzIterations(); ++i) {
        std::vector<uint8_t> file = concat({mediatest::generateId3Tag(random, 0, 12).bytes, mp3Frames(1)});
        for (size_t m = 0; m < 1 + random() % 4; ++m)
            file[random() % file.size()] ^= uint8_t(1u << (random() % 8));
        for (size_t cut = 1; cut < file.size(); cut += 1 + random() % 3) {
            ScriptObject* s = feed(file, splitAt(file.size(), {cut, cut + random() % 64}));
            ASSERT_LE(id3Calls, 2);
            const ScriptAtom id3 = sound(s, 32);
            ASSERT_TRUE(id3.isUndefined() || id3.isObject());
            releaseHeld();
        }
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace classic_sound_id3_test
