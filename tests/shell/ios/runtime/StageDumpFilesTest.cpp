// The product's frame files as a person gets them: the headless front end
// plays the application's movie for 48 ticks and writes a 480 x 320 PNG file
// every 12 ticks. Each file, read back through the player's PNG reader,
// equals pixel for pixel what the software rasteriser draws for the same
// display list into a memory canvas; the file of tick 0 shows the window
// before the stage is revealed (the stage's view stays hidden until the
// first frame is drawn, and this bundle has no launch image). The product
// executable writes byte-equal files on every run, and the same bytes as
// the run in this process.
#include "tests/shell/ios/runtime/StageFrameHelpers.h"

#include "host/frontend/Frontend.h"
#include "render/software/PNGReader.h"
#include "render/software/SBitmapCore.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "host/ui/ViewController.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sys/wait.h>

namespace shellruntime {

namespace stage_dump_files {

constexpr int kTicks = 48;
constexpr int kDumpEvery = 12;

std::string dumpName(int tick)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", tick);
    return name;
}

// A PNG file decoded by the player's reader, as 0xRRGGBB words in row order.
struct DecodedFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> words;
};

bool decodeFrame(CorePlayer* player, const std::string& bytes, DecodedFrame* out)
{
    SBitmapCore bitmap;
    PNGReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &bitmap,
                     player);
    if (!reader.readHeader() || !reader.decode(false))
        return false;
    out->width = bitmap.width();
    out->height = bitmap.height();
    out->words.clear();
    bitmap.lockBits(false);
    if (bitmap.lockedPixels) {
        for (int32_t y = 0; y < bitmap.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(bitmap.lockedRow(y));
            for (int32_t x = 0; x < bitmap.width(); ++x)
                out->words.push_back(row[x] & 0xFFFFFF);
        }
    }
    bitmap.unlockBits();
    return out->words.size() == static_cast<size_t>(out->width) * out->height;
}

// The pixels that differ, the first few reported.
size_t differingPixels(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected)
{
    size_t differing = 0;
    for (size_t i = 0; i < shown.size() && i < expected.size(); ++i) {
        if (shown[i] != expected[i] && differing++ < 3)
            ADD_FAILURE() << "pixel " << i % kStageWidth << "," << i / kStageWidth << ": " << std::hex << shown[i]
                          << " != " << expected[i];
    }
    return differing + (shown.size() == expected.size() ? 0 : 1);
}

class StageDumpFilesTest : public ProductStageTest {
protected:
    // 48 ticks, a file every 12 into the folder.
    static host::FrontendOptions dumpOptions(const std::string& dump)
    {
        host::FrontendOptions options;
        options.mode = host::FrontendMode::Headless;
        options.ticks = kTicks;
        options.dumpEvery = kDumpEvery;
        options.dumpFolder = dump;
        return options;
    }
};

TEST_F(StageDumpFilesTest, EveryFileReadBackIsTheRasterisedStage)
{
    const std::string dump = folder + "/frames";
    host::FrontendOptions options = dumpOptions(dump);
    std::vector<int64_t> compared;
    std::map<int64_t, size_t> colours;
    options.onFrame = [&](host::Frontend&, int64_t tick) {
        if (tick % kDumpEvery != 0)
            return;
        SCOPED_TRACE(tick);
        CTPlayer* player = runningPlayer();
        ASSERT_NE(player, nullptr);
        CTStageView* stage = player->stageView();
        ASSERT_NE(stage, nullptr);
        // The file just written, read back by the player's PNG reader.
        DecodedFrame frame;
        ASSERT_TRUE(decodeFrame(player, readFileBytes(std::filesystem::path(dump) / dumpName(int(tick))), &frame));
        ASSERT_EQ(frame.width, kStageWidth);
        ASSERT_EQ(frame.height, kStageHeight);
        colours[tick] = std::set<uint32_t>(frame.words.begin(), frame.words.end()).size();
        std::vector<uint32_t> expected;
        if (tick == 0) {
            // The window attached the stage hidden: it is revealed once the
            // first frame is drawn. Until then the window shows what lies
            // under it, here nothing (no launch image): black.
            CTAppController* delegate = CTAppController::current();
            ASSERT_TRUE(delegate && delegate->controller());
            EXPECT_TRUE(delegate->controller()->view()->isHidden());
            expected.assign(frame.words.size(), 0);
            // The root movie's first frame is there, but no screen update
            // has made the stage a drawing target yet.
            EXPECT_TRUE(player->rootMovieStarted());
            EXPECT_EQ(stage->displayContext(), nullptr);
        } else {
            ASSERT_NE(stage->displayContext(), nullptr);
            runInVM(player, [&] { expected = rasterisedStage(player->mainDisplayList(), kStageWidth, kStageHeight); });
        }
        EXPECT_EQ(differingPixels(frame.words, expected), 0u);
        compared.push_back(tick);
    };
    ASSERT_EQ(runProduct(options), 0);
    EXPECT_EQ(compared, (std::vector<int64_t>{0, 12, 24, 36}));
    // Ticks 12, 24 and 36 show the application's stage (sky, ground, path,
    // sun), not one colour.
    for (int64_t tick : {12, 24, 36})
        EXPECT_GE(colours[tick], 4u) << tick;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dump))
        files += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(files, 4u);
}

#ifdef COSVELA_EXECUTABLE
TEST_F(StageDumpFilesTest, TheProductWritesTheSameFilesOnEveryRunAsThisProcessDoes)
{
    // This process's run first: its files are the ones read back above.
    const std::string own = folder + "/own";
    ASSERT_EQ(runProduct(dumpOptions(own)), 0);
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 2; ++i) {
        const std::string dump = folder + "/run" + std::to_string(i);
        const std::string command = std::string(COSVELA_EXECUTABLE) + " --headless --dump-every 12 --ticks 48 --dump " +
                                    dump + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<std::string> files;
        for (int tick = 0; tick < kTicks; tick += kDumpEvery) {
            files.push_back(readFileBytes(std::filesystem::path(dump) / dumpName(tick)));
            EXPECT_FALSE(files.back().empty()) << tick;
        }
        size_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dump))
            written += entry.path().extension() == ".png" ? 1 : 0;
        EXPECT_EQ(written, 4u);
        runs.push_back(std::move(files));
    }
    EXPECT_EQ(runs[0], runs[1]);
    for (int tick = 0; tick < kTicks; tick += kDumpEvery)
        EXPECT_EQ(runs[0][tick / kDumpEvery], readFileBytes(std::filesystem::path(own) / dumpName(tick))) << tick;
}
#endif

}  // namespace stage_dump_files

}  // namespace shellruntime
