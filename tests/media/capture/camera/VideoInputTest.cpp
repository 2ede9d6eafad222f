// The host's video inputs without a device: the widening of V4L2's BGR24
// reads into BGRA frames (whole, short, empty and senseless reads, and a
// megabyte-sized frame against a time bound), and the synthetic camera's
// frame times, counter and still pattern on a virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "host/video/SyntheticVideoInput.h"
#include "host/video/V4l2VideoInput.h"

namespace video_input_test {

// Each row passes widenBgr24 a buffer of `got` bytes and states whether a frame comes back and how
// many rows it holds. Senseless sizes give null, while a short or empty read still gives a frame
// holding just the rows that arrived whole.
TEST(VideoInputTest, Bgr24ReadsWidenToWholeBgraRows)
{
    // In the short read, 192 * 20 + 100 bytes hold 20 rows and part of the 21st; the part is
    // dropped, so 20 rows are expected.
    const struct {
        const char* what;
        int32_t width, height, stride;
        size_t got;
        bool made;
        size_t rows;
    } rows[] = {
        {"a whole read", 64, 48, 192, 192 * 48, true, 48},
        {"a padded stride", 64, 48, 256, 256 * 48, true, 48},
        {"a short read keeps its whole rows", 64, 48, 192, 192 * 20 + 100, true, 20},
        {"nothing read", 64, 48, 192, 0, true, 0},
        {"a stride below the width", 64, 48, 100, 100 * 48, false, 0},
        {"no width", 0, 48, 192, 192 * 48, false, 0},
        {"a negative height", 64, -1, 192, 192, false, 0},
        {"a side beyond any device", 20000, 2, 60000, 120000, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The extra byte keeps the vector non-empty when `got` is 0, so data() still points at
        // real storage.
        std::vector<uint8_t> raw(row.got + 1);
        // Neighbouring bytes differ by 7, so a swapped channel shows up. So does ignored padding:
        // with a stride of 256 row 1 starts at value 0 again, but stepping by 192 would start it
        // at 64.
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<uint8_t>(i * 7);
        auto frame = host::V4l2VideoInput::widenBgr24(raw.data(), row.got, row.width, row.height, row.stride, 9);
        ASSERT_EQ(frame != nullptr, row.made);
        if (!frame)
            continue;
        // The output rows are packed whatever the input stride was: 64 pixels give 256 bytes for
        // strides of 192 and 256 alike.
        EXPECT_EQ(frame->bytesPerRow, row.width * 4);
        EXPECT_EQ(frame->format, host::kVideoFormatBGRA);
        EXPECT_EQ(frame->sequence, 9u);
        // The size follows the rows that arrived, not the height asked for: 20 rows of 64 pixels
        // are 5120 bytes, and an empty read gives 0.
        ASSERT_EQ(frame->bytes.size(), row.rows * static_cast<size_t>(row.width) * 4);
        // Mismatches are counted so that a broken conversion reports one failure per row of the
        // table, not one per pixel.
        int32_t mismatches = 0;
        for (size_t y = 0; y < row.rows; ++y) {
            for (int32_t x = 0; x < row.width; ++x) {
                const uint8_t* in = raw.data() + y * row.stride + x * 3;
                const uint8_t* out = frame->bytes.data() + (y * row.width + x) * 4;
                mismatches += in[0] != out[0] || in[1] != out[1] || in[2] != out[2] || out[3] != 0xFF;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// Each pass turns 6,220,800 bytes into 8,294,400. The bound of five seconds covers all ten passes
// together, so it catches a gross slowdown and leaves room for a busy machine.
TEST(VideoInputTest, AMegabyteFrameWidensInTime)
{
    const int32_t width = 1920, height = 1080;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height * 3, 0x3C);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        auto frame = host::V4l2VideoInput::widenBgr24(raw.data(), raw.size(), width, height, width * 3, i);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->bytes.size(), static_cast<size_t>(width) * height * 4);
        // The last byte is the alpha, so the one before it is the last pixel's red; finding 0x3C
        // there shows the conversion reached the end.
        EXPECT_EQ(frame->bytes[frame->bytes.size() - 2], 0x3C);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(VideoInputTest, SyntheticFramesFallDueOnTheVirtualClock)
{
    // Starting at 500 rather than 0 shows that frame times count from the start call, not from the
    // clock's zero.
    std::atomic<uint64_t> now {500};
    host::SyntheticVideoInput::Options options;
    options.clock = [&] { return now.load(); };
    // Without its own thread the input delivers from deliverDue on the test's thread, so the
    // callback can fill the vectors without a lock.
    options.ownThread = false;
    host::SyntheticVideoInput input(options);
    std::vector<uint64_t> seen;
    std::vector<int32_t> counters;
    ASSERT_TRUE(input.start({640, 480, 15}, [&](const std::shared_ptr<const host::VideoFrame>& frame) {
        seen.push_back(frame->sequence);
        counters.push_back(host::SyntheticVideoInput::readCounter(frame->bytes.data(), frame->width, frame->height,
                                                                   frame->bytesPerRow));
    }));
    // Frame n is due n x 1000 / 15 ms after the start: 0, 66, 133, 200 ...
    const struct {
        // At 565 only 65 ms have passed and frame 1 is due at 66. At 1500 a full second has
        // passed, so frames 4 to 15 arrive in one call, 12 of them, which makes 16 in all.
        uint64_t at;
        int delivered;
    } steps[] = {{500, 1}, {565, 0}, {566, 1}, {699, 1}, {700, 1}, {1500, 12}};
    for (const auto& step : steps) {
        now = step.at;
        EXPECT_EQ(input.deliverDue(), step.delivered) << step.at;
    }
    ASSERT_EQ(seen.size(), 16u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(counters[i], static_cast<int32_t>(i));
    }
    // A still pattern: the picture below the counter stops changing.
    input.setMoving(false);
    // Frames are 66 or 67 ms apart after rounding, so a step of 67 makes the next one due each
    // time.
    now += 67;
    input.deliverDue();
    auto first = input.latestFrame();
    now += 67;
    input.deliverDue();
    auto second = input.latestFrame();
    ASSERT_NE(first, second);
    // The top 8 rows hold the counter, which changes with every frame, so the comparisons begin
    // after these 8 * 640 * 4 = 20480 bytes.
    const size_t counterRows = 8 * 640 * 4;
    EXPECT_EQ(std::memcmp(first->bytes.data() + counterRows, second->bytes.data() + counterRows,
                          first->bytes.size() - counterRows),
              0);
    input.setMoving(true);
    now += 67;
    input.deliverDue();
    EXPECT_NE(std::memcmp(second->bytes.data() + counterRows, input.latestFrame()->bytes.data() + counterRows,
                          second->bytes.size() - counterRows),
              0);
    // Stopped: nothing more, and a refused start stays stopped.
    input.stop();
    // A running camera at 15 frames a second would have frames due after this second, so the 0
    // comes from the stop.
    now += 1000;
    EXPECT_EQ(input.deliverDue(), 0);
    input.setFailStart(true);
    EXPECT_FALSE(input.start({640, 480, 15}, nullptr));
    EXPECT_FALSE(input.running());
}

}  // namespace video_input_test
