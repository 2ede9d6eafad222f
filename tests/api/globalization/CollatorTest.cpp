// Collator as content uses it: construction with a mode, the six options
// with their statuses, comparisons in the order of a locale, and the list
// of available locales. The real-use case sorts two thousand names in three
// languages and checks the orders against each language's alphabet.
#include "tests/api/globalization/GlobalizationFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include "api/globalization/CollationService.h"
#include "api/globalization/GlobalizationNatives.h"
#include "api/globalization/platform/PlatformLocale.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace tolvane {

// Drives Collator both as script does, through properties and calls, and below that through its
// handle, the platform collation and the shared error functions. The earlier tests check options,
// statuses, locale names and single comparisons, then sort a long list of names against hand-made
// alphabets. The later ones hold the same text as 8-bit, 16-bit and substring forms, at a page
// edge and at megabyte length, and expect the answer of the plain UTF-16 compare. Tests that need
// the platform collator compare once first and then fetch it with readyCollator. The locale
// registry outlives a single test, so a test that alters it has to restore it.
class CollatorTest : public GlobalizationFixture {
protected:
    int32_t compare(CollatorObject* collator, Atom first, Atom second)
    {
        // Goes through the script call, so argument conversion and errors are covered too. The
        // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value.
        const Atom result = call(collator, "compare", {first, second});
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return static_cast<int32_t>(core->atomToNumber(result));
    }
    int32_t compare(CollatorObject* collator, const std::u16string& first, const std::u16string& second)
    {
        // Makes two new script strings per call. Code that compares in a long loop should use the
        // Atom overload with strings it already holds.
        return compare(collator, s(first)->toAtom(), s(second)->toAtom());
    }
    bool equals(CollatorObject* collator, const std::u16string& first, const std::u16string& second)
    {
        // Only the true atom counts as equal, so any other answer reads as false.
        return call(collator, "equals", {s(first)->toAtom(), s(second)->toAtom()}) == kTrueAtom;
    }
    bool option(CollatorObject* collator, const char* name) { return read(collator, name) == kTrueAtom; }
    std::string currentLocaleName()
    {
        GlobalizationStatus status = 0;
        LocaleRecord* current = openDefaultLocale(kCollationService, &status);
        // The name is copied before the record is closed, since the record's text cannot be used
        // after that.
        const std::string name = current->name;
        closeLocaleRecord(current);
        return name;
    }
};

// Listed by name because the modes treat them differently: matching turns on all but
// numericComparison, sorting turns on none.
constexpr const char* kOptionNames[] = {"ignoreCase",           "ignoreSymbols",   "ignoreKanaType",
                                        "ignoreDiacritics",     "ignoreCharacterWidth", "numericComparison"};

TEST_F(CollatorTest, ModesSetTheOptions)
{
    CollatorObject* matching = newCollator("en-US", "matching");
    ASSERT_NE(matching, nullptr) << lastError.className << " " << lastError.id;
    CollatorObject* sorting = newCollator("en-US", "sorting");
    ASSERT_NE(sorting, nullptr);
    for (const char* name : kOptionNames) {
        // For matching, the comparison with the name is true for five options and false for
        // numericComparison, which is just the expected value.
        EXPECT_EQ(option(matching, name), std::string(name) != "numericComparison") << name;
        EXPECT_FALSE(option(sorting, name)) << name;
    }
    EXPECT_EQ(status(matching), "noError") << "the status after construction is the resolution's";
    EXPECT_EQ(printed(read(matching, "actualLocaleIDName")), "en-US");
    EXPECT_EQ(printed(read(matching, "requestedLocaleIDName")), "en-US");
    // ignoreSymbols and ignoreKanaType are on in this mode but add no flag here; only case,
    // diacritics and width reach the platform compare.
    EXPECT_EQ(*matching->handle()->comparisonFlags,
              kCompareLocalized | kCompareCaseInsensitive | kCompareDiacriticInsensitive | kCompareWidthInsensitive);
}

