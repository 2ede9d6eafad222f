// DateTimeFormatter as content uses it: constructed by its compiled
// constructor, a leap-day afternoon printed in long, short and custom styles
// in UTC and local time, the month and weekday lists against ICU's own, the
// pattern and style rules, and the errors the natives raise.
#include "tests/api/globalization/GlobalizationFixture.h"

#include "api/globalization/DateTimeFormatterClasses.h"
#include "vm/values/dates/DateObject.h"

#include <unicode/udat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {

// The constructing helpers put what was raised into lastError, and the tests read lastError after
// call() as well. Check it right after the call it belongs to, before another helper replaces it.
class DateTimeFormatterTest : public GlobalizationFixture {
protected:
    // 2024-02-29 13:05:09 UTC.
    static constexpr double kLeapDayUtc = 1709211909000.0;

    // Only the styles given are passed on, so formatter("en-US") constructs with one argument and
    // leaves both styles to their defaults. The result is null when construction raises; the tests
    // of bad arguments ignore it and read lastError.
    ScriptObject* formatter(const char* locale, std::initializer_list<Atom> styles = {})
    {
        std::vector<Atom> args{a(locale)};
        args.insert(args.end(), styles.begin(), styles.end());
        ScriptObject* made = nullptr;
        ClassClosure* cls = apiClassNamed("zinth.globalization.DateTimeFormatter");
        EXPECT_NE(cls, nullptr);
        // The class itself takes slot 0 and is not counted as an argument: a locale with two
        // styles makes four atoms in argv but an argument count of 3.
        std::vector<Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        lastError = raised([&] {
            const Atom atom = cls->construct(static_cast<int32_t>(args.size()), argv.data());
            made = isNonNullObject(atom) ? keep(atomToObject(atom)) : nullptr;
        });
        return made;
    }
    // new Date(time) or new Date(year, month, day, hours, minutes, seconds) (local time).
    Atom date(std::initializer_list<double> fields)
    {
        ClassClosure* cls = toplevel->dateClass();
        std::vector<Atom> argv{cls->toAtom()};
        // The number of fields picks the Date form: one is a time in milliseconds, several are
        // local calendar fields. Months count from 0, so {2024, 1, 29, 13, 5, 9} is 29 February.
        for (double field : fields)
            argv.push_back(num(field));
        Atom made = kNullObjectAtom;
        lastError = raised([&] { made = cls->construct(static_cast<int32_t>(fields.size()), argv.data()); });
        keep(atomToObject(made));
        return made;
    }
    Atom style(const char* name) { return str(name); }
    // Takes the expected names from ICU at run time, so the tests hold no list of translated
    // names. Each name, the last included, is followed by a bar, as in "January|February|", which
    // must stay the same form that joined() builds.
    std::u16string icuNames(const char* locale, UDateFormatSymbolType type, int32_t first, int32_t count)
    {
        UErrorCode error = U_ZERO_ERROR;
        UDateFormat* icu = udat_open(UDAT_LONG, UDAT_LONG, locale, nullptr, 0, nullptr, 0, &error);
        std::u16string joined;
        for (int32_t i = first; i < first + count; ++i) {
            UChar name[64];
            // ICU functions do nothing when handed a status that already holds a failure, so the
            // status is cleared for each name.
            error = U_ZERO_ERROR;
            const int32_t length = udat_getSymbols(icu, type, i, name, 64, &error);
            joined += std::u16string(name, static_cast<size_t>(length)) + u"|";
        }
        udat_close(icu);
        return joined;
    }
    std::u16string joined(Atom vector)
    {
        std::u16string out;
        // A result that is not a vector gives null here. The loop condition then skips the
        // reading, and the empty text fails the caller's comparison as well.
        auto* v = dynamic_cast<VectorBaseObject*>(atomToObject(vector));
        EXPECT_NE(v, nullptr);
        for (uint32_t i = 0; v && i < v->get_length(); ++i)
            out += units(v->getUintProperty(i)) + u"|";
        return out;
    }
};

