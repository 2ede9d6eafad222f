// The player's UTF-16 string: creation by version, ropes and flattening,
// comparison across code pages, the reading helpers, case mapping and the
// lower-case twin, the 8-bit forms, and the growable unit buffer.
#include "PlayerTextTest.h"

#include "OwnedText.h"
#include "player/foundation/text/LegacyText.h"
#include "player/foundation/text/StringBuffer16.h"

#include "tests/support/vmcore/TestCore.h"
#include "tests/support/vmcore/TestStrings.h"

#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes its allocator has handed out
// and not taken back (its allocator takes the place of malloc's statistics).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using StringRep16Test = PlayerTextTest;

// These tests compare exact object counts taken before and after a step. A collection in between
// would upset the sums, hence the disabled mode.
class StringRep16AllocationTest : public PlayerTextTest {
protected:
    StringRep16AllocationTest() : PlayerTextTest(Krgc::GC::kModeDisabled) {}
};

TEST_F(StringRep16AllocationTest, ConcatenationReadsFlatAfterOneAllocation) {
    StringRep16* s = str(u"a");
    StringRep16::append(s, str(u"b"));
    StringRep16::append(s, str(u"c"));
    EXPECT_FALSE(s->isFlat());
    EXPECT_EQ(s->length(), 3);

    // Taken after the appends, so that their nodes are not counted and the one new object is the
    // flat buffer.
    const size_t before = collectorObjectCount();
    EXPECT_EQ(textOf(s), u"abc");
    EXPECT_TRUE(s->isFlat());
    EXPECT_EQ(collectorObjectCount(), before + 1) << "the flatten makes one buffer";
    // The flat buffer holds a terminator behind its three units.
    EXPECT_EQ(s->chars()[3], 0);

    const uint16_t* first = s->chars();
    EXPECT_EQ(s->chars(), first);
    EXPECT_EQ(collectorObjectCount(), before + 1) << "a second read allocates nothing";
}

TEST_F(StringRep16AllocationTest, AppendingOneNodeIsOneAllocation) {
    StringRep16* piece = str(u"12345678");
    StringRep16* s = str(u"start");
    const size_t before = collectorObjectCount();
    for (int i = 0; i < 100; ++i) {
        StringRep16::append(s, piece);
    }
    // Checked before the text is read, since reading flattens the rope and makes one more object.
    // The piece and the first string were made before the count was taken.
    EXPECT_EQ(collectorObjectCount(), before + 100);
    const std::u16string text = textOf(s);
    ASSERT_EQ(text.size(), 5u + 800u);
    EXPECT_EQ(text.substr(0, 13), u"start12345678");
    EXPECT_EQ(text.substr(text.size() - 8), u"12345678");
}

TEST_F(StringRep16Test, OnlyTheReadNodeIsFlattened) {
    // Builds a rope three nodes deep, abcd over abc over ab. Reading the outermost collects the
    // text of the inner ones without changing them, so each of them is still a rope until it is
    // read itself.
    StringRep16* ab = StringRep16::concat(str(u"a"), str(u"b"));
    StringRep16* abc = StringRep16::concat(ab, str(u"c"));
    StringRep16* abcd = StringRep16::concat(abc, str(u"d"));
    EXPECT_EQ(textOf(abcd), u"abcd");
    EXPECT_FALSE(ab->isFlat());
    EXPECT_FALSE(abc->isFlat());
    EXPECT_EQ(textOf(abc), u"abc");
    EXPECT_EQ(textOf(ab), u"ab");

    // A rope over a left part already flat stops its walk there.
    StringRep16* abcde = StringRep16::concat(abcd, str(u"e"));
    EXPECT_EQ(textOf(abcde), u"abcde");
}

TEST_F(StringRep16Test, RightPartsAreFlattenedAndSharedByTheNode) {
    StringRep16* right = StringRep16::concat(str(u"cd"), str(u"ef"));
    StringRep16* node = StringRep16::concat(str(u"ab"), right);
    // Nothing has read the node yet, so it is the concatenation that flattened its right part.
    // Ropes thus grow deep on the left side only.
    EXPECT_TRUE(right->isFlat());
    EXPECT_EQ(textOf(node), u"abcdef");
    EXPECT_EQ(node->codePage(), StringRep16::kUnicode);
}

