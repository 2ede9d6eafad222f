// The default user agent: the template with the first preferred language as
// data in its language field (never a format string), and the classic
// capability reads that answer 0 for anything but a number.
#include "api/system/ClassicCapabilities.h"
#include "api/system/UserAgent.h"

#include "tests/library/api/EventClassesFixture.h"

#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/text/PreferredLanguages.h"
#include "player/foundation/text/ZinthString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvane {
namespace user_agent_test {

// The template with the field filled by hand, for comparison.
std::string expectedAgent(const std::string& language)
{
    // Plain concatenation interprets nothing in the language, so a percent sign comes out as
    // itself and the expected text does not depend on the code under test.
    return "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; " + language +
           ") AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";
}

// Copies length() bytes instead of stopping at a terminator, so the comparisons cover the whole
// string. A null buffer reads as empty, since a std::string must not be built from a null pointer.
std::string textOf(const ZinthString& s)
{
    return s.buffer() ? std::string(s.buffer(), static_cast<size_t>(s.length())) : std::string();
}

TEST(UserAgentCompose, TheLanguageIsWrittenAsDataIntoTheField)
{
    // A null language and an empty one must give the same agent, with nothing between the
    // semicolon's space and the closing parenthesis.
    const struct Row {
        const char* what;
        const char* language;
        std::string expected;
    } rows[] = {
        {"no language leaves the field empty", nullptr, expectedAgent("")},
        {"an empty language", "", expectedAgent("")},
        {"a plain tag", "es", expectedAgent("es")},
        {"a region tag", "pt-BR", expectedAgent("pt-BR")},
        {"format directives appear literally", "%s%n", expectedAgent("%s%n")},
        {"more directives", "%d%x%%%p", expectedAgent("%d%x%%%p")},
        {"UTF-8 bytes pass unchanged", "fran\xc3\xa7" "ais", expectedAgent("fran\xc3\xa7" "ais")},
    };
    for (const Row& row : rows) {
        // Starts with text in it, so composing must replace the old contents; an append would
        // leave them in front and fail the row.
        ZinthString out("left over from before");
        composeDefaultUserAgent(out, row.language);
        EXPECT_EQ(textOf(out), row.expected) << row.what;
    }
}

TEST(UserAgentCompose, ALongLanguageGrowsTheString)
{
    // With 5000 characters in the field, the result is exactly 5000 longer than the agent for an
    // empty language, so a cut at any smaller size shows up.
    const std::string language(5000, 'x');
    ZinthString out;
    composeDefaultUserAgent(out, language.c_str());
    EXPECT_EQ(textOf(out), expectedAgent(language));
}

TEST(ClassicCapabilityValue, OnlyNumbersReadAsTheirValue)
{
    // A boxed double, and a word of the string kind (its text is never read).
    alignas(8) static const double boxed = 2.5;
    // Digits make the string row telling: a conversion to a number would give 72, where the row
    // expects 0.
    alignas(8) static const char digits[8] = "72";
    const struct Row {
        const char* what;
        ScriptAtom value;
        double expected;
    } rows[] = {
        {"integer", ScriptAtom::integer(800), 800},
        {"negative integer", ScriptAtom::integer(-3), -3},
        {"undefined", ScriptAtom(), 0},
        {"true", ScriptAtom::boolean(true), 0},
        {"boxed double", ScriptAtom::ofPointer(&boxed, ScriptAtom::kNumber), 2.5},
        {"null", ScriptAtom::null(), 0},
        {"a string of digits", ScriptAtom::ofPointer(digits, ScriptAtom::kString), 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(classicCapabilityValue(row.value), row.expected) << row.what;
}

// The toplevel's reads, with the preferred languages set through the
// environment the foundation reads.
class UserAgentTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        // The base fixture starts under the host's environment, so the cache is released only
        // after the variables are cleared.
        EventClassesFixture::SetUp();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, distinct from one set to an empty value. The
            // text is copied because getenv's pointer may not survive the unsetenv below.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        releasePreferredLanguagesCache();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Must follow the restoring loop, or a list cached from this test's LANGUAGE could reach
        // later tests.
        releasePreferredLanguagesCache();
        EventClassesFixture::TearDown();
    }
    // Call it before each read that depends on the list: the release after setenv makes the next
    // read see the new value.
    void useLanguages(const char* list)
    {
        setenv("LANGUAGE", list, 1);
        releasePreferredLanguagesCache();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(UserAgentTest, TheFirstPreferredLanguageFillsTheField)
{
    // Only the first usable entry counts. For fr_CH.UTF-8:de the encoding suffix is dropped and
    // the underscore becomes a hyphen, giving fr-CH; in C:it the C entry is passed over, giving
    // it.
    const struct Row {
        const char* languages;
        const char* first;
    } rows[] = {
        {"es:en", "es"},
        {"fr_CH.UTF-8:de", "fr-CH"},
        {"C:it", "it"},
    };
    for (const Row& row : rows) {
        useLanguages(row.languages);
        EXPECT_EQ(text(toplevel->firstLanguage()), row.first) << row.languages;
        ZinthString agent("stale");
        toplevel->defaultUserAgent(agent);
        EXPECT_EQ(textOf(agent), expectedAgent(row.first)) << row.languages;
    }
}

TEST_F(UserAgentTest, AMissingClassicCapabilityReadsZero)
{
    ClassClosure* capabilities = apiClassNamed("zinth.system.Capabilities");
    ASSERT_NE(capabilities, nullptr);
    MethodFrameGuard running(core, toplevel->codeContext());
    for (const char* name : {"screenDPI", "noSuchCapability", ""}) {
        // Starts at -1, so the zero expected below has to come from the read itself.
        double value = -1;
        const Raised r = raised([&] { value = readClassicCapability(capabilities, name); });
        EXPECT_FALSE(r.raised) << name << ": " << r.className << " " << r.id;
        EXPECT_EQ(value, 0) << name << " (this player serves no classic globals)";
    }
}

}  // namespace user_agent_test
}  // namespace tolvane
