// The product's command line: each option reaches the front end's options,
// paths are made absolute against the caller's folder, bad input gives the
// usage; and the executable itself: --help, an unknown option, a headless
// run from another folder with relative paths, and the sound backend.
#include "shell/ios/CTCommandLine.h"

#include "host/audio/AudioOutput.h"
#include "shell/ios/CTPlayer.h"
#include "vm/values/numbers/MathClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <unistd.h>

namespace {

using Arguments = std::vector<std::string>;

// Gives each parse the same caller's folder, so the absolute paths expected below can be written
// as literals and do not depend on where the test binary was started.
CTCommandLine parsed(const Arguments& arguments)
{
    return CTCommandLine::parse(arguments, "/home/user/repo");
}

TEST(CommandLineTest, EachOptionReachesTheFrontEndOptions)
{
    // Everything after "--" belongs to the content: "--two" looks like an option, yet it must
    // arrive in contentArguments instead of failing as an unknown one.
    const CTCommandLine line = parsed({"--headless", "--bundle", "app/Bundle.app", "--device", "/etc/pad.profile",
                                       "--ticks", "90", "--script", "application/walkthrough/x.txt", "--dump", "out",
                                       "--dump-every", "5", "--seed", "4294967295", "--render", "gpu", "--audio", "sdl",
                                       "--wav", "../sound.wav", "--scale", "2", "--answers", "host", "--", "one",
                                       "--two"});
    // A failed parse ends the test here with the parser's own message, before its options are
    // compared.
    ASSERT_EQ(line.outcome, CTCommandLine::Outcome::Run) << line.error;
    const host::FrontendOptions& o = line.options;
    EXPECT_EQ(o.mode, host::FrontendMode::Headless);
    EXPECT_EQ(o.bundle, "/home/user/repo/app/Bundle.app");
    EXPECT_TRUE(line.bundleGiven);
    // An absolute path stays as given, while a relative one is joined to the caller's folder:
    // "app/Bundle.app" becomes "/home/user/repo/app/Bundle.app".
    EXPECT_EQ(o.deviceProfile, "/etc/pad.profile");
    EXPECT_EQ(o.ticks, 90);
    EXPECT_EQ(o.script, "/home/user/repo/application/walkthrough/x.txt");
    EXPECT_EQ(o.dumpFolder, "/home/user/repo/out");
    EXPECT_EQ(o.dumpEvery, 5);
    // 4294967295 is 2^32 - 1, the largest seed that fits; the next number up is among the bad
    // input below.
    EXPECT_EQ(o.seed, std::optional<uint32_t>(4294967295u));
    EXPECT_EQ(o.renderMode, host::RenderMode::Gpu);
    EXPECT_EQ(o.audioBackend, "sdl");
    // The ".." is resolved and not merely appended: "/home/user/repo" with "../sound.wav" gives
    // "/home/user/sound.wav".
    EXPECT_EQ(o.wavFile, "/home/user/sound.wav");
    EXPECT_EQ(o.scale, 2.0f);
    EXPECT_EQ(line.answers, ShellAnswerProfile::Host);
    EXPECT_EQ(line.contentArguments, (Arguments{"one", "--two"}));
}

TEST(CommandLineTest, DefaultsOpenAWindowAndHeadlessIsSilent)
{
    const CTCommandLine none = parsed({});
    EXPECT_EQ(none.options.mode, host::FrontendMode::Window);
    // An empty backend records that the command line made no choice; "--headless" alone turns it
    // into "null", as checked below.
    EXPECT_TRUE(none.options.audioBackend.empty());
    EXPECT_FALSE(none.bundleGiven);
    EXPECT_EQ(none.answers, ShellAnswerProfile::Ios);
    EXPECT_EQ(parsed({"--answers", "ios"}).answers, ShellAnswerProfile::Ios);
    EXPECT_EQ(parsed({"--headless"}).options.audioBackend, "null");
    // When both modes are given, the window option that follows "--headless" takes effect.
    EXPECT_EQ(parsed({"--headless", "--window"}).options.mode, host::FrontendMode::Window);
    EXPECT_EQ(parsed({"--render", "cpu"}).options.renderMode, host::RenderMode::Cpu);
    EXPECT_EQ(parsed({"--help"}).outcome, CTCommandLine::Outcome::Help);
    EXPECT_EQ(parsed({"--ticks", "3", "-h"}).outcome, CTCommandLine::Outcome::Help);
}

TEST(CommandLineTest, BadInputIsAnError)
{
    // The rows cover stray words, missing values, trailing characters, wrong letter case, unknown
    // names and numbers just out of range, such as 4294967296 for a 32-bit seed. "nan" has its own
    // row because it can parse as a float and compares false with everything, so a plain test for
    // "zero or less" lets it through.
    const Arguments cases[] = {
        {"--bogus"},         {"bundle"},           {"--ticks"},         {"--ticks", "-1"},
        {"--ticks", "1x"},   {"--dump-every", "0"}, {"--seed", "-3"},    {"--seed", "4294967296"},
        {"--render", "GPU"}, {"--audio", "alsa"},  {"--scale", "0"},    {"--scale", "nan"},
        {"--scale", "two"},  {"--headless", "--wav"}, {"--answers", "android"}, {"--answers"},
    };
    for (const Arguments& arguments : cases) {
        const CTCommandLine line = parsed(arguments);
        EXPECT_EQ(line.outcome, CTCommandLine::Outcome::Error) << arguments.front();
        EXPECT_FALSE(line.error.empty());
    }
}

// The result of one finished run: status is the exit code, or -1 if the process did not exit
// normally, and the two strings hold everything it printed.
struct ProcessRun {
    int status;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers must
// judge the content themselves.
std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own temporary folder, which is the working directory of its runs and
// disappears with all they wrote.
class ExecutableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X's, so this must be a writable array, and
        // the folder name is copied from it only after the call.
        char pattern[] = "/tmp/cosvelarunXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs the executable from the folder with the arguments.
    ProcessRun run(const std::string& arguments)
    {
        // The shell splits the arguments into words, so a path with spaces would need its own
        // quotes. ZINTH_AUDIO is emptied for the child so that the tester's environment cannot
        // choose the sound backend, and timeout ends a hung run after 60 seconds with a non-zero
        // status.
        const std::string command = "cd '" + folder + "' && ZINTH_AUDIO= timeout 60 '" COSVELA_EXECUTABLE "' "
                                    + arguments + " >'" + folder + "/.out' 2>'" + folder + "/.err'";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code, so it has to be unpacked. Both
        // output files are read here, before they are removed.
        ProcessRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder + "/.out"), slurp(folder + "/.err")};
        std::filesystem::remove(folder + "/.out");
        std::filesystem::remove(folder + "/.err");
        return result;
    }

    std::string folder;
};

