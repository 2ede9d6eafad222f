// The string intern table: one string per text, the entry points for every
// kind of text, the hash and probe start, the loads at which the table grows
// or is cleaned, deleted slots left by collections and their reuse.
#include "tests/support/vmcore/AvmCoreTest.h"

#include "vm/gc/GCRoot.h"
#include "vm/values/strings/StringNumbers.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using Krgc::GC;

// These tests drive the string interning of a live core and read its table directly: the slots,
// the capacity and the counts of live strings and deleted markers. The fixture lays a fixed array
// under a collector root, so a string passed to keep() outlives collections that ignore the stack,
// while one that is merely interned can be collected. A serial number shared by the helpers gives
// each generated text a new ending. The growth test builds on both: it fills the table with kept
// and unkept strings, collects to turn the unkept ones into deleted markers, and then watches what
// the next lookup does.
class StringInterningTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        // SetUp can run more than once on one fixture object, so pointers from the previous core
        // must be gone before the new collector gets the array as a root. m_serial is left
        // running, which keeps later texts distinct as well.
        m_kept.fill(nullptr);
        m_keptCount = 0;
        // The root spans the whole array, so keep() just stores a pointer; slots not yet used hold
        // null.
        m_root = new Krgc::GCRoot(gc, m_kept.data(), sizeof m_kept);
    }
    void TearDown() override
    {
        // The root was made with gc, so it goes before the base class tears down, the reverse of
        // the order in SetUp.
        delete m_root;
        AvmCoreTest::TearDown();
    }

    // Keeps a string through collections that ignore the stack.
    String* keep(String* string)
    {
        // at() throws once the array is full, so a string can't be stored outside the range the
        // root covers.
        m_kept.at(m_keptCount++) = string;
        return string;
    }

    // Interns distinct texts that nothing else refers to.
    void internGarbage(int count)
    {
        // The results are dropped on purpose: the next collection that ignores the stack turns
        // these entries into deleted markers.
        for (int i = 0; i < count; ++i)
            intern("garbage " + std::to_string(m_serial++));
    }
    // Interns distinct texts kept in the root until stringCount is live.
    void internKeptUntil(int32_t live)
    {
        // Each new text raises stringCount by one, so the loop stops exactly at the wanted number.
        // It does nothing when that many strings are live already, and a repeated text would not
        // bring it closer to its end.
        while (core->stringCount < live)
            keep(intern("kept " + std::to_string(m_serial++)));
    }

    // Answers the text without interning it, so that a lookup for it has to miss.
    std::string freshText() { return "fresh " + std::to_string(m_serial++); }

private:
    static constexpr size_t kMaxKept = 1024;
    std::array<String*, kMaxKept> m_kept{};
    size_t m_keptCount = 0;
    int m_serial = 0;
    Krgc::GCRoot* m_root = nullptr;
};

// The hash of the table, computed here from its definition:
// h = (h >> 28) ^ (h << 4) ^ c on signed 32-bit words.
uint32_t textHash(std::u16string_view text)
{
    int32_t hash = 0;
    // For "ab" the first step gives 97 and the second (97 << 4) ^ 98 = 1650. The right shift works
    // on the signed word, so a set top bit spreads ones through the upper bits; the left shift
    // works on the unsigned word, where overflow is defined.
    for (char16_t c : text)
        hash = (hash >> 28) ^ static_cast<int32_t>(static_cast<uint32_t>(hash) << 4) ^ static_cast<int32_t>(c);
    return static_cast<uint32_t>(hash);
}

TEST_F(StringInterningTest, EqualTextsInternToTheFirstString)
{
    String* first = latin1("equal text");
    String* second = latin1("equal text");
    ASSERT_NE(first, second);
    // Order matters here: the first call enters the string itself rather than a copy, and the
    // second finds that entry by its text.
    EXPECT_EQ(core->internString(first), first);
    EXPECT_EQ(core->internString(second), first);
    EXPECT_TRUE(first->isInterned());
    EXPECT_FALSE(second->isInterned()) << "the second string stays outside the table";
}

