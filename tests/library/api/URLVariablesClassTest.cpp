// The compiled URLVariables on a headless player's core: decoding (pairs,
// repeated names into an Array, "+" and percent escapes, the 2101 rows with
// the pairs decoded before the failure kept), the text written back (for-in
// order, escapes, arrays under one name, nothing for an empty array), and a
// seeded driver of generated and mutated queries that each end in bounded
// time with their pairs or Error 2101.
#include "tests/library/api/EventClassesFixture.h"

#include "tests/support/timing/ThreadCpuTime.h"
#include "api/net/PackageFunctions.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

constexpr int32_t kNotAQuery = 2101;

class URLVariablesClassTest : public EventClassesFixture {
protected:
    String* utf16(const std::u16string& units)
    {
        return core->newStringFromUtf16(reinterpret_cast<const uint16_t*>(units.data()),
                                        static_cast<int32_t>(units.size()));
    }
    Atom utf8(const std::string& bytes)
    {
        return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size()), false)
            ->toAtom();
    }
    // new URLVariables(source); the object even when the constructor raised
    // (made first, then decoded), with what it raised in lastError.
    ScriptObject* decoded(Atom source)
    {
        ScriptObject* made = constructNamed("zinth.net.URLVariables", {});
        EXPECT_FALSE(lastError.raised);
        if (made)
            call(made, "decode", {source});
        return made;
    }
    // A value's text as UTF-8.
    std::string u8(Atom value)
    {
        StringUtf8Buffer bytes(core->atomToString(value));
        return std::string(bytes.c_str(), static_cast<size_t>(bytes.length()));
    }
    // The properties as name -> values (one value, or an Array's elements).
    std::map<std::string, std::vector<std::string>> pairs(ScriptObject* object)
    {
        std::map<std::string, std::vector<std::string>> out;
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i)) {
            const std::string name = u8(object->nextName(i));
            const Atom value = object->nextValue(i);
            std::vector<std::string>& values = out[name];
            auto* array = isNonNullObject(value) ? dynamic_cast<ArrayObject*>(atomToObject(value)) : nullptr;
            if (!array) {
                values.push_back(u8(value));
                continue;
            }
            for (uint32_t k = 0; k < array->getLength(); ++k)
                values.push_back(u8(array->getUintProperty(k)));
        }
        return out;
    }
    std::string written(ScriptObject* object)
    {
        const Atom text = call(object, "toString");
        EXPECT_FALSE(lastError.raised) << lastError.className << " " << lastError.id;
        return u8(text);
    }
    static std::multiset<std::string> parts(const std::string& text)
    {
        std::multiset<std::string> out;
        size_t start = 0;
        for (;;) {
            const size_t end = text.find('&', start);
            out.insert(text.substr(start, end - start));
            if (end == std::string::npos)
                return out;
            start = end + 1;
        }
    }
};

using Pairs = std::map<std::string, std::vector<std::string>>;

TEST_F(URLVariablesClassTest, DecodingGivesThePairsAndRepeatedNamesAnArray)
{
    struct Case {
        const char* source;
        Pairs expected;
    };
    const Case cases[] = {
        {"a=1&b=2&a=3", {{"a", {"1", "3"}}, {"b", {"2"}}}},
        {"a+b=c%20d", {{"a b", {"c d"}}}},
        {"=x", {{"", {"x"}}}},
        {"k=", {{"k", {""}}}},
        {"k=a=b", {{"k", {"a=b"}}}},
        {"n=1&n=2&n=3&n=4", {{"n", {"1", "2", "3", "4"}}}},
        {"%C3%A9=%E2%82%AC", {{"\xC3\xA9", {"\xE2\x82\xAC"}}}},
    };
    for (const Case& c : cases) {
        ScriptObject* object = decoded(str(c.source));
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(lastError.raised) << c.source << ": " << lastError.id;
        EXPECT_EQ(pairs(object), c.expected) << c.source;
    }
    // Invalid escapes read as unescapeMultiByte reads them, "+" first made a
    // space.
    ScriptObject* invalid = decoded(str("a=%zz&b=%4&c=%+1"));
    ASSERT_NE(invalid, nullptr);
    auto unescaped = [&](const char* value) { return u8(ZinthUtilScript::unescapeMultiByte(invalid, core->atomToString(str(value)))->toAtom()); };
    EXPECT_EQ(pairs(invalid), (Pairs{{"a", {unescaped("%zz")}}, {"b", {unescaped("%4")}}, {"c", {unescaped("% 1")}}}));
}

