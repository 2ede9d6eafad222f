// The Collator's option accessors, its last operation status and its two
// locale names as content reads and sets them: each setter's status, the
// getters and names that keep it, a collator without a handle, and the
// options' effect on the handle's ICU comparison beside ICU used directly.
#include "tests/api/globalization/GlobalizationFixture.h"

#include "api/globalization/CollationService.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <string>

namespace tolvane {
namespace {

struct OptionRow {
    const char* name;
    uint32_t bit;
    const char* statusWhenSet;
};

// The option table: one bit per accessor pair, with the status its setter
// leaves on this host (locale-aware comparison is present, so only symbols
// and kana type are unsupported).
constexpr OptionRow kOptions[] = {
    {"ignoreCase", kCollatorIgnoreCase, "noError"},
    {"ignoreSymbols", kCollatorIgnoreSymbols, "unsupportedError"},
    {"ignoreKanaType", kCollatorIgnoreKanaType, "unsupportedError"},
    {"ignoreDiacritics", kCollatorIgnoreDiacritics, "noError"},
    {"ignoreCharacterWidth", kCollatorIgnoreCharacterWidth, "noError"},
    {"numericComparison", kCollatorNumericComparison, "noError"},
};

class CollatorOptionsTest : public GlobalizationFixture {
protected:
    Atom option(ScriptObject* collator, const char* name) { return read(collator, name); }
    // A null of any type (a String getter's null comes back string-tagged).
    static bool isNull(Atom value) { return value == kNullObjectAtom || value == kNullStringAtom; }
    void set(ScriptObject* collator, const char* name, bool on)
    {
        toplevel->setPublicProperty(collator, name, on ? kTrueAtom : kFalseAtom);
    }
    // A collator whose construction failed: the object without a handle.
    CollatorObject* failedCollator()
    {
        return made<CollatorObject>(kCollatorClassId, [](CollatorObject*) {});
    }
    int32_t compare(CollatorObject* collator, const char* first, const char* second)
    {
        return static_cast<int32_t>(core->atomToNumber(call(collator, "compare", {a(first), a(second)})));
    }
};

TEST_F(CollatorOptionsTest, EachSetterWritesItsStatusAndItsBitAlone)
{
    for (const OptionRow& row : kOptions) {
        SCOPED_TRACE(row.name);
        CollatorObject* collator = newCollator("en-US");
        ASSERT_NE(collator, nullptr);
        ASSERT_EQ(collator->handle()->options, 0u);
        set(collator, row.name, true);
        EXPECT_EQ(status(collator), row.statusWhenSet);
        EXPECT_EQ(collator->handle()->options, row.bit) << "the bit is stored, also when unsupported";
        for (const OptionRow& other : kOptions)
            EXPECT_EQ(option(collator, other.name), other.bit == row.bit ? kTrueAtom : kFalseAtom) << other.name;
        set(collator, row.name, false);
        EXPECT_EQ(status(collator), row.statusWhenSet) << "clearing reports the same";
        EXPECT_EQ(collator->handle()->options, 0u);
        EXPECT_EQ(option(collator, row.name), kFalseAtom);
    }
}

TEST_F(CollatorOptionsTest, IgnoreSymbolsReadsBackTrueWithUnsupportedError)
{
    CollatorObject* collator = newCollator("fr-FR");
    ASSERT_NE(collator, nullptr);
    set(collator, "ignoreSymbols", true);
    EXPECT_EQ(option(collator, "ignoreSymbols"), kTrueAtom);
    EXPECT_EQ(status(collator), "unsupportedError");
    // A supported option set afterwards writes its own status over it.
    set(collator, "ignoreCase", true);
    EXPECT_EQ(status(collator), "noError");
    EXPECT_EQ(option(collator, "ignoreSymbols"), kTrueAtom);
}

// Reading any option or locale name leaves the status as the last setter
// left it, for each status a setter can leave.
TEST_F(CollatorOptionsTest, ReadsKeepTheStatusTheSetterLeft)
{
    struct Setter {
        const char* option;
        bool failed;
        const char* status;
    };
    const Setter setters[] = {
        {"ignoreKanaType", false, "unsupportedError"},
        {"numericComparison", false, "noError"},
        {"ignoreCase", true, "illegalArgumentError"},
    };
    for (const Setter& setter : setters) {
        SCOPED_TRACE(setter.option);
        CollatorObject* collator = setter.failed ? failedCollator() : newCollator("de-DE");
        ASSERT_NE(collator, nullptr);
        set(collator, setter.option, true);
        ASSERT_EQ(status(collator), setter.status);
        const GlobalizationStatus code = collator->lastStatus();
        for (const OptionRow& row : kOptions) {
            option(collator, row.name);
            EXPECT_EQ(collator->lastStatus(), code) << row.name;
        }
        read(collator, "actualLocaleIDName");
        read(collator, "requestedLocaleIDName");
        EXPECT_EQ(collator->lastStatus(), code);
        EXPECT_EQ(status(collator), setter.status);
    }
}

TEST_F(CollatorOptionsTest, ACollatorWithoutAHandleAnswersFalseNullAndIllegalArgument)
{
    CollatorObject* collator = failedCollator();
    ASSERT_NE(collator, nullptr);
    ASSERT_EQ(collator->handle(), nullptr);
    EXPECT_EQ(status(collator), "noError");
    EXPECT_TRUE(isNull(read(collator, "actualLocaleIDName")));
    EXPECT_TRUE(isNull(read(collator, "requestedLocaleIDName")));
    for (const OptionRow& row : kOptions) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(option(collator, row.name), kFalseAtom);
        set(collator, row.name, true);
        EXPECT_EQ(status(collator), "illegalArgumentError");
        EXPECT_EQ(option(collator, row.name), kFalseAtom) << "nothing is stored";
    }
    EXPECT_TRUE(isNull(read(collator, "actualLocaleIDName")));
}

TEST_F(CollatorOptionsTest, LocaleNamesAreTheHandlesActualAndRequestedLocales)
{
    struct Row {
        const char* requested;
        const char* actual;
    };
    const Row rows[] = {{"fr-FR", "fr-FR"}, {"en-ZZ", "en-US"}, {"de-DE", "de-DE"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        CollatorObject* collator = newCollator(row.requested);
        ASSERT_NE(collator, nullptr);
        EXPECT_EQ(printed(read(collator, "actualLocaleIDName")), row.actual);
        EXPECT_EQ(printed(read(collator, "requestedLocaleIDName")), row.requested);
        // Each read is a fresh string from a released copy: reading twice
        // gives the same text and changes nothing.
        EXPECT_EQ(printed(read(collator, "requestedLocaleIDName")), row.requested);
        EXPECT_EQ(collator->handle()->locales.requested->name, std::string(row.requested));
    }
}

// A requested id longer than the 256-character name buffer: the record
// refuses it at construction (illegalArgumentError) instead of keeping a
// name the buffer would overrun, and the names read back whole and short.
TEST_F(CollatorOptionsTest, ARequestedIdLongerThanTheBufferIsRefusedNotOverrun)
{
    for (const size_t length : {size_t{255}, size_t{256}, size_t{300}, size_t{4096}}) {
        SCOPED_TRACE(length);
        const std::string requested = "en-" + std::string(length - 3, 'x');
        CollatorObject* collator = newCollator(requested.c_str());
        ASSERT_NE(collator, nullptr) << lastError.className << " " << lastError.id;
        EXPECT_EQ(status(collator), "illegalArgumentError");
        const std::string name = printed(read(collator, "requestedLocaleIDName"));
        EXPECT_LT(name.size(), 256u);
        EXPECT_EQ(requested.compare(0, name.size(), name), 0) << "a prefix of the request: " << name;
        EXPECT_LT(printed(read(collator, "actualLocaleIDName")).size(), 256u);
    }
}

// The real use: a French collator that ignores case and compares numbers
// orders "a10" after "A9", as ICU does with the same attributes.
TEST_F(CollatorOptionsTest, OptionsReachTheIcuComparison)
{
    CollatorObject* collator = newCollator("fr-FR");
    ASSERT_NE(collator, nullptr);
    EXPECT_EQ(compare(collator, "a10", "A9"), -1) << "without the options, text order";
    set(collator, "ignoreCase", true);
    EXPECT_EQ(status(collator), "noError");
    set(collator, "numericComparison", true);
    EXPECT_EQ(status(collator), "noError");
    EXPECT_EQ(collator->handle()->options, kCollatorIgnoreCase | kCollatorNumericComparison);

    UErrorCode error = U_ZERO_ERROR;
    UCollator* icu = ucol_open("fr_FR", &error);
    ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    ucol_setAttribute(icu, UCOL_STRENGTH, UCOL_SECONDARY, &error);
    ucol_setAttribute(icu, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    ASSERT_TRUE(U_SUCCESS(error)) << u_errorName(error);
    struct Pair {
        const char* first;
        const char* second;
    };
    const Pair pairs[] = {{"a10", "A9"}, {"A9", "a10"}, {"file2", "FILE10"}, {"b", "A"}, {"a", "A"}, {"x100", "x99"}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.first) + " " + pair.second);
        const std::u16string first(pair.first, pair.first + std::strlen(pair.first));
        const std::u16string second(pair.second, pair.second + std::strlen(pair.second));
        const UCollationResult direct =
            ucol_strcoll(icu, reinterpret_cast<const UChar*>(first.data()), static_cast<int32_t>(first.size()),
                         reinterpret_cast<const UChar*>(second.data()), static_cast<int32_t>(second.size()));
        const int32_t expected = direct == UCOL_LESS ? -1 : direct == UCOL_GREATER ? 1 : 0;
        EXPECT_EQ(compare(collator, pair.first, pair.second), expected);
    }
    EXPECT_EQ(compare(collator, "a10", "A9"), 1);
    ucol_close(icu);

    // Clearing the options goes back to the text order.
    set(collator, "numericComparison", false);
    set(collator, "ignoreCase", false);
    EXPECT_EQ(compare(collator, "a10", "A9"), -1);
}

}  // namespace
}  // namespace tolvane