// Texts measured with ICU 72.
TEST_F(DateTimeFormatterTest, LeapDayInLongShortAndCustomStyles)
{
    // This one formatter serves nearly the whole test, and each setter call replaces the state the
    // next lines rely on, so the blocks cannot be reordered freely.
    ScriptObject* english = formatter("en-US");
    ASSERT_NE(english, nullptr) << lastError.className << " " << lastError.id;
    const Atom utc = date({kLeapDayUtc});
    EXPECT_EQ(printed(call(english, "getDateStyle")), "long");
    EXPECT_EQ(printed(call(english, "getTimeStyle")), "long");
    // The space before PM is U+202F, a narrow no-break space, so the text is compared as UTF-16
    // units. The long time style also prints the zone, GMT for formatUTC.
    EXPECT_EQ(units(call(english, "formatUTC", {utc})), u"February 29, 2024 at 1:05:09\u202FPM GMT");
    EXPECT_EQ(status(english), "noError");
    call(english, "setDateTimeStyles", {style("short"), style("short")});
    EXPECT_EQ(units(call(english, "formatUTC", {utc})), u"2/29/24, 1:05\u202FPM");
    // With the time style "none", the time and the separator before it both disappear.
    call(english, "setDateTimeStyles", {style("medium"), style("none")});
    EXPECT_EQ(units(call(english, "formatUTC", {utc})), u"Feb 29, 2024");
    call(english, "setDateTimePattern", {a("d MMMM yyyy")});
    EXPECT_EQ(status(english), "noError");
    EXPECT_EQ(printed(call(english, "getDateTimePattern")), "d MMMM yyyy");
    // A pattern belongs to no named style, so setting one turns both the date and the time style
    // to "custom".
    EXPECT_EQ(printed(call(english, "getDateStyle")), "custom");
    EXPECT_EQ(printed(call(english, "getTimeStyle")), "custom");
    EXPECT_EQ(printed(call(english, "formatUTC", {utc})), "29 February 2024");

    ScriptObject* german = formatter("de-DE", {style("long"), style("long")});
    EXPECT_EQ(printed(call(german, "formatUTC", {utc})), "29. Februar 2024 um 13:05:09 GMT");

    // Local time: the fields of the local Date, shown as their clock time.
    const Atom local = date({2024, 1, 29, 13, 5, 9});
    // The pattern prints no zone, so both lines expect the same text whatever zone the machine is
    // in: format shows the local fields the Date was built from, formatUTC the UTC fields of the
    // other Date.
    call(english, "setDateTimePattern", {a("yyyy-MM-dd HH:mm:ss")});
    EXPECT_EQ(printed(call(english, "format", {local})), "2024-02-29 13:05:09");
    EXPECT_EQ(printed(call(english, "formatUTC", {utc})), "2024-02-29 13:05:09");
    // The long styles in the local zone: what ICU shows for that instant there.
    call(english, "setDateTimeStyles", {style("long"), style("long")});
    const double instant = static_cast<DateObject*>(atomToObject(local))->valueOf();
    UErrorCode error = U_ZERO_ERROR;
    // The long time style names the local zone, so the expected text cannot be a literal. The null
    // zone makes ICU use its default zone for the same instant.
    UDateFormat* icu = udat_open(UDAT_LONG, UDAT_LONG, "en_US", nullptr, 0, nullptr, 0, &error);
    UChar expected[128];
    const int32_t length = udat_format(icu, instant, expected, 128, nullptr, &error);
    udat_close(icu);
    EXPECT_EQ(units(call(english, "format", {local})), std::u16string(expected, static_cast<size_t>(length)));
}

