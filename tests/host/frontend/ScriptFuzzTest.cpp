// Mutated headless scripts through the reader and through whole runs of the
// demo: unknown words, huge and non-finite coordinates, negative ticks,
// broken quotes, random bytes, and ten thousand fingers. Every bad line is
// reported with a line number that exists and skipped; the run goes on to
// its end. A fixed seed; ZINTH_HOST_SCRIPT_FUZZ_ITERATIONS runs longer.
#include "host/frontend/Frontend.h"
#include "host/frontend/FrontendScript.h"
#include "tests/host/frontend/FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace host {
namespace {

// Applies when the environment variable is unset, has no leading number, or gives zero or less.
constexpr int kDefaultScriptFuzzIterations = 40;
// Length of each demo run. Inserted lines draw their tick from 0 to 11, so they fall inside the
// run instead of after it.
constexpr int64_t kFuzzTicks = 12;

int scriptFuzzIterations() {
    const char* text = std::getenv("ZINTH_HOST_SCRIPT_FUZZ_ITERATIONS");
    const long value = text ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 ? static_cast<int>(value) : kDefaultScriptFuzzIterations;
}

// The last line goes back to tick 2 after tick 11 and taps far off the screen, so even an unedited
// script has ticks out of order.
const std::vector<std::string> kSeedLines = {
    "0 tap 240 160",   "1 down 0 10 10",      "2 move 0 200 150",   "3 up 0 200 150",  "4 rotate 1",
    "5 key shift+a",   "5 text \"h\\u00e9\"", "6 background",       "7 foreground",    "8 memorywarning",
    "9 alert 0",       "10 rotate 3",         "11 down 3 470 310",  "11 up 3 470 310", "2 tap 1e9 -1e9",
};

// Among these are a number one past the largest int32_t, one past the largest uint64_t, bytes that
// are not UTF-8, and an escape for half a surrogate pair.
const std::vector<std::string> kOddWords = {
    "jump", "-1", "1e300", "-1e12", "nan", "inf", "0x10", "\"", "\\u", "\xff\xfe", "", "tap", "quit", "99999999999999999999",
    "2147483648", "shift+", "alert", "\"\\ud800\"", "\t", "#",
};

// Cuts at whitespace and knows nothing of quotes. A line of blanks gives no words, so callers
// check for empty before they pick one.
std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

std::string joinWords(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        // An empty first word leaves no trace: {"", "tap", "240"} joins to "tap 240", a line that
        // has lost its tick. An empty word further in leaves two spaces.
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

std::string mutatedScript(std::mt19937& random) {
    std::vector<std::string> lines = kSeedLines;
    // The count must not be zero, as it is the divisor.
    const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
    const int edits = 1 + static_cast<int>(pick(8));
    for (int e = 0; e < edits; ++e) {
        // The list grows as edits add lines, so a later edit can damage a line that an earlier one
        // added.
        std::string& line = lines[pick(lines.size())];
        std::vector<std::string> words = splitWords(line);
        switch (pick(8)) {
        case 0:  // an odd word in place of one
            if (!words.empty()) {
                words[pick(words.size())] = kOddWords[pick(kOddWords.size())];
            }
            line = joinWords(words);
            break;
        case 1:  // a negative or huge tick
            if (!words.empty()) {
                // The small number can be 0, which writes the tick as "-0".
                words[0] = pick(2) ? "-" + std::to_string(pick(100)) : "1000000000000000";
            }
            line = joinWords(words);
            break;
        // The + 1 lets the whole line survive and keeps the count above zero for an empty line.
        case 2: line = line.substr(0, pick(line.size() + 1)); break;
        // Growing the vector can leave `line` dangling, so no case uses it after a push.
        case 3: lines.push_back(line); break;
        case 4: {
            // Up to 39 bytes. A newline among them splits the entry into further script lines,
            // which runScript counts because it works on the finished text.
            std::string bytes(pick(40), '\0');
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
            lines.push_back(bytes);
            break;
        }
        case 5:  // a finger far beyond the device's count
            lines.push_back(std::to_string(pick(kFuzzTicks)) + " down " + std::to_string(pick(10000)) + " " +
                            std::to_string(static_cast<int>(pick(2000)) - 1000) + " 5");
            break;
        case 6: lines.push_back(std::to_string(pick(kFuzzTicks)) + " text \"" + std::string(pick(200), '\\') + "\"");
            break;
        default: lines.push_back(std::to_string(pick(kFuzzTicks)) + " quit"); break;
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + (pick(7) == 0 ? "\r\n" : "\n");
    }
    return text;
}

// The number after "<path>:" in a problem of a script line.
long reportedLine(const std::string& problem, const std::string& path) {
    // For path "/t/s", "script /t/s:12: ..." gives 12. A problem with another prefix gives -1 and
    // one without a number gives 0, and both fail the caller's lower bound of 1.
    const std::string prefix = "script " + path + ":";
    if (problem.rfind(prefix, 0) != 0) {
        return -1;
    }
    return std::strtol(problem.c_str() + prefix.size(), nullptr, 10);
}

void runScript(const std::string& text, const hosttest::TempFolder& folder, const std::string& label) {
    const std::string path = hosttest::writeScript(folder, text);
    // One more than the newlines, so a problem reported on the empty rest after the last newline
    // is still within range.
    const long lineCount = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    std::vector<ScriptProblem> problems;
    // The text is parsed here directly, to check the reader's own results, and again from the file
    // by the run below.
    const FrontendScript script = FrontendScript::parse(text, &problems);
    for (const ScriptProblem& problem : problems) {
        ASSERT_GE(problem.lineNumber, 1u) << label;
        ASSERT_LE(static_cast<long>(problem.lineNumber), lineCount) << label;
    }
    for (const ScriptLine& line : script.lines()) {
        ASSERT_GE(line.tick, 0) << label;
        ASSERT_LE(line.tick, FrontendScript::kLastTick) << label;
    }
    FrontendOptions options = hosttest::demoOptions(kFuzzTicks);
    options.script = path;
    int64_t ticks = 0;
    options.onFrame = [&ticks](Frontend&, int64_t) { ++ticks; };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate)) << label;
    EXPECT_EQ(1, delegate.terminateCount()) << label;
    // A script may hold a quit line, so the run is not held to kFuzzTicks frames.
    EXPECT_GE(ticks, 1) << label;
    for (const std::string& problem : frontend->problems()) {
        const long line = reportedLine(problem, path);
        ASSERT_GE(line, 1) << label << ": " << problem;
        ASSERT_LE(line, lineCount) << label << ": " << problem;
    }
}

TEST(HostScriptFuzz, MutatedScriptsAreReportedLineByLineAndNeverStopARun) {
    hosttest::TempFolder folder;
    // One generator serves all iterations, so replaying iteration 30 means running 0 to 29 first.
    std::mt19937 random(20261218);
    const int iterations = scriptFuzzIterations();
    for (int i = 0; i < iterations; ++i) {
        runScript(mutatedScript(random), folder, "iteration " + std::to_string(i));
        // An ASSERT inside runScript returns from that function alone; this check ends the loop.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(HostScriptFuzz, TenThousandFingers) {
    hosttest::TempFolder folder;
    std::string text;
    for (int finger = 0; finger < 10'000; ++finger) {
        // Finger 500 gives "0 down 500 20 180". Ticks cycle through 0 to 3, so the lines are not
        // in tick order.
        text += std::to_string(finger % 4) + " down " + std::to_string(finger) + " " + std::to_string(finger % 480) +
                " " + std::to_string(finger % 320) + "\n";
    }
    for (int finger = 0; finger < 10'000; ++finger) {
        // Tick 5 comes after the last press, at tick 3, and before the run's end.
        text += "5 up " + std::to_string(finger) + " 1 1\n";
    }
    runScript(text, folder, "ten thousand fingers");
}

}  // namespace
}  // namespace host
