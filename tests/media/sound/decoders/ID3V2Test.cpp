// The ID3 version 2 tag reader: the header, the frame walk (flags,
// unsynchronisation, compression, kinds), the text encodings, and hostile
// tags (huge announced sizes, megabyte tags, a million empty frames, mutated
// generated tags).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/sound/decoders/ID3V2.h"
#include "tests/media/sound/decoders/Id3FrameList.h"
#include "tests/support/media/Id3TagWriter.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace id3v2test {
namespace {

using id3test::FrameList;
using id3test::readFrames;
using mediatest::Id3TagFrame;
using mediatest::Id3TagSpec;
using mediatest::id3Text;
using mediatest::utf8Of;
using mediatest::writeId3Tag;

// Builds a complete tag through the fixture writer. The defaults give a plain 2.3 tag, so a call
// names just what it varies. Several tests below patch bytes of the result at fixed offsets,
// counted from a 10-byte tag header and 10-byte frame headers.
std::vector<uint8_t> tagOf(std::vector<Id3TagFrame> frames, uint8_t version = 3, bool unsynchronised = false,
                           bool extendedHeader = false)
{
    Id3TagSpec spec;
    spec.version = version;
    spec.unsynchronised = unsynchronised;
    spec.extendedHeader = extendedHeader;
    spec.frames = std::move(frames);
    return writeId3Tag(spec);
}

// Takes the payload byte for byte, including the leading encoding byte, so a test can give an
// invalid encoding, an odd byte order or no payload at all.
Id3TagFrame rawFrame(std::string id, std::vector<uint8_t> payload)
{
    Id3TagFrame frame;
    frame.id = std::move(id);
    frame.payload = std::move(payload);
    return frame;
}

// ---------------------------------------------------------------- header

struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expected;  // -2: the size of the whole tag
};

