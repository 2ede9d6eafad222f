// The script reader: every command with its arguments, bad lines reported
// with their numbers while the rest is kept, ticks in order, and outside
// text of a megabyte read in bounded time.
#include "host/frontend/FrontendScript.h"
#include "host/ui/KeyEvent.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// The text holds a comment, a blank line and thirteen commands written in tick order, so lines[i]
// is the i-th command as written and the checks below can index straight into the list.
TEST(HostFrontendScript, EveryCommandReadsItsArguments) {
    // The "down" line is untidy on purpose: blanks before the tick, a tab after it, an exponent in
    // a number and a carriage return before the newline. None of these may turn into a problem or
    // change a value.
    const std::string text =
        "# a comment\n"
        "\n"
        "0 tap 240.5 160\n"
        "  3\tdown 2 -10 1e3\r\n"
        "3 move 2 11 12\n"
        "3 up 2 11 12\n"
        "4 rotate 6\n"
        "5 background\n"
        "5 foreground\n"
        "6 memorywarning\n"
        "7 key shift+control+a\n"
        "7 key return\n"
        "8 text \"a \\\"b\\\" \\\\ \\n\\u00e9\\ud83d\\ude00\"\n"
        "9 alert 1\n"
        "1000000000000 quit\n";
    std::vector<ScriptProblem> problems;
    const FrontendScript script = FrontendScript::parse(text, &problems);
    EXPECT_TRUE(problems.empty());
    const auto& lines = script.lines();
    ASSERT_EQ(13u, lines.size());
    EXPECT_EQ(ScriptCommand::Tap, lines[0].command);
    EXPECT_EQ(240.5, lines[0].x);
    EXPECT_EQ(3u, lines[0].lineNumber);
    EXPECT_EQ(ScriptCommand::Down, lines[1].command);
    EXPECT_EQ(3, lines[1].tick);
    EXPECT_EQ(2, lines[1].finger);
    EXPECT_EQ(-10, lines[1].x);
    EXPECT_EQ(1000, lines[1].y);
    EXPECT_EQ(ScriptCommand::Move, lines[2].command);
    EXPECT_EQ(ScriptCommand::Up, lines[3].command);
    EXPECT_EQ(ScriptCommand::Rotate, lines[4].command);
    EXPECT_EQ(6, lines[4].value);
    EXPECT_EQ(ScriptCommand::Background, lines[5].command);
    EXPECT_EQ(ScriptCommand::Foreground, lines[6].command);
    EXPECT_EQ(ScriptCommand::MemoryWarning, lines[7].command);
    EXPECT_EQ(ScriptCommand::Key, lines[8].command);
    EXPECT_EQ("a", lines[8].text);
    // The modifiers before the last plus sign are combined as bits in value, while text keeps only
    // the key's own name, here "a".
    EXPECT_EQ(static_cast<int32_t>(kKeyModifierShift | kKeyModifierControl), lines[8].value);
    EXPECT_EQ("return", lines[9].text);
    EXPECT_EQ(ScriptCommand::Text, lines[10].command);
    EXPECT_EQ("a \"b\" \\ \n\xC3\xA9\xF0\x9F\x98\x80", lines[10].text);
    EXPECT_EQ(ScriptCommand::Alert, lines[11].command);
    EXPECT_EQ(1, lines[11].value);
    EXPECT_EQ(ScriptCommand::Quit, lines[12].command);
    // This tick is the largest one accepted; the table of bad lines below holds the next number,
    // 1000000000001, which is refused as too large.
    EXPECT_EQ(FrontendScript::kLastTick, lines[12].tick);
    // The down, move and up lines share tick 3. A tick without lines, such as 2, gives an empty
    // result.
    EXPECT_EQ(3u, script.linesAt(3).size());
    EXPECT_TRUE(script.linesAt(2).empty());
}

TEST(HostFrontendScript, BadLinesAreReportedWithTheirNumbersAndSkipped) {
    struct Case {
        const char* line;
        // A fragment that the problem's message must contain, so the rest of the wording can
        // change without breaking the test.
        const char* reason;
    };
    const Case cases[] = {
        {"-1 tap 1 1", "negative"},
        {"x tap 1 1", "is not a tick"},
        {"+3 tap 1 1", "is not a tick"},
        {"99999999999999999999 tap 1 1", "is not a tick"},
        {"1000000000001 tap 1 1", "too large"},
        {"1", "a command is missing"},
        {"1 jump 1 1", "is not a command"},
        {"1 TAP 1 1", "is not a command"},
        {"1 tap 1", "a number is missing"},
        {"1 tap 1 1 1", "unexpected"},
        {"1 tap 1e300 1", "outside"},
        {"1 tap 1000000001 1", "outside"},
        {"1 tap nan 1", "not a finite number"},
        {"1 tap inf 1", "not a finite number"},
        {"1 tap 1x 1", "not a finite number"},
        {"1 down -1 1 1", "is not a finger number"},
        {"1 down 2147483648 1 1", "is not a finger number"},
        {"1 down", "a finger is missing"},
        {"1 rotate 7", "is not a number"},
        {"1 rotate", "a number is missing"},
        {"1 alert 1001", "is not a number"},
        {"1 key", "a key name is missing"},
        {"1 key enter", "is not a key name"},
        {"1 key hyper+a", "is not a modifier"},
        {"1 key shift+", "is not a key name"},
        {"1 text hello", "quoted string"},
        {"1 text \"open", "does not end"},
        {"1 text \"a\" b", "follows the quoted string"},
        {"1 text \"\\x\"", "unknown escape"},
        {"1 text \"\\u12\"", "four hexadecimal digits"},
        {"1 text \"\\udc00\"", "low surrogate"},
        {"1 text \"\\ud800x\"", "high surrogate"},
        {"1 text \"\xff\"", "not UTF-8"},
        {"1 text \"\xed\xa0\x80\"", "not UTF-8"},
        {"1 quit now", "unexpected"},
    };
    for (const Case& c : cases) {
        // Each bad line is placed third, after a command and a comment and before a last command
        // that has no newline. This shows that reading goes on past the fault, and that an earlier
        // "quit" does not end the reading.
        const std::string text = std::string("0 quit\n# ok\n") + c.line + "\n2 background";
        std::vector<ScriptProblem> problems;
        const FrontendScript script = FrontendScript::parse(text, &problems);
        // Exactly one problem per bad line, even where several things are wrong with it. The
        // assertion also guards the access to problems[0] below.
        ASSERT_EQ(1u, problems.size()) << c.line;
        EXPECT_EQ(3u, problems[0].lineNumber) << c.line;
        EXPECT_NE(std::string::npos, problems[0].message.find(c.reason)) << c.line << ": " << problems[0].message;
        ASSERT_EQ(2u, script.lines().size()) << c.line;
        EXPECT_EQ(4u, script.lines()[1].lineNumber);
    }
}

