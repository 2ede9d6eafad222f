// The player's intern table: one string per text, the code-page rule, the
// folded twins, the cached integers, growth and tombstones, the index-name
// cache, and the collector hook that drops unreferenced names.
#include "ClassicTest.h"

#include "player/foundation/text/StringRep16.h"
#include "vm/gc/GCRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the intern table of one player per test and decides through a single root which names
// survive a collection. A name passed to keepName stays reachable; one whose atom is dropped can
// be collected once collectIgnoringStack stops stale stack words from holding it.
class ClassicInternTest : public ClassicTest {
protected:
    // Names that must outlive collections are kept in a rooted vector.
    void SetUp() override {
        ClassicTest::SetUp();
        // The root starts with an empty range, so it holds nothing until the first keepName.
        root = std::make_unique<Krgc::GCRoot>(gc, nullptr, 0);
    }

    void TearDown() override {
        // The root is registered with the collector, so it goes before the base class tears down
        // what it set up. Left to the member destructor, it would outlive that teardown.
        root.reset();
        ClassicTest::TearDown();
    }

    void keepName(ScriptAtom name) {
        kept.push_back(name);
        // push_back may move the vector's buffer and always lengthens it, so the root is given the
        // new address and byte size after each push. With the old range, the collector would scan
        // a stale buffer or miss the newest name.
        root->setRange(kept.data(), kept.size() * sizeof(ScriptAtom));
    }

    // Lower-case ASCII names: each enters one string and no twin.
    static std::string plainName(int i) { return "n" + std::to_string(i); }

    // Interns count names that nothing keeps (the collections of these tests
    // ignore the stack).
    void internUnkept(int count, int first) {
        // Callers count on the table growing by exactly count, so the range from first must hold
        // no name that is already interned.
        for (int i = 0; i < count; ++i) {
            name(plainName(first + i).c_str());
        }
    }

    // Drops the returned atom, which leaves the index-name cache as the only place the test knows
    // the string from.
    void internIndexUnkept(int index) { player->internIndexName(index); }

    std::vector<ScriptAtom> kept;
    std::unique_ptr<Krgc::GCRoot> root;
};

TEST_F(ClassicInternTest, EmptyTextsGiveTheEmptyNameAndTouchNothing) {
    const uint32_t count = player->internCount();
    const uint16_t empty16[] = {0};
    EXPECT_EQ(player->internString16(empty16), player->emptyName());
    EXPECT_EQ(player->internString16(nullptr), player->emptyName());
    EXPECT_EQ(player->internCString(nullptr, 9), player->emptyName());
    EXPECT_EQ(player->internCString("", 5), player->emptyName());
    EXPECT_EQ(player->internName(""), player->emptyName());
    EXPECT_EQ(player->internString(nullptr), player->emptyName());
    EXPECT_EQ(player->internStringRep(player->emptyStringRep16()), player->emptyStringRep16());
    // None of the calls above may enter a string, whichever entry point, version or null pointer
    // was used.
    EXPECT_EQ(player->internCount(), count);
    EXPECT_EQ(player->emptyName().stringValue(), player->emptyStringRep16());
}

TEST_F(ClassicInternTest, OneStringPerTextAndTheFoldedTwin) {
    const ScriptAtom abc = name("abc");
    EXPECT_EQ(abc.kind(), ScriptAtom::kName);
    EXPECT_EQ(name("abc"), abc);
    const ScriptAtom upper = name("ABC");
    EXPECT_NE(upper, abc);
    EXPECT_EQ(upper.stringValue()->lowerCase(), abc.stringValue());
    EXPECT_EQ(abc.stringValue()->lowerCase(), abc.stringValue());
    const ScriptAtom mixed = name("aBc");
    EXPECT_EQ(mixed.stringValue()->lowerCase(), abc.stringValue()) << "both spellings share the twin";

    // The text layer's twin of a string of its own is the table's name.
    StringRep16* loose = StringRep16::createFromCString(player.get(), "ABC", 10);
    // loose was made outside the table, yet its lower-case form must be the very string interned
    // for "abc", so pointers can be compared.
    EXPECT_EQ(StringRep16::lowerCaseForm(player.get(), loose), abc.stringValue());
}

