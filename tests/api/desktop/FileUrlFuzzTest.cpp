// The File natives that take outside text (file URLs and paths) under a
// bounded mutation test with a fixed seed: pathFromUrl, urlFromPath and the
// canonical path each answer a string or IllegalOperationError 2037, never
// crash, and end within a second of the calling thread's processor time.
// Among the inputs: escapes and broken escapes, zero bytes, 64 KB names and
// deep "../" chains. The number of mutated inputs is
// ZINTH_API_FILEURL_FUZZ_ITERATIONS (2,000 when unset).
#include "tests/api/desktop/DesktopFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace file_url_fuzz_test {

// The one-second limit is multiplied by the sanitizer factor, since instrumented builds run the
// same work more slowly.
const double kCallLimitSeconds = 1.0 * testsupport::kSanitizerSlowdown;

size_t fuzzIterations()
{
    const char* text = std::getenv("ZINTH_API_FILEURL_FUZZ_ITERATIONS");
    if (!text || !*text)
        return 2000;
    // Text that does not begin with a number gives 0, and then the unmutated seeds are the whole
    // run.
    return static_cast<size_t>(std::strtoul(text, nullptr, 10));
}

double threadSeconds()
{
    // Processor time of this thread is measured instead of wall time, so a busy machine or other
    // threads cannot push a call over the limit.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class FileUrlFuzzTest : public DesktopFixture {
protected:
    // The seeds the mutations start from.
    std::vector<std::string> seeds()
    {
        // 20,000 repeats of three characters make a chain of 60,000 bytes.
        std::string deepUp;
        for (int i = 0; i < 20000; ++i)
            deepUp += "../";
        return {
            "file:///tmp/a%20b/c.txt",
            "file://localhost/x/%2e%2e/%2e%2e/etc/passwd",
            "file:///a/%2e%2e/%2e%2e/etc",
            "file:///%E6%97%A5%E6%9C%AC/%zz/%4",
            "file:///tmp/a%00b",
            "/tmp/" + std::string(65536, 'n'),
            "file:///" + std::string(65536, 'u'),
            "/" + deepUp + "etc",
            "file:///" + deepUp + "x",
            path("") + "./a/./b/../../c",
            "file:///?query#fragment",
            "",
        };
    }

    // Applies one to four random edits to its own copy of the text, so the seed list stays intact
    // for later rounds.
    std::string mutate(std::string text, std::mt19937& random)
    {
        // Each row holds a terminated string of at most five characters and is inserted up to its
        // terminator: "%00" adds three characters, not a zero byte. The \xC3 and \xE2\x82 rows are
        // UTF-8 sequences cut short.
        static const char kPieces[][6] = {"%", "%2", "%2e", "%00", "%ff", "?", "#", "/", "//", "../", "\xC3",
                                          "\xE2\x82", "~", ":", "\\", " "};
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits; ++i) {
            // The position may equal the size, which is valid for an insertion at the end. The
            // erase below needs an existing character, so it steps back by one there.
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                text.insert(at, kPieces[random() % (sizeof kPieces / sizeof kPieces[0])]);
                break;
            case 1:
                if (!text.empty())
                    text.erase(at < text.size() ? at : text.size() - 1, 1 + random() % 8);
                break;
            case 2:
                // Puts in any byte value, a raw zero or invalid UTF-8 included.
                text.insert(at, 1, static_cast<char>(random() % 256));
                break;
            default:
                // Repeats up to the first 4096 bytes at the end, so a 10-byte text becomes 20. The
                // size test keeps repeated edits from growing the input without bound.
                if (text.size() < 200000)
                    text += text.substr(0, std::min<size_t>(text.size(), 4096));
                break;
            }
        }
        return text;
    }

    // One conversion: a string or 2037, within the time limit.
    void check(const char* label, const std::string& input, const std::function<String*()>& call)
    {
        const double start = threadSeconds();
        String* result = nullptr;
        const Thrown thrown = run([&] { result = call(); });
        const double spent = threadSeconds() - start;
        EXPECT_LT(spent, kCallLimitSeconds) << label << " took " << spent << " s on " << input.size() << " bytes";
        if (thrown.raised) {
            EXPECT_EQ(thrown.id, 2037) << label << " " << thrown.className << " " << thrown.message;
            EXPECT_EQ(thrown.className, "IllegalOperationError") << label;
        } else {
            // Returning null without raising counts as a failure too: the native must do one or
            // the other.
            EXPECT_NE(result, nullptr) << label;
        }
    }
};

TEST_F(FileUrlFuzzTest, OutsideTextBecomesAStringOr2037)
{
    // Gives the seed that walks through "./a/./b/../../c" real directories to resolve.
    writeFile("a/b/file", "x");
    FileClass* cls = fileClass();
    // The fixed seed makes every run with the same iteration count produce the same inputs, so a
    // reported index can be reproduced.
    std::mt19937 random(131);
    const std::vector<std::string> starts = seeds();
    const size_t iterations = fuzzIterations();
    FileObject* f = emptyFile();
    // The twelve seeds run unchanged first, then the mutated ones: 2,012 inputs by default.
    for (size_t i = 0; i < starts.size() + iterations; ++i) {
        const std::string input = i < starts.size() ? starts[i] : mutate(starts[random() % starts.size()], random);
        // The size is passed explicitly because an input may contain zero bytes.
        String* text = core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(input.data()),
                                               static_cast<int32_t>(input.size()), false);
        check("pathFromUrl", input, [&] { return cls->pathFromUrl(text); });
        check("urlFromPath", input, [&] { return cls->urlFromPath(text); });
        // The canonical path is tried for inputs that start with '/', so file URLs skip it. The
        // empty test must come first, as one seed is empty.
        if (!input.empty() && input[0] == '/') {
            f->setFileInfo(text, kProgrammatic, 0);
            check("canonical path", input, [&] { return f->_getCanonicalPath(); });
        }
        // The checks in check() do not end the test themselves, so the loop stops here at the
        // first bad input.
        if (HasFailure())
            FAIL() << "stopped at input " << i;
    }
}

}  // namespace file_url_fuzz_test
}  // namespace tolvane
