// Video frames painted by four render workers while the main thread decodes
// 1,000 frames. Decoding runs on the main thread between paint passes: a
// pass hands each worker its band of rows and waits for every worker before
// the next frame is decoded, so painters only ever see one whole frame. The
// workers are held at a gate inside every pass until all four are in the
// frame at once, and each checks that every row it reads (the rows of a
// screen video node's bitmap, and the rows a direct frame source (a test
// source, a Sorenson and a VP6 decoder) converts
// into the worker's own scratch row) equals the current frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "media/streams/video/SorensonVideoDecompressor.h"
#include "media/streams/video/VP6VideoDecompressor.h"
#include "media/streams/video/YUVImage.h"
#include "media/streams/video/ZLibVideoDecompressor.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/software/RenderWorkerPool.h"
#include "tests/media/streams/video/KitReference.h"
#include "tests/media/streams/video/ScreenVideoEncoder.h"
#include "tests/support/media/Vp6Writer.h"
#include "tests/media/streams/video/TestFrames.h"
#include "tests/media/streams/video/VideoTest.h"
#include "tests/support/foundation/ThreadGate.h"
#include "vm/gc/SpinLock.h"

namespace videotest {
namespace {

constexpr int32_t kWorkers = 4;
constexpr int32_t kFrames = 1000;

// One paint pass: what every worker reads, the rows it should find, and the
// gates that hold the workers inside the frame together.
struct Pass {
    SBitmapCore* bitmap = nullptr;
    const Picture* shown = nullptr;
    VideoDecompressor* direct = nullptr;
    int32_t directWidth = 0;
    int32_t directHeight = 0;
    const std::vector<uint32_t>* directRows = nullptr;  // the current frame's rows, top first
    std::atomic<int32_t> arrived {0};
    testsupport::ThreadGate allInside;
    testsupport::ThreadGate release;
    std::atomic<int32_t> tornRows {0};
    std::atomic<int32_t> heldTooLong {0};
};

struct Band {
    Pass* pass = nullptr;
    int32_t index = 0;  // the worker's thread index: its scratch slot is index + 1
};

bool screenRowIsShown(const Pass& pass, int32_t row)
{
    for (int32_t x = 0; x < pass.shown->width; ++x) {
        RPixel p {};
        pass.bitmap->readPixel(x, row, &p);
        const uint32_t argb = uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
        if (argb != (0xFF000000u | pass.shown->at(x, row)))
            return false;
    }
    return true;
}

bool directRowIsCurrent(const Pass& pass, int32_t slot, int32_t row, int32_t width)
{
    // Twice: converted into the slot's scratch row, then taken from it.
    for (int32_t take = 0; take < 2; ++take) {
        const uint32_t* pixels = pass.direct->fetchCachedRow(slot, 0, row << 16, width);
        if (!pixels)
            return false;
        for (int32_t x = 0; x < width; ++x) {
            if (pixels[x] != (*pass.directRows)[size_t(row) * size_t(width) + size_t(x)])
                return false;
        }
    }
    return true;
}

void paintBand(void* data)
{
    const Band& band = *static_cast<Band*>(data);
    Pass& pass = *band.pass;
    const int32_t height = pass.shown->height;
    const int32_t rows = height / kWorkers;
    const int32_t first = band.index * rows;
    const int32_t width = pass.directWidth;
    auto paintRow = [&](int32_t row) {
        if (!screenRowIsShown(pass, row))
            ++pass.tornRows;
        if (!directRowIsCurrent(pass, band.index + 1, row % pass.directHeight, width))
            ++pass.tornRows;
    };
    paintRow(first);
    // Every painter is in the frame before any goes on.
    if (++pass.arrived == kWorkers)
        pass.allInside.open();
    if (!pass.release.waitOpen())
        ++pass.heldTooLong;
    for (int32_t row = first + 1; row < first + rows; ++row)
        paintRow(row);
}

// The rows of the decoder's current frame as the conversion gives them.
void frameRows(VideoDecompressor& decoder, std::vector<uint32_t>* rows, int32_t* width, int32_t* height)
{
    const YUVImage& image = *decoder.getDecodedImage();
    *width = image.width;
    *height = image.height;
    rows->resize(size_t(image.width) * size_t(image.height));
    for (int32_t row = 0; row < image.height; ++row)
        YUVImage::getRowARGB(&image, 0, row << 16, image.width, &(*rows)[size_t(row) * size_t(image.width)]);
}

class VideoThreads : public VideoTest {
protected:
    void TearDown() override
    {
        setRenderJobHook(kRenderJobFilterPass, nullptr);
        VideoTest::TearDown();
    }
    // 1,000 frames: each decoded into a screen video node's bitmap and, by
    // decodeDirect, into the direct frame source; then one paint pass of
    // four workers over both.
    void paintThousandFrames(VideoDecompressor& direct, const std::function<bool(int32_t)>& decodeDirect);
};

void VideoThreads::paintThousandFrames(VideoDecompressor& direct, const std::function<bool(int32_t)>& decodeDirect)
{
    const Grid grid {64, 32, 16, 16};
    SObject* node = videoNode();
    auto* screenDecoder = new ZLibVideoDecompressor(&services, nullptr);
    screenDecoder->addRef();
    node->setVideoDecompressor(screenDecoder);
    ZLibVideoDecompressor& screen = *screenDecoder;

    Krgc::SpinLock lock;
    RenderWorkerPool pool(kWorkers + 1, &lock);
    RenderWorker* workers[kWorkers] = {};
    ASSERT_EQ(pool.acquireWorkers(kWorkers, workers, true), kWorkers);
    setRenderJobHook(kRenderJobFilterPass, &paintBand);

    std::vector<uint32_t> directRows;
    Picture shown(64, 32);
    int32_t torn = 0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        // Key frames every 10th frame; between them half the blocks change.
        const bool key = frame % 10 == 0;
        Picture next = noisePicture(64, 32, uint32_t(frame + 1));
        auto changed = [&](int32_t row, int32_t column) { return key || (row + column + frame) % 2 == 0; };
        for (int32_t row = 0; row < grid.rows(); ++row) {
            for (int32_t column = 0; column < grid.columns(); ++column) {
                if (changed(row, column))
                    continue;
                for (int32_t y = 0; y < grid.blockH(row); ++y) {
                    const int32_t pictureRow = grid.height - 1 - (row * grid.blockHeight + y);
                    for (int32_t x = 0; x < grid.blockW(column); ++x)
                        next.at(column * grid.blockWidth + x, pictureRow) = shown.at(column * grid.blockWidth + x, pictureRow);
                }
            }
        }
        const Bytes data = encodeVersion1(next, grid, key, changed);
        ASSERT_TRUE(screen.decodeFrame(node, data.data(), int32_t(data.size()), false)) << "frame " << frame;
        ASSERT_TRUE(decodeDirect(frame)) << "direct frame " << frame;
        shown = next;

        Pass pass;
        pass.bitmap = bitmapOf(node);
        pass.shown = &shown;
        pass.direct = &direct;
        frameRows(direct, &directRows, &pass.directWidth, &pass.directHeight);
        pass.directRows = &directRows;
        Band bands[kWorkers];
        for (int32_t i = 0; i < kWorkers; ++i) {
            bands[i] = Band {&pass, i};
            workers[i]->startJob(kRenderJobFilterPass, &bands[i]);
        }
        ASSERT_TRUE(pass.allInside.waitOpen()) << "the four painters did not all reach the frame";
        pass.release.open();
        // The pass ends only when every painter is done: the next decode
        // cannot meet a painter in the frame.
        for (RenderWorker* worker : workers)
            worker->waitDone();
        ASSERT_EQ(pass.heldTooLong.load(), 0);
        torn += pass.tornRows.load();
        // Retake the workers the pass gave back.
        if (frame + 1 < kFrames) {
            ASSERT_EQ(pool.acquireWorkers(kWorkers, workers, true), kWorkers);
        }
    }
    EXPECT_EQ(torn, 0) << "rows that were not the current frame";
    EXPECT_EQ(screen.presentedFrames, kFrames);
    EXPECT_EQ(direct.presentedFrames, kFrames);
    // Each painter kept to its own scratch slot (thread index + 1).
    for (int32_t slot = 1; slot <= kWorkers; ++slot)
        EXPECT_NE(direct.scratchRows[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(direct.scratchRows[0], nullptr) << "the main thread painted nothing";
    screenDecoder->release();
}

TEST_F(VideoThreads, FourPaintersSeeOnlyWholeFramesWhileAThousandFramesDecode)
{
    auto* directSource = new RotatingFrames(48, 8);
    directSource->addRef();
    paintThousandFrames(*directSource, [&](int32_t) { return directSource->decompressBuffer(nullptr, nullptr, 0); });
    directSource->release();
}

TEST_F(VideoThreads, FourPaintersSeeOnlyWholeSorensonFrames)
{
    if (!ffmpegAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the clip cannot be encoded";
    // The clip's key frames in turn (0.4 s apart, so every one differs).
    std::vector<FlvTag> clip;
    for (FlvTag& tag : encodeTestPattern(96, 32, 30, 2, "flv")) {
        if (tag.payload[0] >> 4 == 1)
            clip.push_back(std::move(tag));
    }
    ASSERT_GE(clip.size(), 2u);
    auto* sorenson = new SorensonVideoDecompressor(nullptr, &services, nullptr);
    sorenson->addRef();
    paintThousandFrames(*sorenson, [&](int32_t frame) {
        const FlvTag& tag = clip[size_t(frame) % clip.size()];
        return sorenson->decompressBuffer(nullptr, tag.payload.data() + 1, int32_t(tag.payload.size() - 1));
    });
    sorenson->release();
}

TEST_F(VideoThreads, FourPaintersSeeOnlyWholeVp6Frames)
{
    const uint8_t fills[] = {0x00, mediatest::kPatternFills[0], mediatest::kPatternFills[1]};
    auto* vp6 = new VP6VideoDecompressor(nullptr, &services, nullptr);
    vp6->addRef();
    paintThousandFrames(*vp6, [&](int32_t frame) {
        mediatest::Vp6KeyFrame key;
        key.rowsMb = 2;
        key.columnsMb = 6;
        key.fill = fills[frame % 3];
        key.payloadBytes = 200;
        const Bytes payload = mediatest::vp6Payload(1, 4, 0, mediatest::vp6KeyFrame(key));
        WKMessage* message = WKMessage::create(uint32_t(payload.size()));
        std::memcpy(message->data(), payload.data(), payload.size());
        message->setDataSize(uint32_t(payload.size()));
        message->setType(WKMessage::kTypeVideo);
        const bool shown = vp6->decompressMessage(nullptr, message, false, false);
        delete message;
        return shown;
    });
    vp6->release();
}

}  // namespace
}  // namespace videotest
