// Substrings of a master, their detaching, strings that are given buffers of
// their own, and the lifetime of masters across collections.
#include "tests/support/vmcore/CoreTest.h"

#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

#include <string>

namespace tolvane {
namespace {

// Checks when a substring shares the characters of its master and when it gets a buffer of its
// own. The early tests compare addresses, widths and offsets to show the sharing; the middle ones
// call detachFromMaster and makeDynamicIfWithin and look at the kind of string that results. The
// last two run collections and ask weak references whether a string is still there, so whatever
// they expect to survive has to be held from a registered root.
class StringSubstringTest : public CoreTest {};

TEST_F(StringSubstringTest, SubstringsAnswerCachedStringsTheStringItselfOrADependent)
{
    String* s = latin1("substring");
    EXPECT_EQ(s->substringByIndex(3, 3), core->emptyString);
    EXPECT_EQ(s->substringByIndex(5, 2), core->emptyString);
    EXPECT_EQ(s->substringByIndex(0, s->length()), s);
    EXPECT_EQ(s->substringByIndex(-4, 100), s) << "indices are clamped";
    // Index 3 of "substring" is its second s; a single ASCII character answers the core's shared
    // string, so the comparison is by address.
    EXPECT_EQ(s->substringByIndex(3, 4), core->oneCharStrings['s']);

    String* wide = utf16(u"\u0100\u00E9x");
    String* latinChar = wide->substringByIndex(1, 2);
    EXPECT_TRUE(latinChar->isDependent()) << "only ASCII characters are cached";
    // U+00E9 would fit in 8 bits, but the dependent reads its master's buffer, which U+0100 made
    // 16 bits wide.
    EXPECT_EQ(latinChar->width(), String::kWidth16);
    EXPECT_EQ(wide->substringByIndex(2, 3), core->oneCharStrings['x']);

    String* middle = s->substringByIndex(-2, 6);
    EXPECT_EQ(textOf(middle), u"substr");
    String* inner = middle->substringByIndex(2, 5);
    EXPECT_EQ(textOf(inner), u"bst");
    EXPECT_EQ(inner->getMaster(), s) << "a substring of a substring refers to the first master";
    // The start -2 was clamped to 0, so index 2 in middle is also offset 2 in s, and the three
    // characters from there are b, s and t.
    EXPECT_EQ(inner->characterOffset(), 2);
}

TEST_F(StringSubstringTest, ASubstringTakesItsMastersWidthAndSevenBitMark)
{
    static const uint8_t kAscii[] = "seven bit text";
    String* marked = decodeUtf8ToString(core, kAscii, -1, String::kAutoWidth, true, true);
    ASSERT_TRUE(marked->isSevenBit());
    String* part = marked->substringByIndex(0, 5);
    EXPECT_TRUE(part->isSevenBit());
    EXPECT_TRUE(part->getMaster()->isStatic()) << "a static master is shared too";
    // The part starts at index 0, so a shared buffer means exactly the address of kAscii; a copy
    // would lie elsewhere.
    EXPECT_EQ(part->chars(), static_cast<const void*>(kAscii));
    // The mark is not worked out from the characters: "la" is pure ASCII and still has none,
    // because its master has none.
    EXPECT_FALSE(latin1("plain")->substringByIndex(1, 3)->isSevenBit());
}

TEST_F(StringSubstringTest, DetachingCopiesOnlyWhenTheMasterIsClearlyLonger)
{
    struct Case {
        // 0 means 8 bits and 1 means 16, so 1 << width is the number of bytes in a character.
        int32_t width;
        int32_t masterLength;
        int32_t keep;
        // With 8 bits, 40 - 15 leaves 25 unused bytes and detaches, while 40 - 16 leaves 24 and
        // does not. With 16 bits, 13 unused characters are 26 bytes and 12 are 24.
        bool detaches;
    };
    // 24 unused bytes keep the master: 24 characters of 8 bits, 12 of 16.
    for (Case c : {Case{0, 40, 15, true}, {0, 40, 16, false}, {1, 40, 27, true}, {1, 40, 28, false},
                   {0, 5, 2, false}}) {
        const std::u16string source(static_cast<size_t>(c.masterLength), u'm');
        String* master = c.width ? utf16(source) : latin1(std::string(source.begin(), source.end()));
        String* part = master->substringByIndex(1, 1 + c.keep);
        ASSERT_TRUE(part->isDependent());
        // Read after the part was made, so the count includes the part's own reference, the one
        // that detaching must give back.
        const uint32_t countBefore = master->refCount();
        part->detachFromMaster();
        EXPECT_EQ(part->isDynamic(), c.detaches) << c.width << " " << c.keep;
        EXPECT_EQ(part->isDependent(), !c.detaches);
        EXPECT_EQ(textOf(part), std::u16string(static_cast<size_t>(c.keep), u'm'));
        if (c.detaches) {
            EXPECT_EQ(master->refCount(), countBefore - 1) << "the master is released";
            // The part began at character 1 of the master, which is 1 << width bytes into its
            // buffer; any other address shows that the text was copied.
            EXPECT_NE(part->chars(), static_cast<const void*>(master->chars8() + (1 << c.width)));
            EXPECT_EQ(part->charsLeft(), 0);
            EXPECT_EQ(part->width(), c.width);
        }
    }
    String* owner = latin1("owner");
    owner->detachFromMaster();
    EXPECT_TRUE(owner->isDynamic()) << "only dependent strings detach";
}

TEST_F(StringSubstringTest, MakeDynamicIfWithinCopiesStaticTextInsideTheRangeAndEveryDependent)
{
    static const char kBlock[] = "pool of constant text and more";
    String* inside = newStringFromLatin1(core, kBlock + 8, 8, String::kWidth8, true);
    String* outside = newStringFromLatin1(core, kBlock, 7, String::kWidth8, true);
    ASSERT_TRUE(inside->isStatic());
    ASSERT_TRUE(outside->isStatic());
    // The dependent covers characters outside the range: it is copied too.
    String* dependent = outside->substringByIndex(0, 4);
    String* dynamic = latin1("dynamic");
    const void* dynamicChars = dynamic->chars();

    for (String* string : {inside, outside, dependent, dynamic})
        string->makeDynamicIfWithin(kBlock + 8, sizeof kBlock - 8);
    EXPECT_TRUE(inside->isDynamic());
    EXPECT_NE(inside->chars(), static_cast<const void*>(kBlock + 8));
    EXPECT_EQ(textOf(inside), u"constant");
    EXPECT_TRUE(outside->isStatic()) << "below the range";
    EXPECT_TRUE(dependent->isDynamic());
    // The dependent's text "pool" lies before the range, yet it now owns a copy and has let go of
    // its master.
    EXPECT_EQ(dependent->getMaster(), nullptr);
    EXPECT_EQ(textOf(dependent), u"pool");
    EXPECT_EQ(dynamic->chars(), dynamicChars) << "a dynamic string keeps its buffer";
    // Just past the end of the range.
    String* after = newStringFromLatin1(core, kBlock + 16, 4, String::kWidth8, true);
    // The range covers offsets 8 to 15 and its end is exclusive, so text that starts at offset 16
    // stays static.
    after->makeDynamicIfWithin(kBlock + 8, 8);
    EXPECT_TRUE(after->isStatic());
}

// Whether the object behind a weak reference has been collected. (The weak
// reference itself is a heap object: the tests keep it in a root.)
bool collected(Krgc::GCWeakRef* ref)
{
    return ref->peek() == nullptr;
}

TEST_F(StringSubstringTest, ADependentKeepsItsMasterAliveAndFreesItWhenDetached)
{
    // Held by a counted reference in a root: the reap of zero counts and the
    // collection both see it.
    RCPtr<String*> part;
    Krgc::GCRoot root(gc, &part, sizeof part);
    Krgc::GCWeakRef* masterRef;
    Krgc::GCRoot refRoot(gc, &masterRef, sizeof masterRef);
    {
        // The text has 50 characters and the part uses 6, so 44 bytes are unused: enough for the
        // later detach to copy instead of keeping the master.
        String* master = latin1("a master text that is clearly longer than its part");
        masterRef = gc->weakRefFor(master);
        part = master->substringByIndex(2, 8);
    }
    collectIgnoringStack();
    ASSERT_FALSE(collected(masterRef)) << "held by the dependent's counted reference";
    EXPECT_EQ(textOf(part), u"master");

    part->detachFromMaster();
    ASSERT_TRUE(part->isDynamic());
    collectIgnoringStack();
    EXPECT_TRUE(collected(masterRef)) << "nothing refers to the master any more";
    EXPECT_EQ(textOf(part), u"master");
}

TEST_F(StringSubstringTest, StringsWithoutCountedReferencesAreReclaimed)
{
    RCPtr<String*> kept = latin1("kept");
    Krgc::GCRoot root(gc, &kept, sizeof kept);
    // Both strings are watched in the same way; the only difference is the counted reference that
    // kept holds on the first.
    Krgc::GCWeakRef* refs[] = {gc->weakRefFor(kept), gc->weakRefFor(latin1("dropped"))};
    Krgc::GCRoot refRoot(gc, refs, sizeof refs);
    Krgc::GCWeakRef* keptRef = refs[0];
    Krgc::GCWeakRef* droppedRef = refs[1];
    collectIgnoringStack();
    EXPECT_FALSE(collected(keptRef));
    EXPECT_TRUE(collected(droppedRef));
    EXPECT_TRUE(kept->equalsLatin1("kept"));
}

}  // namespace
}  // namespace tolvane