TEST_F(URLVariablesClassTest, APartWithoutEqualsRaises2101AndKeepsTheEarlierPairs)
{
    struct Case {
        const char* source;
        Pairs kept;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {}},
        {"a=1&", {{"a", {"1"}}}},
        {"a=1&b&c=3", {{"a", {"1"}}}},
    };
    for (const Case& c : cases) {
        ScriptObject* object = decoded(str(c.source));
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(lastError.raised) << c.source;
        EXPECT_EQ(lastError.className, "Error") << c.source;
        EXPECT_EQ(lastError.id, kNotAQuery) << c.source;
        EXPECT_EQ(pairs(object), c.kept) << c.source;
    }
    // Through the constructor as well.
    constructNamed("zinth.net.URLVariables", {str("x")});
    EXPECT_EQ(lastError.id, kNotAQuery);
    // null decodes nothing from the constructor; decode(null) reads "null".
    ScriptObject* none = constructNamed("zinth.net.URLVariables", {kNullObjectAtom});
    EXPECT_FALSE(lastError.raised);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(written(none), "");
    call(none, "decode", {kNullObjectAtom});
    EXPECT_EQ(lastError.id, kNotAQuery);
}

TEST_F(URLVariablesClassTest, ToStringWritesEveryValueEscapedUnderItsName)
{
    ScriptObject* empty = decoded(str("a=1"));
    ASSERT_NE(empty, nullptr);
    call(empty, "decode", {str("b=2&a=3")});
    EXPECT_EQ(parts(written(empty)), (std::multiset<std::string>{"a=1", "a=3", "b=2"}));

    // Values of every kind: escaped bytes, null and undefined by their
    // texts, an empty array leaves no stray "&".
    ScriptObject* object = constructNamed("zinth.net.URLVariables", {});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(written(object), "") << "an empty object";
    toplevel->setPublicProperty(object, "empty",
                                static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray()->toAtom());
    EXPECT_EQ(written(object), "") << "an empty array alone";
    toplevel->setPublicProperty(object, "a b", str("c d"));
    toplevel->setPublicProperty(object, "n", kNullObjectAtom);
    toplevel->setPublicProperty(object, "u", kUndefinedAtom);
    object->setAtomProperty(core->internString(core->atomToString(utf8("\xC3\xA9")))->toAtom(), utf8("\xE2\x82\xAC+"));
    const std::string all = written(object);
    EXPECT_EQ(parts(all), (std::multiset<std::string>{"a%20b=c%20d", "n=null", "u=undefined", "%C3%A9=%E2%82%AC%2B"}))
        << all;
    EXPECT_FALSE(all.front() == '&' || all.back() == '&' || all.find("&&") != std::string::npos) << all;

    // Written in for-in order: the text decodes back to the same pairs.
    ScriptObject* many = decoded(str("z=1&y=2&z=3&x=%26&w=%3D"));
    ScriptObject* again = decoded(call(many, "toString"));
    EXPECT_FALSE(lastError.raised);
    EXPECT_EQ(pairs(again), pairs(many));
    std::vector<std::string> order;
    for (int32_t i = many->nextNameIndex(0); i > 0; i = many->nextNameIndex(i))
        order.push_back(u8(many->nextName(i)));
    std::string expected;
    Pairs held = pairs(many);
    for (const std::string& name : order) {
        for (const std::string& value : held[name]) {
            if (!expected.empty())
                expected += "&";
            expected += name + "=" + u8(ZinthUtilScript::escapeMultiByte(many, core->atomToString(utf8(value)))->toAtom());
        }
    }
    EXPECT_EQ(written(many), expected);

    // The for-in walk goes on into the prototype: a pair put there is
    // written too, with the value read through the object.
    ScriptObject* prototype = apiClassNamed("zinth.net.URLVariables")->prototypePtr();
    ASSERT_NE(prototype, nullptr);
    const Atom shared = core->internConstantCString("shared")->toAtom();
    prototype->setAtomProperty(shared, str("p q"));
    ScriptObject* inherits = decoded(str("own=1"));
    const std::string withShared = written(inherits);
    prototype->deleteAtomProperty(shared);
    EXPECT_EQ(parts(withShared), (std::multiset<std::string>{"own=1", "shared=p%20q"})) << withShared;
    EXPECT_EQ(written(inherits), "own=1");
}