// Keeps the three kinds of answer from parseHeader apart: the size of the whole tag, -1 for a
// header it refuses, and 0 for a valid header whose tag is longer than the bytes given. The
// variants differ from one good tag by a single patched byte or by a cut.
TEST(ID3V2Header, ResultsByHeaderShape)
{
    const std::vector<uint8_t> good = tagOf({id3Text("TIT2", U"a")});
    std::vector<uint8_t> v22 = good;
    v22[3] = 2;
    std::vector<uint8_t> v5 = good;
    v5[3] = 5;
    std::vector<uint8_t> unknownFlag = good;
    unknownFlag[5] = 0x20;
    // Byte 5 holds the header flags. The expected result is still the plain tag size, so this flag
    // adds no footer bytes to the count.
    std::vector<uint8_t> footerFlag = good;
    footerFlag[5] = 0x10;
    std::vector<uint8_t> notId3 = good;
    notId3[0] = 'X';
    // One byte less than the ten-byte header, so this is refused with -1. The next case has the
    // full header and lacks one body byte, which gives 0 instead.
    const std::vector<uint8_t> nine(good.begin(), good.begin() + 9);
    const std::vector<uint8_t> shortOfBody(good.begin(), good.end() - 1);
    const HeaderCase cases[] = {
        {"whole tag", good, -2},
        {"version 2.2 accepted", v22, -2},
        {"footer flag accepted", footerFlag, -2},
        {"version 5", v5, -1},
        {"unknown header flag", unknownFlag, -1},
        {"not ID3", notId3, -1},
        {"nine bytes", nine, -1},
        {"announces more than given", shortOfBody, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ID3V2 reader;
        const int32_t expected = c.expected == -2 ? int32_t(c.bytes.size()) : c.expected;
        EXPECT_EQ(reader.parseHeader(c.bytes.data(), int32_t(c.bytes.size())), expected);
    }
}

// A 2.2 header parses and its version is stored, but the frame walk then gives nothing. The first
// checks pin the state of a reader before any header: -1 for end and capacity, and version 4.
TEST(ID3V2Header, ConstructionAndVersion22YieldNoFrames)
{
    ID3V2 reader;
    EXPECT_EQ(reader.end, -1);
    EXPECT_EQ(reader.textCapacity, -1);
    EXPECT_EQ(reader.version, 4);
    std::vector<uint8_t> v22 = tagOf({id3Text("TIT2", U"title")});
    v22[3] = 2;
    ASSERT_GT(reader.parseHeader(v22.data(), int32_t(v22.size())), 0);
    EXPECT_EQ(reader.version, 2);
    EXPECT_TRUE(readFrames(reader, v22).empty());
}

// ---------------------------------------------------------------- frames

struct FrameCase {
    std::string name;
    std::vector<uint8_t> tag;
    FrameList expected;
    int32_t contentVersion = 10;
};

// Lists the cases for EdgeCases. Those in the loop must hold for both 2.3 and 2.4; those after it
// depend on one version or on exact payload bytes.
std::vector<FrameCase> frameCases()
{
    std::vector<FrameCase> cases;
    const std::u32string title = U"Title \u00e9\u00ff";
    for (uint8_t version : {uint8_t(3), uint8_t(4)}) {
        const bool v4 = version == 4;
        // Remembers where this version's cases begin, so the renaming loop at the end adds its
        // suffix to these and leaves the earlier version's names alone.
        const size_t first = cases.size();
        cases.push_back({"TXXX gives its value", tagOf({mediatest::id3UserText(U"desc", U"value")}, version),
                         {{"TXXX", "value"}}});
        cases.push_back({"two COMM frames in order",
                         tagOf({mediatest::id3Comment(U"d1", U"first"), mediatest::id3Comment(U"d2", U"second", 1)},
                               version),
                         {{"COMM", "first"}, {"COMM", "second"}}});
        Id3TagFrame compressed = id3Text("TALB", title, 3);
        compressed.compressed = true;
        cases.push_back({"compressed frame", tagOf({compressed}, version), {{"TALB", utf8Of(title)}}});
        Id3TagFrame grouped = id3Text("TPE1", U"grouped");
        grouped.grouped = true;
        cases.push_back({"grouped frame", tagOf({grouped}, version), {{"TPE1", "grouped"}}});
        Id3TagFrame encrypted = id3Text("TPE1", U"secret");
        encrypted.encrypted = true;
        // The second frame shows that the walk goes on after a skipped frame. Without it, skipping
        // a frame and ending the walk would look the same.
        cases.push_back({"encrypted frame skipped", tagOf({encrypted, id3Text("TIT2", U"after")}, version),
                         {{"TIT2", "after"}}});
        Id3TagFrame unknown = id3Text("TPE1", U"unknown");
        // The frame flags are laid out differently in the two versions, so each needs its own bit
        // that carries no meaning there.
        unknown.extraFlags = v4 ? 0x0010 : 0x0001;
        cases.push_back({"unknown frame flag skipped", tagOf({unknown, id3Text("TIT2", U"after")}, version),
                         {{"TIT2", "after"}}});
        cases.push_back({"encoding above 3 skipped",
                         tagOf({rawFrame("TPE1", {4, 'x'}), id3Text("TIT2", U"after")}, version),
                         {{"TIT2", "after"}}});
        cases.push_back({"URL frame's first byte is its encoding",
                         tagOf({rawFrame("WCOM", {'h', 't'}), rawFrame("WOAR", {1, 0xFF, 0xFE, 'u', 0}),
                                rawFrame("WXXX", {1, 0xFF, 0xFE, 'd', 0, 0, 0, 0xE9, 'u'})},
                               version),
                         {{"WOAR", "u"}, {"WXXX", "\xC3\xA9u"}}});
        cases.push_back({"other frames skipped", tagOf({rawFrame("APIC", {0, 1, 2}), id3Text("TIT2", U"t")}, version),
                         {{"TIT2", "t"}}});
        cases.push_back({"extended header skipped",
                         tagOf({id3Text("TIT2", U"t")}, version, false, true), {{"TIT2", "t"}}});
        cases.push_back({"unsynchronised tag", tagOf({id3Text("TIT2", title), id3Text("TPE1", U"\u00ff\u00ff")}, version, true),
                         {{"TIT2", utf8Of(title)}, {"TPE1", "\xC3\xBF\xC3\xBF"}}});
        for (size_t i = first; i < cases.size(); ++i)
            cases[i].name += v4 ? " (2.4)" : " (2.3)";
    }
    // The flag is set on the frame while the tag itself is not unsynchronised, so the drop has to
    // follow the frame's own flag. FF followed by E0 is a pair that needs an inserted zero.
    Id3TagFrame v4Unsync = id3Text("TIT2", U"\u00ff\u00e0\u00ff", 0);
    v4Unsync.unsynchronised = true;
    cases.push_back({"2.4 frame flag unsynchronises", tagOf({v4Unsync}, 4), {{"TIT2", "\xC3\xBF\xC3\xA0\xC3\xBF"}}});
    // 2.3 counts frame sizes after the drop: a frame whose size field,
    // flags and data all hold inserted bytes, then a second frame.
    Id3TagFrame big = id3Text("TIT2", std::u32string(0xFE, U'\u00ff'), 0);
    // 0xFE characters and the encoding byte make a payload of 0xFF bytes. The size field therefore
    // ends in FF, and the zero flag byte after it calls for an inserted zero inside the frame
    // header. A wrong count would lose TPE1.
    cases.push_back({"2.3 sizes count kept bytes", tagOf({big, id3Text("TPE1", U"next")}, 3, true),
                     {{"TIT2", utf8Of(std::u32string(0xFE, U'\u00ff'))}, {"TPE1", "next"}}});
    cases.push_back({"UTF-16 FF FE is little-endian", tagOf({rawFrame("TIT2", {1, 0xFF, 0xFE, 'a', 0, 0xE9, 0})}),
                     {{"TIT2", "a\xC3\xA9"}}});
    cases.push_back({"UTF-16 without a mark is big-endian", tagOf({rawFrame("TIT2", {1, 0, 'a', 0, 0xE9})}),
                     {{"TIT2", "a\xC3\xA9"}}});
    // The mark is not consumed: without FF FE the text is big-endian, and FE FF is then an
    // ordinary unit that becomes EF BB BF in the output.
    cases.push_back({"UTF-16 FE FF is the character U+FEFF", tagOf({rawFrame("TIT2", {1, 0xFE, 0xFF, 0, 'a'})}),
                     {{"TIT2", "\xEF\xBB\xBF" "a"}}});
    // D83D and DE00 combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four UTF-8
    // bytes.
    cases.push_back({"UTF-16BE surrogate pair", tagOf({rawFrame("TIT2", {2, 0xD8, 0x3D, 0xDE, 0x00, 0, 'z'})}),
                     {{"TIT2", "\xF0\x9F\x98\x80z"}}});
    // The unit after a high surrogate is consumed as its second half even when it is none, so 'y'
    // goes with the surrogate and reading resumes at 'z'.
    cases.push_back({"unpaired high surrogate drops the next character",
                     tagOf({rawFrame("TIT2", {2, 0xD8, 0x3D, 0, 'y', 0, 'z'})}), {{"TIT2", "z"}}});
    cases.push_back({"lone low surrogate kept", tagOf({rawFrame("TIT2", {2, 0xDC, 0x00})}), {{"TIT2", "\xED\xB0\x80"}}});
    cases.push_back({"first string of a text frame", tagOf({rawFrame("TIT2", {0, 'a', 0, 'b'})}), {{"TIT2", "a"}}});
    // A frame with only its encoding byte: content version 8 keeps the last
    // text, 9 starts it empty.
    const std::vector<uint8_t> emptyAfter = tagOf({id3Text("TIT2", U"kept"), rawFrame("TPE1", {0})});
    cases.push_back({"empty frame keeps text (version 8)", emptyAfter, {{"TIT2", "kept"}, {"TPE1", "kept"}}, 8});
    cases.push_back({"empty frame is empty (version 9)", emptyAfter, {{"TIT2", "kept"}, {"TPE1", ""}}, 9});
    // Unlike the frame above that holds just its encoding byte, a frame of size zero gives no
    // entry at all, under any text rule.
    cases.push_back({"zero-size frame skipped", tagOf({rawFrame("TPE1", {}), id3Text("TIT2", U"t")}),
                     {{"TIT2", "t"}}});
    std::vector<uint8_t> zeroId = tagOf({id3Text("TIT2", U"t"), id3Text("TPE1", U"u")});
    // The second frame starts at 22: the tag header (10), the first frame's header (10) and its
    // payload, an encoding byte and 't' (2). Its four id bytes are cleared.
    std::memset(zeroId.data() + 10 + 10 + 2, 0, 4);
    cases.push_back({"zero frame id ends the frames", zeroId, {{"TIT2", "t"}}});
    std::vector<uint8_t> beyond = tagOf({id3Text("TIT2", U"t"), id3Text("TPE1", U"u")});
    // The second frame starts at 22 and its size field covers bytes 26 to 29, so this sets the
    // lowest size byte. The frame now claims 127 bytes where 2 follow.
    beyond[10 + 12 + 7] = 0x7F;
    cases.push_back({"frame beyond the tag ends the frames", beyond, {{"TIT2", "t"}}});
    std::vector<uint8_t> badDeflate = tagOf({id3Text("TIT2", U"t"), [] {
                                                 Id3TagFrame f = id3Text("TPE1", U"compressed text");
                                                 f.compressed = true;
                                                 return f;
                                             }()});
    // With no padding behind the frame, this byte lies in the four-byte checksum that closes a
    // zlib stream. The inflate then fails at its very end, and the frame must still not be
    // reported.
    badDeflate[badDeflate.size() - 3] ^= 0x55;
    cases.push_back({"failed inflate ends the frames", badDeflate, {{"TIT2", "t"}}});
    return cases;
}

TEST(ID3V2Frames, EdgeCases)
{
    for (const FrameCase& c : frameCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readFrames(c.tag, c.contentVersion), c.expected);
    }
}