// Sorting by tick must be stable: ticks 5, 1, 5, 0, 1 with keys a to e run as d, then b and e,
// then a and c. A null problem list is accepted too.
TEST(HostFrontendScript, LinesRunByTickInTheOrderWritten) {
    const FrontendScript script = FrontendScript::parse("5 key a\n1 key b\n5 key c\n0 key d\n1 key e", nullptr);
    std::string order;
    for (const ScriptLine& line : script.lines()) {
        order += line.text;
    }
    EXPECT_EQ("dbeac", order);
    EXPECT_EQ(2u, script.linesAt(5).size());
    EXPECT_TRUE(FrontendScript::parse("", nullptr).empty());
    EXPECT_TRUE(FrontendScript::parse("\n\n# only comments\n", nullptr).empty());
}

TEST(HostFrontendScript, MegabyteTextIsReadInOnePass) {
    // Parses one text and checks the count of lines kept, the count of problems and the time
    // taken. Processor time of this thread is measured rather than elapsed time, so other work on
    // the machine does not count, and the limit is widened by the sanitizer factor.
    const auto bounded = [](const std::string& label, const std::string& text, size_t lines, size_t problems) {
        const double start = testsupport::threadCpuSeconds();
        std::vector<ScriptProblem> found;
        const FrontendScript script = FrontendScript::parse(text, &found);
        const double seconds = testsupport::threadCpuSeconds() - start;
        EXPECT_EQ(lines, script.lines().size()) << label;
        EXPECT_EQ(problems, found.size()) << label;
        EXPECT_LT(seconds, 5.0 * testsupport::kSanitizerSlowdown) << label;
        for (const ScriptProblem& problem : found) {
            // A message may not quote a whole megabyte word back; it stays short whatever the
            // input's length.
            EXPECT_LT(problem.message.size(), 200u) << label;
        }
    };
    constexpr size_t kMegabyte = 1 << 20;
    bounded("one text of a megabyte", "1 text \"" + std::string(kMegabyte, 'x') + "\"", 1, 0);
    std::string escapes = "1 text \"";
    // Each escape is six characters long, hence the division by 6: 174762 escapes make up about a
    // megabyte of text.
    for (size_t i = 0; i < kMegabyte / 6; ++i) {
        escapes += "\\u00e9";
    }
    bounded("a megabyte of escapes", escapes + "\"", 1, 0);
    // The number of backslashes is even, so they pair up as escaped backslashes and no closing
    // quote ever comes.
    bounded("an unending quote of a megabyte", "1 text \"" + std::string(kMegabyte, '\\'), 0, 1);
    bounded("a tick of a megabyte of digits", std::string(kMegabyte, '9') + " tap 1 1", 0, 1);
    bounded("a megabyte word", "1 " + std::string(kMegabyte, 'q'), 0, 1);
    // A run of blanks of any length is one separator, so this is a good "quit" at tick 1.
    bounded("a megabyte of blanks", "1" + std::string(kMegabyte, ' ') + "quit", 1, 0);
    std::string many;
    size_t count = 0;
    while (many.size() < kMegabyte) {
        // The ticks run from 0 to 99 and start over, so the lines arrive out of tick order and the
        // sorting is part of the time measured.
        many += std::to_string(count % 100) + " tap 1 2\n";
        ++count;
    }
    bounded("a megabyte of lines", many, count, 0);
    std::string bad;
    size_t badCount = 0;
    while (bad.size() < kMegabyte) {
        // Every line here adds a problem, about 150000 in all, so collecting the reports has to
        // stay cheap as well.
        bad += "-1 tap\n";
        ++badCount;
    }
    bounded("a megabyte of bad lines", bad, 0, badCount);
    bounded("a megabyte without newlines of binary", std::string(kMegabyte, '\x01'), 0, 1);
}

}  // namespace
}  // namespace host