TEST_F(StringInterningTest, WidthsDoNotMatterForEquality)
{
    // The character is the single unit 0xE9 in both Latin-1 and UTF-16, and the bytes C3 A9 decode
    // to it: (3 << 6) + 0x29 = 0xE9. The narrow string enters first, so the later calls must
    // answer it.
    String* narrow = core->internString(latin1("caf\xE9"));
    EXPECT_EQ(core->internString(utf16(u"caf\u00E9")), narrow);
    EXPECT_EQ(core->internUtf16(reinterpret_cast<const uint16_t*>(u"caf\u00E9"), -1), narrow);
    EXPECT_EQ(core->internLatin1("caf\xE9", -1), narrow);
    const uint8_t utf8[] = {'c', 'a', 'f', 0xC3, 0xA9};
    EXPECT_EQ(core->internUtf8(utf8, sizeof utf8, false, true), narrow);
    EXPECT_EQ(core->findInternedUtf8(reinterpret_cast<const char*>(utf8), sizeof utf8), narrow);
}

TEST_F(StringInterningTest, EveryEntryPointAnswersOneInternedString)
{
    // The count shows that the first call creates an entry and that the calls after it add none.
    const int32_t before = core->stringCount;
    String* byLatin1 = core->internLatin1("entry", 5);
    EXPECT_EQ(core->stringCount, before + 1);
    EXPECT_TRUE(byLatin1->isInterned());
    EXPECT_EQ(textOf(byLatin1), u"entry");
    const char16_t units[] = u"entry";
    EXPECT_EQ(core->internUtf16(reinterpret_cast<const uint16_t*>(units), 5), byLatin1);
    EXPECT_EQ(core->internUtf8(reinterpret_cast<const uint8_t*>("entry"), -1, false, false), byLatin1);
    EXPECT_EQ(core->internConstantCString("entry"), byLatin1);
    EXPECT_EQ(core->internStringAtom(latin1("entry")->toAtom()), byLatin1);
    // The end of the range is exclusive: units 3 to 7 of "an entry!" are "entry".
    EXPECT_EQ(core->internSubstring(latin1("an entry!"), 3, 8), byLatin1);
    EXPECT_EQ(core->stringCount, before + 1) << "one entry for one text";
}

TEST_F(StringInterningTest, ArrayFormsCopyAndConstantTextIsReferredTo)
{
    // A writable array, so that overwriting it afterwards shows whether the string has characters
    // of its own.
    char buffer[] = "mutable buffer";
    String* copied = core->internLatin1(buffer, -1);
    std::memset(buffer, 'x', std::strlen(buffer));
    EXPECT_EQ(textOf(copied), u"mutable buffer") << "the table keeps a copy";

    // The string will point at these characters, so they need static storage that outlives it.
    static const char kText[] = "constant text";
    String* constant = core->internConstantCString(kText);
    EXPECT_EQ(reinterpret_cast<const char*>(constant->chars8()), kText) << "constant text is not copied";
    EXPECT_EQ(core->internConstantCString("constant text"), constant);
}

TEST_F(StringInterningTest, ConstantTextAlreadyInternedAnswersTheTableString)
{
    // Interned by the copying form first; the constant form must then find this entry instead of
    // making a string that refers to the literal.
    String* existing = core->internLatin1("already there");
    EXPECT_EQ(core->internConstantCString("already there"), existing);
    // The cached strings are interned and answered as they are.
    EXPECT_EQ(core->internConstantCString(""), core->kEmptyString);
    EXPECT_EQ(core->internConstantCString("q"), core->charStrings['q']);
}

TEST_F(StringInterningTest, Utf8InStrictModeRejectsInvalidBytes)
{
    // The byte 0xFF can't occur in well-formed UTF-8, so strict decoding has to fail on it.
    const uint8_t invalid[] = {'a', 0xFF, 'b'};
    const int32_t before = core->stringCount;
    EXPECT_EQ(core->internUtf8(invalid, sizeof invalid, false, true), nullptr);
    EXPECT_EQ(core->findInternedUtf8(reinterpret_cast<const char*>(invalid), sizeof invalid), nullptr);
    // A rejected text leaves the table as it was.
    EXPECT_EQ(core->stringCount, before);
    String* lenient = core->internUtf8(invalid, sizeof invalid, false, false);
    ASSERT_NE(lenient, nullptr);
    EXPECT_EQ(textOf(lenient), u"a\u00FFb") << "outside strict mode a stray byte is a character";
}

