// Concatenation: appends that write into a buffer's free room and answer a
// dependent string, appends that must allocate, the capacity steps, and the
// widths of the result.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/GCLayout.h"
#include "vm/values/strings/String.h"

#include <string>

namespace tolvane {
namespace {

class StringAppendTest : public CoreTest {
protected:
    String* appendLatin1(String* base, const char* chars)
    {
        // appendChars takes the address of the character pointer, so the pointer needs a variable
        // of its own. The count leaves out the terminating zero.
        const void* pointer = chars;
        return base->appendChars(nullptr, &pointer, static_cast<int32_t>(std::char_traits<char>::length(chars)),
                                 String::kWidth8);
    }
    String* appendUtf16(String* base, const char16_t* chars)
    {
        // The length passed on is in 16-bit units, not in bytes.
        const void* pointer = chars;
        return base->appendChars(nullptr, &pointer, static_cast<int32_t>(std::char_traits<char16_t>::length(chars)),
                                 String::kWidth16);
    }
    // The buffer behind a string.
    static const void* bufferOf(const String* string)
    {
        // A dependent string has no buffer of its own, and its chars() may point into the middle
        // of its master's. Going to the master makes two strings over one buffer compare equal.
        return string->isDependent() ? string->getMaster()->chars() : string->chars();
    }
};

TEST_F(StringAppendTest, AppendingToTheEmptyStringUsesTheCacheOrAFreshBufferOfThirtyTwo)
{
    // A single character comes from the table of one-character strings, compared by pointer; two
    // characters are the shortest append here that allocates.
    EXPECT_EQ(appendLatin1(core->emptyString, "a"), core->oneCharStrings['a']);
    String* ab = appendLatin1(core->emptyString, "ab");
    ASSERT_TRUE(ab->isDynamic());
    EXPECT_EQ(textOf(ab), u"ab");
    EXPECT_GE(ab->bufferCapacity(), String::kMinAppendCapacity);
    EXPECT_EQ(ab->charsLeft(), ab->bufferCapacity() - 2);
    EXPECT_EQ(ab->flags() & String::kSevenBit, 0u) << "an append sets no seven-bit mark";
}

TEST_F(StringAppendTest, AnAppendWritesIntoFreeRoomOnlyOnceBehindTheSameString)
{
    String* s = latin1("base");
    // Without at least one free character the next append would have to copy, and the checks for
    // writing in place would mean nothing.
    ASSERT_GE(s->charsLeft(), 1) << "the size class leaves room";
    const int32_t room = s->charsLeft();

    String* x = appendLatin1(s, "x");
    ASSERT_TRUE(x->isDependent());
    EXPECT_EQ(x->getMaster(), s);
    EXPECT_EQ(x->chars(), s->chars()) << "written into s's buffer";
    EXPECT_EQ(s->charsLeft(), room - 1);
    EXPECT_EQ(s->usedExtra(), 1);
    EXPECT_EQ(x->flags() & ~uint32_t{String::kWidthFlag}, String::kDependent << String::kKindShift)
        << "no marks, no room of its own";

    // The used part now extends beyond s: appending to s again must copy.
    String* y = appendLatin1(s, "y");
    // x already occupies the place right behind s. Writing there again would turn "basex" into
    // "basey", so y gets a buffer of its own.
    EXPECT_TRUE(y->isDynamic());
    EXPECT_NE(bufferOf(y), s->chars());
    EXPECT_EQ(textOf(s), u"base");
    EXPECT_EQ(textOf(x), u"basex");
    EXPECT_EQ(textOf(y), u"basey");

    // The newest string of the chain ends at the used part: it grows in place.
    String* xz = appendLatin1(x, "z");
    EXPECT_TRUE(xz->isDependent());
    // The master is s and not x: dependents refer straight to the owner of the buffer and do not
    // nest. x could grow because its end, 4 + 1 characters, is where the used part ends.
    EXPECT_EQ(xz->getMaster(), s);
    EXPECT_EQ(textOf(xz), u"basexz");
    EXPECT_EQ(textOf(x), u"basex") << "earlier strings keep their text";
}

TEST_F(StringAppendTest, AChainGrowsInPlaceUntilItsRoomIsSpentAndThenDoublesItsLength)
{
    String* chain = appendLatin1(core->emptyString, "ab");
    // The first length that no longer fits. With a capacity of 32, lengths up to 32 stay in place
    // and 33 must allocate.
    int32_t nextReallocation = chain->bufferCapacity() + 1;
    int reallocations = 0;
    while (chain->length() < 2000) {
        const void* previousBuffer = bufferOf(chain);
        const int32_t newLength = chain->length() + 1;
        chain = appendLatin1(chain, "c");
        ASSERT_EQ(chain->length(), newLength);
        if (newLength < nextReallocation) {
            ASSERT_TRUE(chain->isDependent()) << newLength;
            // The buffer is compared rather than the string, since each append answers a new
            // string object even when the characters stay where they are.
            ASSERT_EQ(bufferOf(chain), previousBuffer) << newLength;
            continue;
        }
        ASSERT_EQ(newLength, nextReallocation) << "the room was spent exactly";
        ASSERT_TRUE(chain->isDynamic()) << newLength;
        // Twice the new length, as the size class rounds it up.
        EXPECT_GE(chain->bufferCapacity(), 2 * newLength);
        EXPECT_LT(chain->bufferCapacity(), 2 * newLength + static_cast<int32_t>(Krgc::kBlockSize));
        nextReallocation = chain->bufferCapacity() + 1;
        ++reallocations;
    }
    // From a capacity of 32 and with no rounding, the buffer moves at lengths 33, 67, 135, 271,
    // 543 and 1087, six times before 2000. The range leaves room for what the size classes add.
    EXPECT_GE(reallocations, 5);
    EXPECT_LE(reallocations, 7) << "linear growth by doubling";
    EXPECT_EQ(textOf(chain), u"ab" + std::u16string(1998, u'c'));
}

TEST_F(StringAppendTest, TheFirstAllocationRoundsSmallLengthsToThirtyTwo)
{
    struct Case {
        int32_t newLength;
        int32_t minimumCapacity;
    };
    // Lengths below 32 get room for 32, and from 32 on the length is doubled. 31 and 32 sit on
    // either side of that step.
    for (Case c : {Case{31, 32}, {32, 64}, {3, 32}, {100, 200}}) {
        // A static string has no room: the append allocates.
        String* base = constant("ss");
        // The base already supplies two characters, so the tail makes up the rest of the wanted
        // length.
        const std::string tail(static_cast<size_t>(c.newLength - 2), 't');
        String* result = appendLatin1(base, tail.c_str());
        ASSERT_TRUE(result->isDynamic());
        EXPECT_EQ(result->length(), c.newLength);
        EXPECT_GE(result->bufferCapacity(), c.minimumCapacity) << c.newLength;
        EXPECT_LE(result->bufferCapacity(), c.minimumCapacity + 8) << "only the size class rounds up";
    }
}

TEST_F(StringAppendTest, TheRoomOfALargeAppendIsCapped)
{
    String* base = constant("x");
    // Doubling alone would leave about 4.5 million free characters behind this text; the checks
    // below expect only the capped room, less than one block above kMaxAppendRoom.
    const std::string tail(4500000, 'y');
    String* result = appendLatin1(base, tail.c_str());
    EXPECT_EQ(result->length(), 4500001);
    EXPECT_GE(result->charsLeft(), String::kMaxAppendRoom);
    EXPECT_LT(result->charsLeft(), String::kMaxAppendRoom + static_cast<int32_t>(Krgc::kBlockSize))
        << "the cap, rounded up to whole pages";
}

TEST_F(StringAppendTest, WidthsOfAppendsDecideBetweenPlaceAndCopy)
{
    // 8-bit characters go into a 16-bit buffer in place, widened.
    String* wide = utf16(u"\u0100w");
    ASSERT_GE(wide->charsLeft(), 2);
    String* mixed = appendLatin1(wide, "n\xE9");
    EXPECT_TRUE(mixed->isDependent());
    EXPECT_EQ(mixed->width(), String::kWidth16);
    EXPECT_EQ(textOf(mixed), u"\u0100wn\u00E9");

    // 16-bit characters never go into an 8-bit buffer.
    String* narrow = latin1("ab");
    ASSERT_GE(narrow->charsLeft(), 2);
    String* widened = appendUtf16(narrow, u"\u0101c");
    EXPECT_TRUE(widened->isDynamic());
    EXPECT_EQ(widened->width(), String::kWidth16);
    EXPECT_EQ(textOf(widened), u"ab\u0101c");
    // The copy leaves the narrow string's free room untouched, as if the append had not happened.
    EXPECT_EQ(narrow->usedExtra(), 0) << "nothing was written behind the 8-bit string";
}

TEST_F(StringAppendTest, AppendAndConcatOfEmptyOperands)
{
    String* s = latin1("text");
    String* empty = core->emptyString;
    // These compare pointers: with one side null or empty the other operand itself is the answer,
    // not a copy.
    EXPECT_EQ(s->append(nullptr), s);
    EXPECT_EQ(s->append(empty), s);
    EXPECT_EQ(String::concat(nullptr, s), s);
    EXPECT_EQ(String::concat(empty, s), s);
    EXPECT_EQ(textOf(String::concat(s, latin1("more"))), u"textmore");
    // The characters being read belong to the very string that is extended, so the append must
    // read them correctly while it writes.
    EXPECT_EQ(textOf(s->append(s)), u"texttext") << "a string appended to itself";
    // With a count of 0 the null character pointer must not be read.
    const void* none = nullptr;
    EXPECT_EQ(s->appendChars(nullptr, &none, 0, String::kWidth8), s);
}

TEST_F(StringAppendTest, AppendedTextSurvivesCollectionsThroughTheMaster)
{
    String* chain = latin1("head");
    for (int i = 0; i < 200; ++i)
        chain = appendLatin1(chain, "-link");
    // The chain is 4 + 200 * 5 = 1004 characters long, so this takes the last link, from 999 to
    // 1004, as a dependent string.
    String* tail = chain->substringByIndex(chain->length() - 5, chain->length());
    // Gives up the test's own reference to the chain, leaving the tail to keep the buffer alive.
    chain = nullptr;
    collect();
    collect();
    std::u16string expected = u"head";
    for (int i = 0; i < 200; ++i)
        expected += u"-link";
    EXPECT_EQ(textOf(tail), u"-link");
    ASSERT_TRUE(tail->isDependent());
    // Only the first four characters are compared, because the master keeps the length it had when
    // its buffer was allocated, while later links were written behind it.
    EXPECT_EQ(textOf(tail->getMaster()).substr(0, 4), u"head") << "the master lives while a dependent does";
}

}  // namespace
}  // namespace tolvane