TEST_F(StringRep16Test, RopeSurvivesACollectionRootedOnlyByItsOuterNode) {
    StringRep16* rooted[1] = {};
    // Registers the array's memory with the collector, so the rope stays reachable through this
    // one slot. The slot is filled later, inside build.
    Krgc::GCRoot root(gc, rooted, sizeof rooted);
    auto build = [&] {
        // Pieces made and dropped here, so that only the rope refers to them.
        StringRep16* s = str(u"first ");
        for (const char16_t* piece : {u"second ", u"third ", u"fourth"}) {
            StringRep16::append(s, str(piece));
        }
        rooted[0] = s;
    };
    build();
    for (int i = 0; i < 64; ++i) {
        str(u"garbage that reuses freed memory");
    }
    // Stack words left over from build could still point at the pieces and keep them alive, which
    // would hide a reference missing from the nodes.
    collectIgnoringStack();
    for (int i = 0; i < 64; ++i) {
        str(u"more garbage written over freed items");
    }
    // Still a rope, so the read below has to go through the nodes and pieces that went through the
    // collection.
    EXPECT_FALSE(rooted[0]->isFlat());
    EXPECT_EQ(textOf(rooted[0]), u"first second third fourth");
}

TEST_F(StringRep16Test, RopeOfOneBlockStringsSurvivesACollectionRootedOnlyByItsOuterNode) {
    // Strings made from ASCII bytes hold their units in their own block; a
    // node over such a right part must not lean on units it cannot keep
    // alive.
    StringRep16* rooted[1] = {};
    Krgc::GCRoot root(gc, rooted, sizeof rooted);
    const auto ascii = [&](const char* text) {
        return StringRep16::createFromAsciiBytes(player.get(), reinterpret_cast<const uint8_t*>(text),
                                                 static_cast<int>(std::strlen(text)), 9);
    };
    auto build = [&] {
        StringRep16* s = ascii("first ");
        // The pieces are 6 or 7 bytes long, which is why the garbage further down comes in those
        // two lengths.
        for (const char* piece : {"second ", "third ", "fourth"}) {
            StringRep16::append(s, ascii(piece));
        }
        rooted[0] = s;
    };
    build();
    collectIgnoringStack();
    // Garbage of the pieces' own sizes, written over their freed blocks.
    for (int i = 0; i < 256; ++i) {
        ascii("zzzzzz");
        ascii("zzzzzzz");
    }
    // Checked before the text is read, so that the read really visits each piece after its
    // neighbours' memory was written over.
    EXPECT_FALSE(rooted[0]->isFlat());
    EXPECT_EQ(textOf(rooted[0]), u"first second third fourth");
    EXPECT_EQ(textOf(ascii("plain")), u"plain");
}

TEST_F(StringRep16Test, ConcatenationsPastTheLongestStringAreRefused) {
    // Appends of one 1 Mi-unit piece: the 2,048th would make 2^31 units,
    // whose buffer of (length + 1) * 2 bytes does not fit in 32 bits. It is
    // refused (no abort), the text stays as it was, and a concatenation that
    // still fits goes on.
    const std::vector<uint16_t> units(1u << 20, 'x');
    StringRep16* piece = StringRep16::createFromUtf16N(player.get(), units.data(), static_cast<int>(units.size()), 9);
    // The text starts as the piece itself, so the count of pieces starts at 1 and the first append
    // makes two.
    StringRep16* text = piece;
    int pieces = 1;
    int refusals = 0;
    // An abort inside the loop would show up as a run that did not complete, together with its
    // output. The counters are captured by reference and read afterwards.
    const auto run = runExpectingAbort([&] {
        for (int i = 0; i < 4096; ++i) {
            if (StringRep16::append(text, piece)) {
                ++pieces;
            } else {
                ++refusals;
            }
        }
    });
    EXPECT_TRUE(run.completed) << run.output;
    // 2,046 appends succeed on top of the first piece, giving 2047 * 1,048,576 = 2,146,435,072
    // units. The other 2,050 of the 4,096 tries are refused.
    EXPECT_EQ(pieces, 2047);
    EXPECT_EQ(refusals, 4096 - 2046);
    EXPECT_EQ(text->length(), 2047 << 20);
    // The limit lies from 2,047 pieces up to just below 2,048. The products are 64-bit because
    // 2048 << 20 is 2^31, one more than an int can hold.
    EXPECT_GE(StringRep16::kMaxLength, int64_t{2047} << 20);
    EXPECT_LT(StringRep16::kMaxLength, int64_t{2048} << 20);

    // A concatenation reports the refusal with null, while an append returns false and leaves its
    // string as it was. Callers of concat near the limit must check the result.
    EXPECT_EQ(StringRep16::concat(text, piece), nullptr);
    StringRep16* tail = str(u"end");
    StringRep16* longer = StringRep16::concat(text, tail);
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(longer->length(), (2047 << 20) + 3);
    // An append replaces the pointer it is given with that of the new node. Working on a second
    // pointer leaves text at its own length.
    StringRep16* held = text;
    EXPECT_TRUE(StringRep16::append(held, tail));
    EXPECT_EQ(held->length(), (2047 << 20) + 3);
}