TEST(ID3V2Frames, TextBufferGrowsOnlyWhenNeededAndHoldsTheWorstCase)
{
    // Six output bytes per input byte plus two, reused for smaller frames.
    const std::vector<uint8_t> tag =
        tagOf({id3Text("TIT2", std::u32string(100, U'\u00e9'), 0), id3Text("TPE1", U"ab")});
    ID3V2 reader;
    ASSERT_GT(reader.parseHeader(tag.data(), int32_t(tag.size())), 0);
    const char* id = nullptr;
    const char* text = nullptr;
    ASSERT_TRUE(reader.nextFrame(&id, &text, 10));
    // The payload is 101 bytes, the encoding byte and 100 characters, so the capacity is 608. The
    // count goes by payload size and not by the 200 bytes the text really needs.
    EXPECT_EQ(reader.textCapacity, 101 * 6 + 2);
    ASSERT_TRUE(reader.nextFrame(&id, &text, 10));
    // The second payload of 3 bytes would need 3 * 6 + 2 = 20, so the buffer of 608 stays as it
    // is.
    EXPECT_EQ(reader.textCapacity, 101 * 6 + 2);
    EXPECT_STREQ(text, "ab");
}

// ---------------------------------------------------------------- reads

TEST(ID3V2Reads, UnsynchronisedReadsDropInsertedBytes)
{
    // The size field says 20, so the tag is 30 bytes long. The body holds 12 bytes for the reads
    // below and 8 zeros for the check at the end of the tag.
    const uint8_t bytes[] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20, 0xFF, 0x00, 0xE0, 0xFF, 0x00, 0x00, 0x12, 0x34, 0xFF,
                             0x00, 0x56, 0x78, 0, 0, 0, 0, 0, 0, 0, 0};
    ID3V2 reader;
    ASSERT_EQ(reader.parseHeader(bytes, sizeof bytes), 30);
    uint8_t out[8] = {};
    // Six stored bytes, two of them dropped.
    EXPECT_EQ(reader.readBytes(6, out, true), 4);
    // FF 00 E0 FF 00 00 loses the zero after each FF. The last zero is kept, because the byte
    // before it was itself a dropped zero and not FF.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0xFF, 0xE0, 0xFF, 0x00}));
    EXPECT_EQ(reader.readInt(2, false), 0x1234u);
    // The plain read ended on 0x34, yet lastByte is 0: reads without unsynchronisation do not
    // leave their bytes in it.
    EXPECT_EQ(reader.lastByte, 0);
    EXPECT_EQ(reader.readBytes(1, nullptr, true), 1);
    EXPECT_EQ(reader.lastByte, 0xFF);
    // The FF came from the call before, so lastByte has to carry over for the 00 in front of 56 to
    // be dropped. readInt counts kept bytes, taking three stored ones here, while readBytes counts
    // stored bytes.
    EXPECT_EQ(reader.readInt(2, true), 0x5678u);
    // Reads stop at the end of the tag.
    EXPECT_EQ(reader.readBytes(100, nullptr, false), 8);
    EXPECT_EQ(reader.readBytes(1, out, false), 0);
}

