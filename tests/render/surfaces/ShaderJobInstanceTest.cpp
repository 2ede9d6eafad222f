// A shader job's program instance over the interpreter, driven as the job
// manager drives it: 16 bands of rows on 16 threads at once, each the
// columns of whole 4-pixel steps with the row counter and then the rest,
// into a 1024 x 1024 bitmap and into a vector of numbers. Results equal the
// gradient formula per pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/shaders/IrProgram.h"
#include "tests/support/shaders/ShaderJobInstance.h"

namespace {

using shader_test::IrProgram;
using shader_test::ShaderJobInstance;
using namespace shaders;

// Both steps are powers of two, so multiplying a pixel centre such as 1023.5 by them is exact in
// float and the results can be compared for equality.
constexpr float kStepX = 1.0f / 1024.0f;
constexpr float kStepY = 1.0f / 512.0f;

// (x k, y k', 0.25, 1): a gradient.
std::vector<uint8_t> gradientProgram()
{
    // Registers 7 to 10 hold the constants, 1 and 2 the pixel's coordinates, and 3 to 6 the
    // colour. The colour has to be four registers in a row because the write names just the first
    // of them.
    IrProgram p(10);
    p.constant(7, kStepX).constant(8, kStepY).constant(9, 0.25f).constant(10, 1.0f);
    p.channelX(1, 0).channelY(2, 0);
    p.op(kMul, 3, 7, 1).op(kMul, 4, 8, 2).op(kMove, 5, 9).op(kMove, 6, 10);
    p.writeOutput(3);
    p.endBatch();
    return p.bytes();
}

// The job manager's bands: rows split over the workers, each band the
// whole 4-pixel steps counted, then the columns left.
void runAsTheJobManager(tolvane::ShaderProgramInstance* instance, tolvane::ShaderOutputDescription description,
                        uint8_t* output, std::atomic<uint32_t>* rowsDone, const std::atomic<uint8_t>* cancelled,
                        int workers)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        // Captured by value, so block.output points at this thread's own copy of the description,
        // which lives as long as the thread's function does.
        threads.emplace_back([=] {
            // Multiplying before dividing makes neighbouring bands meet without gap or overlap,
            // even when the rows do not divide evenly: 40 rows on 16 workers give 0 to 2, 2 to 5,
            // 5 to 7 and so on.
            const int first = description.height * i / workers;
            const int end = description.height * (i + 1) / workers;
            tolvane::ShaderRunBlock block;
            block.output = &description;
            // The pointer is to the start of the band's first row. The column offset is passed
            // separately in firstColumn, so it stays the same for both runs.
            block.rows = output + static_cast<intptr_t>(first) * description.rowBytes;
            block.firstRow = first;
            block.rowCount = end - first;
            block.cancelled = cancelled;
            // Rounds down to a multiple of 4: 1023 columns become 1020 counted ones and 3 left
            // over, while 1024 leaves nothing for the second run.
            const int whole = description.width & ~3;
            if (whole) {
                block.columnCount = whole;
                block.rowsDone = rowsDone;
                EXPECT_TRUE(instance->run(block));
            }
            if (description.width > whole) {
                block.firstColumn = whole;
                block.columnCount = description.width - whole;
                // The second run covers rows that the first has already counted. With the counter
                // left in place, the 1023 x 40 case would report 80 rows instead of 40.
                block.rowsDone = nullptr;
                EXPECT_TRUE(instance->run(block));
            }
        });
    }
    // The threads write through pointers to the caller's buffers and counters, so all of them must
    // be done before this returns.
    for (std::thread& t : threads)
        t.join();
}

