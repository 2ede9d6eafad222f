// The character-set table and the code-page conversions by Windows code-page
// number: the stored table's shape, lookups by name and by number, ASCII
// through every code page of the table (converter or fallback), the UTF-16
// pages, the loss byte, multi-byte pages, URL variables and the system code
// page.
#include "PlayerTextTest.h"

#include "OwnedText.h"
#include "player/foundation/tables/VarHashTable.h"
#include "player/foundation/text/CharsetTable.h"
#include "player/foundation/text/CodePageBytes.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/PlatformCodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using CharsetTableTest = PlayerTextTest;

// One record decoded from the stored bytes. The name is copied, so entries can be sorted into sets
// and maps without going back to the table.
struct StoredEntry {
    int codePage;
    std::string name;
};

// Walks the records from the start of the table. Each one is the code page in two bytes, high byte
// first, then the name and its zero byte. For "utf-8" the first two bytes are FD and E9, which
// give 0xFD << 8 | 0xE9 = 65001, and the step to the next record is 2 + 5 + 1 = 8 bytes.
std::vector<StoredEntry> storedEntries() {
    std::vector<StoredEntry> entries;
    const auto table = storedCharsetTable();
    size_t at = 0;
    // Only two zero bytes together end the walk, so a code page below 256, whose high byte alone
    // is zero, would still count as a record. The bound on at + 1 keeps both reads inside the
    // table.
    while (at + 1 < table.size() && (table[at] != 0 || table[at + 1] != 0)) {
        const int codePage = table[at] << 8 | table[at + 1];
        // The string constructor measures the name up to its zero byte, and the step below relies
        // on that length.
        const std::string name(reinterpret_cast<const char*>(table.data() + at + 2));
        entries.push_back({codePage, name});
        at += 2 + name.size() + 1;
    }
    // The walk stops on the terminator itself, so adding its two bytes must give exactly the size.
    // Records behind an early terminator would show up here.
    EXPECT_EQ(at + 2, table.size()) << "two zero bytes end the table";
    return entries;
}

// The code pages the C library has no converter for; they take the fallbacks
// (Mac Roman in, UTF-8 out).
const std::set<int> kLackingCodePages = {720,   10004, 10005, 10006, 10081, 20105, 20290, 20833, 20838,
                                         20924, 29001, 50931, 52936, 57002, 57003, 57004, 57005, 57006,
                                         57007, 57008, 57009, 57010, 57011};