TEST(ID3V2Reads, SyncsafeTakesSevenBitsPerByte)
{
    // The last byte is FF to show that the top bit is ignored: it adds the same seven ones as 7F,
    // which makes 28 ones in all.
    const uint8_t bytes[] = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 4, 0x7F, 0x7F, 0x7F, 0xFF};
    ID3V2 reader;
    ASSERT_EQ(reader.parseHeader(bytes, sizeof bytes), 14);
    EXPECT_EQ(reader.readSyncsafe(4), (1u << 28) - 1);
}

struct EncodeCase {
    uint32_t unit;
    std::vector<uint8_t> bytes;
};

// From the second case on, each unit is the largest for its length, so an off-by-one in a length
// limit shows. The last ones lie beyond Unicode; the six-byte form is the worst case that the text
// buffer is sized for.
TEST(ID3V2Reads, Utf8EncodeByLength)
{
    const EncodeCase cases[] = {
        {0x41, {0x41}},
        {0x7FF, {0xDF, 0xBF}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.unit);
        ID3V2 reader;
        char out[8] = {};
        // The returned pointer is one past the last byte written, and the comparison takes its
        // length from it rather than from a terminator.
        char* end = reader.utf8Encode(c.unit, out);
        EXPECT_EQ(std::vector<uint8_t>(out, end), c.bytes);
    }
}

