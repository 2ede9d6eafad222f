// Locale tags and the preferred-language list: parsing into language, script
// and region, script completion, the composed tags, and the list read from
// the environment.
#include "player/foundation/text/LocaleId.h"
#include "player/foundation/text/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reads the buffer only when the length is positive, so an empty string compares equal to ""
// whatever its pointer holds.
std::string textOf(const ZinthString& s) {
    return s.length() > 0 ? std::string(s.buffer(), static_cast<size_t>(s.length())) : std::string();
}

// The three middle columns are the parts expected after parsing, with "" for a part the tag lacks
// and completion does not supply; composed is composeTag with '-'.
struct TagCase {
    const char* tag;
    const char* language;
    const char* script;
    const char* region;
    const char* composed;
};

// Completion can override the input: "zh-Hant-CN" parses to Hans because of its region. Composing
// drops a script that the language and region imply ("zh-Hant-TW" gives "zh-TW"), but keeps it for
// zh without a region and for sr even with one. Letter case is normalised, as in "EN-us".
const TagCase kTagCases[] = {
    {"zh-Hant-TW", "zh", "Hant", "TW", "zh-TW"},
    {"zh_CN", "zh", "Hans", "CN", "zh-CN"},
    {"zh", "zh", "Hans", "", "zh-Hans"},
    {"zh-Hant", "zh", "Hant", "", "zh-Hant"},
    {"zh-Hant-CN", "zh", "Hans", "CN", "zh-CN"},
    {"zh-HK", "zh", "Hant", "HK", "zh-HK"},
    {"sr", "sr", "Cyrl", "", "sr-Cyrl"},
    {"sr-Latn-RS", "sr", "Latn", "RS", "sr-Latn-RS"},
    {"en-Latn-US", "en", "Latn", "US", "en-US"},
    {"es-419", "es", "", "419", "es-419"},
    {"EN-us", "en", "", "US", "en-US"},
    {"iu", "iu", "Cans", "", "iu-Cans"},
    {"ha-NE", "ha", "Latn", "NE", "ha-Latn-NE"},
    {"ha-Arab", "ha", "Arab", "", "ha-Arab"},
    {"mn-CN", "mn", "Mong", "CN", "mn-CN"},
    {"pa-PK", "pa", "Arab", "PK", "pa-PK"},
    {"uz-latn", "uz", "Latn", "", "uz-Latn"},
    {"fil-PH", "fil", "", "PH", "fil-PH"},
    {"de.CH", "de", "", "CH", "de-CH"},
    {"fr--CA", "fr", "", "", "fr"},  // two separators end the tag
};

TEST(LocaleIdTest, ParsesAndComposesTags) {
    for (const TagCase& c : kTagCases) {
        SCOPED_TRACE(c.tag);
        LocaleId locale;
        ASSERT_TRUE(locale.parse(c.tag));
        EXPECT_EQ(textOf(locale.language()), c.language);
        EXPECT_EQ(textOf(locale.script()), c.script);
        EXPECT_EQ(textOf(locale.region()), c.region);
        EXPECT_EQ(textOf(composeTag(locale, '-')), c.composed);
        // The constructor must parse just as parse() does.
        EXPECT_EQ(textOf(LocaleId(c.tag).language()), c.language);
    }
}

TEST(LocaleIdTest, RejectsWhatIsNotATag) {
    for (const char* tag : {"en-US-POSIX", "english", "e", "-en", "", "en-Latn-US-x", "en-Latinx", "zh-Hant-TW-HK"}) {
        SCOPED_TRACE(tag);
        // Starts from a filled locale, so the length checks prove that a failed parse clears the
        // old parts instead of leaving "fr" and "FR" behind.
        LocaleId locale("fr-FR");
        EXPECT_FALSE(locale.parse(tag));
        EXPECT_EQ(locale.language().length(), 0);
        EXPECT_EQ(locale.script().length(), 0);
        EXPECT_EQ(locale.region().length(), 0);
    }
    LocaleId none(nullptr);
    EXPECT_FALSE(none.parse(nullptr));
}