TEST_F(CollatorTest, OptionsReportWhatThePlatformCannotHonour)
{
    CollatorObject* collator = newCollator("en-US");
    ASSERT_NE(collator, nullptr);
    struct Case {
        const char* name;
        const char* status;
        uint32_t flagsWhenOn;
    };
    // Each row is turned on alone and cleared again at the end of its turn, so flagsWhenOn is the
    // localized flag plus at most the one flag of that option. Symbols and kana type leave the
    // flags at kCompareLocalized.
    const Case cases[] = {
        {"ignoreCase", "noError", kCompareLocalized | kCompareCaseInsensitive},
        {"ignoreSymbols", "unsupportedError", kCompareLocalized},
        {"ignoreKanaType", "unsupportedError", kCompareLocalized},
        {"ignoreDiacritics", "noError", kCompareLocalized | kCompareDiacriticInsensitive},
        {"ignoreCharacterWidth", "noError", kCompareLocalized | kCompareWidthInsensitive},
        {"numericComparison", "noError", kCompareLocalized | kCompareNumerically},
    };
    for (const Case& c : cases) {
        toplevel->setPublicProperty(collator, c.name, kTrueAtom);
        EXPECT_EQ(status(collator), c.status) << c.name;
        EXPECT_TRUE(option(collator, c.name)) << c.name << " is stored all the same";
        // The flags follow the setter at once; no compare is needed in between.
        EXPECT_EQ(*collator->handle()->comparisonFlags, c.flagsWhenOn) << c.name;
        EXPECT_EQ(status(collator), c.status) << "reading an option keeps the status";
        toplevel->setPublicProperty(collator, c.name, kFalseAtom);
        EXPECT_FALSE(option(collator, c.name)) << c.name;
    }
    // From here on status is this variable, which hides the fixture's status(collator). The calls
    // below go to the service functions directly and report through it.
    GlobalizationStatus status = 0;
    setCollatorAttribute(collator->handle(), 64, true, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    EXPECT_EQ(collator->handle()->options, 0u) << "an unknown bit stores nothing";
    // 3 has two bits set, and an attribute is asked for by a single bit; a combination is refused
    // and answers 0.
    EXPECT_EQ(getCollatorAttribute(collator->handle(), 3, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // A null handle is reported through the status instead of being dereferenced.
    setCollatorAttribute(nullptr, kCollatorIgnoreCase, true, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // The mode is checked as well: 2 is refused, and the refusal comes back as a status, not as a
    // raised error.
    setCollatorMode(collator->handle(), 2, &status);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

TEST_F(CollatorTest, ComparisonsFollowTheOptions)
{
    struct Case {
        const char* locale;
        const char* mode;
        const char* option;  // set to true before comparing, or null
        std::u16string first;
        std::u16string second;
        int32_t result;
    };
    // Texts with U+0000 are built with an explicit count, as a plain literal would stop at it: the
    // seven units of abc, U+0000, zzz compare as abc. As text, file9 is above file10 because 9 is
    // above 1; with numericComparison 9 is below 10, so the sign turns.
    const Case cases[] = {
        {"en-US", "sorting", nullptr, u"", u"a", -1},
        {"en-US", "sorting", nullptr, u"a", u"", 1},
        {"en-US", "sorting", nullptr, u"", u"", 0},
        // An embedded U+0000 ends the string.
        {"en-US", "sorting", nullptr, std::u16string(u"abc\0zzz", 7), u"abc", 0},
        {"en-US", "sorting", nullptr, std::u16string(u"\0b", 2), u"a", -1},
        {"en-US", "sorting", nullptr, u"a", u"A", -1},
        {"en-US", "sorting", nullptr, u"e", u"\u00e9", -1},
        {"en-US", "matching", nullptr, u"A", u"a", 0},
        {"en-US", "matching", nullptr, u"\u00e9", u"e", 0},
        {"en-US", "matching", nullptr, u"\uff21", u"a", 0},
        {"en-US", "sorting", "ignoreCase", u"A", u"a", 0},
        {"en-US", "sorting", "ignoreCase", u"\u00e9", u"e", 1},
        // Accents ignored, case kept.
        {"en-US", "sorting", "ignoreDiacritics", u"\u00e9", u"e", 0},
        {"en-US", "sorting", "ignoreDiacritics", u"\u00c9", u"e", 1},
        {"en-US", "sorting", "ignoreCharacterWidth", u"\uff21\uff22", u"AB", 0},
        {"en-US", "sorting", "ignoreCharacterWidth", u"\uff71", u"\u30a2", 0},
        {"en-US", "sorting", nullptr, u"\uff21\uff22", u"AB", 1},
        {"en-US", "sorting", nullptr, u"file9", u"file10", 1},
        {"en-US", "sorting", "numericComparison", u"file9", u"file10", -1},
        {"sv-SE", "sorting", nullptr, u"z", u"\u00e5", -1},
        {"de-DE", "sorting", nullptr, u"z", u"\u00e4", 1},
        // A locale the platform does not offer: the root ordering.
        {"xq-QQ", "sorting", nullptr, u"z", u"\u00e5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.mode + " " + (c.option ? c.option : ""));
        // A new collator per row, so that no option carries over from the row before.
        CollatorObject* collator = newCollator(c.locale, c.mode);
        ASSERT_NE(collator, nullptr);
        if (c.option)
            toplevel->setPublicProperty(collator, c.option, kTrueAtom);
        EXPECT_EQ(compare(collator, c.first, c.second), c.result);
        // equals has to agree with compare under the same options: true exactly when compare gives
        // 0.
        EXPECT_EQ(equals(collator, c.first, c.second), c.result == 0);
    }
}

TEST_F(CollatorTest, TheLocaleAndItsStatusAfterConstruction)
{
    // Read from the host and not written as a literal, because the current locale differs between
    // machines.
    const std::string current = currentLocaleName();
    CollatorObject* unknown = newCollator("xq-QQ");
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(status(unknown), "usingDefaultWarning");
    EXPECT_EQ(printed(read(unknown, "actualLocaleIDName")), current);
    EXPECT_EQ(printed(read(unknown, "requestedLocaleIDName")), "xq-QQ");

    // The language is offered but not this region, so another region of the same language stands
    // in, with a milder warning than the one for xq-QQ, where the language itself has no match.
    CollatorObject* near = newCollator("en-ZZ");
    EXPECT_EQ(status(near), "usingFallbackWarning");
    EXPECT_EQ(printed(read(near, "actualLocaleIDName")), "en-US");

    // This name asks for the default itself, so getting the current locale is a success and not a
    // warning.
    CollatorObject* byDefault = newCollator("i-default");
    EXPECT_EQ(status(byDefault), "noError");
    EXPECT_EQ(printed(read(byDefault, "actualLocaleIDName")), current);

    // A name too long to keep: the current locale, reported as an error
    // rather than as success.
    const std::string tooLong(300, 'a');
    CollatorObject* refused = newCollator(tooLong.c_str());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(status(refused), "illegalArgumentError");
    EXPECT_EQ(printed(read(refused, "actualLocaleIDName")), current);
    // An error status at construction still leaves a handle that works, unlike a raised error,
    // which leaves no object.
    EXPECT_EQ(compare(refused, u"b", u"a"), 1) << "it still compares";
}

TEST_F(CollatorTest, ArgumentsAreChecked)
{
    // A constructor that raises gives a null object here, and the error is left in lastError.
    EXPECT_EQ(newCollator(nullptr), nullptr);
    EXPECT_EQ(lastError.id, 2007);
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(newCollator("en-US", nullptr), nullptr);
    EXPECT_EQ(lastError.id, 2007);
    // Null and an unknown word are told apart: null gives a TypeError with 2007, a word that is no
    // mode an ArgumentError with 1508.
    EXPECT_EQ(newCollator("en-US", "ordering"), nullptr);
    EXPECT_EQ(lastError.id, 1508);
    EXPECT_EQ(lastError.className, "ArgumentError");
    CollatorObject* collator = newCollator("en-US");
    // The null is passed second here and first to equals below, so both positions are covered.
    call(collator, "compare", {a("a"), kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    call(collator, "equals", {kNullObjectAtom, a("a")});
    EXPECT_EQ(lastError.id, 2007);
    GlobalizationStatus status = 0;
    const uint16_t text[] = {'a', 0};
    // A failure returns 0, the same number as equal texts, so a caller has to look at the status
    // before trusting the result.
    EXPECT_EQ(compareUtf16WithCollator(nullptr, text, 1, text, 1, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
    // The handle is good this time and the text is null with a length of 1, which is refused
    // before anything is read.
    EXPECT_EQ(compareUtf16WithCollator(collator->handle(), nullptr, 1, text, 1, &status), 0);
    EXPECT_EQ(status, kStatusIllegalArgumentError);
}

TEST_F(CollatorTest, AvailableLocalesAreThoseThatResolveToThemselves)
{
    ScriptObject* cls = toplevel->resolveClassById(kCollatorClassId);
    const std::vector<std::string> names = texts(call(cls, "getAvailableLocaleIDNames"));
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    for (const char* expected : {"de-DE", "es-ES", "sv-SE", "tr-TR", "en-US"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // A bare language without a region is left out of the list, although names built on it, such
    // as en-US, are in.
    EXPECT_EQ(std::find(names.begin(), names.end(), "en"), names.end());
    ScriptObject* tools = toplevel->resolveClassById(kStringToolsClassId);
    // Vector equality also compares the order, so both classes have to list the names in the same
    // sequence.
    EXPECT_EQ(texts(call(tools, "getAvailableLocaleIDNames")), names) << "both enumerate the collation service";
}

TEST_F(CollatorTest, ALongPlatformIdentifierDoesNotSpoilTheList)
{
    const std::string identifier = "de-DE-aaaaaaaa-bbbbbbbb-cccccccc-ddddddd";
    // Pins the length, so that an edit to the text cannot quietly turn this into a test of a short
    // identifier.
    ASSERT_EQ(identifier.size(), 40u);
    platformlocale::setAdditionalIdentifiersForTesting({identifier});
    // The registry is released after the identifiers change, so that the next enumeration cannot
    // answer from one built before the change.
    releaseLocaleRegistry();
    ScriptObject* cls = toplevel->resolveClassById(kCollatorClassId);
    const std::vector<std::string> names = texts(call(cls, "getAvailableLocaleIDNames"));
    // Restored ahead of the assertions: a fatal one returns from the test at once and would leave
    // the extra identifier in place for later tests.
    platformlocale::setAdditionalIdentifiersForTesting({});
    releaseLocaleRegistry();
    ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
    // The variant subtags come back in upper case, and the name is whole, not cut at some buffer's
    // size.
    EXPECT_NE(std::find(names.begin(), names.end(), "de-DE-AAAAAAAA-BBBBBBBB-CCCCCCCC-DDDDDDD"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "de-DE"), names.end());
    // The long name must not end the enumeration early either, so the list still has to be of its
    // usual size.
    EXPECT_GT(names.size(), 100u);
}

// ---- Real use: two thousand names sorted in three languages.

// The primary rank of a first letter in a language's alphabet (-1: the
// letter is left out of that language's check).
using Alphabet = std::map<char16_t, int>;

// Gives each letter of order its position as rank, and each letter in sameAs the rank of its base.
// With the Spanish order, n is 13, ñ is 14 and o is 15; with the German one, ä shares rank 0 with
// a.
Alphabet alphabetOf(const std::u16string& order, const std::map<char16_t, char16_t>& sameAs)
{
    Alphabet ranks;
    for (size_t i = 0; i < order.size(); ++i)
        ranks[order[i]] = static_cast<int>(i);
    // Runs after the loop above because each base must already have a rank: at throws for a
    // missing one, where operator[] would silently give it rank 0.
    for (const auto& [letter, base] : sameAs)
        ranks[letter] = ranks.at(base);
    return ranks;
}

char16_t lowerLetter(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c - u'A' + u'a');
    // In Latin-1 the accented capitals lie 0x20 below their small letters: É, 0xC9, becomes é,
    // 0xE9. 0xD7 sits in that range but is the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

char16_t upperLetter(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - u'a' + u'A');
    // The mirror of the range in lowerLetter, leaving out 0xF7, the division sign. ß at 0xDF and ÿ
    // at 0xFF stay as they are, as their capitals are not in Latin-1.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    return c;
}

TEST_F(CollatorTest, NamesSortInTheOrderOfTheirLanguage)
{
    const std::u16string latin = u"abcdefghijklmnopqrstuvwxyz";
    struct Language {
        const char* locale;
        Alphabet ranks;
    };
    // A letter in neither the order nor the second list gets no rank, and names beginning with it
    // are skipped by the check. For Swedish that is ü.
    const Language languages[] = {
        // Swedish: å, ä and ö are letters of their own after z.
        {"sv-SE", alphabetOf(latin + u"\u00e5\u00e4\u00f6", {{u'\u00e9', u'e'}, {u'\u00f1', u'n'}})},
        // German: umlauts sort with their base letter.
        {"de-DE", alphabetOf(latin, {{u'\u00e4', u'a'}, {u'\u00f6', u'o'}, {u'\u00fc', u'u'}, {u'\u00e5', u'a'},
                                     {u'\u00e9', u'e'}, {u'\u00f1', u'n'}})},
        // Spanish: ñ is a letter of its own after n.
        {"es-ES", alphabetOf(u"abcdefghijklmn\u00f1opqrstuvwxyz", {{u'\u00e4', u'a'}, {u'\u00f6', u'o'},
                                                                  {u'\u00fc', u'u'}, {u'\u00e5', u'a'},
                                                                  {u'\u00e9', u'e'}})},
    };
    const std::u16string initials = latin + u"\u00e5\u00e4\u00f6\u00fc\u00f1\u00e9";
    const char16_t* stems[] = {u"lberg",  u"ndersson", u"rik",   u"mma",   u"tter",   u"ster",  u"lvira",
                               u"nrique", u"ngel",     u"\u00f1o", u"berg", u"hlund",  u"rn",    u"stra",
                               u"llen",   u"ckerman",  u"ppel",  u"ber",   u"gge",    u"\u00e4rn", u"sa",
                               u"mil",    u"ria",      u"ndr\u00e9s", u"uan", u"sabel", u"rsula", u"lof",
                               u"scar",   u"nja",      u"las",   u"rjan",  u"llinor", u"mund",  u"lsa",
                               u"nker",   u"dith",     u"rma",   u"ugo",   u"ctor",   u"lfa",   u"mber",
                               u"rne",    u"ldis",     u"nes",   u"riks",  u"rlo",    u"gda",   u"z\u00e4",
                               u"\u00f6rn", u"rvid",   u"xel",   u"lm",    u"ssi",    u"ko",    u"ll",
                               u"gnes",   u"bbe",      u"lli",   u"ndra"};
    std::vector<std::u16string> names;
    for (size_t i = 0; i < initials.size(); ++i) {
        for (size_t j = 0; j < std::size(stems); ++j) {
            // Upper and lower case alternate along the stems and between neighbouring initials, so
            // each initial occurs in both cases and a sort that put all capitals first would fail.
            const char16_t initial = (i + j) % 2 ? upperLetter(initials[i]) : initials[i];
            names.push_back(std::u16string(1, initial) + stems[j]);
        }
    }
    for (int n = 1; n <= 120; ++n) {
        const std::string file = "file" + std::to_string(n);
        names.emplace_back(file.begin(), file.end());
    }
    // 32 initials times 60 stems make 1920 names, and the 120 file names bring them to 2040.
    ASSERT_GE(names.size(), 2000u);
    std::vector<const char*> unused;
    // The names live in a rooted vector while they are sorted.
    ObjectVectorObject* held =
        VectorClass::of(toplevel)->newVector(toplevel->stringClass, static_cast<uint32_t>(names.size()));
    // Rooted before it is filled: each s() below allocates, and a collection during the loop must
    // not take the vector or the strings already in it.
    keep(held);
    // Index i means the same name in names and in held. The checks below read names while the
    // compares use held, so neither may be reordered.
    for (uint32_t i = 0; i < names.size(); ++i)
        held->setElement(i, s(names[i])->toAtom());

    // rfind with position 0 is a prefix test. The length test keeps out a bare "file", which has
    // no number for fileNumber to parse.
    auto isFile = [&](uint32_t index) { return names[index].rfind(u"file", 0) == 0 && names[index].size() > 4; };
    // Call it only for an index that isFile accepts: std::stoi throws when no digits follow the
    // first four characters.
    auto fileNumber = [&](uint32_t index) { return std::stoi(std::string(names[index].begin() + 4, names[index].end())); };

    for (const Language& language : languages) {
        for (const char* mode : {"sorting", "matching"}) {
            for (bool numeric : {false, true}) {
                SCOPED_TRACE(std::string(language.locale) + " " + mode + (numeric ? " numeric" : ""));
                CollatorObject* collator = newCollator(language.locale, mode);
                ASSERT_NE(collator, nullptr);
                // Fatal, since a fallback to another locale would make the alphabet check below
                // meaningless.
                ASSERT_EQ(printed(read(collator, "actualLocaleIDName")), language.locale);
                // Set explicitly in both directions, as neither mode turns it on by itself.
                toplevel->setPublicProperty(collator, "numericComparison", numeric ? kTrueAtom : kFalseAtom);
                std::vector<uint32_t> order(names.size());
                for (uint32_t i = 0; i < order.size(); ++i)
                    order[i] = i;
                // Only the indexes are sorted; the names stay where they are. The sort is stable,
                // so names that compare as equal, such as those differing only in case in matching
                // mode, keep the order of the list and the result is repeatable.
                std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
                    return compare(collator, held->getUintProperty(x), held->getUintProperty(y)) < 0;
                });
                // The first letters never go back in the language's alphabet.
                int lastRank = -1;
                size_t wrong = 0;
                for (uint32_t index : order) {
                    const auto found = language.ranks.find(lowerLetter(names[index][0]));
                    if (found == language.ranks.end())
                        continue;
                    // lastRank keeps the highest rank seen, so a letter that comes too early makes
                    // each later smaller one count: ranks 0, 5, 3, 4 give 2 wrong.
                    if (found->second < lastRank)
                        ++wrong;
                    lastRank = std::max(lastRank, found->second);
                }
                EXPECT_EQ(wrong, 0u);
                // The file names: by number with numericComparison, else by
                // their characters.
                std::vector<uint32_t> files;
                for (uint32_t index : order) {
                    if (isFile(index))
                        files.push_back(index);
                }
                // Fatal because the loop below compares neighbours and would pass without checking
                // anything on an empty list.
                ASSERT_EQ(files.size(), 120u);
                for (size_t i = 1; i < files.size(); ++i) {
                    // By number, file9 comes before file10; by characters, file10 comes before
                    // file9. The plain std::u16string order can serve as the reference because
                    // these names share a lower-case prefix and differ only in digits. No two are
                    // equal, so the comparison is strict.
                    if (numeric)
                        EXPECT_LT(fileNumber(files[i - 1]), fileNumber(files[i]));
                    else
                        EXPECT_LT(names[files[i - 1]], names[files[i]]);
                }
                // Case and accents decide only in sorting mode.
                const bool matching = std::string(mode) == "matching";
                EXPECT_EQ(compare(collator, u"A", u"a") == 0, matching);
                EXPECT_EQ(compare(collator, u"\u00e9", u"e") == 0, matching);
                // The same rule through equals: the words differ only in the case of the first
                // letter, so they are equal just in matching mode.
                EXPECT_EQ(equals(collator, u"Eriksson", u"eriksson"), matching);
            }
        }
    }
}

}  // namespace tolvane

namespace tolvane {

// Script strings of Latin-1 text are 8-bit (ASCII ones marked so) and are
// compared without being widened first: every pair must compare as the same
// texts held as UTF-16 strings do, in each mode, across the short-name stack
// buffer's limit and with embedded U+0000.
TEST_F(CollatorTest, EightBitStringsCompareAsTheirUtf16Forms)
{
    // Well past the other texts in length, one pure ASCII and one with letters above 0x7F, so that
    // long 8-bit strings of both kinds are compared.
    const std::u16string longAscii(100, u'k');
    const std::u16string longLatin = std::u16string(80, u'\u00e4') + u"z";
    // Some entries become equal once cut at U+0000: ab followed by U+0000 and c, ab followed by
    // U+0000, and plain ab. The last two entries do not fit in 8 bits, so for them s() gives a
    // 16-bit string and the pairs mix widths by themselves.
    const std::u16string texts[] = {u"",          u"a",          u"A",           u"\u00e4",    u"b",
                                    u"file9",     u"file10",     u"\u00f1o",     u"no",        u"stra\u00dfe",
                                    u"strasse",   std::u16string(u"ab\0c", 4), u"ab", std::u16string(u"ab\0", 3), std::u16string(1, u'\0'),
                                    u"caf\u00e9", u"cafe",       longAscii,     longAscii + u"\u00e9",
                                    longLatin,   longLatin + std::u16string(u"\0a", 2), u"\u00c5sa",  u"\uff21",    u"A\u0301"};
    struct Setting {
        const char* locale;
        const char* mode;
        bool numeric;
    };
    const Setting settings[] = {{"de-DE", "sorting", false}, {"sv-SE", "matching", false}, {"en-US", "sorting", true}};
    for (const Setting& setting : settings) {
        CollatorObject* collator = newCollator(setting.locale, setting.mode);
        ASSERT_NE(collator, nullptr);
        // Calls the native setter directly, not through a property as the other tests do.
        if (setting.numeric)
            collator->set_numericComparison(true);
        for (const std::u16string& first : texts) {
            for (const std::u16string& second : texts) {
                String* narrowFirst = s(first);
                String* narrowSecond = s(second);
                // The explicit width keeps ASCII and Latin-1 text in 16 bits; without it the wide
                // side could end up as narrow as the string under test.
                String* wideFirst = core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(first.data()),
                                                               static_cast<int32_t>(first.size()), String::kWidth16,
                                                               false, false);
                String* wideSecond = core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(second.data()),
                                                                static_cast<int32_t>(second.size()), String::kWidth16,
                                                                false, false);
                // If this string were 8-bit, the expected value would come from the same path as
                // the values it is meant to check.
                ASSERT_FALSE(wideFirst->is8Bit());
                const int32_t expected = compare(collator, wideFirst->toAtom(), wideSecond->toAtom());
                // first and second are references into texts, so the pointer differences are their
                // indexes; they identify a failing pair even when the text is empty or holds
                // U+0000.
                const std::string where = std::string(setting.locale) + " " + setting.mode + " " +
                                          std::to_string(&first - texts) + " vs " + std::to_string(&second - texts);
                EXPECT_EQ(compare(collator, narrowFirst->toAtom(), narrowSecond->toAtom()), expected) << where;
                // Mixed widths are tried in both orders, since the side that needs converting
                // differs.
                EXPECT_EQ(compare(collator, narrowFirst->toAtom(), wideSecond->toAtom()), expected) << where;
                EXPECT_EQ(compare(collator, wideFirst->toAtom(), narrowSecond->toAtom()), expected) << where;
            }
        }
    }
    // The 8-bit forms really are 8-bit, the ASCII ones marked as such.
    EXPECT_TRUE(s(u"file10")->is8Bit());
    // The seven-bit mark is narrower than 8-bit: it holds for pure ASCII only, so longLatin below
    // is 8-bit without the mark, because ä is 0xE4.
    EXPECT_TRUE(s(u"file10")->isSevenBit());
    EXPECT_TRUE(s(longLatin)->is8Bit());
    EXPECT_FALSE(s(longLatin)->isSevenBit());
}

TEST_F(CollatorTest, TheSharedErrorsNameTheirClassAndNumber)
{
    ClassClosure* cls = toplevel->resolveClassById(kCollatorClassId);
    GlobalizationStatus status = 0;
    // A null enumerator raises even with a status of 0, so each of the two failures is enough
    // alone.
    Raised error = raised([&] { getAvailableLocaleNames(cls, nullptr, "Collator.getAvailableLocaleIDNames", &status); });
    EXPECT_EQ(error.className, "IllegalOperationError");
    EXPECT_EQ(error.id, 1067);
    // A failed status before the enumeration is refused the same way (and
    // the enumerator is still closed).
    status = kStatusIllegalArgumentError;
    // Kept apart from status, so that the enumerator opens normally and the failure seen by the
    // next call is the one set above.
    GlobalizationStatus opened = 0;
    LocaleEnumerator* enumerator = openCollatorEnumerator(&opened);
    // The enumerator is handed over with this call; the test does not close it afterwards,
    // although the call raises.
    error = raised([&] { getAvailableLocaleNames(cls, enumerator, "Collator.getAvailableLocaleIDNames", &status); });
    EXPECT_EQ(error.id, 1067);
    // The number is the same 1067 as for the other errors here; only the class tells them apart,
    // so both are checked.
    error = raised([&] { raiseGlobalizationMemoryError(cls, "StringTools.getAvailableLocaleIDNames"); });
    EXPECT_EQ(error.className, "MemoryError");
    EXPECT_EQ(error.id, 1067);
    // Only the class and the number are checked, so the exact text of the name, with its leading
    // space, does not matter to this test.
    error = raised([&] { raiseIllegalOperation(cls, " NumberFormatter.getAvailableLocaleIDNames"); });
    EXPECT_EQ(error.className, "IllegalOperationError");
    EXPECT_EQ(error.id, 1067);
}

}  // namespace tolvane

namespace tolvane {

namespace {

// The answer the collator's UTF-16 compare gives for two texts, each cut at
// its first U+0000, the empty text first: what every road of compare must
// agree with.
int32_t referenceCompare(PlatformCollator* platform, std::u16string first, std::u16string second)
{
    // When there is no U+0000, find gives npos and substr keeps the whole text.
    first = first.substr(0, first.find(u'\0'));
    second = second.substr(0, second.find(u'\0'));
    // At least one side is empty here, so equal emptiness means that both are and the answer is 0;
    // otherwise the empty one comes first. The platform is therefore not called with a length of
    // 0.
    if (first.empty() || second.empty())
        return first.empty() == second.empty() ? 0 : first.empty() ? -1 : 1;
    bool failed = false;
    const int32_t result =
        platformcollation::compare(platform, reinterpret_cast<const uint16_t*>(first.data()),
                                   static_cast<int32_t>(first.size()), reinterpret_cast<const uint16_t*>(second.data()),
                                   static_cast<int32_t>(second.size()), &failed);
    EXPECT_FALSE(failed);
    return result;
}

}  // namespace

// Collator.compare reads 8-bit names in whole blocks of sixteen characters
// and hands UTF-16 text to the platform as it is: its answers must be those
// of the plain UTF-16 compare for texts of every kind (ASCII, Latin-1, BMP,
// surrogate pairs, empty, U+0000 inside, first and last of a block, past
// the short-name stack buffer), held in either width, under each option.
TEST_F(CollatorTest, CompareAnswersAsTheUtf16CompareOnEveryRoad)
{
    // Takes the text by value, so the shared texts stay unchanged. Below, position 15 is the last
    // character of a block of sixteen, 16 the first of the next block and 0 the very first.
    auto nulAt = [](std::u16string text, size_t at) {
        text[at] = u'\0';
        return text;
    };
    const std::u16string fifteen = u"abcdefghijklmno";
    const std::u16string sixteen = fifteen + u"p";
    // 15, 16 and 17 characters lie just below, at and just above one block, so the whole-block
    // read and the handling of the rest both get used.
    const std::u16string texts[] = {u"",
                                    std::u16string(1, u'\0'),
                                    u"a",
                                    u"A",
                                    u"b",
                                    u"\u00e4",
                                    u"\u00c4",
                                    u"e",
                                    u"\u00e9",
                                    u"E",
                                    u"file9",
                                    u"file10",
                                    u"stra\u00dfe",
                                    u"strasse",
                                    u"\u00e5sa",
                                    u"\u0107evap",
                                    u"\u4e2d\u6587",
                                    u"\U0001d400x",
                                    u"\U0001f600",
                                    u"\uff21\uff22",
                                    u"AB",
                                    fifteen,
                                    sixteen,
                                    sixteen + u"q",
                                    sixteen + u"\u00e9",
                                    nulAt(sixteen, 15),
                                    nulAt(sixteen + u"q", 16),
                                    nulAt(fifteen, 0),
                                    std::u16string(u"ab\0z", 4),
                                    u"ab",
                                    std::u16string(128, u'\u00fc'),
                                    std::u16string(129, u'\u00fc'),
                                    std::u16string(129, u'\u00fc') + u"a",
                                    std::u16string(300, u'n')};
    // Null stands for the mode as it is. In matching mode the three ignore options are already on,
    // so numericComparison is the only one that changes anything there.
    const char* options[] = {nullptr, "ignoreCase", "ignoreDiacritics", "ignoreCharacterWidth", "numericComparison"};
    const char* modes[] = {"sorting", "matching"};
    for (const char* mode : modes) {
        for (const char* option : options) {
            CollatorObject* collator = newCollator("de-DE", mode);
            ASSERT_NE(collator, nullptr);
            if (option)
                toplevel->setPublicProperty(collator, option, kTrueAtom);
            // The first compare makes the platform collator of these options.
            compare(collator, u"a", u"b");
            // The reference uses the collator's own platform object, so both sides work under the
            // same locale and options and can differ only in how the text is read.
            PlatformCollator* platform = readyCollator(collator->handle());
            ASSERT_NE(platform, nullptr);
            for (const std::u16string& first : texts) {
                for (const std::u16string& second : texts) {
                    // Worked out once per pair; the nine combinations of forms below all have to
                    // give this answer.
                    const int32_t expected = referenceCompare(platform, first, second);
                    // Narrow, wide, and a substring of a longer narrow
                    // text (characters read through its master).
                    String* held[3][2] = {{s(first), s(second)}, {nullptr, nullptr}, {nullptr, nullptr}};
                    // In held the first index is the form (narrow, wide, substring) and the second
                    // the side, 0 for first and 1 for second.
                    for (int side = 0; side < 2; ++side) {
                        const std::u16string& text = side == 0 ? first : second;
                        held[1][side] = core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(text.data()),
                                                                   static_cast<int32_t>(text.size()),
                                                                   String::kWidth16, false, false);
                        // The range runs from 1 up to but not including size + 1: for ab the
                        // stored text is <ab> and characters 1 and 2 are taken. A read past either
                        // end of the part would meet a bracket and change the answer.
                        held[2][side] = s(u"<" + text + u">")->substringByIndex(1, static_cast<int32_t>(text.size()) + 1);
                    }
                    for (int a = 0; a < 3; ++a) {
                        for (int b = 0; b < 3; ++b) {
                            // The letter after each index names the form: n for narrow, w for
                            // wide, s for substring. A trace such as "sorting - 3n vs 10s" is the
                            // narrow A against file9 as a substring.
                            SCOPED_TRACE(std::string(mode) + " " + (option ? option : "-") + " " +
                                         std::to_string(&first - texts) + "nws"[a] + " vs " +
                                         std::to_string(&second - texts) + "nws"[b]);
                            EXPECT_EQ(compare(collator, held[a][0]->toAtom(), held[b][1]->toAtom()), expected);
                        }
                    }
                }
            }
            // None of the options used here is one that leaves unsupportedError, and the compares
            // themselves must not leave an error behind either.
            EXPECT_EQ(status(collator), "noError");
        }
    }
    EXPECT_TRUE(s(sixteen)->is8Bit()) << "the narrow forms are 8-bit";
    String* part = s(u"<" + sixteen + u">")->substringByIndex(1, 17);
    // Confirms that the third form is what the test relies on; a substring copied into a string of
    // its own would repeat the narrow case.
    EXPECT_TRUE(part->isDependent() && part->is8Bit()) << "the substrings read through their master";
}

// A text's characters may end at the last byte of a readable page (the
// bytes of a loaded block, memory of the collector's own): the block reads
// must stay inside it. Texts of every length up to three blocks end right
// before an unreadable page and compare as their copies elsewhere do; an
// empty text whose address is that page's first byte is not read at all.
TEST_F(CollatorTest, TextsEndingAtAPageEdgeAreReadInsideIt)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two pages in one mapping, so that the second directly follows the first. Once it is made
    // unreadable, a read of even one byte beyond the text faults and ends the run, with no
    // assertion needed.
    void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(mapped) + page, page, PROT_NONE), 0);
    // The first byte that may not be read. Texts are placed by counting back from it.
    uint8_t* edge = static_cast<uint8_t*>(mapped) + page;
    PlatformCollator* platform = platformcollation::open(nullptr, kCompareLocalized);
    ASSERT_NE(platform, nullptr);
    const std::string letters = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA";
    // 48 is three blocks of sixteen, so each possible remainder after a whole block occurs.
    for (int32_t length = 1; length <= 48; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string text = letters.substr(0, static_cast<size_t>(length));
        // Differs from text in the last character only, so a compare that stops one short gives 0
        // and fails. At length 26 the last letter is already a, the two are the same and 0 is the
        // right answer.
        const std::string other = text.substr(0, text.size() - 1) + "a";
        const std::u16string wide(text.begin(), text.end());
        const int32_t expected = referenceCompare(platform, wide, std::u16string(other.begin(), other.end()));
        const CollationText same{text.data(), length, false};
        const CollationText elsewhere{other.data(), length, false};
        // Settles the answer for ordinary memory first, so that a failure below can be put down to
        // the position of the text.
        ASSERT_EQ(platformcollation::compareTexts(platform, same, elsewhere), expected);
        // The last byte of the text is the last readable byte of the page.
        std::memcpy(edge - length, text.data(), text.size());
        const CollationText atEdge8{edge - length, length, false};
        EXPECT_EQ(platformcollation::compareTexts(platform, atEdge8, elsewhere), expected);
        // Swapping the sides must only turn the sign, and it puts the text at the edge in the
        // second position too.
        EXPECT_EQ(platformcollation::compareTexts(platform, elsewhere, atEdge8), -expected);
        EXPECT_EQ(platformcollation::compareTexts(platform, atEdge8, same), 0);
        // Takes twice as many bytes and overwrites the 8-bit copy, so atEdge8 may not be used
        // after this line. The edge is a page boundary, so stepping back an even number of bytes
        // keeps the 16-bit text aligned.
        std::memcpy(edge - 2 * length, wide.data(), 2 * wide.size());
        const CollationText atEdge16{edge - 2 * length, length, true};
        EXPECT_EQ(platformcollation::compareTexts(platform, atEdge16, elsewhere), expected);
        EXPECT_EQ(platformcollation::compareTexts(platform, elsewhere, atEdge16), -expected);
        EXPECT_EQ(platformcollation::compareTexts(platform, atEdge16, same), 0);
    }
    // An empty text is never read, wherever its address points: at the
    // unreadable page, or nowhere.
    const char* named = "name";
    const uint8_t* nowhere = nullptr;
    const uint8_t* narrowNamed = reinterpret_cast<const uint8_t*>(named);
    for (const uint8_t* empty : {const_cast<const uint8_t*>(edge), nowhere}) {
        // Calls the short 8-bit compare itself, without compareTexts in front, so this function
        // has to settle a length of 0 before it looks at the address.
        EXPECT_EQ(platformcollation::compareShortNarrow(platform, empty, 0, narrowNamed, 4), -1);
        EXPECT_EQ(platformcollation::compareShortNarrow(platform, narrowNamed, 4, empty, 0), 1);
        EXPECT_EQ(platformcollation::compareShortNarrow(platform, empty, 0, empty, 0), 0);
    }
    const CollationText emptyAtEdge8{edge, 0, false};
    const CollationText emptyAtEdge16{edge, 0, true};
    const CollationText name{named, 4, false};
    EXPECT_EQ(platformcollation::compareTexts(platform, emptyAtEdge8, name), -1);
    // The empty side is now the 16-bit one, against an 8-bit name: the width must not matter when
    // there is nothing to read.
    EXPECT_EQ(platformcollation::compareTexts(platform, name, emptyAtEdge16), 1);
    EXPECT_EQ(platformcollation::compareTexts(platform, emptyAtEdge16, emptyAtEdge8), 0);
    // This test opened the collator itself and so closes it; those that come from readyCollator
    // are left to their handle.
    platformcollation::close(platform);
    munmap(mapped, 2 * page);
}

// Megabyte texts in either width, differing only at their end or cut by a
// U+0000 half way, compare as the UTF-16 compare says, each within a bound
// of processor time (the 8-bit ones are widened once, not per block pass).
TEST_F(CollatorTest, MegabyteTextsCompareWithinATimeBound)
{
    constexpr size_t kMegabyte = size_t{1} << 20;
    const std::u16string run(kMegabyte, u'a');
    // Half a megabyte of a, then U+0000, then z. Only the first half counts, so this text must
    // equal the plain half run further down the list; if the z characters were read, it would sort
    // after it.
    std::u16string cut = run.substr(0, kMegabyte / 2);
    cut += u'\0';
    cut += std::u16string(kMegabyte / 2, u'z');
    const std::u16string texts[] = {run + u"b", run + u"c", run + u"\u00e9", cut, run.substr(0, kMegabyte / 2),
                                    u"b"};
    CollatorObject* collator = newCollator("de-DE", "sorting");
    ASSERT_NE(collator, nullptr);
    // Makes the platform collator now, so that the first timed compare does not pay for opening
    // it.
    compare(collator, u"a", u"b");
    PlatformCollator* platform = readyCollator(collator->handle());
    ASSERT_NE(platform, nullptr);
    for (const std::u16string& first : texts) {
        for (const std::u16string& second : texts) {
            SCOPED_TRACE(std::to_string(&first - texts) + " vs " + std::to_string(&second - texts));
            // Taken outside the timed part, so the reference's own cost is not charged to a road.
            const int32_t expected = referenceCompare(platform, first, second);
            String* narrow[2] = {s(first), s(second)};
            String* wide[2] = {core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(first.data()),
                                                          static_cast<int32_t>(first.size()), String::kWidth16, false,
                                                          false),
                               core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(second.data()),
                                                          static_cast<int32_t>(second.size()), String::kWidth16,
                                                          false, false)};
            // Each road is timed on its own. The texts widened from 8 bits
            // must cost about what the 16-bit texts cost (a widening per
            // block pass would cost many times more); the wide compare is the
            // measure, so that a loaded machine slows both sides alike, and
            // a loose bound of its own catches a blow-up on every road.
            const std::pair<String*, String*> roads[] = {
                {wide[0], wide[1]}, {narrow[0], narrow[1]}, {narrow[0], wide[1]}, {wide[0], narrow[1]}};
            double seconds[4];
            for (int road = 0; road < 4; ++road) {
                // Processor time of this thread only, so time spent waiting while other processes
                // run is not counted.
                const double start = testsupport::threadCpuSeconds();
                // Calls the native method directly, which keeps the script call and its argument
                // handling out of the measurement.
                EXPECT_EQ(collator->compare(roads[road].first, roads[road].second), expected) << "road " << road;
                seconds[road] = testsupport::threadCpuSeconds() - start;
            }
            // A second loop, because each bound needs seconds[0], the wide pair, which has to be
            // measured before anything is judged.
            for (int road = 0; road < 4; ++road) {
                EXPECT_LT(seconds[road], 0.5 * testsupport::kSanitizerSlowdown) << "road " << road;
                // Three times the wide time plus a fixed allowance: with 0.02 s for the wide pair
                // the limit is 0.07 s, before the sanitizer factor. The allowance matters for
                // pairs decided at the first character, where the wide time is close to zero and
                // three times it would be less than the noise.
                EXPECT_LT(seconds[road], 3 * seconds[0] + 0.01 * testsupport::kSanitizerSlowdown) << "road " << road;
            }
        }
    }
}

}  // namespace tolvane