TEST(ID3V2Reads, TrimTrailingSpaces)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  lead and trail \t\r\n ", "  lead and trail"}, {"none", "none"}, {" \t", ""}, {"", ""}};
    for (const auto& [input, expected] : cases) {
        std::string text = input;
        // The trim shortens the characters in place and the string object keeps its old size, so
        // the result has to be read as a C string.
        trimTrailingSpaces(text.data());
        EXPECT_STREQ(text.c_str(), expected);
    }
}

// ---------------------------------------------------------------- hostile tags

// The frames of a tag and the most the reader held while reading them.
size_t mostHeldWhileReading(const std::vector<uint8_t>& tag, FrameList* frames)
{
    ID3V2 reader;
    FrameList out;
    size_t held = 0;
    // The result is ignored on purpose: a tag that announces more than was given answers 0, and
    // its frames are still read.
    reader.parseHeader(tag.data(), int32_t(tag.size()));
    const char* id = nullptr;
    const char* text = nullptr;
    for (;;) {
        const bool more = reader.nextFrame(&id, &text, 10);
        // Measured before the loop can leave, so that memory taken for the frame that ends the
        // walk counts too. That frame is the one the size tests are about.
        held = std::max(held, reader.heldBytes());
        if (!more)
            break;
        out.emplace_back(id, text);
    }
    *frames = std::move(out);
    return held;
}

TEST(ID3V2Hostile, DeclaredDecompressedLengthIsBounded)
{
    // A 30-byte compressed frame declaring 4 GB: the frames end, the one
    // before stays, and nothing near the declared size is allocated.
    Id3TagFrame frame = rawFrame("TPE1", std::vector<uint8_t>(16, 'a'));
    frame.compressed = true;
    for (uint8_t version : {uint8_t(3), uint8_t(4)}) {
        SCOPED_TRACE(int(version));
        std::vector<uint8_t> tag = tagOf({id3Text("TIT2", U"before"), frame}, version);
        // The declared length follows the second frame's header: tag header (10), first frame with
        // "before" (10 + 1 + 6), second header (10), which gives offset 37.
        const size_t lengthAt = 10 + 17 + 10;
        // Version 2.4 stores this length with seven bits per byte, so 7F four times is its largest
        // value, 2^28 - 1. In 2.3 it is a plain 32-bit number, and FF four times gives 2^32 - 1.
        for (size_t i = 0; i < 4; ++i)
            tag[lengthAt + i] = version == 4 ? 0x7F : 0xFF;
        FrameList frames;
        EXPECT_LE(mostHeldWhileReading(tag, &frames), 4096u);
        EXPECT_EQ(frames, (FrameList{{"TIT2", "before"}}));
    }
}

TEST(ID3V2Hostile, HugeAnnouncedFrameOverAMegabyte)
{
    // The tag announces 2^28 - 1 bytes, a megabyte arrived, and its second
    // frame claims nearly all of the announced size: the first frame is
    // read, the cut one ends the frames, no capacity overflows.
    std::vector<uint8_t> tag = tagOf({id3Text("TIT2", U"first"), id3Text("TPE1", std::u32string(1 << 20, U'x'))});
    const uint32_t tagSize = (1u << 28) - 1;
    for (int i = 0; i < 4; ++i)
        tag[6 + i] = uint8_t((tagSize >> (7 * (3 - i))) & 0x7F);
    // Tag header (10), the first frame with "first" (10 + 1 + 5) and the second frame's id (4)
    // lead to its size field at 30.
    const size_t sizeAt = 10 + 16 + 4;
    // Ends one byte before the announced end of the tag, so the claim agrees with the tag header
    // and can be refused only by comparing it with the bytes that really arrived.
    const uint32_t frameSize = tagSize - 16 - 10 - 1;
    for (int i = 0; i < 4; ++i)
        tag[sizeAt + i] = uint8_t(frameSize >> (8 * (3 - i)));
    ID3V2 reader;
    EXPECT_EQ(reader.parseHeader(tag.data(), int32_t(tag.size())), 0);
    FrameList frames;
    EXPECT_LE(mostHeldWhileReading(tag, &frames), 4096u);
    EXPECT_EQ(frames, (FrameList{{"TIT2", "first"}}));
}

