// The product executable's other promises, headless: the intro's sounds
// written to a WAV file as the movie starts them, the same bytes on every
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
// The title is on screen from about tick 790 at the front end's 60 ticks a
// second; frames are dumped every 24 ticks.
constexpr int kDumpEvery = 24;
constexpr int kTitleTick = 816;
constexpr int kTicks = kTitleTick + 1;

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
    // The run's length in sound: kTicks ticks of the 60-a-second clock, to
    // within a tick.
    const double seconds = static_cast<double>(samples.size()) / channels / rate;
    EXPECT_NEAR(seconds, kTicks / 60.0, 1.0 / 60.0 + 0.05);
    // Loud and quiet stretches by tenths of a second: the intro starts two
    // sounds with silence between them, and is silent before the title.
    const size_t tenth = static_cast<size_t>(rate / 10) * static_cast<size_t>(channels);
    std::vector<bool> loud;
    for (size_t at = 0; at + tenth <= samples.size(); at += tenth) {
        int peak = 0;
        for (size_t i = at; i < at + tenth; ++i)
            peak = std::max(peak, std::abs(int{samples[i]}));
        loud.push_back(peak > 1000);
    }
    int sounds = 0;
    for (size_t i = 0; i < loud.size(); ++i)
        sounds += loud[i] && (i == 0 || !loud[i - 1]) ? 1 : 0;
    EXPECT_EQ(sounds, 2) << "stretches of sound";
    EXPECT_FALSE(loud.back()) << "the title is silent";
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