TEST_F(StringInterningTest, SubstringsInternTheirRangeOrTheWholeString)
{
    String* four = latin1("wxyz");
    // Units 1 and 2, as the end is exclusive. This has to run before the whole range is taken,
    // because that call enters the longer string and the check that it is outside the table would
    // no longer hold.
    String* middle = core->internSubstring(four, 1, 3);
    EXPECT_EQ(textOf(middle), u"xy");
    EXPECT_TRUE(middle->isInterned());
    EXPECT_NE(middle, four);
    EXPECT_FALSE(four->isInterned()) << "the longer string is not entered";
    EXPECT_EQ(core->internSubstring(four, 0, 4), four) << "the whole range interns the string itself";
    EXPECT_TRUE(four->isInterned());

    String* wide = utf16(u"\u0100abc\u0101");
    EXPECT_EQ(textOf(core->internSubstring(wide, 1, 4)), u"abc");
    // A range cut from a 16-bit string meets the entry of the same text given as Latin-1, so the
    // width of the source makes no second entry.
    EXPECT_EQ(core->internSubstring(wide, 1, 4), core->internLatin1("abc"));
}

TEST_F(StringInterningTest, SubstringOfALongMasterOwnsItsCharacters)
{
    String* master = latin1("a long master text that the table must not keep alive");
    String* word = core->internSubstring(master, 2, 6);
    EXPECT_EQ(textOf(word), u"long");
    // An entry that depended on its master would hold the whole long text for as long as the word
    // stayed in the table.
    EXPECT_FALSE(word->isDependent());
    EXPECT_EQ(word->getMaster(), nullptr);
}

TEST_F(StringInterningTest, IntegerTextsAreDecimalAndLargeUnsignedOnesUseTheNumberFormat)
{
    struct Case {
        int32_t value;
        const char16_t* text;
    };
    // The smallest value is written as a difference because 2147483648 does not fit in a 32-bit
    // int.
    for (Case c : {Case{0, u"0"}, {-1, u"-1"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}}) {
        String* string = core->internIntString(c.value);
        EXPECT_EQ(textOf(string), c.text);
        EXPECT_TRUE(string->isInterned());
    }
    // The largest value both types can hold: the signed and unsigned paths must meet in one entry.
    EXPECT_EQ(core->uintToString(2147483647u), core->internIntString(2147483647));
    // From 2147483648 up the value no longer fits in a signed 32-bit integer. The text is compared
    // with that of the number formatter, and interning the same value as a double must answer the
    // same string.
    for (uint32_t value : {2147483648u, 4000000000u, 4294967295u}) {
        String* string = core->uintToString(value);
        EXPECT_TRUE(string->isInterned());
        EXPECT_EQ(textOf(string), textOf(formatDouble(core, static_cast<double>(value), 0, 15))) << value;
        EXPECT_EQ(core->internDouble(static_cast<double>(value)), string);
    }
    EXPECT_EQ(core->internDouble(0.5), core->internLatin1("0.5"));
}

TEST_F(StringInterningTest, ApiMarkersAreStrippedFromUris)
{
    struct Case {
        std::u16string uri;
        std::u16string result;
        bool interned;
    };
    // The cases sit on both sides of the range U+E000 to U+F8FF: its two ends are cut off, while
    // the neighbours U+D7FF and U+F900 stay. A cut result is interned; an unchanged URI is not
    // entered in the table. The last case consists of a marker alone and leaves the empty text.
    const Case cases[] = {
        {u"zinth.display\uE294", u"zinth.display", true},
        {u"zinth.display\uE000", u"zinth.display", true},
        {u"zinth.display\uF8FF", u"zinth.display", true},
        {u"zinth.display\uF900", u"zinth.display\uF900", false},
        {u"zinth.display\uD7FF", u"zinth.display\uD7FF", false},
        {u"zinth.display", u"zinth.display", false},
        {u"\uE294", u"", true},
    };
    for (const Case& c : cases) {
        String* uri = utf16(c.uri);
        String* result = core->internUriWithoutApiMarker(uri);
        EXPECT_EQ(textOf(result), c.result);
        EXPECT_EQ(result->isInterned(), c.interned);
        if (!c.interned) {
            EXPECT_EQ(result, uri) << "a string without a marker is answered itself";
        }
    }
    EXPECT_EQ(core->internUriWithoutApiMarker(core->kEmptyString), core->kEmptyString);
}