TEST(LocaleIdTest, LanguageWithScript) {
    EXPECT_EQ(textOf(composeLanguageScript(LocaleId("zh-TW"), '_')), "zh_Hant");
    EXPECT_EQ(textOf(composeLanguageScript(LocaleId("sr-RS"), '-')), "sr-Cyrl");
    EXPECT_EQ(textOf(composeLanguageScript(LocaleId("en-Latn-US"), '-')), "en");
    // "az" counts as scripted while "zh" does not, although composeLanguageScript does give zh a
    // script.
    EXPECT_TRUE(isScriptedLanguage(LocaleId("az")));
    EXPECT_FALSE(isScriptedLanguage(LocaleId("zh")));
}

// Counts the leading letters and digits, stopping at the first separator: "en-US" gives 2. A
// leading separator, an empty text and null give 0.
TEST(LocaleIdTest, AlnumRunLength) {
    EXPECT_EQ(alnumRunLength("en-US"), 2);
    EXPECT_EQ(alnumRunLength("419"), 3);
    EXPECT_EQ(alnumRunLength("_x"), 0);
    EXPECT_EQ(alnumRunLength(""), 0);
    EXPECT_EQ(alnumRunLength(nullptr), 0);
}

// Sets the locale variables for one case and puts them back afterwards; the
// list is computed afresh for each case.
class PreferredLanguagesTest : public ::testing::Test {
protected:
    // m_saved follows this order, so TearDown can pair the two by index.
    static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // nullopt records a variable that was not set, as distinct from one set to "". The
            // value is copied into a string because getenv's pointer may not outlive the unsetenv
            // below.
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // Must follow the unsetting: a list computed under the machine's own locale would
        // otherwise answer the first case.
        releasePreferredLanguagesCache();
    }

    void TearDown() override {
        for (size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i]) {
                setenv(kVariables[i], m_saved[i]->c_str(), 1);
            } else {
                unsetenv(kVariables[i]);
            }
        }
        releasePreferredLanguagesCache();
    }

private:
    std::vector<std::optional<std::string>> m_saved;
};

TEST_F(PreferredLanguagesTest, ListsFromTheEnvironment) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        const char* expected;
    };
    // "english" and "C" are skipped, and the encoding after "." is cut. An empty LANGUAGE falls
    // through to LC_MESSAGES, which wins over LANG; its "@latin" is dropped, so sr_RS is completed
    // with Cyrl. With nothing usable the list is "en".
    const Case cases[] = {
        {{{"LANGUAGE", "fr:de_CH"}}, "fr;de-CH"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "pt_BR.UTF-8@euro"}}, "pt-BR"},
        {{}, "en"},
        {{{"LANGUAGE", "english:C:zh_TW.Big5"}}, "zh-TW"},
        {{{"LANGUAGE", ""}, {"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "de_DE"}}, "sr-Cyrl-RS"},
        {{{"LC_ALL", "POSIX"}}, "en"},
        {{{"LANGUAGE", "nb_NO"}, {"LANG", "fr_FR.UTF-8"}}, "nb-NO"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [name, value] : c.variables) {
            setenv(name, value, 1);
            trace += std::string(name) + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        releasePreferredLanguagesCache();
        EXPECT_EQ(textOf(preferredLanguages()), c.expected);
        // Cases set different variables, so leftovers would leak into the next one.
        for (const auto& [name, value] : c.variables) {
            unsetenv(name);
        }
    }
}

TEST_F(PreferredLanguagesTest, ComputedOncePerProcess) {
    setenv("LANGUAGE", "it", 1);
    EXPECT_EQ(textOf(preferredLanguages()), "it");
    setenv("LANGUAGE", "ja", 1);
    EXPECT_EQ(textOf(preferredLanguages()), "it") << "the first answer is kept";
    releasePreferredLanguagesCache();
    EXPECT_EQ(textOf(preferredLanguages()), "ja");
}

}  // namespace
