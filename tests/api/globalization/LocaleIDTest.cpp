// LocaleID as content uses it: the parsed view of a name read through its
// members, and determinePreferredLocales ranking available locales.
#include "tests/api/globalization/GlobalizationFixture.h"

#include "api/globalization/LocaleRanking.h"

#include <gtest/gtest.h>

namespace tolvane {

// Makes LocaleID objects through the fixture, calls their members by name and compares the printed
// results with literal tables. The last operation status belongs to the object and a later member
// call can replace it, so each status check stands right after the call it judges. Ranking is
// called on the class object with vectors of strings, and the last test calls the native scoring
// and ranking functions directly, without a script core.
class LocaleIDTest : public GlobalizationFixture {};

TEST_F(LocaleIDTest, MembersReadTheParsedName)
{
    // The two status columns tell whether the name itself held the part. "EN_us" holds US, so its
    // region gives noError; its script Latn is filled in, so that gives usingFallbackWarning.
    struct Case {
        const char* name;
        const char* normalised;
        const char* language;
        const char* script;
        const char* scriptStatus;
        const char* region;
        const char* regionStatus;
        const char* variant;
        bool rightToLeft;
    };
    const Case cases[] = {
        {"EN_us", "en-US", "en", "Latn", "usingFallbackWarning", "US", "noError", "", false},
        {"zh_hant_tw", "zh-Hant-TW", "zh", "Hant", "noError", "TW", "noError", "", false},
        {"ar", "ar", "ar", "Arab", "usingFallbackWarning", "SA", "usingFallbackWarning", "", true},
        {"he-IL", "he-IL", "he", "Hebr", "usingFallbackWarning", "IL", "noError", "", true},
        {"ku-TR", "ku-TR", "ku", "Latn", "usingFallbackWarning", "TR", "noError", "", false},
        {"sl-rozaj-biske", "sl-ROZAJ-BISKE", "sl", "Latn", "usingFallbackWarning", "SI", "usingFallbackWarning",
         "ROZAJ-BISKE", false},
        {"i-default", "i-default", "i-default", "", "usingFallbackWarning", "", "usingFallbackWarning", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleIDObject* id = newLocaleID(c.name);
        // A constructor that raised gives null here, and the reads below need an object, so the
        // test stops with the error it caught.
        ASSERT_NE(id, nullptr) << lastError.className << " " << lastError.id;
        EXPECT_EQ(status(id), "noError");
        EXPECT_EQ(printed(read(id, "name")), c.normalised);
        EXPECT_EQ(printed(call(id, "getLanguage")), c.language);
        EXPECT_EQ(status(id), "noError");
        EXPECT_EQ(printed(call(id, "getScript")), c.script);
        EXPECT_EQ(status(id), c.scriptStatus);
        EXPECT_EQ(printed(call(id, "getRegion")), c.region);
        EXPECT_EQ(status(id), c.regionStatus);
        EXPECT_EQ(printed(call(id, "getVariant")), c.variant);
        EXPECT_EQ(call(id, "isRightToLeft"), c.rightToLeft ? kTrueAtom : kFalseAtom);
        // The status does not stick: for "ar" getRegion leaves usingFallbackWarning, yet noError
        // must stand here after the later calls.
        EXPECT_EQ(status(id), "noError");
    }
}

TEST_F(LocaleIDTest, KeysAndValuesBecomeProperties)
{
    LocaleIDObject* id = newLocaleID("de-DE@collation=phonebook;calendar=gregorian");
    ASSERT_NE(id, nullptr);
    const Atom keys = call(id, "getKeysAndValues");
    ASSERT_TRUE(isNonNullObject(keys));
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(keys), "collation")), "phonebook");
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(keys), "calendar")), "gregorian");
    EXPECT_EQ(status(id), "noError");

    // A key without a value reads as empty; the status is that of the last
    // keyword read.
    LocaleIDObject* open = newLocaleID("de@calendar;collation=phonebook");
    const Atom partial = call(open, "getKeysAndValues");
    ASSERT_TRUE(isNonNullObject(partial));
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(partial), "calendar")), "");
    EXPECT_EQ(printed(toplevel->getPublicProperty(atomToObject(partial), "collation")), "phonebook");
    EXPECT_EQ(status(open), "noError");
    // The same bare key in last place: its failed read is now the final one, so the error stays,
    // where above the good read of collation replaced it.
    LocaleIDObject* ending = newLocaleID("de@collation=phonebook;calendar");
    ASSERT_TRUE(isNonNullObject(call(ending, "getKeysAndValues")));
    EXPECT_EQ(status(ending), "indexOutOfBoundsError");

    // A name without keywords still gives an object, not null, and counts as a success.
    LocaleIDObject* plain = newLocaleID("fr");
    ASSERT_TRUE(isNonNullObject(call(plain, "getKeysAndValues")));
    EXPECT_EQ(status(plain), "noError");
}