TEST_F(ClassicInternTest, NonAsciiNamesDifferByCodePageAsciiNamesDoNot) {
    // Byte E9 read under version 5 and the UTF-8 pair C3 A9 read under version 6 both give the
    // unit 0xE9. The two names therefore have equal units and differ only in their code-page mark.
    const ScriptAtom legacy = player->internCString("\xE9t\xE9", 5);
    const ScriptAtom unicode = player->internCString("\xC3\xA9t\xC3\xA9", 6);
    EXPECT_NE(legacy, unicode);
    EXPECT_EQ(legacy.stringValue()->codePage(), StringRep16::kLegacyCodePage);
    EXPECT_EQ(unicode.stringValue()->codePage(), StringRep16::kUnicode);
    EXPECT_EQ(player->internCString("\xE9t\xE9", 5), legacy);
    EXPECT_EQ(player->internCString("abc", 5), player->internCString("abc", 6));

    // The same UTF-16 units through the current version.
    const uint16_t units[] = {0xE9, 't', 0xE9, 0};
    // internString16 takes no version argument, so the root version picks the mark.
    player->rootVersion = 5;
    EXPECT_EQ(player->internString16(units), legacy);
    player->rootVersion = 6;
    EXPECT_EQ(player->internString16(units), unicode);
    // A string made under version 5 is entered with its own mark.
    StringRep16* made = StringRep16::createFromUtf16(player.get(), units, 5);
    // The root version is still 6 here, so a match with the legacy name shows that the string's
    // own mark decides.
    EXPECT_EQ(player->internStringRep(made), legacy.stringValue());
}

TEST_F(ClassicInternTest, DecimalNamesCarryTheirInteger) {
    const struct {
        const char* text;
        bool carries;
        int32_t value;
    } cases[] = {{"12", true, 12}, {"12a", false, 0}, {"-7", true, -7}, {"0", true, 0}, {"x1", false, 0}};
    for (const auto& c : cases) {
        // No case expects 99, so a true answer that leaves the value unwritten fails.
        int32_t value = 99;
        EXPECT_EQ(player->cachedIndexOf(name(c.text), &value), c.carries) << c.text;
        if (c.carries) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(ClassicInternTest, TheTableDoublesWhenFourFifthsWouldBeUsed) {
    ASSERT_EQ(player->internCapacity(), ClassicPlayer::kFirstInternCapacity);
    ASSERT_EQ(player->internDeleted(), 0u);
    // The loop stops on the table's count, not on i, because names may already be present. Each
    // plain name adds one string, so the count cannot step over 819.
    for (int i = 0; player->internCount() < 819; ++i) {
        keepName(name(plainName(i).c_str()));
    }
    // The last insertion found 818 strings: 5 x (818 + 1) is 4095, not above 4096, so no rebuild
    // happened.
    EXPECT_EQ(player->internCapacity(), 1024u) << "819 live strings still fit";
    // 5 x (819 + 1) > 4 x 1024: any lookup rebuilds first, even of a name
    // that is there.
    EXPECT_EQ(name(plainName(3).c_str()), kept[3]);
    EXPECT_EQ(player->internCapacity(), 2048u);
    // The lookup found an existing name, so the rebuild moved the strings and added none.
    EXPECT_EQ(player->internCount(), 819u);
    for (size_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(name(plainName(static_cast<int>(i)).c_str()), kept[i]) << "every name is found after the rebuild";
    }
}

TEST_F(ClassicInternTest, UnreferencedNamesLeaveAtTheCollection) {
    const ScriptAtom keptName = name("stays");
    keepName(keptName);
    // Taken after "stays" is entered, so it counts every string expected to survive.
    const uint32_t before = player->internCount();
    // Exactly four fifths of the table, minus the one more that rebuilds.
    const int unkept = 819 - static_cast<int>(before);
    internUnkept(unkept, 0);
    EXPECT_EQ(player->internCount(), 819u);
    collectIgnoringStack();
    // Each dropped name leaves one tombstone, and internCount leaves tombstones out.
    EXPECT_EQ(player->internDeleted(), static_cast<uint32_t>(unkept));
    EXPECT_EQ(player->internCount(), before);

    // The next lookup passes four fifths counting the tombstones; with few
    // live names the table is rebuilt at the same capacity, without them.
    EXPECT_EQ(name("stays"), keptName) << "a referenced name stays the one string";
    EXPECT_EQ(player->internCapacity(), 1024u);
    EXPECT_EQ(player->internDeleted(), 0u);
    EXPECT_EQ(player->internCount(), before);
}

TEST_F(ClassicInternTest, ANameMadeAgainAfterItsCollectionIsFoundAgain) {
    internUnkept(1, 7000);
    collectIgnoringStack();
    const uintptr_t* table = ClassicPlayerTestAccess::internTable(*player);
    uint32_t tombstones = 0;
    // Walks the raw slots to check the deleted counter against the tombstones really present.
    for (uint32_t i = 0; i < player->internCapacity(); ++i) {
        tombstones += table[i] == ClassicPlayer::kTombstone ? 1 : 0;
    }
    EXPECT_EQ(tombstones, player->internDeleted());
    ASSERT_GE(tombstones, 1u);
    const uint32_t count = player->internCount();
    const ScriptAtom again = name(plainName(7000).c_str());
    // The count rises by one only if the collected string was truly gone; finding it would leave
    // the count alone.
    EXPECT_EQ(player->internCount(), count + 1);
    EXPECT_EQ(name(plainName(7000).c_str()), again);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(again.stringValue()->chars())), u"n7000");
}

