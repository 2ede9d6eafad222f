// The position cache of a subject: string indices and byte offsets in both
// directions over ASCII, two- and three-byte characters, surrogate pairs and
// a broken pair, walking forward, back to the anchor and back to the start.
#include "RegExpFixture.h"

#include "vm/values/regexp/RegExpSubject.h"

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