// decode reads a part of ASCII text in place, and toString escapes 8-bit
// text in place; every part must come out as _unescape's own steps make it
// ("+" as a space, then unescapeMultiByte) and be written back as
// escapeMultiByte writes it: seeded parts of escapes, invalid escapes, "+",
// zero, Latin-1, wide and surrogate characters, as names and as values, in
// 8-bit and 16-bit sources.
TEST_F(URLVariablesClassTest, EveryPartDecodesAsItsUnescapedTextAndIsWrittenBackEscaped)
{
    const auto units = [](String* text) {
        std::u16string out;
        for (int32_t i = 0; i < text->length(); ++i)
            out += static_cast<char16_t>(text->charCodeAt(i));
        return out;
    };
    ClassClosure* variablesClass = apiClassNamed("zinth.net.URLVariables");
    ASSERT_NE(variablesClass, nullptr);
    std::mt19937 random(1841);
    const char16_t ascii[] = {u'a', u'b', u'F', u'0', u'9', u'4', u'+', u'%', u'%', u'%', u' ', u'~', u'='};
    const char16_t other[] = {0, 0xE9, 0xFF, 0x20AC, 0xD800, 0xDC00};
    int inPlace = 0;
    for (int round = 0; round < 3000; ++round) {
        const bool asName = round % 2 == 1;
        std::u16string part;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i) {
            char16_t unit = random() % 8 == 0 ? other[random() % std::size(other)] : ascii[random() % std::size(ascii)];
            if (asName && unit == u'=')
                unit = u'%';
            part += unit;
        }
        const std::u16string query = asName ? part + u"=v" : u"k=" + part;
        // The narrowest width the text fits.
        String* source =
            core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(query.data()),
                                       static_cast<int32_t>(query.size()), String::kAutoWidth, false, false);
        inPlace += source->is8Bit() && std::all_of(part.begin(), part.end(), [](char16_t c) { return c && c < 0x80; });
        // Made through the class without the fixture's keeping (it holds
        // 256 objects).
        ScriptObject* object = nullptr;
        const Raised r = raised([&] {
            Atom argv[] = {variablesClass->toAtom(), source->toAtom()};
            object = atomToObject(variablesClass->construct(1, argv));
        });
        ASSERT_FALSE(r.raised) << round << ": " << r.className << " " << r.id;
        ASSERT_NE(object, nullptr);
        const int32_t first = object->nextNameIndex(0);
        ASSERT_GT(first, 0);
        ASSERT_EQ(object->nextNameIndex(first), 0) << "one pair";
        String* got = core->atomToString(asName ? object->nextName(first) : object->nextValue(first));
        std::u16string spaced = part;
        std::replace(spaced.begin(), spaced.end(), u'+', u' ');
        String* expected = ZinthUtilScript::unescapeMultiByte(object, utf16(spaced));
        EXPECT_EQ(units(got), units(expected)) << "round " << round << (asName ? " name" : " value");
        // toString escapes 8-bit text in place; it writes what
        // escapeMultiByte writes, of the decoded pair and of the part itself
        // as a value.
        const auto escaped = [&](Atom text) {
            return u8(ZinthUtilScript::escapeMultiByte(object, core->atomToString(text))->toAtom());
        };
        EXPECT_EQ(written(object), escaped(object->nextName(first)) + "=" + escaped(object->nextValue(first)))
            << "round " << round;
        String* raw = core->newStringFromUtf16Ex(reinterpret_cast<const uint16_t*>(part.data()),
                                                 static_cast<int32_t>(part.size()), String::kAutoWidth, false, false);
        object->setAtomProperty(object->nextName(first), raw->toAtom());
        EXPECT_EQ(written(object), escaped(object->nextName(first)) + "=" + escaped(raw->toAtom())) << "round " << round;
        if (HasFailure())
            break;
    }
    EXPECT_GT(inPlace, 1000) << "most parts are read in place";
}