TEST_F(StringInterningTest, FindingUtf8NeverCreates)
{
    const int32_t before = core->stringCount;
    EXPECT_EQ(core->findInternedUtf8("never interned", -1), nullptr);
    EXPECT_EQ(core->stringCount, before);

    // A text longer than the stack buffer goes through the alloca area.
    const std::string longText(AvmCore::kMaxStackTextBytes, 'L');
    // Looked up once before the text is interned and once after, so the long path is seen both to
    // miss and to hit.
    EXPECT_EQ(core->findInternedUtf8(longText.data(), static_cast<int32_t>(longText.size())), nullptr);
    String* interned = core->internLatin1(longText.data(), static_cast<int32_t>(longText.size()));
    EXPECT_EQ(core->findInternedUtf8(longText.data(), static_cast<int32_t>(longText.size())), interned);
    // One entry more in total, which is the one internLatin1 made; the lookups added nothing.
    EXPECT_EQ(core->stringCount, before + 1);
}

TEST_F(StringInterningTest, AFreshTextStartsProbingAtItsHashSlot)
{
    const std::u16string texts[] = {u"alpha", u"beta", u"\u0100wide", u"zinth.display", u"xyzzy plugh",
                                    u"\u4E2D\u6587", u"hash me", u"twelve chars"};
    // The capacity is a power of two, so masking with capacity - 1 picks a slot: a hash of 1650 in
    // 1024 slots gives 1650 & 1023 = 626.
    const uint32_t mask = static_cast<uint32_t>(core->stringCapacity - 1);
    int checked = 0;
    for (const std::u16string& text : texts) {
        const auto home = static_cast<int32_t>(textHash(text) & 0x7FFFFFFF & mask);
        // An occupied home slot sends the probe on: only empty ones tell.
        if (core->strings[home] != 0)
            continue;
        String* interned = core->internString(utf16(text));
        EXPECT_EQ(core->internedStringAt(home), interned);
        ++checked;
    }
    // Keeps the test from passing with every text skipped: at least 4 of the 8 must have been
    // checked.
    EXPECT_GE(checked, static_cast<int>(std::size(texts) / 2)) << "most home slots of a lightly loaded table are free";
}

TEST_F(StringInterningTest, CollectedStringsLeaveDeletedSlotsThatTheirTextReuses)
{
    String* transient = intern("transient text");
    // The slot is noted while the string is live, since afterwards the text can no longer be
    // found.
    const int32_t slot = core->findStringInternSlot(transient);
    ASSERT_EQ(core->internedStringAt(slot), transient);
    const int32_t live = core->stringCount;
    transient = nullptr;
    collectIgnoringStack();
    // The slot gets a marker of its own rather than the zero of an empty one. An empty slot ends a
    // probe, so zero here would hide strings that had been placed further along the same probe.
    EXPECT_EQ(core->strings[slot], AvmCore::kDeletedSlot);
    EXPECT_EQ(core->stringCount, live - 1);
    EXPECT_EQ(core->deletedCount, 1);
    EXPECT_EQ(core->findInternedUtf8("transient text", -1), nullptr);

    String* again = intern("transient text");
    EXPECT_EQ(core->internedStringAt(slot), again) << "the text takes the deleted slot on its probe";
    // Reuse turns a marker back into a live entry: one count goes up and the other down, and their
    // sum stays the same.
    EXPECT_EQ(core->stringCount, live);
    EXPECT_EQ(core->deletedCount, 0);
}

TEST_F(StringInterningTest, StringsThatLiveStayThroughCollections)
{
    String* kept = keep(intern("kept through collections"));
    String* constant = core->ktoString;
    for (int i = 0; i < 3; ++i)
        collectIgnoringStack();
    EXPECT_EQ(core->findInternedUtf8("kept through collections", -1), kept);
    EXPECT_EQ(core->internLatin1("toString"), constant);
    // No marker at all means that these collections took no string from the table, not just that
    // the two looked up survived.
    EXPECT_EQ(core->deletedCount, 0);
}

