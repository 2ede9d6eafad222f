// The product executable's other promises, headless: the intro's sounds
// written to a WAV file at the frames that start them, the same bytes on every
// run; and the bundle's descriptor as the application relies on it: a bundle
// without META-INF/OXU/application.xml still plays, a descriptor namespace
// with a trailing slash still plays (the game uses only base names), and a
// movie named in another folder of the bundle is not served from the
// executable, so nothing plays.
#include "tests/application/walkthrough/ProductRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace product_run_test {

constexpr int kTitleScreen = 300;
// A tick is one frame period of the movie (24 frames a second, on a 42 ms frame timer): the
// title is on screen from tick 300; frames are dumped every 24 ticks.
constexpr double kTickSeconds = 0.042;
constexpr int kDumpEvery = 24;
constexpr int kTitleTick = 312;
constexpr int kTicks = kTitleTick + 1;
// The frames of the intro that start its two sounds (the fanfare, 1.3 s long, and the chime).
constexpr int kSoundFrames[] = {2, 138};
constexpr double kFanfareSeconds = 1.3;
// How far a sound's start in the file may lie from its frame's time: the mix starts a sound
// in the next buffer it fills (2048 frames at 44.1 kHz), and the file ends with the last
// buffer begun.
constexpr double kSoundSlackSeconds = 0.1;

