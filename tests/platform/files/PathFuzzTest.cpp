// The conversions that take outside text (file URLs, colon paths, canonical
// paths) under a bounded mutation test with a fixed seed: every call ends
// within a second, a converted path that the containment check accepts lies
// inside the given base, and nothing outside the base is touched (the time
// is the calling thread's processor time). Megabyte
// and 100,000-component paths are among the inputs. The number of mutated
// inputs is ZINTH_PATH_FUZZ_ITERATIONS (3,000 when unset).
#include "platform/files/CTFileManager.h"
#include "tests/support/foundation/HostPathsForTests.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace path_fuzz_test {

// One second of processor time, multiplied by the slowdown factor of the timing support so that
// slower instrumented builds are not failed for their overhead.
const double kCallLimitSeconds = 1.0 * testsupport::kSanitizerSlowdown;

// An unset or empty variable gives the default. Text that does not start with a number parses as
// 0, and then the mutation loop does not run at all.
size_t fuzzIterations()
{
    const char* text = std::getenv("ZINTH_PATH_FUZZ_ITERATIONS");
    if (!text || !*text)
        return 3000;
    return static_cast<size_t>(std::strtoul(text, nullptr, 10));
}

// The character after the folder must be a slash, so "/x/base2" does not count as inside
// "/x/base". The test is on text alone: the folder must come without a trailing slash, and ".." or
// links are not followed, so the path has to be resolved beforehand.
bool startsWithFolder(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

class PathFuzz : public ::testing::Test {
protected:
    PathFuzz()
    {
        base = paths.root() + "/base";
        outside = paths.root() + "/outside";
        std::filesystem::create_directories(base + "/a/b");
        std::filesystem::create_directories(outside);
        std::ofstream(base + "/a/b/file") << "inside";
        std::ofstream(outside + "/secret") << "secret";
        // The target is relative to the link's own folder, base/a: two steps up lead to the root,
        // then into "outside". The path base/a/out/secret thus reads as inside the base while its
        // file lies outside.
        std::filesystem::create_symlink("../../outside", base + "/a/out");
    }

    // Runs the call and checks the processor time it took on this thread
    // (a loaded machine stretches the wall clock, not this).
    static double threadSeconds()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }
    // The input serves only the failure message, by its length. The limit is an EXPECT, so the
    // remaining conversions of the same input still run after one has been too slow.
    template <class Call>
    void timed(const char* what, const std::string& input, Call call)
    {
        const double start = threadSeconds();
        call();
        const double seconds = threadSeconds() - start;
        EXPECT_LT(seconds, kCallLimitSeconds) << what << " of an input of " << input.size() << " bytes";
    }

    // One input through the three conversions.
    void exercise(const std::string& text)
    {
        ZinthFileString input(text.c_str());
        ZinthFileString base16(base.c_str());
        // A refusal, from the conversion or from resolvePathWithin, is a valid outcome for mutated
        // text. Only a path that both accept is held to the base.
        timed("fileURLToPath", text, [&] {
            ZinthFileString path;
            if (files.fileURLToPath(input, path)) {
                ZinthFileString contained(path);
                if (resolvePathWithin(&files, base16, contained)) {
                    EXPECT_TRUE(startsWithFolder(contained.utf8(), base)) << contained.utf8();
                }
            }
        });
        timed("colonPathToPosixPath", text, [&] {
            ZinthFileString path;
            // Text that comes back unchanged was POSIX already and may hold ".." of its own, so
            // only text that was really converted is checked for climbing.
            if (OSXFileManager::colonPathToPosixPath(input, path) && !input.equals(path)) {
                // A converted colon path never climbs.
                std::string converted = path.utf8();
                EXPECT_EQ(converted.find("/../"), std::string::npos) << converted;
                // The length is tested first because the subtraction would wrap around on a text
                // shorter than three bytes.
                EXPECT_FALSE(converted.size() >= 3 && converted.compare(converted.size() - 3, 3, "/..") == 0);
            }
        });
        // The input is placed below the base before it is resolved, so "a/out/secret" goes through
        // the link that leads outside.
        timed("getCanonicalPath", text, [&] {
            ZinthFileString path((base + "/" + text).c_str());
            if (files.getCanonicalPath(path)) {
                ZinthFileString contained(path);
                if (resolvePathWithin(&files, base16, contained)) {
                    EXPECT_TRUE(startsWithFolder(contained.utf8(), base)) << contained.utf8();
                }
            }
        });
    }

    void expectOutsideUntouched()
    {
        std::ifstream in(outside + "/secret");
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "secret");
        std::set<std::string> top;
        for (const auto& entry : std::filesystem::directory_iterator(paths.root()))
            top.insert(entry.path().filename().string());
        // The set is compared whole: a new entry beside the base fails as surely as one that has
        // vanished.
        EXPECT_EQ(top, (std::set<std::string>{"base", "bundle", "home", "outside", "tmp"}));
        size_t outsideEntries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(outside)) {
            (void)entry;
            ++outsideEntries;
        }
        EXPECT_EQ(outsideEntries, 1u);
    }

    // The order matters: the host paths are constructed before the manager and destroyed after it,
    // and the constructor's body needs them to build the two folders.
    HostPathsForTests paths;
    CTFileManager files{0};
    std::string base;
    std::string outside;
};

