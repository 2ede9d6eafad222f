// The compiled side of zinth.globalization on a headless player's core:
// every class constructed by its compiled constructor with the defaults of
// its signature, the wrappers handing their arguments to the natives, and
// the package's constants as content reads them.
#include "tests/library/api/EventClassesFixture.h"

#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

namespace tolvane {

class GlobalizationClassesTest : public EventClassesFixture {
protected:
    static constexpr const char* kPackage = "zinth.globalization.";

    // A qualified name that lives as long as the test: the core interns
    // constant C strings without copying them.
    const char* qualified(const char* cls)
    {
        m_names.push_back(std::string(kPackage) + cls);
        return m_names.back().c_str();
    }

    ScriptObject* make(const char* cls, std::initializer_list<Atom> args)
    {
        ScriptObject* made = constructNamed(qualified(cls), args);
        EXPECT_FALSE(lastError.raised) << cls << ": " << lastError.className << " " << lastError.id;
        return made;
    }
    Atom s(const char* text) { return core->newStringFromUtf8CString(text)->toAtom(); }
    // Whether a result is the text (UTF-8), whatever the width of its string.
    bool same(Atom value, const char* utf8)
    {
        return String::equals(core->atomToString(value), core->newStringFromUtf8CString(utf8));
    }

    std::deque<std::string> m_names;
    Atom constant(const char* cls, const char* name) { return read(apiClass(qualified(cls)), name); }
};

TEST_F(GlobalizationClassesTest, ConstructorsTakeTheirSignaturesDefaults)
{
    // Collator: "sorting" clears every option; "matching" ignores case.
    ScriptObject* sorting = make("Collator", {s("en-US")});
    ASSERT_NE(sorting, nullptr);
    EXPECT_EQ(read(sorting, "ignoreCase"), kFalseAtom);
    EXPECT_EQ(printed(call(sorting, "compare", {s("a"), s("A")})), "-1");
    ScriptObject* matching = make("Collator", {s("en-US"), s("matching")});
    EXPECT_EQ(read(matching, "ignoreCase"), kTrueAtom);
    EXPECT_EQ(call(matching, "equals", {s("a"), s("A")}), kTrueAtom);

    ScriptObject* dates = make("DateTimeFormatter", {s("en-US")});
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(printed(call(dates, "getDateStyle")), "long");
    EXPECT_EQ(printed(call(dates, "getTimeStyle")), "long");
    ScriptObject* shortDates = make("DateTimeFormatter", {s("en-US"), s("short")});
    EXPECT_EQ(printed(call(shortDates, "getDateStyle")), "short");
    EXPECT_EQ(printed(call(shortDates, "getTimeStyle")), "long");

    ScriptObject* number = make("NumberParseResult", {});
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(number, "value"))));
    EXPECT_EQ(printed(read(number, "startIndex")), "2147483647");
    EXPECT_EQ(printed(read(number, "endIndex")), "2147483647");
    ScriptObject* partial = make("NumberParseResult", {num(3)});
    EXPECT_EQ(printed(read(partial, "value")), "3");
    EXPECT_EQ(printed(read(partial, "endIndex")), "2147483647");
    ScriptObject* currency = make("CurrencyParseResult", {});
    ASSERT_NE(currency, nullptr);
    EXPECT_TRUE(std::isnan(core->atomToNumber(read(currency, "value"))));
    EXPECT_EQ(printed(read(currency, "currencyString")), "");

    ScriptObject* id = make("LocaleID", {s("EN_us")});
    EXPECT_EQ(printed(read(id, "name")), "en-US");
    ScriptObject* tools = make("StringTools", {s("tr-TR")});
    EXPECT_EQ(printed(call(tools, "toUpperCase", {s("i")})), "\xC4\xB0");

    // A missing required argument is the VM's argument-count error.
    constructNamed("zinth.globalization.NumberFormatter", {});
    EXPECT_EQ(lastError.id, 1063);
}

TEST_F(GlobalizationClassesTest, WrappersHandTheirArgumentsToTheNatives)
{
    ScriptObject* amounts = make("CurrencyFormatter", {s("en-US")});
    ASSERT_NE(amounts, nullptr);
    // format's symbol flag defaults to false: the ISO code.
    EXPECT_TRUE(same(call(amounts, "format", {num(1.5)}), "USD\xC2\xA0" "1.50"));
    EXPECT_EQ(printed(call(amounts, "format", {num(1.5), kTrueAtom})), "$1.50");
    ScriptObject* dates = make("DateTimeFormatter", {s("en-US")});
    call(dates, "setDateTimePattern", {s("yyyy-MM-dd HH:mm")});
    ClassClosure* dateClass = toplevel->dateClass();
    Atom argv[] = {dateClass->toAtom(), num(0)};
    const Atom epoch = dateClass->construct(1, argv);
    EXPECT_EQ(printed(call(dates, "formatUTC", {epoch})), "1970-01-01 00:00");
    EXPECT_FALSE(printed(call(dates, "format", {epoch})).empty());
    ScriptObject* numbers = make("NumberFormatter", {s("de-DE")});
    EXPECT_EQ(printed(call(numbers, "formatNumber", {num(1234.5)})), "1.234,5");
}

TEST_F(GlobalizationClassesTest, PackageConstants)
{
    EXPECT_EQ(constant("NationalDigitsType", "OSMANYA"), core->uintToAtom(0x104A0));
    EXPECT_EQ(constant("NationalDigitsType", "EUROPEAN"), core->uintToAtom(0x30));
    EXPECT_EQ(printed(constant("LastOperationStatus", "PLATFORM_API_FAILED")), "platformAPIFailed");
    EXPECT_EQ(printed(constant("LastOperationStatus", "INVALID_ATTR_VALUE")), "invalidAttrValue");
    EXPECT_EQ(printed(constant("LocaleID", "DEFAULT")), "i-default");
    EXPECT_EQ(printed(constant("DateTimeNameStyle", "LONG_ABBREVIATION")), "longAbbreviation");
    EXPECT_EQ(printed(constant("CollatorMode", "SORTING")), "sorting");
    // A digits type given by its constant is used.
    ScriptObject* numbers = make("NumberFormatter", {s("en-US")});
    toplevel->setPublicProperty(numbers, "digitsType", constant("NationalDigitsType", "ARABIC_INDIC"));
    EXPECT_EQ(printed(read(numbers, "lastOperationStatus")), printed(constant("LastOperationStatus", "NO_ERROR")));
    EXPECT_EQ(printed(call(numbers, "formatInt", {integer(12)})), "\xD9\xA1\xD9\xA2");
}

}  // namespace tolvane