TEST_F(ExecutableTest, HelpAndUnknownOptions)
{
    // Requested help goes to standard output and succeeds; the same usage after a bad option goes
    // to standard error with status 2, where other text may surround it.
    const ProcessRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, CTCommandLine::kUsage);
    const ProcessRun bogus = run("--bogus");
    EXPECT_EQ(bogus.status, 2);
    EXPECT_TRUE(bogus.out.empty());
    EXPECT_NE(bogus.err.find(CTCommandLine::kUsage), std::string::npos) << bogus.err;
}

TEST_F(ExecutableTest, HeadlessRunTakesTheCallersRelativePaths)
{
    std::filesystem::create_directories(folder + "/walkthrough");
    // The temporary stream closes at the end of this statement, so the script is completely on
    // disk before the executable starts.
    std::ofstream(folder + "/walkthrough/x.txt") << "# a memory warning, then the end\n1 memorywarning\n2 quit\n";
    const ProcessRun headless = run("--headless --ticks 5 --script walkthrough/x.txt --dump out");
    EXPECT_EQ(headless.status, 0) << headless.err;
    // No status text: the executable says nothing on a good run.
    EXPECT_TRUE(headless.out.empty()) << headless.out;
    EXPECT_TRUE(headless.err.empty()) << headless.err;
    size_t frames = 0;
    // With an error code the iterator does not throw if "out" was never made; the loop then runs
    // zero times and the frame count fails the test.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/out", error))
        frames += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_GE(frames, 1u);

    const ProcessRun missing = run("--headless --ticks 2 --script nowhere.txt");
    EXPECT_NE(missing.status, 0);
}

