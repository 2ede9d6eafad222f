// Text processing as content does it, through the block's public entry
// points on a started core: a CSV text of about 100 KB (a checked-in
// sample, with non-ASCII and astral characters, repeated) has its dates
// rewritten by a named-group pattern and a replacement function, and is cut
// into lines and fields; the results are compared with the checked-in text
// of the sample so processed.
#include "tests/library/core/TextClassesTest.h"

#include "vm/values/strings/StringUtf8Buffer.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tolvane {
namespace {

std::string readDataFile(const char* name)
{
    std::ifstream in(std::string(LIBRARY_CORE_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CsvTextTest : public TextClassesTest {
protected:
    void SetUp() override
    {
        TextClassesTest::SetUp();
        sample = readDataFile("people.csv");
        expectedSample = readDataFile("people.expected");
        ASSERT_FALSE(sample.empty());
        ASSERT_FALSE(expectedSample.empty());
        while (csv.size() < 100 * 1024) {
            csv += sample;
            expected += expectedSample;
        }
    }

    std::string utf8Of(Atom value)
    {
        StringUtf8Buffer buffer(core->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    Atom fromUtf8(const std::string& text)
    {
        return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()),
                                       static_cast<int32_t>(text.size()), false)
            ->toAtom();
    }
    Atom newRegExp(std::string_view pattern, std::string_view flags)
    {
        Atom argv[] = {kNullObjectAtom, str(pattern), str(flags)};
        return builtinClass(aot::builtin::RegExp::kClassIndex)->construct(2, argv);
    }

    // The dates of text rewritten day/month/year through the prototype
    // function replace, by a function that receives the named groups, the
    // position and the subject.
    Atom rewriteDates(Atom text)
    {
        int32_t calls = 0;
        int32_t misplaced = 0;
        int32_t brokenGroups = 0;
        CallbackFunction::Behaviour reorder = [&](int32_t argc, Atom* argv) -> Atom {
            ++calls;
            // The match, year, month, day, the position, the subject.
            EXPECT_EQ(argc, 6);
            ::tolvane::String* subject = core->atomToString(argv[6]);
            ::tolvane::String* match = core->atomToString(argv[1]);
            const int32_t at = intOf(argv[5]);
            if (!::tolvane::String::equals(subject->substringByIndex(at, at + match->length()), match))
                ++misplaced;
            // The groups are whole: a year of four digits, a month and a day
            // of two.
            if (core->atomToString(argv[2])->length() != 4 || core->atomToString(argv[3])->length() != 2 ||
                core->atomToString(argv[4])->length() != 2)
                ++brokenGroups;
            const Atom slash = str("/");
            return core->add(core->add(core->add(core->add(argv[4], slash), argv[3]), slash), argv[2]);
        };
        FunctionObject* model = functionAt(prototypeObject(aot::builtin::String::kClassIndex), "replace");
        CallbackFunction* function = CallbackFunction::create(model, &reorder);
        const Atom pattern = newRegExp("(?P<year>\\d{4})-(?P<month>\\d\\d)-(?P<day>\\d\\d)", "g");
        const Atom result = callPrototype(aot::builtin::String::kClassIndex, "replace", text,
                                          {pattern, function->toAtom()});
        const auto datesPerSample = std::count(sample.begin(), sample.end(), '\n') - 1;  // after the header
        EXPECT_EQ(calls, static_cast<int32_t>(csv.size() / sample.size() * datesPerSample));
        EXPECT_EQ(misplaced, 0) << "the positions are string indices of the subject";
        EXPECT_EQ(brokenGroups, 0);
        return result;
    }

    std::string sample, expectedSample, csv, expected;
};

TEST_F(CsvTextTest, DatesAreRewrittenByANamedGroupPatternAndAFunction)
{
    const Atom rewritten = rewriteDates(fromUtf8(csv));
    // The separators follow through the AS3 replace with a global pattern.
    const Atom separated = callAs3(rewritten, "replace", {newRegExp(",", "g"), str(";")});
    const std::string got = utf8Of(separated);
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    EXPECT_TRUE(got == expected) << "sizes " << got.size() << " and " << expected.size() << "; from byte "
                                 << (differ.first - got.begin()) << ": "
                                 << std::string(differ.first, std::min(differ.first + 80, got.end()));
}

TEST_F(CsvTextTest, LinesAndFieldsSplitAndJoinAgain)
{
    const Atom lines = callAs3(rewriteDates(fromUtf8(csv)), "split", {str("\n")});
    ASSERT_TRUE(isNonNullObject(lines));
    ScriptObject* lineArray = atomToObject(lines);
    const uint32_t lineCount = static_cast<uint32_t>(intOf(get(lines, "length")));
    const Atom comma = newRegExp(",", "");
    std::string joined;
    size_t fields = 0;
    for (uint32_t i = 0; i < lineCount; ++i) {
        const Atom line = lineArray->getUintProperty(i);
        const Atom parts = callPrototype(aot::builtin::String::kClassIndex, "split", line, {comma});
        ASSERT_TRUE(isNonNullObject(parts)) << i;
        const uint32_t count = static_cast<uint32_t>(intOf(get(parts, "length")));
        for (uint32_t k = 0; k < count; ++k) {
            joined += (k ? ";" : "") + utf8Of(atomToObject(parts)->getUintProperty(k));
            ++fields;
        }
        if (i + 1 < lineCount)
            joined += "\n";
    }
    EXPECT_TRUE(joined == expected) << "the first bytes: " << joined.substr(0, 200);
    EXPECT_EQ(fields, 5 * (lineCount - 1) + 1) << "five fields a line; the text ends with a line feed";
}

}  // namespace
}  // namespace tolvane