TEST_F(StringInterningTest, TheTableGrowsOrCleansOnceFourFifthsAreTaken)
{
    // 819 entries (live and deleted) in 1024 slots. With one entry less a
    // lookup leaves the table alone (5 x 819 <= 4 x 1024); with 819 the next
    // lookup rehashes first (5 x 820 > 4 x 1024): to twice the slots when
    // more than half of them are live, else at the same size without the
    // deleted markers.
    struct Case {
        int32_t live;
        int32_t deleted;
    };
    // The live counts lie around half of 1024: 2 x 513 = 1026 exceeds it and doubles the table,
    // while 2 x 512 = 1024 does not and keeps the size. The last case reaches the limit without
    // any deleted marker.
    const Case cases[] = {{513, 306}, {512, 307}, {400, 419}, {819, 0}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.live << " live, " << c.deleted << " deleted");
        // Each case needs a table of the initial size without markers, so the fixture is rebuilt.
        // The calls pair up with the test framework's own: its SetUp is undone by the first
        // TearDown here, and its TearDown undoes the last SetUp.
        TearDown();
        SetUp();
        // The strings the core makes for itself count as live too; with more of them than the case
        // asks for, its number could not be reached.
        ASSERT_LE(core->stringCount, c.live);
        // The strings to be collected are entered last, so that no kept
        // string reuses their slots.
        internKeptUntil(c.deleted > 0 ? c.live : c.live - 1);
        // For 513 live and 306 deleted this adds 305 strings to the 513 kept, 818 in all. For 819
        // and 0 it adds none to the 818 kept.
        internGarbage(c.deleted > 0 ? c.deleted - 1 : 0);
        ASSERT_EQ(core->stringCount + core->deletedCount, 818);

        const std::string text = freshText();
        // Asks for a slot without entering the text, so the load stays at 818 while the growth
        // check runs.
        core->findStringInternSlotLatin1(text.data(), static_cast<int32_t>(text.size()));
        EXPECT_EQ(core->stringCapacity, AvmCore::kInitialInternCapacity) << "818 entries";
        // The 819th entry is one to be collected if the case wants deleted markers, otherwise one
        // that is kept.
        if (c.deleted > 0)
            internGarbage(1);
        else
            keep(intern(text));
        // Up to here the garbage strings still count as live; the collection turns them into
        // markers and gives the case its two numbers.
        collectIgnoringStack();
        ASSERT_EQ(core->stringCount, c.live);
        ASSERT_EQ(core->deletedCount, c.deleted);

        const std::string next = freshText();
        core->findStringInternSlotLatin1(next.data(), static_cast<int32_t>(next.size()));
        const int32_t expected = 2 * c.live > AvmCore::kInitialInternCapacity ? 2 * AvmCore::kInitialInternCapacity
                                                                              : AvmCore::kInitialInternCapacity;
        EXPECT_EQ(core->stringCapacity, expected) << c.live << " live, " << c.deleted << " deleted";
        // The word in front of the first slot holds the capacity, so a rehash has to write it
        // along with the new slots.
        EXPECT_EQ(core->strings[-1], static_cast<uintptr_t>(expected));
        EXPECT_EQ(core->deletedCount, 0);
        EXPECT_EQ(core->stringCount, c.live);
        // Every string is found after the move.
        EXPECT_EQ(core->internLatin1("constructor"), core->kconstructor);
        // Interning a new string of equal text must lead back to the entry in each occupied slot.
        // As the texts are all present, the walk adds nothing and the table keeps its size under
        // the loop.
        int32_t found = 0;
        for (int32_t slot = 0; slot < core->stringCapacity; ++slot) {
            if (String* string = core->internedStringAt(slot)) {
                ++found;
                const std::u16string text16 = textOf(string);
                EXPECT_EQ(core->internString(utf16(text16)), string) << std::string(text16.begin(), text16.end());
            }
        }
        EXPECT_EQ(found, core->stringCount);
    }
}

TEST_F(StringInterningTest, RehashKeepsTheCountsOfItsStrings)
{
    String* interned = keep(intern("counted once by the table"));
    // Taken after interning, so the table's own hold on the string is already part of it. Moving
    // the entry to a new slot must neither add a reference nor drop one.
    const uint32_t count = interned->refCount();
    core->rehashStrings(core->stringCapacity * 4);
    EXPECT_EQ(interned->refCount(), count);
    EXPECT_EQ(core->findInternedUtf8("counted once by the table", -1), interned);
}

}  // namespace
}  // namespace tolvane
