// The position cache of a subject: string indices and byte offsets in both
// directions over ASCII, two- and three-byte characters, surrogate pairs and
// a broken pair, walking forward, back to the anchor and back to the start.
#include "RegExpFixture.h"

#include "vm/values/regexp/RegExpSubject.h"
#include "vm/values/strings/StringCreation.h"
#include "vm/values/strings/UtfConversion.h"

#include <vector>

namespace tolvane {
namespace {

class RegExpSubjectTest : public RegExpFixture {};

TEST_F(RegExpSubjectTest, IndicesAndOffsetsConvertBothWays)
{
    // a é € U+1F600 (pair) <high surrogate + b: one U+FFFD> c
    const char16_t units[] = {u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD800, u'b', u'c', 0};
    RegExpSubject subject(utf16(units));
    ASSERT_FALSE(subject.isPureAscii());
    ASSERT_EQ(subject.length(), 1 + 2 + 3 + 4 + 3 + 1);
    struct Point {
        int32_t index;
        int32_t byte;
    };
    const Point points[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {7, 13}, {8, 14}};
    // Forward, then backward (each conversion behind the last).
    for (const Point& p : points) {
        EXPECT_EQ(subject.indexOfByte(p.byte), p.index) << p.byte;
        EXPECT_EQ(subject.byteOfIndex(p.index), p.byte) << p.index;
    }
    for (int i = 6; i >= 0; --i) {
        EXPECT_EQ(subject.indexOfByte(points[i].byte), points[i].index) << points[i].byte;
        EXPECT_EQ(subject.byteOfIndex(points[i].index), points[i].byte) << points[i].index;
    }
    // Behind the cache but after the anchor: walked from the anchor.
    subject.anchor(6);
    EXPECT_EQ(subject.indexOfByte(13), 7);
    EXPECT_EQ(subject.indexOfByte(10), 5);
    EXPECT_EQ(subject.byteOfIndex(3), 6);
    EXPECT_EQ(subject.byteOfIndex(1), 1) << "before the anchor: from the start";
    EXPECT_EQ(subject.byteOfIndex(99), 14) << "never past the end";
    EXPECT_EQ(text(subject.piece(6, 13)), "\\uD83D\\uDE00\\uD800b");
}

// Every character boundary of an 8-bit (Latin) and a 16-bit subject, in an
// order that jumps back and forth, with anchors set in a row before the next
// conversion (only the last one counts) and anchors behind the cache; the
// byte offset of each index is what the encoder writes for the units before it.
TEST_F(RegExpSubjectTest, ConversionsInAnyOrderAgreeWithTheEncoder)
{
    const char16_t latin[] = {u'x', 0xE9, 0xDF, u'1', 0xFE, u'y', 0};
    const char16_t wide[] = {0x4E2D, u'a', 0xD83D, 0xDE00, 0xE9, u'b', 0x20AC, 0};
    struct Case {
        const char16_t* units;
        int32_t width;
    };
    for (const Case& c : {Case{latin, String::kWidth8}, Case{wide, String::kWidth16}}) {
        const char16_t* units = c.units;
        const std::u16string_view view(units);
        String* string = newStringFromUtf16Ex(core, reinterpret_cast<const uint16_t*>(view.data()),
                                              static_cast<int32_t>(view.size()), c.width, false, false);
        ASSERT_EQ(string->is8Bit(), c.width == String::kWidth8);
        RegExpSubject subject(string);
        ASSERT_FALSE(subject.isPureAscii());
        std::vector<int32_t> boundaries;
        std::vector<int32_t> offsets;
        std::vector<uint16_t> copy(units, units + string->length());
        for (int32_t i = 0; i <= string->length(); ++i) {
            if (i < string->length() && copy[i] >= 0xDC00 && copy[i] <= 0xDFFF)
                continue;
            boundaries.push_back(i);
            offsets.push_back(utf16ToUtf8(copy.data(), i, nullptr, 0));
        }
        const size_t n = boundaries.size();
        for (size_t step = 0; step < 3 * n; ++step) {
            const size_t k = (step * 5 + 3) % n;
            if (step % 4 == 1) {
                subject.anchor(offsets[(k + 2) % n]);
                subject.anchor(offsets[k / 2]);
            }
            EXPECT_EQ(subject.indexOfByte(offsets[k]), boundaries[k]) << offsets[k];
            EXPECT_EQ(subject.byteOfIndex(boundaries[(k + 1) % n]), offsets[(k + 1) % n]) << boundaries[(k + 1) % n];
        }
        EXPECT_EQ(subject.indexOfByte(subject.length() + 5), string->length()) << "never past the end";
    }
}

TEST_F(RegExpSubjectTest, PureAsciiSubjectsNeedNoWalk)
{
    RegExpSubject subject(utf8("hello"));
    EXPECT_TRUE(subject.isPureAscii());
    EXPECT_EQ(subject.indexOfByte(4), 4);
    EXPECT_EQ(subject.byteOfIndex(2), 2);
    EXPECT_TRUE(subject.piece(1, 4)->isDependent());
    EXPECT_EQ(text(subject.piece(1, 4)), "ell");
}

}  // namespace
}  // namespace tolvane
