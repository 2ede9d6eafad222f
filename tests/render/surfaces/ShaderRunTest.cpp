// Running programs over spans and rows: batches and the short call, rows and
// the channels' movement, cancellation and progress, the channel list, and
// a job over 16 bands on the worker copies.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "render/surfaces/shaders/SSMIR.h"
#include "render/surfaces/shaders/ShaderSpans.h"
#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderRig.h"

namespace {

using shader_test::IrProgram;
using shader_test::ShaderRig;
using shader_test::TestImage;
using namespace shaders;

// Writes (x / 255, y / 255, 0, 1) of channel 0's lanes: each pixel records
// where the interpreter thought it was.
IrProgram coordinateProgram()
{
    IrProgram p(8);
    p.constantBits(7, std::bit_cast<uint32_t>(1.0f / 255.0f));
    p.constant(8, 1.0f);
    p.channelX(1, 0).channelY(2, 0);
    p.op(kFloor, 1, 1).op(kFloor, 2, 2);
    p.op(kMul, 3, 1, 7).op(kMul, 4, 2, 7);
    p.constant(5, 0.0f);
    p.op(kMove, 6, 8);
    p.raw(kWriteOutput, 0, 0xF, 0, 3, 0, 0, 0);
    p.endBatch();
    return p;
}

// The pixel the coordinate program writes for output pixel (x, y).
uint32_t coordinatePixel(int x, int y)
{
    return 0xFF000000u | static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8;
}

TEST(ShaderRunTest, ASpanOfSixRunsFourLanesThenTwoIntoAnExactRow)
{
    // An exactly sized row on the heap: a write past it is caught under asan.
    auto row = std::make_unique<uint32_t[]>(6);
    std::fill(row.get(), row.get() + 6, 0u);
    ChannelDescriptors block;
    block.channel[0] = {6, 1, ChannelDescriptor::kFourBytes, 24, reinterpret_cast<uint8_t*>(row.get())};
    ShaderRig rig(coordinateProgram(), block);
    ASSERT_TRUE(rig->hasProgram());
    placeLanes(rig->channels[0], 0.0f, 0.0f);
    runRect(*rig, 6, 1);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(row[x], coordinatePixel(x, 0)) << x;
}

TEST(ShaderRunTest, ASpanNotAMultipleOfTheLanesEndsAfterItsLastBatch)
{
    // One call of span 6 with 4 lanes: two batches (8 pixels), then the row
    // ends; a loop waiting for position to equal 6 would never end.
    std::vector<uint32_t> row(8, 0u);
    ChannelDescriptors block;
    block.channel[0] = {8, 1, ChannelDescriptor::kFourBytes, 32, reinterpret_cast<uint8_t*>(row.data())};
    ShaderRig rig(coordinateProgram(), block);
    placeLanes(rig->channels[0], 0.0f, 0.0f);
    rig->run(6, 1, 4);
    EXPECT_EQ(rig->position, 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row[x], coordinatePixel(x, 0)) << x;
}

TEST(ShaderRunTest, RunsThatDoNothing)
{
    struct Case {
        const char* name;
        int span, rows, lanes;
        bool cancelled;
    };
    const Case cases[] = {
        {"zero rows", 4, 0, 4, false},  {"negative rows", 4, -3, 4, false}, {"lanes 0", 4, 2, 0, false},
        {"lanes 5", 4, 2, 5, false},    {"lanes -1", 4, 2, -1, false},      {"cancelled before", 4, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage out(4, 2, ChannelDescriptor::kFourBytes);
        std::fill(out.bytes.begin(), out.bytes.end(), 0x33);
        ChannelDescriptors block;
        block.channel[0] = out.descriptor();
        ShaderRig rig(coordinateProgram(), block);
        std::atomic<uint32_t> progress{0};
        std::atomic<uint8_t> cancel{static_cast<uint8_t>(c.cancelled ? 1 : 0)};
        rig->progressCounter = &progress;
        rig->cancelFlag = &cancel;
        placeLanes(rig->channels[0], 0.0f, 0.0f);
        rig->run(c.span, c.rows, c.lanes);
        for (uint8_t b : out.bytes)
            EXPECT_EQ(b, 0x33);
        EXPECT_EQ(progress.load(), 0u);
    }
}

TEST(ShaderRunTest, RowsMoveTheChannelsInUseAndOnlyThem)
{
    constexpr int kRows = 3;
    TestImage out(4, kRows, ChannelDescriptor::kFourBytes);
    TestImage input(4, kRows, ChannelDescriptor::kFourBytes);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    block.channel[1] = input.descriptor();
    IrProgram p = coordinateProgram();
    ShaderRig rig(p, block);
    const float y0 = 2.0f;
    placeLanes(rig->channels[0], 0.0f, 0.0f);
    placeLanes(rig->channels[1], 0.0f, y0);
    placeLanes(rig->channels[2], 5.0f, y0);
    std::atomic<uint32_t> progress{0};
    rig->progressCounter = &progress;
    rig->run(4, kRows, 4);
    EXPECT_EQ(progress.load(), static_cast<uint32_t>(kRows));
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(out.pixel32(x, y), coordinatePixel(x, y)) << x << "," << y;
    }
    // Channel 0 is in use: after three rows it stands at the fourth row's
    // start, x back at the row start. Channels 1 and 2 were never read:
    // their coordinates stay.
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(rig->channels[0].y[l], 0.5f + kRows);
        EXPECT_EQ(rig->channels[0].x[l], 0.5f + l);
        EXPECT_EQ(rig->channels[1].y[l], y0 + 0.5f);
        EXPECT_EQ(rig->channels[2].x[l], 5.5f + l);
    }
}