TEST_F(LocaleIDTest, ConstructionChecksItsArgumentAndReportsALongName)
{
    // Null raises, so no object comes back, while the overlong name below raises nothing: its
    // object exists with an empty name and shows the failure only in its status.
    EXPECT_EQ(newLocaleID(nullptr), nullptr);
    EXPECT_EQ(lastError.className, "TypeError");
    EXPECT_EQ(lastError.id, 2007);

    const std::string tooLong(300, 'a');
    LocaleIDObject* id = newLocaleID(tooLong.c_str());
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(status(id), "illegalArgumentError");
    EXPECT_EQ(printed(read(id, "name")), "");
}

TEST_F(LocaleIDTest, PreferredLocalesAreRankedBestFirst)
{
    ScriptObject* cls = toplevel->resolveClassById(kLocaleIDClassId);
    ASSERT_NE(cls, nullptr);
    struct Case {
        std::vector<const char*> want;
        std::vector<const char*> have;
        std::vector<std::string> expected;
    };
    // An available locale that serves no wanted one is left out, not put last: for "fr-CA" the
    // entries "en-US" and "de" vanish and "fr-CA", "fr-FR" remain. An empty list on either side
    // gives an empty result.
    const std::vector<Case> cases = {
        {{"fr-CA"}, {"en-US", "fr-FR", "fr-CA", "de"}, {"fr-CA", "fr-FR"}},
        {{}, {"en-US", "fr-FR"}, {}},
        {{"fr-CA"}, {}, {}},
        // Groups keep the wanted order: German first, then English.
        {{"de-CH", "en-GB"}, {"en-US", "de-DE", "en-GB", "de-CH", "ja"}, {"de-CH", "de-DE", "en-GB", "en-US"}},
        // Two wanted names of one language and script form one group: each
        // pass serves both before the next, lower pass ("pt" is likely
        // Brazilian, so it serves "pt-BR" better than "pt-PT" does).
        {{"pt-BR", "pt-PT"}, {"pt", "pt-PT", "pt-BR"}, {"pt-BR", "pt", "pt-PT"}},
        // A null element counts as a missing name: two missing names match.
        {{"fr", nullptr}, {"fr-FR", nullptr, "de"}, {"fr-FR", "null"}},
    };
    for (const Case& c : cases) {
        const Atom result = call(cls, "determinePreferredLocales", {stringVector(c.want), stringVector(c.have)});
        ASSERT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        EXPECT_EQ(texts(result), c.expected);
    }
    // Another keyword makes a region of the available entry count.
    const Atom collation = call(cls, "determinePreferredLocales",
                                {stringVector({"fr"}), stringVector({"fr-CA", "fr", "fr-FR"}), a("collation")});
    // All three entries are kept, and "fr-FR" comes ahead of the plain "fr" although "fr" is the
    // very text wanted.
    EXPECT_EQ(texts(collation), (std::vector<std::string>{"fr-FR", "fr", "fr-CA"}));

    // Each round makes one argument null and builds the other two anew, so the error can come only
    // from that argument.
    for (int argument = 0; argument < 3; ++argument) {
        std::vector<Atom> args = {stringVector({"fr"}), stringVector({"fr"}), a("userinterface")};
        args[static_cast<size_t>(argument)] = kNullObjectAtom;
        call(cls, "determinePreferredLocales", {args[0], args[1], args[2]});
        EXPECT_EQ(lastError.id, 2007) << "argument " << argument;
    }
}

TEST(LocaleRankingTest, TwoMissingNamesScoreAsTheSame)
{
    EXPECT_EQ(scoreLocaleNames(std::nullopt, std::nullopt, "userinterface"), 0xFE00);
    // The sum is 0xED00, so even two equal full names score below the 0xFE00 of two missing ones.
    EXPECT_EQ(scoreLocaleNames(std::string("fr-CA"), std::string("fr-CA"), "userinterface"),
              0xC100 + 0x2000 + 0x400 + 0x800);
    EXPECT_EQ(scoreLocaleNames(std::string("fr-CA"), std::string("de"), "userinterface"), 0);
    std::vector<std::optional<std::string>> have = {std::string("de"), std::nullopt, std::string("fr")};
    std::vector<uint32_t> order = {0, 1, 2};
    // The list is reordered in place and order follows it: starting as 0, 1, 2, it ends as 1, 0,
    // 2, so each slot tells where its entry stood before. The result 1 counts the matched entries
    // at the front; "de" and "fr" keep their order behind them.
    EXPECT_EQ(rankPreferredLocales({std::nullopt}, have, "collation", &order), 1);
    EXPECT_FALSE(have[0].has_value());
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 0, 2}));
}

}  // namespace tolvane