// The product's movie, run headless with "--wav": the file holds its sound,
// as long as the run: twice the ticks give as much again (within a device
// buffer, as the recording plays whole buffers to the clock). With
// "--audio null" and no "--wav", no file appears.
TEST_F(ExecutableTest, WavHoldsTheRunsSoundAndNothingIsWrittenWithoutIt)
{
    // framesOf stores the sample rate here as a side effect, so it must have read a file before
    // the rate is used in the length check.
    uint32_t rate = 0;
    auto framesOf = [&](const std::string& name) -> std::pair<size_t, int> {
        const std::string bytes = slurp(folder + "/" + name);
        // Expects a plain 44-byte header with "RIFF" at 0 and "data" at 36. A missing file reads
        // as empty and so also gives zero frames.
        if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
            return {0, 0};
        // The rate is a little-endian number at byte 24, copied as it stands, which relies on a
        // little-endian host.
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::vector<int16_t> samples((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        // The peak is an int because the magnitude of -32768 does not fit in 16 bits. Samples are
        // two bytes each and two make a frame, hence the halving below.
        int peak = 0;
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        return {samples.size() / 2, peak};
    };
    const ProcessRun shorter = run("--headless --ticks 48 --wav short.wav");
    ASSERT_EQ(shorter.status, 0) << shorter.err;
    // Comparing two runs cancels whatever length both have in common. At a rate of 44100, for
    // instance, 48 more ticks are 48 * 0.042 = 2.016 seconds, or about 88906 frames, with 4096
    // allowed either way.
    const ProcessRun longer = run("--headless --ticks 96 --wav long.wav");
    ASSERT_EQ(longer.status, 0) << longer.err;
    const auto [shortFrames, shortPeak] = framesOf("short.wav");
    const auto [longFrames, longPeak] = framesOf("long.wav");
    ASSERT_GT(shortFrames, 0u) << "no WAV file, or not one";
    EXPECT_GT(shortPeak, 1000) << "silent";
    EXPECT_GT(longPeak, 1000) << "silent";
    // The longer run holds 48 ticks more of sound, to within two buffers: a
    // tick is one frame period of the product's movie (24 frames a second,
    // on a 42 ms frame timer).
    EXPECT_NEAR(static_cast<double>(longFrames) - static_cast<double>(shortFrames), 48 * 0.042 * rate, 2 * 2048.0);

    // Runs in the same folder as the two before it, so their WAV files are still there and the
    // count must stay at two.
    const ProcessRun quiet = run("--headless --ticks 48 --audio null");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.path().extension() == ".wav" ? 1 : 0;
    EXPECT_EQ(files, 2u) << "only the two asked for";
}

TEST(ProcessSettingsTest, AudioSeedAndPacingAreSetBeforeTheRuntime)
{
    const char* saved = std::getenv("ZINTH_AUDIO");
    // Copied because the setenv below may invalidate the pointer from getenv; the pointer itself
    // is afterwards only tested for null, to tell unset from empty.
    const std::string before = saved ? saved : "";
    ::setenv("ZINTH_AUDIO", "sdl", 1);
    // The variable says "sdl" at this point, so a "null" output shows that the option replaced it.
    CTCommandLine::applyProcessSettings(parsed({"--headless", "--audio", "null", "--seed", "7"}).options);
    std::unique_ptr<AudioOutput> output = createAudioOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(output->name(), "null");
    EXPECT_EQ(tolvane::MathClass::fixedSeed(), std::optional<uint32_t>(7));
    EXPECT_EQ(CTPlayer::defaultFramePacing(), CTPlayer::FramePacing::FrameTimer);

    EXPECT_EQ(shellAnswerProfile(), ShellAnswerProfile::Ios);

    const CTCommandLine window = parsed({"--window", "--answers", "host"});
    CTCommandLine::applyProcessSettings(window.options, window.answers);
    EXPECT_EQ(shellAnswerProfile(), ShellAnswerProfile::Host);
    // Settings are replaced, not added up: with no seed and no answers given, the earlier seed is
    // cleared and the answers return to Ios.
    CTCommandLine::applyProcessSettings(parsed({"--window"}).options);
    EXPECT_EQ(shellAnswerProfile(), ShellAnswerProfile::Ios);
    EXPECT_FALSE(tolvane::MathClass::fixedSeed().has_value());
    EXPECT_EQ(CTPlayer::defaultFramePacing(), CTPlayer::FramePacing::MediaThread);
    if (saved)
        ::setenv("ZINTH_AUDIO", before.c_str(), 1);
    else
        ::unsetenv("ZINTH_AUDIO");
}

}  // namespace