// The 16-bit samples of a PCM WAV file's data chunk; empty when the file is
// not one.
std::vector<int16_t> wavSamples(const std::string& bytes, int* channels, int* rate)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return {};
    const auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = u32(at + 4);
        if (size > bytes.size() - at - 8)
            return {};
        if (id == "fmt " && size >= 16) {
            if (u16(at + 8) != 1 || u16(at + 22) != 16)
                return {};
            *channels = u16(at + 10);
            *rate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            std::vector<int16_t> samples(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

class ProductRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cosvelarunXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // A copy of the product's bundle (the folder beside the executable) in
    // folder/name/cosvela.app, its path.
    std::string copyBundle(const std::string& name)
    {
        const std::filesystem::path source = std::filesystem::path(COSVELA_EXECUTABLE).parent_path();
        const std::filesystem::path copy = std::filesystem::path(folder) / name / source.filename();
        std::filesystem::create_directories(copy / "META-INF" / "OXU");
        std::filesystem::copy_file(source / "Info.plist", copy / "Info.plist");
        std::filesystem::copy_file(source / "META-INF" / "OXU" / "application.xml",
                                   copy / "META-INF" / "OXU" / "application.xml");
        return copy.string();
    }
    static void replaceIn(const std::string& path, const std::string& from, const std::string& to)
    {
        std::string text = product_run::slurpFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << path;
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    // Plays kTicks ticks with the bundle; the probes of the title the frame at
    // kTitleTick does not show (empty: the title is on screen).
    std::vector<std::string> titleAfterPlaying(const std::string& bundle, const std::string& name, int* status,
                                               std::string* said)
    {
        const std::string dump = folder + "/" + name + "-frames";
        *status = product_run::runProduct("--bundle '" + bundle + "' --ticks " + std::to_string(kTicks) +
                                              " --dump '" + dump + "' --dump-every " + std::to_string(kDumpEvery),
                                          folder + "/" + name + ".txt", said);
        return product_run::wrongProbes(probes, product_run::readFrame(dump, kTitleTick), kTitleScreen);
    }

    std::string folder;
    application_test::ProbeFile probes;
};

TEST_F(ProductRun, TheIntroSoundsAreWrittenWhereTheMovieStartsThemAndTheSameOnEveryRun)
{
    std::string first;
    std::string said;
    for (const char* run : {"first", "second"}) {
        const std::string wav = folder + "/" + run + ".wav";
        ASSERT_EQ(product_run::runProduct("--ticks " + std::to_string(kTicks) + " --audio null --wav '" + wav + "'",
                                          folder + "/out.txt", &said),
                  0)
            << said;
        const std::string bytes = product_run::slurpFile(wav);
        if (first.empty()) {
            first = bytes;
        } else {
            EXPECT_TRUE(bytes == first) << "the second run wrote other bytes";
        }
    }
    int channels = 0;
    int rate = 0;
    const std::vector<int16_t> samples = wavSamples(first, &channels, &rate);
    ASSERT_FALSE(samples.empty()) << "not a 16-bit PCM WAV file";
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    const auto loudAt = [&](size_t frame) {
        for (int c = 0; c < channels; ++c) {
            if (std::abs(int{samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(c)]}) > 1000)
                return true;
        }
        return false;
    };
    // Where sounds start: a loud sample after at least 0.2 s of quiet ones (or the file's start).
    std::vector<size_t> starts;
    const size_t quiet = static_cast<size_t>(rate / 5);
    size_t lastLoud = 0;
    bool heard = false;
    for (size_t frame = 0; frame < frames; ++frame) {
        if (!loudAt(frame))
            continue;
        if (!heard || frame - lastLoud > quiet)
            starts.push_back(frame);
        heard = true;
        lastLoud = frame;
    }
    ASSERT_EQ(starts.size(), std::size(kSoundFrames)) << "stretches of sound";
    // The file ends with the last tick's frame: each sound starts at its frame's time, counted
    // back from there.
    const double seconds = static_cast<double>(frames) / rate;
    for (size_t k = 0; k < starts.size(); ++k) {
        const double expected = seconds - (kTicks - 1 - kSoundFrames[k]) * kTickSeconds;
        EXPECT_NEAR(static_cast<double>(starts[k]) / rate, expected, kSoundSlackSeconds)
            << "the sound of frame " << kSoundFrames[k];
    }
    // The fanfare is heard through its length; the title is silent.
    const size_t fanfare = starts[0];
    int loudTenths = 0;
    for (int tenth = 0; tenth < 10; ++tenth)
        loudTenths += loudAt(fanfare + static_cast<size_t>(tenth * rate / 10)) ? 1 : 0;
    EXPECT_GE(loudTenths, 8) << "the fanfare's first second";
    EXPECT_GT(starts[1] - fanfare, static_cast<size_t>(kFanfareSeconds * rate));
    EXPECT_LT(lastLoud + static_cast<size_t>(rate / 2), frames) << "the title is silent";
}

TEST_F(ProductRun, TheDescriptorAsTheApplicationReliesOnIt)
{
    int status = 0;
    std::string said;

    // The bundle as built: the title at its tick.
    const std::string plain = copyBundle("plain");
    EXPECT_EQ(titleAfterPlaying(plain, "plain", &status, &said), std::vector<std::string>{});
    EXPECT_EQ(status, 0) << said;

    // No application.xml: the Info.plist alone starts the movie.
    const std::string bare = copyBundle("bare");
    std::filesystem::remove(std::filesystem::path(bare) / "META-INF" / "OXU" / "application.xml");
    EXPECT_EQ(titleAfterPlaying(bare, "bare", &status, &said), std::vector<std::string>{});
    EXPECT_EQ(status, 0) << said;

    // A namespace with a trailing slash: another API version, the same game.
    const std::string slash = copyBundle("slash");
    replaceIn(slash + "/META-INF/OXU/application.xml", "/application/2.6\"", "/application/2.6/\"");
    EXPECT_EQ(titleAfterPlaying(slash, "slash", &status, &said), std::vector<std::string>{});
    EXPECT_EQ(status, 0) << said;

    // The movie named in another folder of the bundle: the executable serves
    // its movie only for the initial content's own name, so no title shows.
    const std::string elsewhere = copyBundle("elsewhere");
    replaceIn(elsewhere + "/Info.plist", "<string>cosvela.app/cosvela.swf</string>",
              "<string>cosvela.app/other/cosvela.swf</string>");
    replaceIn(elsewhere + "/META-INF/OXU/application.xml", "<content>cosvela.swf</content>",
              "<content>other/cosvela.swf</content>");
    EXPECT_FALSE(titleAfterPlaying(elsewhere, "elsewhere", &status, &said).empty())
        << "a movie named elsewhere was served";
}

}  // namespace product_run_test