// Outside text: each input ends in bounded time with its pairs or 2101, and
// no other error.
TEST_F(URLVariablesClassTest, GeneratedAndMutatedQueriesEndInTimeWithPairsOr2101)
{
    std::mt19937 random(184);
    ScriptObject* object = constructNamed("zinth.net.URLVariables", {});
    ASSERT_NE(object, nullptr);
    auto decodeWithin = [&](Atom source, double seconds, const char* what) {
        ScriptObject* fresh = nullptr;
        const double start = threadCpuSeconds();
        const Raised r = raised([&] {
            ClassClosure* cls = apiClassNamed("zinth.net.URLVariables");
            Atom argv[] = {cls->toAtom(), source};
            fresh = atomToObject(cls->construct(1, argv));
        });
        EXPECT_LT(threadCpuSeconds() - start, seconds * kSanitizerSlowdown) << what;
        if (r.raised) {
            EXPECT_EQ(r.id, kNotAQuery) << what << ": " << r.className;
        }
        return r.raised ? nullptr : fresh;
    };

    // A megabyte of distinct pairs.
    std::string big;
    for (int i = 0; big.size() < (1u << 20); ++i)
        big += (i ? "&k" : "k") + std::to_string(i) + "=v%20" + std::to_string(i);
    ScriptObject* many = decodeWithin(utf8(big), 10, "a megabyte of pairs");
    ASSERT_NE(many, nullptr);
    int count = 0;
    for (int32_t i = many->nextNameIndex(0); i > 0; i = many->nextNameIndex(i))
        ++count;
    EXPECT_EQ(count, static_cast<int>(std::count(big.begin(), big.end(), '&')) + 1);

    // 100,000 repeats of one name.
    std::string repeats;
    for (int i = 0; i < 100000; ++i)
        repeats += i ? "&r=x" : "r=x";
    ScriptObject* repeated = decodeWithin(utf8(repeats), 10, "100,000 repeats");
    ASSERT_NE(repeated, nullptr);
    auto* array = dynamic_cast<ArrayObject*>(atomToObject(toplevel->getPublicProperty(repeated, "r")));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getLength(), 100000u);

    // Lone surrogates and zero characters survive as text.
    ScriptObject* odd = decodeWithin(utf16(std::u16string(u"a\xD800=\xDC00") + char16_t(0) + u"z")->toAtom(), 1, "surrogates");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(pairs(odd).size(), 1u);

    // Mutations of a small query: bytes flipped, inserted and cut.
    const std::u16string seed = u"name=value&a+b=%C3%A9%20x&list=1&list=2&e=%zz%4&=";
    const char16_t alphabet[] = {u'&', u'=', u'%', u'+', u'a', u'0', u'F', 0, 0xD800, 0xDFFF, 0xE9, 0x20AC};
    for (int round = 0; round < 2000; ++round) {
        std::u16string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            const char16_t unit = alphabet[random() % std::size(alphabet)];
            switch (random() % 3) {
            case 0: text[at] = unit; break;
            case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), unit); break;
            default: text.erase(at, 1 + random() % 4); break;
            }
        }
        decodeWithin(utf16(text)->toAtom(), 0.5, "a mutated query");
        if (HasFailure())
            break;
    }
}

}  // namespace
}  // namespace tolvane