TEST_F(DateTimeFormatterTest, MonthAndWeekdayNamesEqualTheLocalesOwn)
{
    struct Case {
        const char* method;
        const char* nameStyle;
        const char* context;
        UDateFormatSymbolType type;
        int32_t first;
        int32_t count;
    };
    // The abbreviations do not map alike: both month abbreviations give ICU's short months, while
    // the short weekday abbreviation gives the narrow names, here even in the "format" context.
    // Weekdays start at 1 because ICU leaves entry 0 of those lists empty and puts Sunday at 1.
    const Case cases[] = {
        {"getMonthNames", "full", "format", UDAT_MONTHS, 0, 12},
        {"getMonthNames", "full", "standalone", UDAT_STANDALONE_MONTHS, 0, 12},
        {"getMonthNames", "longAbbreviation", "format", UDAT_SHORT_MONTHS, 0, 12},
        {"getMonthNames", "shortAbbreviation", "standalone", UDAT_SHORT_MONTHS, 0, 12},
        {"getWeekdayNames", "full", "format", UDAT_WEEKDAYS, 1, 7},
        {"getWeekdayNames", "longAbbreviation", "standalone", UDAT_SHORT_WEEKDAYS, 1, 7},
        {"getWeekdayNames", "shortAbbreviation", "format", UDAT_STANDALONE_NARROW_WEEKDAYS, 1, 7},
    };
    // Russian shows a mix-up of the two contexts that English would hide: its month names are in
    // the genitive inside a date and in the nominative when standing alone.
    for (const char* locale : {"en-US", "ru-RU", "fr-FR"}) {
        ScriptObject* dates = formatter(locale);
        std::string icuLocale(locale);
        // Position 2 is the hyphen only after a two-letter language, as when "ru-RU" becomes
        // "ru_RU". A locale with a longer language code would need another conversion.
        icuLocale[2] = '_';
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.method + " " + c.nameStyle + " " + c.context);
            const Atom names = call(dates, c.method, {style(c.nameStyle), style(c.context)});
            EXPECT_FALSE(lastError.raised);
            EXPECT_EQ(joined(names), icuNames(icuLocale.c_str(), c.type, c.first, c.count));
            EXPECT_EQ(status(dates), "noError");
        }
        // The defaults are "full" and "standalone".
        EXPECT_EQ(joined(call(dates, "getMonthNames")),
                  icuNames(icuLocale.c_str(), UDAT_STANDALONE_MONTHS, 0, 12));
    }
    ScriptObject* dates = formatter("en-US");
    // Each pair has one wrong member, first the context and then the name style. An unknown word
    // raises 2008 in either place, while null, tested below, raises 2007.
    for (auto args : {std::initializer_list<const char*>{"full", "other"},
                      std::initializer_list<const char*>{"narrow", "format"}}) {
        call(dates, "getMonthNames", {style(args.begin()[0]), style(args.begin()[1])});
        EXPECT_EQ(lastError.id, 2008);
        call(dates, "getWeekdayNames", {style(args.begin()[0]), style(args.begin()[1])});
        EXPECT_EQ(lastError.id, 2008);
    }
    call(dates, "getMonthNames", {kNullObjectAtom, style("format")});
    EXPECT_EQ(lastError.id, 2007);
    // Weekdays are numbered from 0 for Sunday here, so Germany's Monday is 1. ICU's symbol lists
    // above count Sunday as 1.
    EXPECT_EQ(printed(call(formatter("en-US"), "getFirstWeekday")), "0");
    EXPECT_EQ(printed(call(formatter("de-DE"), "getFirstWeekday")), "1");
}