TEST_F(StringRep16Test, CreationByVersionSetsTheCodePage) {
    // The version decides the code page: 5 still gives the legacy one, 6 already gives Unicode.
    EXPECT_EQ(str(u"x", 5)->codePage(), StringRep16::kLegacyCodePage);
    EXPECT_EQ(str(u"x", 6)->codePage(), StringRep16::kUnicode);
    // The terminator sits at index 2, inside the four units passed, so the first of a terminator
    // and the count ends the string. With a count of 1 the count comes first.
    const uint16_t units[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(textOf(StringRep16::createFromUtf16N(player.get(), units, 4, 9)), u"ab") << "stops at the terminator";
    EXPECT_EQ(textOf(StringRep16::createFromUtf16N(player.get(), units, 1, 9)), u"a");
    EXPECT_EQ(textOf(StringRep16::createFromUtf16(player.get(), units, 9)), u"ab");
    // No units and a null pointer both give the player's one empty string, so the comparison is by
    // pointer and not by text.
    EXPECT_EQ(StringRep16::createFromUtf16N(player.get(), units, 0, 9), empty());
    EXPECT_EQ(StringRep16::createFromUtf16(player.get(), nullptr, 9), empty());
}

TEST_F(StringRep16Test, AsciiBytesWidenToTheUnitsTheCStringGives) {
    // Every length around the four- and eight-byte steps and their
    // overlapping last steps, every byte from 1 to 127 in every place of a
    // step, both code pages; the bytes sit in a block of exactly n, so that
    // the sanitizer sees a read past them.
    for (const int version : {5, 9}) {
        for (int n = 1; n <= 41; ++n) {
            for (int start = 1; start < 128; start += 7) {
                std::string bytes;
                for (int i = 0; i < n; ++i) {
                    // The remainder plus one lies between 1 and 127, so no byte is zero and the C
                    // string used for comparison never ends early. For start 120 and i 1 it is 1 +
                    // 133 % 127 = 7.
                    bytes.push_back(static_cast<char>(1 + (start + i * 13) % 127));
                }
                const std::unique_ptr<uint8_t[]> exact(new uint8_t[n]);
                std::memcpy(exact.get(), bytes.data(), n);
                StringRep16* made = StringRep16::createFromAsciiBytes(player.get(), exact.get(), n, version);
                // The same bytes made by the other route serve as the reference, both for the text
                // and for the code page each version gives.
                StringRep16* expected = StringRep16::createFromCString(player.get(), bytes.c_str(), version);
                ASSERT_EQ(made->length(), n);
                EXPECT_EQ(textOf(made), textOf(expected)) << n << " bytes from " << start;
                EXPECT_EQ(made->codePage(), expected->codePage());
                // The source block has no terminator of its own, so this one must have been added
                // by the creation.
                EXPECT_EQ(made->chars()[n], 0) << n;
            }
        }
    }
}

TEST_F(StringRep16Test, EmptyCStringsGiveThePlayersEmptyString) {
    EXPECT_EQ(StringRep16::createFromCString(player.get(), "", 9), empty());
    EXPECT_EQ(StringRep16::createFromCString(player.get(), "", 5), empty());
    EXPECT_EQ(StringRep16::createFromCString(player.get(), nullptr, 9), empty());
    EXPECT_EQ(getEmptyStringRep16(player.get()), empty());
    EXPECT_EQ(empty()->length(), 0);
    // Even the empty string has units to read, a lone terminator, so callers need no special case
    // for chars.
    EXPECT_EQ(empty()->chars()[0], 0);
}

TEST_F(StringRep16Test, Utf8TextDecodesOnEitherSideOfTheLocalBuffer) {
    // 2-byte characters straddle the local buffer's end at 255, 256 and 300
    // bytes; ASan watches both paths.
    for (const size_t bytes : {1u, 254u, 255u, 256u, 257u, 300u, 4000u}) {
        SCOPED_TRACE(bytes);
        std::string utf8;
        std::u16string expected;
        // Fills up with 2-byte characters as long as a whole one fits. An odd size gets one 'z' at
        // the end: 255 bytes are 127 characters and the 'z'.
        while (utf8.size() + 2 <= bytes) {
            utf8 += "\xC3\xA9";
            expected += u'\u00E9';
        }
        if (utf8.size() < bytes) {
            utf8 += 'z';
            expected += u'z';
        }
        StringRep16* s = StringRep16::createFromCString(player.get(), utf8.c_str(), 9);
        EXPECT_EQ(textOf(s), expected);
        EXPECT_EQ(s->codePage(), StringRep16::kUnicode);
    }
}

TEST_F(StringRep16Test, Utf8CutShortDropsTheLastSequence) {
    // The string ends after two bytes of a 3-byte sequence. The incomplete character is dropped
    // without a replacement character, and the text before it stays.
    EXPECT_EQ(textOf(StringRep16::createFromCString(player.get(), "ab\xE2\x82", 9)), u"ab");
    std::string longText(299, 'x');
    // 299 letters and a lone lead byte make 300 bytes, which takes the same cut through the path
    // for text longer than the local buffer.
    longText += "\xE2";
    EXPECT_EQ(textOf(StringRep16::createFromCString(player.get(), longText.c_str(), 9)), std::u16string(299, u'x'));
}

TEST_F(StringRep16Test, LegacyTextKeepsItsBytesAsUnits) {
    const char bytes[] = "caf\xE9 \x80\xFF";
    StringRep16* s = StringRep16::createFromCString(player.get(), bytes, 5);
    EXPECT_EQ(s->codePage(), StringRep16::kLegacyCodePage);
    // Every byte becomes the unit of the same value, so 0x80 is U+0080 and no code-page table is
    // involved. That is what lets the way back give the very same bytes.
    EXPECT_EQ(textOf(s), std::u16string(u"caf\u00E9 \u0080\u00FF"));
    Owned<char> back(s->toNewCString());
    EXPECT_EQ(textOf(back.get()), std::string(bytes));

    // Units beyond a byte travel as their high byte, then their low byte.
    StringRep16* wide = str(u"A\u3042", 5);
    Owned<char> packed(wide->toNewCString());
    EXPECT_EQ(textOf(packed.get()), std::string("A\x30\x42"));
}

TEST_F(StringRep16Test, LegacyConversionsFollowThePacking) {
    // Starts at byte 1 and takes three, leaving out the 'x'. Byte 0x81 becomes a unit of its own
    // and is not joined with the 'b' after it. The literal is split because "\x81b" would read as
    // one longer escape.
    Owned<uint16_t> units(legacyBytesToNewUtf16("xa\x81" "b", 1, 3));
    EXPECT_EQ(unitsOf(units.get()), (std::vector<uint16_t>{'a', 0x81, 'b'}));
    // Three units from index 1 give four bytes: 0x41 and 0xFF fit in one each, and 0x1234 is
    // written as 0x12, 0x34.
    const uint16_t source[] = {'q', 0x41, 0x1234, 0xFF, 0};
    Owned<char> bytes(utf16ToNewLegacyBytes(source, 1, 3));
    EXPECT_EQ(textOf(bytes.get()), std::string("A\x12\x34\xFF"));
}

TEST_F(StringRep16Test, Utf8FormIsCachedAndCopied) {
    // The last character is a surrogate pair in UTF-16 and must come out as one 4-byte sequence,
    // not as two 3-byte ones.
    StringRep16* s = str(u"na\u00EFve \U0001F600");
    Owned<char> first(s->toNewUtf8());
    Owned<char> second(s->toNewUtf8());
    EXPECT_EQ(textOf(first.get()), "na\xC3\xAFve \xF0\x9F\x98\x80");
    EXPECT_EQ(textOf(second.get()), textOf(first.get()));
    EXPECT_NE(first.get(), second.get()) << "each call hands out its own copy";
    // For a Unicode string the C string is its UTF-8 form; a legacy string gives its bytes back
    // instead.
    Owned<char> unicodeCString(s->toNewCString());
    EXPECT_EQ(textOf(unicodeCString.get()), textOf(first.get()));
    // The empty string gives null and not an empty C string, so callers of either function must
    // expect null.
    EXPECT_EQ(empty()->toNewUtf8(), nullptr);
    EXPECT_EQ(empty()->toNewCString(), nullptr);
}

// Bytes of the system heap in use (where the cached UTF-8 forms live).
int64_t systemHeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

// Strings die without a destructor call unless they made their UTF-8 form;
// the form must still go back to the system heap when its string dies, for
// every kind of string the collector can hold, and must stay with a string
// that lives on.
TEST_F(StringRep16Test, Utf8FormsGoWithTheirStrings) {
    // Gives each index a text of exactly the asked size, so that one string's form cannot pass for
    // another's. For 27 and 900 it is "form 27 " filled up with 'b'. All of it is ASCII, so the
    // UTF-8 form is as long as the string.
    const auto text = [](int i, int64_t bytes) {
        std::string t = "form " + std::to_string(i) + " ";
        t.resize(static_cast<size_t>(bytes), static_cast<char>('a' + i % 26));
        return t;
    };
    const auto ascii = [&](const std::string& t) {
        return StringRep16::createFromAsciiBytes(player.get(), reinterpret_cast<const uint8_t*>(t.data()),
                                                 static_cast<int>(t.size()), 9);
    };
    // One way of making a string, with how many to make and how long. The products must be large
    // enough to stand out from other use of the system heap.
    struct Case {
        const char* kind;
        int64_t strings;
        int64_t bytes;
        std::function<StringRep16*(const std::string&)> make;
    };
    const Case cases[] = {
        {"units in the string's block", 512, 900, ascii},
        {"units in a buffer of their own", 512, 900,
         [&](const std::string& t) { return StringRep16::createFromCString(player.get(), t.c_str(), 9); }},
        {"concatenation node", 512, 900,
         [&](const std::string& t) {
             // Splits the text into 100 bytes and the rest, so that the string under test is a
             // node over two parts.
             StringRep16* s = ascii(t.substr(0, 100));
             StringRep16::append(s, ascii(t.substr(100)));
             return s;
         }},
        {"large object", 128, 3000, ascii},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // All held while they are made (a collection may run meanwhile).
        std::vector<StringRep16*> kept(static_cast<size_t>(c.strings));
        Krgc::GCRoot root(gc, kept.data(), kept.size() * sizeof kept[0]);
        // The collector's own records of a collection are made first.
        collectIgnoringStack();
        // The counter covers the whole heap, so only the difference from this point says something
        // about the forms.
        const int64_t before = systemHeapBytesInUse();
        for (int i = 0; i < c.strings; ++i) {
            kept[static_cast<size_t>(i)] = c.make(text(i, c.bytes));
            // Asking for utf8 makes the cached form on the system heap, which this test then
            // follows.
            ASSERT_EQ(textOf(kept[static_cast<size_t>(i)]->utf8()), text(i, c.bytes));
        }
        const int64_t grown = systemHeapBytesInUse() - before;
        // For 512 strings of 900 bytes this is at least 460,800 bytes. Without this check the
        // later bounds could hold although no form was ever made.
        ASSERT_GE(grown, c.strings * c.bytes) << "each string made its form";
        // The first half lives on, the second half dies.
        const size_t half = kept.size() / 2;
        std::vector<const char*> forms;
        for (size_t i = 0; i < half; ++i) {
            // The addresses are kept to show later that a live string still has the same form and
            // did not make a new one.
            forms.push_back(kept[i]->utf8());
        }
        // Clearing the slots takes away the root's references, so the second half can be
        // collected. The vector keeps its size, as the root still covers all of it.
        std::fill(kept.begin() + static_cast<std::ptrdiff_t>(half), kept.end(), nullptr);

        collectIgnoringStack();
        const int64_t left = systemHeapBytesInUse() - before;
        // Half the growth should remain, give or take an eighth. For a growth of 460,800 bytes,
        // what is left must lie between 172,800 and 288,000.
        EXPECT_LT(left, grown / 2 + grown / 8) << "the dead strings' forms went back";
        EXPECT_GT(left, grown / 2 - grown / 8) << "the live strings' forms stayed";
        // Collector garbage of the same sizes over the freed items.
        for (int i = 0; i < c.strings; ++i) {
            // No form is asked of these strings, so they write over collector memory without
            // adding forms to the system heap.
            c.make(std::string(static_cast<size_t>(c.bytes), 'z'));
        }
        for (size_t i = 0; i < half; ++i) {
            // The pointer is compared first, then the text behind it: a form freed too early could
            // keep its address and lose its contents.
            ASSERT_EQ(kept[i]->utf8(), forms[i]) << "a live string keeps its form";
            ASSERT_EQ(textOf(forms[i]), text(static_cast<int>(i), c.bytes));
        }

        std::fill(kept.begin(), kept.end(), nullptr);
        collectIgnoringStack();
        EXPECT_LT(systemHeapBytesInUse() - before, grown / 8) << "and gives it back when it dies";
    }
}

TEST_F(StringRep16Test, CreatedFromVirtualMachineStrings) {
    // The test core is a root and lives in the fixed-size heap.
    const std::unique_ptr<tolvane::TestCore> core(new tolvane::TestCore(gc));
    // The first character does not fit in 8 bits, so this covers a 16-bit source string; the
    // "latin" one further down covers 8-bit storage.
    const std::u16string text = u"\u0416ello";
    StringRep16* s = StringRep16::createFromString(player.get(), tolvane::utf16String(core.get(), text));
    EXPECT_EQ(textOf(s), text);
    EXPECT_EQ(s->codePage(), StringRep16::kUnicode);
    EXPECT_EQ(textOf(StringRep16::createFromString(player.get(), tolvane::latin1String(core.get(), "latin"))), u"latin");
    // Null and an empty string of the virtual machine both give the player's own empty string.
    EXPECT_EQ(StringRep16::createFromString(player.get(), nullptr), empty());
    EXPECT_EQ(StringRep16::createFromString(player.get(), tolvane::latin1String(core.get(), "")), empty());
}

TEST_F(StringRep16Test, CompareAcrossCodePages) {
    struct Case {
        std::u16string a;
        int aVersion;
        std::u16string b;
        int bVersion;
        bool equal;
    };
    // Plain ASCII is equal across code pages. Beyond ASCII the same unit counts as different when
    // one string is legacy and the other Unicode. Versions 4 and 5 share the legacy page, 9 and 10
    // the Unicode one.
    const Case cases[] = {
        {u"A", 5, u"A", 9, true},
        {u"\u00E9", 5, u"\u00E9", 9, false},
        {u"\u00E9", 5, u"\u00E9", 4, true},
        {u"\u00E9", 9, u"\u00E9", 10, true},
        {u"abc", 9, u"abd", 9, false},
        {u"abc", 9, u"ab", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " " + std::to_string(c.aVersion) + "/" +
                     std::to_string(c.bVersion));
        EXPECT_EQ(StringRep16::compare(str(c.a, c.aVersion), str(c.b, c.bVersion)) == 0, c.equal);
        // The arguments are swapped here, so each case also checks that equality does not depend
        // on the order.
        EXPECT_EQ(StringRep16::equalsRef(str(c.b, c.bVersion), str(c.a, c.aVersion)), c.equal);
    }
    EXPECT_EQ(StringRep16::compare(str(u"\u00E9", 5), str(u"\u00E9", 9)), 1);
    // 0x61 against 0xFF41: as a signed 16-bit number the second would be negative, and the order
    // would turn round.
    EXPECT_LT(StringRep16::compare(str(u"a"), str(u"\uFF41")), 0) << "units compare unsigned";
}

TEST_F(StringRep16Test, CompareWithEmptyAndNull) {
    StringRep16* text = str(u"abc");
    // Null and the empty string compare as equal.
    EXPECT_EQ(StringRep16::compare(empty(), nullptr), 0);
    EXPECT_EQ(StringRep16::compare(text, nullptr), 3) << "the length of a against null";
    // An empty string sorts after any text, the reverse of dictionary order, so the sign must not
    // be used as an alphabetical rule where empty strings can occur.
    EXPECT_EQ(StringRep16::compare(empty(), text), 1);
    EXPECT_EQ(StringRep16::compare(text, empty()), -1);
    EXPECT_EQ(StringRep16::compare(text, text), 0);
    EXPECT_EQ(StringRep16::compare(StringRep16::concat(str(u"ab"), str(u"c")), text), 0) << "ropes are flattened";
}

TEST_F(StringRep16Test, CompareWithUnits) {
    StringRep16* s = str(u"\u00E9t\u00E9");
    const std::vector<uint16_t> same = terminated({0xE9, 't', 0xE9});
    const std::vector<uint16_t> nothing = terminated({});
    EXPECT_EQ(StringRep16::compareWithUnits(s, same.data(), StringRep16::kUnicode), 0);
    // The units are the same, but they go beyond ASCII and the code pages differ, so the result is
    // 1.
    EXPECT_EQ(StringRep16::compareWithUnits(s, same.data(), StringRep16::kLegacyCodePage), 1);
    // The same pointer gives 0 even though the code page passed does not match the string's, so
    // identity counts before the code page.
    EXPECT_EQ(StringRep16::compareWithUnits(s, s->chars(), StringRep16::kLegacyCodePage), 0) << "its own buffer";
    // Null and units holding only a terminator are treated alike: text against either gives -1.
    EXPECT_EQ(StringRep16::compareWithUnits(s, nullptr, 0), -1);
    EXPECT_EQ(StringRep16::compareWithUnits(s, nothing.data(), 0), -1);
    EXPECT_EQ(StringRep16::compareWithUnits(empty(), same.data(), 0), 1);
    EXPECT_EQ(StringRep16::compareWithUnits(empty(), nothing.data(), 0), 0);
    const std::vector<uint16_t> ascii = terminated({'a', 'b'});
    // ASCII text is equal whatever the two code pages are, as in compare.
    EXPECT_EQ(StringRep16::compareWithUnits(str(u"ab", 5), ascii.data(), StringRep16::kUnicode), 0);
}

TEST_F(StringRep16Test, CharCodeAtByCodePage) {
    StringRep16* legacy = str(u"abc", 5);
    StringRep16* unicode = str(u"abc", 9);
    // Past the end the code page decides: a legacy string gives 0, a Unicode one NaN. The index
    // equal to the length is already past the end. A negative index gives NaN for both.
    EXPECT_EQ(legacy->charCodeAt(5), 0);
    EXPECT_TRUE(std::isnan(unicode->charCodeAt(5)));
    EXPECT_TRUE(std::isnan(unicode->charCodeAt(3)));
    EXPECT_TRUE(std::isnan(legacy->charCodeAt(-1)));
    EXPECT_TRUE(std::isnan(unicode->charCodeAt(-1)));
    EXPECT_EQ(unicode->charCodeAt(1), 'b');
    // Index 1 lies in the right part of a rope, so the read must cover the joined text.
    EXPECT_EQ(StringRep16::concat(str(u"x"), str(u"\u20AC"))->charCodeAt(1), 0x20AC);
}

TEST_F(StringRep16Test, IndexOfChar) {
    struct Case {
        std::u16string text;
        int start;
        // Counted from start and not from the beginning of the string: "a:b:c" from 2 finds the
        // ':' at index 3 and gives 1. A caller who wants the position has to add start.
        int expected;
    };
    const Case cases[] = {
        {u"ab:", 0, -1},  // a match on the last unit does not count
        {u"ab:c", 0, 2},
        {u"ab:c", 1, 1},  // offset from start
        {u"ab:c", 3, -1},
        {u"abc", 0, -1},
        {u"a:b:c", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " from " + std::to_string(c.start));
        EXPECT_EQ(StringRep16::indexOfChar(str(c.text), ':', c.start), c.expected);
    }
}

TEST_F(StringRep16Test, StartsWithAscii) {
    StringRep16* ab = str(u"ab");
    // The comparison ends with whichever side ends first, so true does not mean that the string is
    // at least as long as the text.
    EXPECT_TRUE(StringRep16::startsWithAscii(ab, "abc")) << "a string that is a prefix of the text";
    EXPECT_TRUE(StringRep16::startsWithAscii(ab, "a"));
    EXPECT_TRUE(StringRep16::startsWithAscii(ab, ""));
    EXPECT_FALSE(StringRep16::startsWithAscii(ab, "ax"));
    // Bytes are signed: 0xE9 never matches the unit U+00E9.
    EXPECT_FALSE(StringRep16::startsWithAscii(str(u"\u00E9"), "\xE9"));
}

TEST_F(StringRep16Test, SubstringWithinAndBeyondTheString) {
    StringRep16* hello = str(u"hello");
    // An end of -1 stands for the end of the string. An end beyond it is cut back, so 3 to 99
    // gives "lo", and a negative start counts as 0, so -2 to 2 gives "he".
    struct Case {
        int start;
        int end;
        std::u16string expected;
    };
    const Case cases[] = {
        {1, -1, u"ello"}, {0, 5, u"hello"}, {1, 3, u"el"}, {3, 99, u"lo"}, {-2, 2, u"he"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        EXPECT_EQ(textOf(StringRep16::substring(player.get(), hello, c.start, c.end)), c.expected);
    }
    // Ranges with nothing in them: equal ends, a start at or past the end, ends in the wrong
    // order. An end of -5 does not stand for the end of the string as -1 does.
    for (const auto& [start, end] : std::vector<std::pair<int, int>>{{2, 2}, {7, -1}, {5, -1}, {3, 1}, {0, -5}}) {
        SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
        EXPECT_EQ(StringRep16::substring(player.get(), hello, start, end), empty());
    }
    EXPECT_EQ(StringRep16::substring(player.get(), empty(), 0, -1), empty());
    // The part takes over the code page of its source, so later comparisons follow the same rules
    // for both.
    EXPECT_EQ(StringRep16::substring(player.get(), str(u"old", 5), 1, -1)->codePage(), StringRep16::kLegacyCodePage);
}

TEST_F(StringRep16Test, SubstringEquals) {
    StringRep16* s = str(u"prefix:name");
    EXPECT_TRUE(StringRep16::substringEquals(s, 7, -1, str(u"name")));
    EXPECT_TRUE(StringRep16::substringEquals(s, 0, 6, str(u"prefix")));
    EXPECT_FALSE(StringRep16::substringEquals(s, 0, 6, str(u"prefiX")));
    // The range gives "prefi", one unit short, and a matching beginning is not enough.
    EXPECT_FALSE(StringRep16::substringEquals(s, 0, 5, str(u"prefix")));
    EXPECT_TRUE(StringRep16::substringEquals(s, 3, 3, empty()));
    EXPECT_FALSE(StringRep16::substringEquals(s, 3, 3, str(u"x")));
    // A start past the end gives an empty range, which equals the empty string.
    EXPECT_TRUE(StringRep16::substringEquals(s, 20, -1, empty()));
    // With a code-page string the range is compared by compare's rules.
    StringRep16* legacy = str(u"caf\u00E9s", 5);
    EXPECT_TRUE(StringRep16::substringEquals(legacy, 0, 3, str(u"caf")));
    EXPECT_FALSE(StringRep16::substringEquals(legacy, 0, 4, str(u"caf\u00E9")));
    EXPECT_TRUE(StringRep16::substringEquals(legacy, 0, 4, str(u"caf\u00E9", 5)));
}

TEST_F(StringRep16Test, CaseMappingByTableThenUnicode) {
    StringRep16* s = str(u"AB\u00C7D");
    StringRep16* lower = StringRep16::toLowerCase(s);
    EXPECT_EQ(textOf(lower), u"ab\u00E7d");
    EXPECT_EQ(textOf(StringRep16::toUpperCase(lower)), u"AB\u00C7D");
    EXPECT_EQ(textOf(StringRep16::toUpperCase(str(u"stra\u00DFe \u0436"))), u"STRA\u00DFE \u0416");
    EXPECT_EQ(StringRep16::toLowerCase(str(u"OLD", 5))->codePage(), StringRep16::kLegacyCodePage);
    EXPECT_EQ(StringRep16::toLowerCase(empty()), empty());
    EXPECT_EQ(textOf(s), u"AB\u00C7D") << "the source is left alone";
}

TEST_F(StringRep16Test, LowerCaseFormInternsTheTwin) {
    StringRep16* lowerAscii = str(u"already lower");
    // Text without capitals is its own lower-case form, so the same string comes back and nothing
    // is interned.
    EXPECT_EQ(StringRep16::lowerCaseForm(player.get(), lowerAscii), lowerAscii);
    EXPECT_EQ(player->internCalls, 0);

    StringRep16* mixed = str(u"Mixed \u00C9");
    StringRep16* twin = StringRep16::lowerCaseForm(player.get(), mixed);
    EXPECT_EQ(textOf(twin), u"mixed \u00E9");
    // The twin points to itself as its lower-case form, so asking it again leads to no further
    // string.
    EXPECT_EQ(twin->lowerCase(), twin);
    EXPECT_EQ(mixed->lowerCase(), twin);
    EXPECT_EQ(player->internCalls, 1);
    EXPECT_EQ(player->interned(), std::vector<StringRep16*>{twin});

    // Another string of the same text finds the interned twin, and a second
    // request answers from the cache.
    StringRep16* other = str(u"MIXED \u00C9");
    EXPECT_EQ(StringRep16::lowerCaseForm(player.get(), other), twin);
    EXPECT_EQ(StringRep16::lowerCaseForm(player.get(), other), twin);
    // One call for the first string and one for this one; the repeated request adds none.
    EXPECT_EQ(player->internCalls, 2);
}

TEST(StringBuffer16Test, ZeroCapacityGrowsUnitByUnit) {
    StringBuffer16 buffer(0);
    std::vector<uint16_t> expected;
    for (uint16_t unit = 1; unit <= 100; ++unit) {
        buffer.appendUnit(unit);
        expected.push_back(unit);
        // The count stays strictly below the capacity, so there is room for a terminator behind
        // the units after every append. Starting from 0 also shows that growth does not rely on
        // doubling the old capacity, which would stay 0.
        ASSERT_LT(buffer.count(), buffer.capacity());
    }
    EXPECT_EQ(std::vector<uint16_t>(buffer.items(), buffer.items() + buffer.count()), expected);
}

TEST(StringBuffer16Test, LargeAppendsGrowPastDoubling) {
    std::vector<uint16_t> many(10000);
    for (size_t i = 0; i < many.size(); ++i) {
        // Each unit holds its own index, so a block copied to the wrong place shows up in the
        // checks below.
        many[i] = static_cast<uint16_t>(i);
    }
    for (const int capacity : {0, 1, 16}) {
        SCOPED_TRACE(capacity);
        StringBuffer16 buffer(capacity);
        buffer.appendUnit('x');
        // From capacities of 0, 1 or 16, one doubling is far too little for 10,001 units, so the
        // growth must take the size asked for into account.
        buffer.appendUnits(many.data(), static_cast<int>(many.size()));
        buffer.appendUnits(many.data(), 3);
        ASSERT_EQ(buffer.count(), 10004);
        EXPECT_LT(buffer.count(), buffer.capacity());
        EXPECT_EQ(buffer.items()[0], 'x');
        // The 'x' at the front shifts everything by one: index 10000 holds many[9999]. The second
        // append fills 10001 to 10003, ending with many[2].
        EXPECT_EQ(buffer.items()[10000], 9999);
        EXPECT_EQ(buffer.items()[10003], 2);
        EXPECT_EQ(buffer.items()[buffer.count()], 0) << "the room after the units is zeroed";
    }
}

TEST_F(StringRep16Test, BufferAppendsFlattenedStrings) {
    StringBuffer16 buffer(4);
    // The rope's four units already fill the capacity asked for, so the buffer must grow along the
    // way. The empty string in between adds nothing.
    buffer.appendString(StringRep16::concat(str(u"ro"), str(u"pe")));
    buffer.appendString(empty());
    buffer.appendString(str(u"!"));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.items()), buffer.count()), u"rope!");
}

}  // namespace