uint32_t slot(float v)
{
    // Under the default rounding mode nearbyint takes ties to the even number, as the
    // interpreter's 8-bit write does.
    return static_cast<uint32_t>(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

TEST(ShaderJobInstanceTest, SixteenBandsFillABitmapAndAVectorOfNumbers)
{
    // One instance serves all 16 threads at once, so the runs must not share registers or row
    // state.
    ShaderJobInstance* instance = ShaderJobInstance::create(gradientProgram(), {}, 4);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->outputChannels(), 4);

    struct Case {
        const char* name;
        int width, height;
        uint8_t format;
    };
    const Case cases[] = {
        {"1024 x 1024 bitmap", 1024, 1024, tolvane::ShaderOutputDescription::makeFormat(4, 0)},
        {"vector of 3 numbers a pixel, 1023 x 40", 1023, 40, tolvane::ShaderOutputDescription::makeFormat(3, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The low four bits of the format are the kind and the high four the number of channels.
        // Three floats make a pixel of 12 bytes and a row of 1023 * 12 = 12276.
        const bool floats = (c.format & 0xF) == 2;
        const int pixelBytes = floats ? 4 * (c.format >> 4) : 4;
        tolvane::ShaderOutputDescription description;
        description.width = c.width;
        description.height = c.height;
        description.rowBytes = c.width * pixelBytes;
        description.format = c.format;
        // The 0xEE filling makes a pixel that no band reached fail the comparison below.
        std::vector<uint8_t> output(static_cast<size_t>(description.rowBytes) * c.height, 0xEE);
        std::atomic<uint32_t> rowsDone{0};
        std::atomic<uint8_t> cancelled{0};
        runAsTheJobManager(instance, description, output.data(), &rowsDone, &cancelled, 16);
        EXPECT_EQ(rowsDone.load(), static_cast<uint32_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const float r = kStepX * (static_cast<float>(x) + 0.5f);
                // From row 512 on, this exceeds 1 in the bitmap. The 8-bit write limits it to the
                // alpha of 1, so green stays at 255 there; slot() clamps the same way.
                const float g = kStepY * (static_cast<float>(y) + 0.5f);
                const uint8_t* p = output.data() + static_cast<size_t>(y) * description.rowBytes + x * pixelBytes;
                if (floats) {
                    float v[3];
                    std::memcpy(v, p, sizeof v);
                    ASSERT_EQ(v[0], r) << x << "," << y;
                    ASSERT_EQ(v[1], g) << x << "," << y;
                    // With three channels there is no room for the alpha, and each pixel ends
                    // after the constant blue.
                    ASSERT_EQ(v[2], 0.25f);
                } else {
                    uint32_t v;
                    std::memcpy(&v, p, 4);
                    // Alpha is in the top byte, then red, green and blue. Pixel (0, 0) is
                    // 0xFF000040: red and green round to 0, and 0.25 * 255 = 63.75 rounds to 64.
                    ASSERT_EQ(v, 255u << 24 | slot(r) << 16 | slot(g) << 8 | slot(0.25f)) << x << "," << y;
                }
            }
        }
    }
    instance->release();
}

TEST(ShaderJobInstanceTest, ACancelledJobWritesNothingAndARefusedProgramMakesNoInstance)
{
    ShaderJobInstance* instance = ShaderJobInstance::create(gradientProgram(), {}, 4);
    ASSERT_NE(instance, nullptr);
    tolvane::ShaderOutputDescription description;
    description.width = 64;
    description.height = 32;
    description.rowBytes = 256;
    description.format = tolvane::ShaderOutputDescription::makeFormat(4, 0);
    std::vector<uint8_t> output(256 * 32, 0xEE);
    std::atomic<uint32_t> rowsDone{0};
    // Set before any thread starts, so no band may write or count a row. The runs are still
    // expected to return true: being cancelled is not a failure.
    std::atomic<uint8_t> cancelled{1};
    runAsTheJobManager(instance, description, output.data(), &rowsDone, &cancelled, 4);
    EXPECT_EQ(rowsDone.load(), 0u);
    for (uint8_t b : output)
        ASSERT_EQ(b, 0xEE);
    instance->release();

    std::vector<uint8_t> bad = gradientProgram();
    // Overwriting the header's opcode makes the program unacceptable. Creation then returns null,
    // not an instance that draws nothing, so there is nothing to release.
    bad[0] = kEndBatch;
    EXPECT_EQ(ShaderJobInstance::create(bad, {}, 4), nullptr);
}

}  // namespace