TEST_F(DateTimeFormatterTest, PatternAndStyleRules)
{
    ScriptObject* dates = formatter("en-US");
    struct Case {
        const char* given;
        const char* stored;
        const char* status;
    };
    // The rows run in order on one formatter, and the last needs the pattern left by the row
    // before it. Overlong runs are shortened (seven y to five, six M to four) and an open quote is
    // closed, each with a warning; a bare x is an error.
    const Case cases[] = {
        {"yyyyyyy", "yyyyy", "usingFallbackWarning"},
        {"MMMMMM d", "MMMM d", "usingFallbackWarning"},
        {"'at", "'at'", "usingFallbackWarning"},
        {"'x'", "'x'", "noError"},
        // Refused: the previous pattern stays.
        {"x", "'x'", "patternSyntaxError"},
    };
    for (const Case& c : cases) {
        call(dates, "setDateTimePattern", {a(c.given)});
        // The status must be read before the pattern, because a getter call sets the status anew.
        EXPECT_EQ(status(dates), c.status) << c.given;
        EXPECT_EQ(printed(call(dates, "getDateTimePattern")), c.stored) << c.given;
    }
    // A run of 256 letters is refused outright, not shortened as the seven y were, and the pattern
    // in place survives.
    call(dates, "setDateTimePattern", {a(std::string(256, 'd').c_str())});
    EXPECT_EQ(status(dates), "patternSyntaxError");
    EXPECT_EQ(printed(call(dates, "getDateTimePattern")), "'x'");
    // "custom" is a style the getters report but the setter does not accept. It answers with a
    // status and raises nothing, unlike the unknown name "full" below, which raises 2008.
    call(dates, "setDateTimeStyles", {style("custom"), style("long")});
    EXPECT_EQ(status(dates), "illegalArgumentError");
    EXPECT_EQ(printed(call(dates, "getDateStyle")), "custom");
    // Reading the style succeeded, so the refusal from the setter is no longer the current status.
    EXPECT_EQ(status(dates), "noError");
    call(dates, "setDateTimeStyles", {style("full"), style("long")});
    EXPECT_EQ(lastError.id, 2008);
    call(dates, "setDateTimeStyles", {kNullObjectAtom, style("long")});
    EXPECT_EQ(lastError.id, 2007);
    call(dates, "setDateTimePattern", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
    // Style names made at run time name the same styles.
    call(dates, "setDateTimeStyles", {a("short"), a("none")});
    EXPECT_EQ(status(dates), "noError");
    EXPECT_EQ(printed(call(dates, "getTimeStyle")), "none");

    // The constructor is stricter than the setter about "custom": it raises 2007 where
    // setDateTimeStyles only leaves illegalArgumentError.
    formatter("en-US", {style("custom")});
    EXPECT_EQ(lastError.id, 2007);
    formatter("en-US", {style("long"), style("full")});
    EXPECT_EQ(lastError.id, 2008);
    formatter(nullptr);
    EXPECT_EQ(lastError.id, 2007);
}

TEST_F(DateTimeFormatterTest, UnformattableDatesGiveTheEmptyString)
{
    ScriptObject* dates = formatter("en-US");
    // The first date falls in June 1600. The second, -1.2e13 ms, is about 380 years before 1970
    // and so in 1589. Not-a-number dates go through both methods.
    const struct {
        Atom date;
        const char* method;
    } cases[] = {
        {date({1600, 5, 1, 12, 0, 0}), "format"},
        {date({-1.2e13}), "formatUTC"},
        {date({std::nan("")}), "format"},
        {date({std::nan("")}), "formatUTC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed(call(dates, c.method, {c.date})), "");
        EXPECT_EQ(status(dates), "illegalArgumentError");
    }
    // The start of 1601 is accepted, which puts the lower limit between June 1600 and here. The
    // first 15 characters are exactly the date, so the time and the zone name of the machine stay
    // out of the comparison.
    EXPECT_EQ(printed(call(dates, "format", {date({1601, 0, 1, 12, 0, 0})})).substr(0, 15), "January 1, 1601");
    EXPECT_EQ(status(dates), "noError");
    // A null date raises an error, whereas a Date that cannot be formatted only sets the status.
    call(dates, "format", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, 2007);
}

TEST_F(DateTimeFormatterTest, LocalesAndEnumeration)
{
    // The underscore form is accepted, and both names come back with a hyphen, the requested one
    // included.
    ScriptObject* dates = formatter("de_DE");
    EXPECT_EQ(printed(read(dates, "actualLocaleIDName")), "de-DE");
    EXPECT_EQ(printed(read(dates, "requestedLocaleIDName")), "de-DE");
    ScriptObject* cls = apiClass("zinth.globalization.DateTimeFormatter");
    const std::vector<std::string> names = texts(call(cls, "getAvailableLocaleIDNames"));
    EXPECT_FALSE(lastError.raised);
    // Looking for one member leaves the size and order of the list open.
    EXPECT_NE(std::find(names.begin(), names.end(), "fr-FR"), names.end());
}

}  // namespace tolvane