// Several names lead to the same code page, so entries and code pages are counted separately. The
// two totals change when a record is added to or dropped from the table.
TEST_F(CharsetTableTest, StoredTableHas474EntriesNaming126CodePages) {
    const std::vector<StoredEntry> entries = storedEntries();
    EXPECT_EQ(entries.size(), 474u);
    std::set<int> codePages;
    for (const StoredEntry& entry : entries) {
        codePages.insert(entry.codePage);
        std::string lower = entry.name;
        for (char& c : lower) {
            // tolower takes values of unsigned char or EOF. A plain char above 0x7F may be
            // negative, hence the inner cast.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(entry.name, lower) << "names are stored in lower case";
    }
    EXPECT_EQ(codePages.size(), 126u);
}

// A name may be stored more than once, provided its records agree. The map folds the repeats, and
// the lookups then have to return the same numbers as the raw bytes.
TEST_F(CharsetTableTest, RepeatedNamesKeepOneCodePage) {
    std::map<std::string, int> byName;
    for (const StoredEntry& entry : storedEntries()) {
        // emplace leaves an existing entry alone, so the iterator leads to the first code page
        // seen for the name, and a later record that differs fails the comparison.
        const auto [it, inserted] = byName.emplace(entry.name, entry.codePage);
        EXPECT_EQ(it->second, entry.codePage) << entry.name;
    }
    for (const auto& [name, codePage] : byName) {
        EXPECT_EQ(charsetTableLookup(player.get(), name.c_str()), codePage) << name;
    }
    // The built table holds one item per distinct name, not one per record. The lookups above have
    // built it by now.
    EXPECT_EQ(player->charsetTable()->numItems(), static_cast<int>(byName.size()));
}

TEST_F(CharsetTableTest, LookupIgnoresCaseAndBuildsOnce) {
    // This has to come before the first lookup: the table is built on demand, and the lookups
    // below create it.
    EXPECT_EQ(player->charsetTable(), nullptr);
    EXPECT_EQ(charsetTableLookup(player.get(), "ISO-8859-1"), 28591);
    EXPECT_EQ(charsetTableLookup(player.get(), "Shift_JIS"), 932);
    EXPECT_EQ(charsetTableLookup(player.get(), "utf-8"), 65001);
    // -1 means not found, and a null name or a null player gives the same answer.
    EXPECT_EQ(charsetTableLookup(player.get(), "no-such-charset"), -1);
    EXPECT_EQ(charsetTableLookup(player.get(), nullptr), -1);
    EXPECT_EQ(charsetTableLookup(nullptr, "utf-8"), -1) << "no table holder";
    EXPECT_EQ(player->charsetTablesAdopted, 1);
    EXPECT_EQ(player->charsetTable()->flags(), 0) << "case-blind, keys not owned";
}

// Where several names share a code page, the answer depends on the walk order of the hash table
// and not on the stored order. The expected name is therefore found by walking the same table
// instead of being written out.
TEST_F(CharsetTableTest, NameOfIsTheFirstNameTheWalkMeets) {
    for (const int codePage : {20127, 936, 10000}) {
        SCOPED_TRACE(codePage);
        // The callback captures nothing, so the wanted code page and the name found travel through
        // its user pointer.
        struct First {
            uintptr_t codePage;
            const char* name;
        } first{static_cast<uintptr_t>(codePage), nullptr};
        // No lookup has run yet in this test, so the table is created here.
        getOrCreateVarTable(player.get())->forEachWhile(
            [](uintptr_t key, uintptr_t value, void* user) {
                auto* f = static_cast<First*>(user);
                if (value == f->codePage) {
                    f->name = VarHashTable::keyText(key);
                }
                // Returning false ends the walk at the first match. Going on would let a later
                // name with the same code page overwrite it.
                return f->name == nullptr;
            },
            &first);
        ASSERT_NE(first.name, nullptr);
        // Both sides are char pointers, so this compares addresses: the result must be the table's
        // own key, not just equal text.
        EXPECT_EQ(charsetTableNameOf(player.get(), codePage), first.name);
    }
    EXPECT_EQ(charsetTableNameOf(player.get(), 4242), nullptr);
}

TEST_F(CharsetTableTest, AsciiRoundTripsThroughEveryCodePage) {
    const std::vector<uint16_t> abc = terminated({'a', 'b', 'c'});
    std::set<int> codePages;
    for (const StoredEntry& entry : storedEntries()) {
        codePages.insert(entry.codePage);
    }
    for (const int codePage : codePages) {
        SCOPED_TRACE(codePage);
        // 1200 and 1201 are converted without a named converter, so neither branch below makes a
        // claim about one for them.
        const bool utf16 = codePage == 1200 || codePage == 1201;
        const char* converter = iconvNameOfCodePage(codePage);
        if (kLackingCodePages.count(codePage)) {
            EXPECT_EQ(converter, nullptr);
            Owned<char> bytes(utf16ToNewCodePageBytes(abc.data(), codePage));
            EXPECT_EQ(textOf(bytes.get()), "abc") << "the UTF-8 fallback";
        } else if (!utf16) {
            ASSERT_NE(converter, nullptr);
            EXPECT_TRUE(platformCanConvert(converter)) << converter;
        }
        // For the lacking code pages the two directions use different encodings, UTF-8 out and Mac
        // Roman in. The round trip still holds because both agree with ASCII below 0x80.
        Owned<char> bytes(utf16ToNewCodePageBytes(abc.data(), codePage));
        Owned<uint16_t> back(codePageBytesToNewUtf16(bytes.get(), codePage));
        EXPECT_EQ(unitsOf(back.get()), (std::vector<uint16_t>{'a', 'b', 'c'}));
    }
}

TEST_F(CharsetTableTest, Utf16CodePagesCopyTheUnits) {
    const std::vector<uint16_t> units = terminated({0x0041, 0x20AC, 0xD83D, 0xDE00});
    Owned<char> little(utf16ToNewCodePageBytes(units.data(), 1200));
    // The length is given because the bytes contain zeros, at which a plain literal would be cut.
    // Ten bytes are four units and a two-byte terminator. 0x20AC is stored as AC 20 here and as 20
    // AC in 1201.
    EXPECT_EQ(std::string(little.get(), 10), std::string("\x41\x00\xAC\x20\x3D\xD8\x00\xDE\x00\x00", 10));
    Owned<char> big(utf16ToNewCodePageBytes(units.data(), 1201));
    EXPECT_EQ(std::string(big.get(), 10), std::string("\x00\x41\x20\xAC\xD8\x3D\xDE\x00\x00\x00", 10));

    Owned<uint16_t> fromBig(codePageBytesToNewUtf16(big.get(), 1201));
    EXPECT_EQ(unitsOf(fromBig.get()), unitsOf(units.data()));
    // 1201 swaps the bytes of each unit; input need not be aligned.
    const char odd[] = "x\x12\x34\x56\x78\x00\x00";
    // Starting one byte in skips the x. The bytes 12 34 then read as 0x1234 with the high byte
    // first, and as 0x3412 under 1200.
    Owned<uint16_t> swapped(codePageBytesToNewUtf16(odd + 1, 1201));
    EXPECT_EQ(unitsOf(swapped.get()), (std::vector<uint16_t>{0x1234, 0x5678}));
    Owned<uint16_t> unswapped(codePageBytesToNewUtf16(odd + 1, 1200));
    EXPECT_EQ(unitsOf(unswapped.get()), (std::vector<uint16_t>{0x3412, 0x7856}));
}

TEST_F(CharsetTableTest, CharactersACodePageLacksBecomeTheLossByte) {
    struct Case {
        std::vector<uint16_t> units;
        int codePage;
        std::string bytes;
    };
    // The same character can be lost in one code page and kept in another: 0x20AC becomes a
    // question mark in 28591 but the byte 0x80 in 1252.
    const Case cases[] = {
        {{0x20AC}, 28591, "?"},
        {{'a', 0x20AC, 'b'}, 28591, "a?b"},
        {{'a', 0xD83D, 0xDE00, 'b'}, 1252, "a?b"},  // a surrogate pair is one character
        {{'a', 0xDC00, 'b'}, 1252, "a?b"},          // so is an unpaired surrogate
        {{'a', 0xD800}, 28591, "a?"},
        {{0x20AC, 0xE9}, 1252, "\x80\xE9"},
        {{0x3042}, 1251, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::vector<uint16_t> units = terminated(c.units);
        Owned<char> bytes(utf16ToNewCodePageBytes(units.data(), c.codePage));
        EXPECT_EQ(textOf(bytes.get()), c.bytes);
    }
}

TEST_F(CharsetTableTest, LossByteKeepsShiftingEncodingsInStep) {
    // ISO-2022-JP switches to JIS X 0208 for kana; the loss byte must come
    // out in ASCII mode again.
    const std::vector<uint16_t> units = terminated({0x3042, 0x0E01, 0x3044});
    // The middle character is Thai and has no place in the Japanese sets. A question mark written
    // while two-byte mode is still on would be read as half of a pair and garble the kana after
    // it.
    Owned<char> bytes(utf16ToNewCodePageBytes(units.data(), 50220));
    Owned<uint16_t> back(codePageBytesToNewUtf16(bytes.get(), 50220));
    EXPECT_EQ(unitsOf(back.get()), (std::vector<uint16_t>{0x3042, '?', 0x3044}));
}

TEST_F(CharsetTableTest, JapaneseAndChineseRoundTrip) {
    struct Case {
        int codePage;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {932, u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"},
        {54936, u"\u4E2D\u6587\u6587\u672C \U0001F600", "\xD6\xD0\xCE\xC4\xCE\xC4\xB1\xBE\x20\x94\x39\xFC\x36"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // char16_t and uint16_t are distinct types, so the units are copied over. The emoji
        // already takes two of them, and GB18030 writes that pair as the four bytes 94 39 FC 36.
        std::vector<uint16_t> units(c.text.begin(), c.text.end());
        units.push_back(0);
        Owned<char> bytes(utf16ToNewCodePageBytes(units.data(), c.codePage));
        EXPECT_EQ(textOf(bytes.get()), c.bytes);
        Owned<uint16_t> back(codePageBytesToNewUtf16(bytes.get(), c.codePage));
        EXPECT_EQ(unitsOf(back.get()), std::vector<uint16_t>(c.text.begin(), c.text.end()));
    }
}

TEST_F(CharsetTableTest, DecodingFallsBack) {
    // An unknown code page is Mac Roman: 0x8E is 'é' there.
    Owned<uint16_t> unknown(codePageBytesToNewUtf16("caf\x8E", 4242));
    EXPECT_EQ(unitsOf(unknown.get()), (std::vector<uint16_t>{'c', 'a', 'f', 0xE9}));
    // 20838 is in the table but has no converter, and it decodes the same way as an unknown
    // number.
    Owned<uint16_t> lacking(codePageBytesToNewUtf16("\x8E", 20838));
    EXPECT_EQ(unitsOf(lacking.get()), (std::vector<uint16_t>{0xE9}));
    // Bytes the code page does not define are decoded as UTF-8.
    Owned<uint16_t> rejected(codePageBytesToNewUtf16("\xC3\xA9", 20127));
    // Both bytes lie above 0x7F, so ASCII rejects them. As UTF-8 they form one character, where
    // Mac Roman would give two.
    EXPECT_EQ(unitsOf(rejected.get()), (std::vector<uint16_t>{0xE9}));
    Owned<uint16_t> empty(codePageBytesToNewUtf16("", 1252));
    // Empty input still yields an allocated string that holds just the terminator, not null.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], 0);
}

TEST(UrlVariableTextTest, DecodesByVersionAndSetting) {
    const char text[] = "caf\xE9";
    struct Case {
        int version;
        bool useCodePage;
        std::string expected;
    };
    // Version 5 keeps the bytes whatever the setting, while 6 and 9 convert when it is on. E9
    // becomes C3 A9, which is U+00E9. Mac Roman would have read it as a different letter.
    const Case cases[] = {
        {5, false, "caf\xE9"}, {5, true, "caf\xE9"}, {9, false, "caf\xE9"}, {9, true, "caf\xC3\xA9"},
        {6, true, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.useCodePage ? " code page" : ""));
        Owned<char> utf8(urlVariableTextToUtf8(text, c.version, c.useCodePage));
        EXPECT_EQ(textOf(utf8.get()), c.expected);
    }
    Owned<char> ascii(urlVariableTextToUtf8("a=b&c", 9, true));
    EXPECT_EQ(textOf(ascii.get()), "a=b&c");
    Owned<char> none(urlVariableTextToUtf8(nullptr, 9, true));
    EXPECT_EQ(textOf(none.get()), "");
}

TEST_F(CharsetTableTest, SystemCodePageIsMacRoman) {
    const char* saved = std::getenv("LANG");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    setenv("LANG", "ja_JP.SJIS", 1);
    EXPECT_EQ(systemCodePage(player.get()), 10000) << "whatever the host's locale";
    // The environment belongs to the whole process, so later tests need it back. An unset variable
    // is removed again, since an empty one is not the same thing.
    if (saved) {
        setenv("LANG", savedValue.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
    EXPECT_STREQ(charsetTableNameOf(player.get(), systemCodePage(player.get())), "macintosh");
}

}  // namespace
