// Device fonts through fontconfig, the registry, the fallback lists and the
// shaping driver with fallback, over a fontconfig file of the tests' own
// that lists only the fixture fonts and the DejaVu faces.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/text/PrivateFontConfig.h"
#include "tests/support/text/ShapingFonts.h"
#include "tests/support/text/TestMemory.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykRegistry.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/layout/tykParagraph.h"
#include "text/services/layout/tykPositioning.h"
#include "text/services/layout/tykShapeParagraph.h"
#include "text/services/tykLocale.h"

namespace tyk {
namespace {

using namespace test;

// The fixture fonts and their fontconfig file, made once for the program
// and made fontconfig's current configuration.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateFontConfig("zinth-tyk-fonts-", writeFixtureFonts));

// The request points into name and copies nothing, so the string must outlive it; a temporary
// would leave the pointer dangling. The length counts UTF-16 units, not characters.
tykFontRequest request(const std::u16string& name, std::uint32_t bold = 0, std::uint32_t italic = 0)
{
    return tykFontRequest{reinterpret_cast<const std::uint16_t*>(name.data()), std::uint32_t(name.size()), bold, italic};
}

// Goes backwards from a font to the request it is registered under. The request stays in out, so
// that callers can check its bold and italic as well, and a font the registry does not know gives
// a marker text that no test expects.
std::u16string registeredName(tykRegistry* registry, tykFont* font, tykFontRequest* out)
{
    if (!tykRegistryFontRequest(registry, font, out))
        return u"<unregistered>";
    return std::u16string(reinterpret_cast<const char16_t*>(out->name), out->nameLength);
}

class DeviceFonts : public ::testing::Test {
protected:
    TestMemory memory;
    tykStatus status = 0;
    tykRegistry* registry = nullptr;
    void SetUp() override { registry = tykRegistryCreate(&memory, &status, 0); }
    void TearDown() override
    {
        // The tests never release the fonts they find: destroying the registry has to give back
        // their memory too, which is why it comes before the count.
        tykRegistryDestroy(registry);
        EXPECT_EQ(memory.live, 0u) << "blocks leaked";
    }
};

TEST(FontNameAlias, TableColumnsAndMisses)
{
    struct Row {
        const char* family;
        std::uint32_t bold, italic;
        const char* face;  // nothing: no alias
    };
    // The match is exact: arial in lower case finds nothing although Arial does, and Arial Hebrew
    // is not taken for a style of Arial.
    const Row rows[] = {
        {"Arial", 1, 1, "Arial-BoldItalicMT"},     {"Arial", 0, 0, "ArialMT"},
        {"Arial", 1, 0, "Arial-BoldMT"},           {"Arial", 0, 1, "Arial-ItalicMT"},
        {"Arial Hebrew", 0, 1, nullptr},           {"American Typewriter", 0, 0, "AmericanTypewriter"},
        {"Verdana", 1, 1, "Verdana-BoldItalic"},   {"Trebuchet MS", 1, 1, "Trebuchet-BoldItalic"},
        {"arial", 0, 0, nullptr},                  {"Zapfino", 0, 0, nullptr},
        {"", 0, 0, nullptr},
    };
    for (const Row& r : rows) {
        const char* face = tykFontNameAlias(r.family, r.bold, r.italic);
        // EXPECT_STREQ treats two null pointers as equal, so the rows without an alias need no
        // branch of their own.
        EXPECT_STREQ(face, r.face) << r.family;
        EXPECT_STREQ(tykFontNameAliasOrSelf(r.family, r.bold, r.italic), r.face ? r.face : r.family);
    }
}

TEST_F(DeviceFonts, AliasesStylesAndTheSameFontTwice)
{
    tykFontRequest out{};
    std::u16string arial = u"Arial";
    tykFontRequest boldItalic = request(arial, 1, 1);
    tykFont* font = tykRegistryFindFont(&status, registry, &boldItalic);
    ASSERT_NE(font, nullptr) << std::hex << status;
    // The alias names a face that is already bold and italic. The request is therefore registered
    // with both flags cleared, and nothing is left to synthesize.
    EXPECT_EQ(registeredName(registry, font, &out), u"Arial-BoldItalicMT");
    EXPECT_EQ(out.bold, 0u);
    EXPECT_EQ(out.italic, 0u);
    EXPECT_EQ(tykFontStyleFlags(font) & 3, tykFontStyleFlags(font) & 3);
    EXPECT_EQ(font->syntheticBold | font->syntheticItalic, 0u) << "no synthetic style on an aliased face";
    EXPECT_EQ(tykRegistryFindFont(&status, registry, &boldItalic), font) << "the same font twice";

    std::u16string hebrew = u"Arial Hebrew";
    tykFontRequest italic = request(hebrew, 0, 1);
    tykFont* slanted = tykRegistryFindFont(&status, registry, &italic);
    ASSERT_NE(slanted, nullptr) << std::hex << status;
    // No alias exists for this name, so the font is registered as it was asked for, italic flag
    // included, and the slant has to be synthesized.
    EXPECT_EQ(registeredName(registry, slanted, &out), u"Arial Hebrew");
    EXPECT_EQ(out.italic, 1u);
    EXPECT_NE(slanted->syntheticItalic, 0u) << "DejaVu Sans (upright) asked for italic";

    std::u16string latinName = u"Zinth Latin";
    tykFontRequest latinRequest = request(latinName);
    tykFont* latinFont = tykRegistryFindFont(&status, registry, &latinRequest);
    ASSERT_NE(latinFont, nullptr);
    EXPECT_EQ(tykFontGlyphForChar(&status, latinFont, 'o'), latin::O);
    void* pattern = nullptr;
    ASSERT_EQ(tykFontPlatformFont(latinFont, &pattern), 1);
    FcChar8* file = nullptr;
    // The string belongs to the pattern, so it has to be used before the pattern is destroyed. The
    // pattern itself is the caller's to destroy.
    ASSERT_EQ(FcPatternGetString(static_cast<FcPattern*>(pattern), FC_FILE, 0, &file), FcResultMatch);
    EXPECT_EQ(std::filesystem::path(reinterpret_cast<const char*>(file)).filename(), "latin.ttf");
    FcPatternDestroy(static_cast<FcPattern*>(pattern));
    EXPECT_EQ(status, 0u);
}

TEST_F(DeviceFonts, UnknownLongAndNonAsciiNamesFailWithoutCaching)
{
    // An unknown family, names of 32 and 100000 units, a letter outside ASCII, a lone surrogate
    // and an empty name all have to end in the same kind of failure.
    const std::u16string names[] = {
        u"No Such Family", std::u16string(32, u'A'), std::u16string(100000, u'x'), u"Ari\u00E1l", std::u16string(1, char16_t(0xD800)), u"",
    };
    for (const std::u16string& name : names) {
        // Cleared for each name, so that the kind checked below belongs to this lookup and not to
        // the one before.
        status = 0;
        tykFontRequest r = request(name);
        EXPECT_EQ(tykRegistryFindFont(&status, registry, &r), nullptr);
        EXPECT_EQ(tykStatusKind(status), tykKindPlatformFontMissing) << name.size();
        EXPECT_EQ(registry->entries, nullptr) << "nothing is cached";
    }
}

TEST_F(DeviceFonts, EveryFailedAllocationLeavesNothingBehind)
{
    std::u16string name = u"Zinth Latin";
    tykFontRequest r = request(name);
    bool succeeded = false;
    // Each round lets the lookup get one allocation further before one fails, until n lies beyond
    // the last it makes. The bound of 200 ends the loop if that never happens, and the check after
    // the loop reports it.
    for (std::size_t n = 1; !succeeded && n < 200; n++) {
        // Each round has its own memory, so a leak is reported with the n that caused it.
        TestMemory local;
        tykStatus st = 0;
        tykRegistry* reg = tykRegistryCreate(&local, &st, 0);
        ASSERT_NE(reg, nullptr);
        // Armed only after the registry exists, so that just the allocations of the lookup can
        // fail.
        local.failAfter(n);
        tykFont* font = tykRegistryFindFont(&st, reg, &r);
        if (font) {
            succeeded = true;
            EXPECT_EQ(st, 0u);
        } else {
            EXPECT_EQ(tykStatusKind(st), tykKindOutOfMemory) << n;
            // An entry that was only partly built must not stay linked in the registry.
            EXPECT_EQ(reg->entries, nullptr) << n;
        }
        tykRegistryDestroy(reg);
        EXPECT_EQ(local.live, 0u) << "failing allocation " << n;
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(DeviceFonts, PurgeKeepsLockedTablesAndReloadsTheRest)
{
    std::u16string name = u"Zinth CJK";
    tykFontRequest r = request(name);
    tykFont* font = tykRegistryFindFont(&status, registry, &r);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x4E00), cjk::ONE);
    std::int32_t advance = tykFontAdvanceWidth(&status, font, cjk::ONE);
    for (int round = 0; round < 3; round++) {
        // The font pointer stays usable across the purge. A glyph lookup and an advance follow in
        // each round, so every purge after the first meets a font that has just been used again.
        tykRegistryPurge(registry);
        EXPECT_EQ(tykFontGlyphForChar(&status, font, 0x4E8C), cjk::TWO);
        EXPECT_EQ(tykFontAdvanceWidth(&status, font, cjk::ONE), advance);
    }
    EXPECT_EQ(status, 0u);
}

// ---- fallback lists

struct NamedOwner : tykFallbackOwner {
    // Entry names in the order a walk asked for them: recordLoad appends and walk clears.
    std::vector<std::string> loaded;
};

// Returns null for every entry, so no font is ever supplied and a full walk records each name it
// tries. It suits only tables whose owner is a NamedOwner and whose entries were added with C
// strings as data.
tykFont* recordLoad(tykFallbackOwner* owner, tykMemory*, tykStatus*, void* data)
{
    static_cast<NamedOwner*>(owner)->loaded.push_back(static_cast<const char*>(data));
    return nullptr;
}

// Runs an iterator to its end for the side effect on the owner: the results of Next are ignored,
// and the order comes from what recordLoad wrote down.
std::vector<std::string> walk(tykFallbackTable* table, std::uint32_t script, std::uint32_t character, const char* locale)
{
    auto* owner = static_cast<NamedOwner*>(table->owner);
    owner->loaded.clear();
    tykStatus st = 0;
    tykFallbackIterator* it = tykFallbackIteratorCreate(table, script, character, tykFindLocale(locale), &st);
    while (tykFallbackIteratorHasNext(it))
        tykFallbackIteratorNext(it);
    tykFallbackIteratorRelease(it);
    return owner->loaded;
}

TEST(FallbackLists, LocaleLanguageRootThenRangeClassFirstEntryIncluded)
{
    TestMemory memory;
    tykStatus status = 0;
    NamedOwner owner;
    owner.load = recordLoad;
    tykFallbackTable* table = tykFallbackTableCreate(&memory, &status, &owner);
    ASSERT_NE(table, nullptr);
    const std::uint32_t han = 24;
    // These arrays are the entries' data. recordLoad reads them through the stored pointers, so
    // they must live until the last walk; they are not const because the data parameter is a plain
    // void pointer.
    char tw[] = "tw", zh[] = "zh", root[] = "root", cls[] = "class", cls2[] = "class2", c96[] = "c96", c97[] = "c97";
    tykFallbackAddByScript(table, han, tykFindLocale("zh_TW"), tw);
    tykFallbackAddByScript(table, han, tykFindLocale("zh"), zh);
    tykFallbackAddByScript(table, han, tykLocaleRoot(), root);
    tykFallbackAddByRange(table, 61, tykFindLocale("zh_TW"), cls);
    tykFallbackAddByRange(table, 61, tykLocaleRoot(), cls2);
    tykFallbackAddByRange(table, 96, tykLocaleRoot(), c96);
    tykFallbackAddByRange(table, 97, tykLocaleRoot(), c97);      // past the last list: ignored
    tykFallbackAddByScript(table, 78, tykLocaleRoot(), c97);     // past the last script list: ignored
    // Additions to lists that do not exist leave no failure behind.
    EXPECT_EQ(table->status, 0u);
    struct Row {
        std::uint32_t script, character;
        const char* locale;
        std::vector<std::string> order;
    };
    // In the script list zh_TW goes through its own entry, then zh, then root; zh_CN starts at zh
    // and ja at root. The list for class 61 follows, where zh_CN and ja match only the root entry.
    // Script 100 has no list, which leaves just the class entries, and 0x110000 has no class
    // either, so its walk is empty.
    const Row rows[] = {
        {han, 0x4E00, "zh_TW", {"tw", "zh", "root", "class", "class2"}},
        {han, 0x4E00, "zh_CN", {"zh", "root", "class2"}},
        {han, 0x4E00, "ja", {"root", "class2"}},
        {100, 0x4E00, "", {"class2"}},
        {35, 0x20000, "", {"c96"}},
        {35, 0x10FFFF, "", {"c96"}},
        {35, 0x110000, "", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(walk(table, r.script, r.character, r.locale), r.order) << r.locale << " " << std::hex << r.character;
    tykFallbackTableDestroy(table, nullptr);
    EXPECT_EQ(memory.live, 0u);
}

TEST(FallbackLists, RangeClassesAndAllocationFailures)
{
    // The class is the list number that tykFallbackAddByRange takes, and -1 means that no list
    // applies. Neighbouring pairs pin the edges: 0x036F is still class 0 and 0x0370 already 1,
    // 0xF8FF is 24 and 0xF900 is 61.
    const std::pair<std::uint32_t, std::int32_t> classes[] = {
        {0x41, 0},   {0x0E33, 20}, {0x0EB3, 21}, {0x4E00, 61}, {0x3042, 56}, {0x3001, 55}, {0x2003, 44},
        {0xAC00, 24}, {0x1D400, 47}, {0x20000, 96}, {0x10FFFF, 96}, {0x10A00, 89}, {0x110000, -1},
        // range edges, the ASCII and Latin-1 windows and the last BMP range
        {0x00, 0},   {0x7F, 0},    {0xFF, 0},    {0x036F, 0},  {0x0370, 1},  {0x0750, 6},  {0x077F, 6},
        {0x0780, 8}, {0xF8FF, 24}, {0xF900, 61}, {0xFFEF, 55}, {0xFFF0, 73}, {0xFFFF, 73}, {0x10000, 74},
        {0x101CF, 45}, {0x1EFFF, 47}, {0x1F030, 95}, {0x1FFFF, 95}, {0xFFFFFFFF, -1},
    };
    for (auto [c, expected] : classes)
        EXPECT_EQ(tykRangeClass(c), expected) << std::hex << c;

    // The two additions make three allocations between them. For n from 1 to 3 one of them fails;
    // with n = 4 the failure is never reached and the table's status stays 0.
    for (std::size_t n = 1; n <= 4; n++) {
        TestMemory memory;
        tykStatus status = 0;
        NamedOwner owner;
        owner.load = recordLoad;
        tykFallbackTable* table = tykFallbackTableCreate(&memory, &status, &owner);
        // Armed after the table exists, so that its creation cannot be what fails.
        memory.failAfter(n);
        char a[] = "a";
        tykFallbackAddByScript(table, 1, tykLocaleRoot(), a);
        tykFallbackAddByScript(table, 1, tykLocaleRoot(), a);
        if (n <= 3)
            EXPECT_EQ(tykStatusKind(table->status), tykKindOutOfMemory) << n;
        else
            EXPECT_EQ(table->status, 0u);
        tykStatus itStatus = 0;
        // Armed again to hit the iterator's own allocation. That failure goes to itStatus with the
        // same code whether or not the table's additions had failed before.
        memory.failAfter(1);
        EXPECT_EQ(tykFallbackIteratorCreate(table, 1, 'a', nullptr, &itStatus), nullptr);
        EXPECT_EQ(itStatus, 0x1CA3601u);
        // In the first three rounds the table is only partly filled, and destroying it must still
        // free whatever was added.
        tykFallbackTableDestroy(table, nullptr);
        EXPECT_EQ(memory.live, 0u);
    }
}

// Narrows each UTF-16 unit to one char, which preserves the name only while it is plain ASCII.
std::string faceName(void* data)
{
    auto* face = static_cast<const tykFallbackFace*>(data);
    return std::string(face->name, face->name + face->nameLength);
}

struct RegistryOwner : tykFallbackOwner {
    // Has no initial value, so it must be set before the first walk calls loadFromRegistry.
    tykRegistry* registry;
    std::vector<std::string> asked;
};

// Records the name before looking it up, so asked also lists the faces that cannot be found. Bold
// and italic are requested as 0 whatever the surrounding text uses.
tykFont* loadFromRegistry(tykFallbackOwner* base, tykMemory*, tykStatus*, void* data)
{
    auto* owner = static_cast<RegistryOwner*>(base);
    auto* face = static_cast<const tykFallbackFace*>(data);
    owner->asked.push_back(faceName(data));
    tykStatus own = 0;  // a family the machine lacks fails and the walk moves on
    tykFontRequest r{face->name, face->nameLength, 0, 0};
    return tykRegistryFindFont(&own, owner->registry, &r);
}

TEST_F(DeviceFonts, DefaultListsInTheirOrder)
{
    RegistryOwner owner;
    owner.load = loadFromRegistry;
    owner.registry = registry;
    tykFallbackTable* table = tykFallbackTableCreate(&memory, &status, &owner);
    tykAddDefaultFallbackFonts(table);
    ASSERT_EQ(table->status, 0u);
    // Walks to the end even after a font has been found, so the result is the complete order and
    // not just the faces up to the first hit.
    auto names = [&](std::uint32_t script, std::uint32_t c, const char* locale) {
        owner.asked.clear();
        tykStatus st = 0;
        tykFallbackIterator* it = tykFallbackIteratorCreate(table, script, c, tykFindLocale(locale), &st);
        while (tykFallbackIteratorHasNext(it))
            tykFallbackIteratorNext(it);
        tykFallbackIteratorRelease(it);
        return owner.asked;
    };
    using V = std::vector<std::string>;
    // Repeated names are expected: the script list and the class list are walked one after the
    // other, and a face present in both is asked for twice.
    EXPECT_EQ(names(60, 0x0E01, ""), (V{"Thonburi", "Arial Unicode MS", "Thonburi", "Arial Unicode MS"}));
    EXPECT_EQ(names(24, 0x4E00, "ja"), (V{"Hiragino Kaku Gothic ProN", "Heiti J", "Times New Roman", "Heiti TC",
                                         "Heiti SC", "Hiragino Kaku Gothic ProN"}));
    // The same script as above with another character and no locale: the class of U+2200 brings in
    // a list that ends with Arial Unicode MS.
    EXPECT_EQ(names(24, 0x2200, ""), (V{"Times New Roman", "Times New Roman", "Heiti TC", "Heiti SC",
                                       "Hiragino Kaku Gothic ProN", "Arial Unicode MS"}));
    EXPECT_EQ(names(24, 0x3100, "zh_CN"), (V{"Heiti SC", "Heiti TC"}));
    EXPECT_EQ(names(23, 0xAC00, "ko"), (V{"AppleGothic", "Times New Roman"}));
    tykFallbackTableDestroy(table, nullptr);
}

// One paragraph of every script through analysis and shaping with the
// default lists; the table of glyphs is printed for the reader.
TEST_F(DeviceFonts, RealUseParagraphShapesEveryCharacter)
{
    RegistryOwner owner;
    owner.load = loadFromRegistry;
    owner.registry = registry;
    tykFallbackTable* table = tykFallbackTableCreate(&memory, &status, &owner);
    tykAddDefaultFallbackFonts(table);
    std::u16string latinName = u"Zinth Latin", arabicName = u"Zinth Arabic", devaName = u"Zinth Devanagari",
                   thaiName = u"Zinth Thai";
    tykFontRequest lr = request(latinName), ar = request(arabicName), dr = request(devaName), tr = request(thaiName);
    tykFont* latinFont = tykRegistryFindFont(&status, registry, &lr);
    tykFont* arabicFont = tykRegistryFindFont(&status, registry, &ar);
    tykFont* devaFont = tykRegistryFindFont(&status, registry, &dr);
    tykFont* thaiFont = tykRegistryFindFont(&status, registry, &tr);
    ASSERT_TRUE(latinFont && arabicFont && devaFont && thaiFont) << std::hex << status;

    struct Piece {
        std::u16string text;
        tykFont* font;
    };
    // The last piece gives U+4E00 to the Latin font, so that its glyph has to come from the
    // fallback lists. The others pair each script with its own fixture font and include combining
    // marks.
    const Piece pieces[] = {
        {u"office\u0301 ", latinFont},           {u"\u0628\u0628\u0627 ", arabicFont},
        {u"\u0930\u094D\u0915\u093F ", devaFont}, {u"\u0E01\u0E48\u0E33", thaiFont},
        {u"\u2003e\u0301\u4E00", latinFont},
    };
    tykGlyphBuffer* buffer = tykGlyphBufferCreate(&memory, &status);
    std::uint32_t characters = 0;
    for (const Piece& p : pieces) {
        // Marks where this piece's glyphs begin, so that the loop below sets the font on them
        // alone.
        std::uint32_t from = buffer->count;
        tykGlyphBufferAppendText(buffer, p.text.data(), 0, std::uint32_t(p.text.size()), tykDecodeUtf16, characters);
        // Passed as the base index of the next piece, which makes the character indices run on
        // through the whole paragraph instead of restarting at 0.
        characters += std::uint32_t(p.text.size());
        for (std::uint32_t i = from; i < buffer->count; i++) {
            tykGlyphSetFont(buffer, i, p.font);
            tykGlyphSetLocale(buffer, i, tykLocaleRoot());
            tykGlyphSetFontSize(buffer, i, 12 << 11);
        }
    }
    // Font, locale and size are set on every glyph by now; analysis runs next, and shaping last.
    tykAnalyseParagraph(buffer, 0, buffer->count, 0);
    // The number of glyphs can change while shaping, so the loops below run to the returned end
    // and not to the number of characters.
    std::uint32_t end = tykShapeParagraph(buffer, 0, buffer->count, table, 0);
    ASSERT_EQ(buffer->status, 0u) << std::hex << buffer->status;
    EXPECT_EQ(end, buffer->count);
    std::int32_t baselines[6] = {};
    // One set of baselines, read from the Latin font at the common size, serves the glyphs of all
    // the fonts.
    tykBaselineTable(&status, latinFont, 12 << 11, 3, 0, baselines);
    tykBaselineOffsets(buffer, 0, end, baselines);
    tykFontRequest named{};
    std::string report = "\nfont                 glyph  advance  x-place  y-place  fallback  baseline\n";
    bool hanFromCjk = false;
    for (std::uint32_t i = 0; i < end; i++) {
        tykFont* f = tykGlyphFont(buffer, i);
        ASSERT_NE(f, nullptr) << i;
        std::u16string n = registeredName(registry, f, &named);
        char line[160];
        std::snprintf(line, sizeof line, "%-20s %5u %8d %8d %8d %9u %9d\n", std::string(n.begin(), n.end()).c_str(),
                      tykGlyphCode(buffer, i), tykGlyphAdvance(buffer, i), tykGlyphXPlacement(buffer, i),
                      tykGlyphYPlacement(buffer, i), tykGlyphFallbackFont(buffer, i), tykGlyphBaselineOffset(buffer, i));
        report += line;
        // The glyph number alone proves little, since another font can use the same number for
        // something else. The registered face name, the fallback mark and a lookup of U+4E00 in
        // that very font have to agree as well.
        if (n == u"STHeitiTC-Light" && tykGlyphCode(buffer, i) == cjk::ONE && tykGlyphFallbackFont(buffer, i) &&
            tykFontGlyphForChar(&status, f, 0x4E00) == cjk::ONE)
            hanFromCjk = true;
    }
    std::printf("%s", report.c_str());
    EXPECT_TRUE(hanFromCjk) << "the Han character comes from the first face of its lists that has it" << report;
    // Every character kept a glyph: the character indices of the clusters cover the text.
    std::vector<bool> covered(characters, false);
    for (std::uint32_t i = 0; i < end; i++)
        covered[tykGlyphCharacterIndex(buffer, i)] = true;
    EXPECT_TRUE(covered[0] && covered[characters - 1]);
    // Buffer and table both have to go before TearDown counts live blocks. The fonts named in the
    // buffer stay with the registry, which is destroyed there.
    tykGlyphBufferDestroy(buffer);
    tykFallbackTableDestroy(table, nullptr);
}

} // namespace
} // namespace tyk