TEST(ID3V2Hostile, MegabyteTagsWithinATimeBound)
{
    // A 16 MB tag of 16 one-megabyte frames, and a million empty frames.
    std::vector<Id3TagFrame> large;
    for (int i = 0; i < 16; ++i)
        large.push_back(id3Text("TIT2", std::u32string((1 << 20) - 1, U'\u00ff'), 0));
    const std::vector<uint8_t> big = tagOf(large, 3, true);
    // Zero-size frames are passed over without being reported, so the reader has to cross all
    // million of them before it has a first frame to return.
    std::vector<Id3TagFrame> empty(1000000, rawFrame("TIT2", {}));
    empty.push_back(id3Text("TPE1", U"last"));
    const std::vector<uint8_t> many = tagOf(empty, 4);
    // The clock starts after both tags are built and counts this thread's CPU time, so neither the
    // writer nor other load on the machine uses up the bound.
    const double start = testsupport::threadCpuSeconds();
    const FrameList bigFrames = readFrames(big);
    const FrameList manyFrames = readFrames(many);
    const double spent = testsupport::threadCpuSeconds() - start;
    EXPECT_EQ(bigFrames.size(), 16u);
    EXPECT_EQ(manyFrames, (FrameList{{"TPE1", "last"}}));
    EXPECT_LT(spent, 2.0 * testsupport::kSanitizerSlowdown);
}

size_t fuzzIterations()
{
    // Setting the variable gives longer runs. Text without a leading number converts to 0, and the
    // loop then runs no iterations.
    const char* value = std::getenv("ZINTH_ID3_FUZZ_ITERATIONS");
    return value ? size_t(std::strtoul(value, nullptr, 10)) : 500;
}

// Each generated tag must first read back exactly; then it is damaged, and what is checked is that
// the walk ends and stays within its limits, not which frames it gives.
TEST(ID3V2Hostile, MutatedGeneratedTags)
{
    // The fixed seed repeats the same run. The walk below draws from this generator too, so a
    // reader that returns a different number of frames also changes the tags that come after.
    std::mt19937 random(179);
    const size_t iterations = fuzzIterations();
    for (size_t i = 0; i < iterations; ++i) {
        mediatest::GeneratedId3Tag tag = mediatest::generateId3Tag(random);
        ASSERT_EQ(readFrames(tag.bytes), tag.texts) << "unmutated tag " << i;
        std::vector<uint8_t> bytes = tag.bytes;
        const size_t mutations = 1 + random() % 8;
        for (size_t m = 0; m < mutations; ++m) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
            case 1: bytes[at] = uint8_t(random()); break;
            case 2: bytes[at] = (random() & 1) ? 0xFF : 0x00; break;
            // Cuts the tag at the chosen place but keeps at least one byte, since the next
            // mutation takes a remainder by the size.
            default: bytes.resize(std::max<size_t>(at, 1)); break;
            }
        }
        ID3V2 reader;
        // The result is not checked: the walk has to hold its limits after a refused header as
        // well.
        reader.parseHeader(bytes.data(), int32_t(bytes.size()));
        const char* id = nullptr;
        const char* text = nullptr;
        size_t frames = 0;
        // The content version changes from frame to frame, from 0 to 11, so both rules for frames
        // without text are met within one tag.
        while (reader.nextFrame(&id, &text, int32_t(random() % 12))) {
            // Compares addresses, not text: the id handed out is the reader's own frameId buffer.
            ASSERT_EQ(id, reader.frameId);
            ASSERT_LT(std::strlen(text), size_t(reader.textCapacity));
            // A reported frame takes at least 11 bytes, its header and one encoding byte. A walk
            // that stopped advancing would pass this bound and fail here instead of looping
            // forever.
            ASSERT_LE(++frames, bytes.size() / 11);
        }
        ASSERT_LE(reader.pos, int32_t(bytes.size()));
    }
}

} // namespace
} // namespace id3v2test