TEST(ShaderRunTest, ARowsYStepsOnePerRowForAChannelInUse)
{
    // Channel 1's y copied out per row into a float output: y0 + 0.5, 1.5, 2.5.
    const uint8_t oneFloat = ChannelDescriptor::makeFormat(1, ChannelDescriptor::kKindFloat);
    TestImage out(4, 3, oneFloat);
    TestImage input(1, 1, ChannelDescriptor::kFourBytes);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    block.channel[1] = input.descriptor();
    ShaderRig rig(IrProgram(4).channelY(1, 1).raw(kWriteOutput, 0, 0b1000, 0, 1, 0, 0, 0).endBatch(), block);
    const float y0 = 7.0f;
    placeLanes(rig->channels[1], 3.0f, y0);
    rig->run(4, 3, 4);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            float v;
            std::memcpy(&v, out.at(x, y), 4);
            EXPECT_EQ(v, y0 + 0.5f + y);
        }
    }
}

TEST(ShaderRunTest, ANullDescriptorEndsTheChannelList)
{
    TestImage out(4, 1, ChannelDescriptor::kFourBytes);
    TestImage a(2, 2, ChannelDescriptor::kFourBytes);
    TestImage b(2, 2, ChannelDescriptor::kFourBytes);
    struct Case {
        const char* name;
        int nullAt;
        int wantCount;
    };
    const Case cases[] = {{"input 2 unbound", 2, 2}, {"input 1 unbound", 1, 1}, {"output unbound", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelDescriptors block;
        block.channel[0] = out.descriptor();
        block.channel[1] = a.descriptor();
        block.channel[2] = b.descriptor();
        block.channel[3] = b.descriptor();
        block.channel[c.nullAt].data = nullptr;
        ShaderRig rig(IrProgram(3).endBatch(), block);
        rig->run(4, 1, 4);
        EXPECT_EQ(rig->channelCount, c.wantCount);
    }
}

TEST(ShaderRunTest, BottomUpOutputIsWrittenFromItsLastRowUp)
{
    TestImage out(5, 3, ChannelDescriptor::kFourBytes, true);
    ChannelDescriptors block;
    block.channel[0] = out.descriptor();
    ShaderRig rig(coordinateProgram(), block);
    placeLanes(rig->channels[0], 0.0f, 0.0f);
    runRect(*rig, 5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(out.pixel32(x, y), coordinatePixel(x, y)) << x << "," << y;
    }
}

// A gradient job over a 64 x 48 image in 16 bands: the first interpreter
// and the 15 worker copies each run one band on a thread of its own; the
// result equals one thread's run of the whole image, and the progress
// counter reaches the row count.
TEST(ShaderRunTest, SixteenBandsOnTheWorkerCopiesEqualOneThread)
{
    constexpr int kWidth = 66;
    constexpr int kHeight = 48;
    TestImage image(8, 8, ChannelDescriptor::kFourBytes);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            image.setPixel32(x, y, 0xFF000000u | static_cast<uint32_t>(x * 30) << 16 | static_cast<uint32_t>(y * 30));
    }
    // Output = input sampled linearly at half the output coordinates, plus
    // the coordinate gradient.
    IrProgram p(16);
    p.constant(9, 0.5f).constant(10, 1.0f / 300.0f);
    p.channelX(1, 0).channelY(2, 0);
    p.op(kMul, 1, 9, 1).op(kMul, 2, 9, 2);
    p.sample(3, 1, 1, 2, true);
    p.op(kMul, 11, 10, 1).op(kAdd, 3, 11, 3);
    p.writeOutput(3);
    p.endBatch();
    ChannelDescriptors block;
    block.channel[1] = image.descriptor();

    TestImage single(kWidth, kHeight, ChannelDescriptor::kFourBytes);
    {
        ShaderRig rig(p, block);
        const ShaderBand whole{single.at(0, 0), single.descriptor().stride, ChannelDescriptor::kFourBytes, 0, kHeight,
                               0, kWidth};
        ASSERT_TRUE(runShaderBand(*rig, 0, whole));
    }

    TestImage banded(kWidth, kHeight, ChannelDescriptor::kFourBytes);
    ShaderRig rig(p, block, true);
    EXPECT_EQ(rig->copyToWorker(16), nullptr);
    std::atomic<uint32_t> rowsDone{0};
    constexpr int kBands = 16;
    const int band = kHeight / kBands;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int k = 1; k < kBands; ++k) {
        const ShaderBand part{banded.at(0, 0), banded.descriptor().stride, ChannelDescriptor::kFourBytes,
                              (k - 1) * band, band, 0, kWidth, &rowsDone};
        // Copies are taken before the threads start: copyToWorker reads
        // the first interpreter's records.
        SSMIR* worker = rig->copyToWorker(k);
        ASSERT_NE(worker, nullptr);
        threads.emplace_back([worker, part, &failures] {
            if (!runShaderBand(*worker, 0, part))
                ++failures;
        });
    }
    const ShaderBand last{banded.at(0, 0), banded.descriptor().stride, ChannelDescriptor::kFourBytes,
                          (kBands - 1) * band, kHeight - (kBands - 1) * band, 0, kWidth, &rowsDone};
    EXPECT_TRUE(runShaderBand(*rig, 0, last));
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(rowsDone.load(), static_cast<uint32_t>(kHeight));
    EXPECT_EQ(banded.bytes, single.bytes);
}

TEST(ShaderRunTest, CancellingBetweenBandsLeavesLaterRowsUntouched)
{
    TestImage out(8, 8, ChannelDescriptor::kFourBytes);
    std::fill(out.bytes.begin(), out.bytes.end(), 0x77);
    const std::vector<uint8_t> untouched = out.bytes;
    ShaderRig rig(coordinateProgram());
    std::atomic<uint8_t> cancel{0};
    std::atomic<uint32_t> rows{0};
    ShaderBand band{out.at(0, 0), out.descriptor().stride, ChannelDescriptor::kFourBytes, 0, 4, 0, 8, &rows, &cancel};
    ASSERT_TRUE(runShaderBand(*rig, 0, band));
    cancel = 1;
    band.firstRow = 4;
    ASSERT_TRUE(runShaderBand(*rig, 0, band));
    EXPECT_EQ(rows.load(), 4u);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (y < 4)
                EXPECT_EQ(out.pixel32(x, y), coordinatePixel(x, y));
            else
                EXPECT_EQ(std::memcmp(out.at(x, y), untouched.data() + (y * 8 + x) * 4, 4), 0);
        }
    }
}

}  // namespace