TEST_F(ClassicInternTest, TheIndexNameCache) {
    ASSERT_EQ(player->indexNameCount(), 100);
    const ScriptAtom n99 = player->internIndexName(99);
    EXPECT_EQ(player->cachedIndexName(99), n99.stringValue());
    EXPECT_EQ(player->indexNameCount(), 100);
    EXPECT_EQ(n99, name("99"));

    const ScriptAtom n100 = player->internIndexName(100);
    // 100 plus a quarter is 125, which makes room for index 100.
    EXPECT_EQ(player->indexNameCount(), 125) << "grown by a quarter";
    EXPECT_EQ(player->cachedIndexName(100), n100.stringValue());
    EXPECT_EQ(player->cachedIndexName(99), n99.stringValue()) << "old entries are kept";

    const ScriptAtom n200 = player->internIndexName(200);
    // A quarter more than 125 is about 156, still short of 200, so the cache keeps its size and
    // the name is interned without a slot.
    EXPECT_EQ(player->indexNameCount(), 125) << "200 is beyond the grown size";
    EXPECT_EQ(player->cachedIndexName(200), nullptr);
    EXPECT_EQ(n200, name("200"));

    const ScriptAtom minus = player->internIndexName(-1);
    EXPECT_EQ(minus, name("-1"));
    EXPECT_EQ(player->indexNameCount(), 125);
    int32_t value = 0;
    // A negative index has no cache slot, but the interned string still carries its integer.
    ASSERT_TRUE(player->cachedIndexOf(minus, &value));
    EXPECT_EQ(value, -1);
}

TEST_F(ClassicInternTest, NumberNamesUseFifteenDigits) {
    EXPECT_EQ(player->internNumberName(0.1), name("0.1"));
    // A third is cut to fifteen 3s, although a double would need more digits to be read back
    // exactly.
    EXPECT_EQ(player->internNumberName(1.0 / 3.0), name("0.333333333333333"));
    EXPECT_EQ(player->internNumberName(1e21), name("1e+21"));
}

TEST_F(ClassicInternTest, CachedIndexNamesLeaveWithTheirStrings) {
    internIndexUnkept(42);
    ASSERT_NE(player->cachedIndexName(42), nullptr);
    collectIgnoringStack();
    // A cache slot does not keep its string alive. The collection must clear it, or the next
    // lookup of 42 would return a freed string.
    EXPECT_EQ(player->cachedIndexName(42), nullptr);
}

}  // namespace
