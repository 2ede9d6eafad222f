// The big-endian buffer: overrun rules, tag headers, strings and growth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/classic/serialize/WKDataParser.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Copies only the written length, not the capacity, so spare room in the buffer never enters a
// comparison.
std::vector<uint8_t> bytesOf(const WKDataParser& writer)
{
    return std::vector<uint8_t>(writer.buffer(), writer.buffer() + writer.length());
}

// Takes ownership of a string from readString and frees it after copying. A null turns into
// "<null>", so the tests can tell it from an empty string.
std::string takeString(char* text)
{
    std::string out = text ? text : "<null>";
    Krgc::systemFree(text);
    return out;
}

// A read that doesn't fit gives 0, not the part that was there, and still moves the position by
// its full width: 4 after the U32 over three bytes, then 5. A caller can thus do several reads and
// check the flag once.
TEST(DataParserReads, OverrunSetsTheFlagYieldsZeroAndStillAdvances)
{
    const uint8_t bytes[3] = {1, 2, 3};
    WKDataParser reader(bytes, 3);
    EXPECT_EQ(reader.readU32(), 0u);
    EXPECT_TRUE(reader.error());
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_EQ(reader.readU8(), 0u);
    EXPECT_EQ(reader.position(), 5u);
}

TEST(DataParserReads, U64AndDoubleAreHighWordFirst)
{
    const uint8_t bytes[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 1};
    WKDataParser reader(bytes, 8);
    EXPECT_EQ(reader.readU64(), 0x3FF0000000000001ull);
    EXPECT_FALSE(reader.error());
    WKDataParser writer;
    writer.writeDouble(1.0);
    EXPECT_EQ(bytesOf(writer), (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    writer.writeU64(0x0102030405060708ull);
    EXPECT_EQ(writer.length(), 16u);
    EXPECT_EQ(writer.buffer()[8], 1);
    EXPECT_EQ(writer.buffer()[15], 8);
}

struct TagHeaderRow {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
    uint32_t length;  // expected when the code is not -1
    bool error;
};

TEST(DataParserReads, TagHeaders)
{
    // A tag word is the code times 64 plus a 6-bit length: 0x0085 is 2 * 64 + 5. The length 63, as
    // in 0x00BF, says that a 32-bit length follows. If that one is cut short the code is still
    // returned, with the error set.
    const TagHeaderRow rows[] = {
        {"short", {0x00, 0x85}, 2, 5, false},
        {"long", {0x00, 0xBF, 0x00, 0x00, 0x01, 0x00}, 2, 256, false},
        {"long length cut short", {0x00, 0xBF, 0x00, 0x00}, 2, 0, true},
        {"word cut short", {0x00}, -1, 0, true},
        {"largest code", {0xFF, 0xC1}, 1023, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WKDataParser reader(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        // A marker value: when the header answers -1, the caller's length must be left untouched.
        uint32_t length = 0xDEAD;
        EXPECT_EQ(reader.readTagHeader(&length), row.code);
        EXPECT_EQ(reader.error(), row.error);
        if (row.code == -1) {
            EXPECT_EQ(length, 0xDEADu);
        } else if (!row.error) {
            EXPECT_EQ(length, row.length);
        }
    }
    // A flag set before the header answers -1 as well.
    const uint8_t ok[2] = {0x00, 0x85};
    WKDataParser reader(ok, 2);
    reader.setError();
    uint32_t length = 7;
    EXPECT_EQ(reader.readTagHeader(&length), -1);
    EXPECT_EQ(length, 7u);
}

struct StringRow {
    const char* name;
    std::vector<uint8_t> bytes;
    int type;
    std::string text;
    bool error;
    uint32_t position;
};

TEST(DataParserReads, Strings)
{
    // An overrun still advances by the claimed length, so the short one ends at 2 + 5 = 7 and the
    // long one at 4 + 9 = 13. A length with the top bit set is refused before it moves anything,
    // leaving 4. Failed reads return an empty string, not null.
    const StringRow rows[] = {
        {"short", {0x00, 0x03, 'a', 'b', 'c'}, WKDataParser::kShortString, "abc", false, 5},
        {"short overrun", {0x00, 0x05, 'a'}, WKDataParser::kShortString, "", true, 7},
        {"long", {0, 0, 0, 2, 'h', 'i'}, WKDataParser::kLongString, "hi", false, 6},
        {"long overrun", {0, 0, 0, 9, 'h'}, WKDataParser::kLongString, "", true, 13},
        {"long negative", {0x80, 0, 0, 0, 'h'}, WKDataParser::kLongString, "", true, 4},
        {"empty", {0x00, 0x00}, WKDataParser::kShortString, "", false, 2},
        {"length itself cut", {0x00}, WKDataParser::kShortString, "", true, 2},
        {"other type takes 32 bits", {0, 0, 0, 1, 'z'}, 5, "z", false, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WKDataParser reader(row.bytes.data(), static_cast<uint32_t>(row.bytes.size()));
        EXPECT_EQ(takeString(reader.readString(row.type)), row.text);
        EXPECT_EQ(reader.error(), row.error);
        EXPECT_EQ(reader.position(), row.position);
    }
}

TEST(DataParserWrites, StringsAndTags)
{
    WKDataParser shortForm;
    shortForm.writeString("abc", WKDataParser::kShortString);
    EXPECT_EQ(bytesOf(shortForm), (std::vector<uint8_t>{0x00, 0x03, 'a', 'b', 'c'}));
    WKDataParser longForm;
    longForm.writeString("abc", WKDataParser::kLongString);
    EXPECT_EQ(bytesOf(longForm), (std::vector<uint8_t>{0, 0, 0, 3, 'a', 'b', 'c'}));
    WKDataParser otherType;
    // Writing is stricter than reading here: an unknown type writes nothing at all, while
    // readString treats it as having a 32-bit length.
    otherType.writeString("abc", 5);
    EXPECT_EQ(otherType.length(), 0u);

    WKDataParser tagged;
    // The flag forces the long form, whose length is filled in by endTag: 300 is 0x012C. Two bytes
    // of tag word, four of length and the body make 306.
    tagged.beginTag(2, true);
    std::vector<uint8_t> body(300, 0x11);
    tagged.writeBytes(body.data(), 300);
    tagged.endTag();
    const auto out = bytesOf(tagged);
    ASSERT_EQ(out.size(), 306u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6),
              (std::vector<uint8_t>{0x00, 0xBF, 0x00, 0x00, 0x01, 0x2C}));
    EXPECT_EQ(tagged.openTagCode(), 0);

    WKDataParser small;
    // Without the flag the one-byte body fits the short form: 5 * 64 + 1 = 0x0141.
    small.beginTag(5, false);
    small.writeU8(9);
    small.endTag();
    EXPECT_EQ(bytesOf(small), (std::vector<uint8_t>{0x01, 0x41, 9}));
    // The written tags read back.
    WKDataParser reader(out.data(), static_cast<uint32_t>(out.size()));
    uint32_t length = 0;
    EXPECT_EQ(reader.readTagHeader(&length), 2);
    EXPECT_EQ(length, 300u);
}

TEST(DataParserWrites, GrowthRule)
{
    WKDataParser first;
    first.writeU8(1);
    EXPECT_EQ(first.capacity(), 256u);

    // Byte by byte: 256, 512, ... 65536; then one more.
    WKDataParser doubling;
    std::vector<uint8_t> block(65536, 7);
    for (int i = 0; i < 65536; ++i)
        doubling.writeU8(7);
    ASSERT_EQ(doubling.capacity(), 65536u);
    doubling.writeU8(1);
    EXPECT_EQ(doubling.capacity(), 131072u);
    // Fills the buffer to the last byte without growing it, so that the next single byte shows the
    // step from 131072: 65536 more, no longer a doubling.
    doubling.writeBytes(block.data(), 131072 - doubling.length());
    ASSERT_EQ(doubling.capacity(), 131072u);
    doubling.writeU8(1);
    EXPECT_EQ(doubling.capacity(), 196608u);
    // The last byte of the first 65536 must survive both later growths.
    EXPECT_EQ(doubling.buffer()[65535], 7);

    WKDataParser big;
    std::vector<uint8_t> large(100000, 3);
    // A single large write into an empty buffer gets its own size plus 1024, not a power of two.
    big.writeBytes(large.data(), 100000);
    EXPECT_EQ(big.capacity(), 101024u);
    EXPECT_EQ(big.length(), 100000u);
}

// A reservation sizes the buffer once, keeps what was written, and leaves
// later growth to the rule above; a reader or an impossible size gets none.
TEST(DataParserWrites, ReserveTakesTheRoomOnce)
{
    WKDataParser w;
    for (uint8_t i = 0; i < 10; ++i)
        w.writeU8(i);
    // The room is counted from what is written, not from the capacity: 10 + 1000 = 1010.
    ASSERT_TRUE(w.reserve(1000));
    EXPECT_EQ(w.capacity(), 1010u);
    for (uint8_t i = 0; i < 10; ++i)
        EXPECT_EQ(w.buffer()[i], i) << int(i);
    std::vector<uint8_t> block(1000, 5);
    w.writeBytes(block.data(), 1000);
    EXPECT_EQ(w.capacity(), 1010u);  // filled exactly, no growth
    // The buffer is full here, yet asking for no room succeeds and doesn't grow it.
    EXPECT_TRUE(w.reserve(0));
    EXPECT_EQ(w.capacity(), 1010u);
    w.writeU32(0x01020304);
    EXPECT_EQ(w.capacity(), 2020u);  // past the room: doubling again
    EXPECT_EQ(w.length(), 1014u);
    EXPECT_EQ(w.buffer()[1009], 5);
    EXPECT_EQ(w.buffer()[1013], 4);

    // Room already there: nothing moves.
    const uint8_t* before = w.buffer();
    EXPECT_TRUE(w.reserve(100));
    EXPECT_EQ(w.buffer(), before);
    // Beyond the largest position: refused, the writer unchanged.
    EXPECT_FALSE(w.reserve(0xFFFFFFFFu));
    EXPECT_EQ(w.capacity(), 2020u);
    EXPECT_EQ(w.length(), 1014u);
    EXPECT_FALSE(w.error());

    const uint8_t bytes[4] = {1, 2, 3, 4};
    WKDataParser reader(bytes, 4);
    // A refused reservation mustn't disturb the reader: the next read still starts at the first
    // byte and gets all four.
    EXPECT_FALSE(reader.reserve(16));
    EXPECT_EQ(reader.readU32(), 0x01020304u);
}

TEST(DataParserWrites, ReaderRefusesWritesAndInitFormsReset)
{
    const uint8_t bytes[2] = {1, 2};
    WKDataParser parser(bytes, 2);
    // A write on a reader only sets the error. Either init call then switches the same object to
    // the other mode, and initWriter also clears the flag.
    parser.writeU8(5);
    EXPECT_TRUE(parser.error());
    parser.initWriter();
    EXPECT_FALSE(parser.error());
    parser.writeU16(0x0102);
    EXPECT_EQ(parser.length(), 2u);
    parser.initReader(bytes, 2);
    EXPECT_FALSE(parser.isWriting());
    EXPECT_EQ(parser.readU16(), 0x0102u);
}

// Random and large inputs: every reader ends within bounds, never reads
// outside the bytes (checked under the address sanitizer), and a megabyte of
// bytes costs little time.
TEST(DataParserHostile, RandomBytesAndMegabyteLengths)
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(180);
    const double start = testsupport::threadCpuSeconds();
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bytes(random() % 64);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        WKDataParser reader(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Sixteen reads over at most 63 bytes often run past the end, so reads after an error are
        // exercised too. Strings are freed whether or not the read failed.
        for (int step = 0; step < 16; ++step) {
            uint32_t length = 0;
            switch (random() % 7) {
            case 0: reader.readU8(); break;
            case 1: reader.readU16(); break;
            case 2: reader.readU32(); break;
            case 3: reader.readU64(); break;
            case 4: reader.readTagHeader(&length); break;
            case 5: Krgc::systemFree(reader.readString(WKDataParser::kShortString)); break;
            default: Krgc::systemFree(reader.readString(WKDataParser::kLongString)); break;
            }
        }
    }
    // A megabyte string claimed and present, and a 2 GB one claimed over 1 MB.
    std::vector<uint8_t> mega(4 + (1u << 20), 'x');
    // The length 0x00100000 is 1 << 20, exactly the bytes that follow. None of them is zero, so
    // strlen also shows that readString ends its copy with a terminator.
    mega[0] = 0x00, mega[1] = 0x10, mega[2] = 0x00, mega[3] = 0x00;
    WKDataParser whole(mega.data(), static_cast<uint32_t>(mega.size()));
    char* text = whole.readString(WKDataParser::kLongString);
    EXPECT_EQ(std::strlen(text), 1u << 20);
    Krgc::systemFree(text);
    EXPECT_FALSE(whole.error());
    // The length becomes 0x7F100000, still positive as a signed number, so it must be refused for
    // passing the end and not for its sign.
    mega[0] = 0x7F;
    WKDataParser claimed(mega.data(), static_cast<uint32_t>(mega.size()));
    EXPECT_EQ(takeString(claimed.readString(WKDataParser::kLongString)), "");
    EXPECT_TRUE(claimed.error());
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 2.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