TEST_F(PathFuzz, MutatedPathsStayBoundedAndInsideTheirBase)
{
    const std::vector<std::string> seeds = {
        "file://" + base + "/a/b/file",
        base + "/a/b/file",
        "Volume:a:b:file",
        "A/B/FILE",
        "a/out/secret",
        "file:///%2e%2e/x?y#z",
        ":a:b",
        "~/../a",
    };
    // Pieces that mean something to at least one conversion: climbs, separators, escapes, the
    // link's path, a combining accent and a byte that is not UTF-8. Random bytes alone would
    // seldom form them.
    const std::vector<std::string> tokens = {"..", "/..", "%2e%2e", "%00", ":", "::", "~", "//", "%", "\xCC\x81",
                                             "\xFF", "?", "#", "/./", "a/out", "%2F"};
    // The sequence of this generator is laid down by the standard, and plain remainders are used
    // in place of library distributions, so the draws are the same in every run.
    std::mt19937 random(20261217u);
    const size_t iterations = fuzzIterations();
    for (size_t i = 0; i < iterations; ++i) {
        std::string text = seeds[random() % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which is valid for insert, erase and substr
            // alike; an insertion there appends.
            const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            switch (random() % 4) {
            case 0:
                // An empty text is left alone, since a remainder by its length would divide by
                // zero.
                if (!text.empty())
                    text[random() % text.size()] = static_cast<char>(random() % 256);
                break;
            case 1:
                text.insert(at, tokens[random() % tokens.size()]);
                break;
            case 2:
                text.erase(at, random() % 8);
                break;
            default:
                // Repeats up to 15 characters in place: "a:b" at position 1 with a count of 2
                // becomes "a:b:b". The piece is a copy, so inserting it into its own source is
                // well defined.
                text.insert(at, text.substr(at, random() % 16));
                break;
            }
        }
        // A path text ends at its first NUL, as every caller's text does.
        exercise(text.substr(0, text.find('\0')));
        // Stops at the first input that fails, so its messages are not buried under later ones;
        // the check of the outside folder still runs.
        if (HasFailure())
            break;
    }
    expectOutsideUntouched();
}

TEST_F(PathFuzz, MegabyteAndHundredThousandComponentPathsEndWithinASecond)
{
    std::string megabyteName(1u << 20, 'x');
    std::string components;
    std::string climbing;
    std::string colons = "Volume";
    for (int i = 0; i < 100000; ++i) {
        components += "a/";
        climbing += "../";
        colons += ":n";
    }
    std::string mixed;
    // 100,000 components that cancel in pairs, so the path reduces to "a/b/file" however long it
    // is.
    for (int i = 0; i < 50000; ++i)
        mixed += "a/../";
    // Sizes at which quadratic work shows: rescanning a 200,000-byte path once for each of its
    // 100,000 components takes on the order of ten billion steps. In the last input just the final
    // "%2e" is a complete escape; the percent signs before it are each followed by another.
    const std::vector<std::string> inputs = {
        megabyteName,
        "file://" + base + "/" + megabyteName,
        components,
        climbing + "outside/secret",
        mixed + "a/b/file",
        colons,
        "file://" + std::string(200000, '%') + "2e",
    };
    for (const std::string& input : inputs)
        exercise(input);
    expectOutsideUntouched();
}

}  // namespace path_fuzz_test
