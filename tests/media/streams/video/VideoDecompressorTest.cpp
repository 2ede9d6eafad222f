// The decompressor base: the factories, the playback gate, counting, the
// node's frame bitmap (sizes, direct bitmaps, rotated nodes, the GPU canvas
// path a recording context refuses), the large-frame test, and the
// painters' fetches and per-thread scratch rows over a decoded YUV frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/streams/video/VideoDecompressorFactory.h"
#include "media/streams/video/YUVImage.h"
#include "player/display/context/DisplayContext.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapKinds.h"
#include "tests/media/streams/video/TestFrames.h"
#include "tests/media/streams/video/VideoTest.h"

using namespace videotest;

namespace {

// A decoder whose current frame is a seeded YUV frame; a "decode" replaces
// it. Counts its row conversions and its deletion.
class FrameSource final : public VideoDecompressor {
public:
    FrameSource(VideoPlayerServices* services, int* deletions) : VideoDecompressor(services, nullptr), m_deletions(deletions)
    {
    }
    // The tests learn from this counter that the last release really deleted the object. A null
    // pointer is for tests that do not count, among them the ones that keep the source on the
    // stack.
    ~FrameSource() override
    {
        if (m_deletions)
            ++*m_deletions;
    }
    // The high four bits of the first byte give the frame type: 0x13 >> 4 is 1, a key frame, and
    // 0x23 >> 4 is 2, which is not. The size is tested first, so an empty payload never reads
    // data[0].
    bool isKeyFrame(SObject*, const uint8_t* data, int32_t size) override { return size > 0 && (data[0] >> 4) == 1; }
    // Null until the first showFrame(), which is how the fetch tests get a decoder without a
    // decoded frame.
    const YUVImage* getDecodedImage() override { return frame ? &frame->image : nullptr; }
    // Counts, then leaves the work to the base class. fetchCachedRow() converts through this
    // virtual call, so the counter tells a fresh conversion from a reused row. A call that fails
    // for want of a frame is counted too.
    bool fetchFrameRow(int32_t x16, int32_t y16, int32_t count, uint32_t* out) override
    {
        ++rowConversions;
        return VideoDecompressor::fetchFrameRow(x16, y16, count, out);
    }
    // Equal seeds give equal frames. The old frame is destroyed with its planes, so an image
    // pointer taken earlier is dead after this call. The cached rows must be forgotten as well:
    // their keys name a position, not a frame, and the same position would otherwise still return
    // the old frame's pixels.
    void showFrame(uint32_t seed)
    {
        frame = std::make_unique<TestFrame>(12, 6, seed);
        forgetCachedRows();
    }

    std::unique_ptr<TestFrame> frame;
    int32_t rowConversions = 0;

private:
    // Not owned; the counter has to outlive the source.
    int* m_deletions;
};

}  // namespace

TEST(VideoFactory, EveryCodecWithAKitHasADecoder)
{
    RecordingVideoPlayer services;
    for (const int32_t codec : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 15, 255}) {
        SCOPED_TRACE(codec);
        VideoDecompressor* decompressor = createVideoDecompressor(codec, nullptr, &services, &services);
        // The listed codecs belong to the decoder, not to the request: asking for 4 or for 5 gives
        // a decoder that lists 4 and then 5, so codec 5 also finds 4 at index 0. Index 2 is past
        // the end of both lists and gives -1.
        if (codec == 2 || codec == 4 || codec == 5) {
            ASSERT_NE(decompressor, nullptr);
            EXPECT_EQ(decompressor->codecId(0), codec == 2 ? 2 : 4);
            EXPECT_EQ(decompressor->codecId(1), codec == 2 ? -1 : 5);
            EXPECT_EQ(decompressor->codecId(2), -1);
            EXPECT_STREQ(decompressor->decoderName(), codec == 2 ? "H263 - Sorenson" : "VP6 - On2");
            // A new decompressor starts with a count of zero, so one addRef() and release() pair
            // is what deletes it.
            decompressor->addRef();
            decompressor->release();
            EXPECT_EQ(services.active, 0);
            continue;
        }
        // What remains here is -1, 0, 1, 7, 15 and 255, for which the factory returns null instead
        // of some default decoder.
        if (codec != 3 && codec != 6) {
            EXPECT_EQ(decompressor, nullptr);
            continue;
        }
        ASSERT_NE(decompressor, nullptr);
        EXPECT_EQ(services.active, 1) << "a new decompressor's video is active";
        EXPECT_EQ(decompressor->gate.state, VideoPlaybackGate::kPlaying);
        EXPECT_EQ(decompressor->owner, &services);
        EXPECT_EQ(decompressor->codecId(0), 3);
        EXPECT_EQ(decompressor->codecId(1), 6);
        EXPECT_EQ(decompressor->codecId(2), -1);
        EXPECT_STREQ(decompressor->decoderName(), "Software");
        // Nothing has been decoded yet, so there is no image, while flushing and discarding still
        // succeed with nothing queued.
        EXPECT_EQ(decompressor->getDecodedImage(), nullptr);
        EXPECT_TRUE(decompressor->flushFrames());
        EXPECT_TRUE(decompressor->discardFrames());
        EXPECT_EQ(decompressor->framesNeeded(), 0);
        EXPECT_FALSE(decompressor->needsMoreFrames(500));
        EXPECT_EQ(decompressor->configureH264(nullptr), nullptr);
        EXPECT_FALSE(decompressor->bitmapRefresh) << "screen video never takes the canvas path";
        EXPECT_TRUE(decompressor->canvasFailed);
        EXPECT_EQ(decompressor->takeFrameBitmap(nullptr), nullptr);
        decompressor->addRef();
        decompressor->release();
        EXPECT_EQ(services.active, 0) << "the last release reports the video inactive";
    }
}

TEST(VideoFactory, TheStreamKeepsADecoderThatListsTheCodec)
{
    RecordingVideoPlayer services;
    int owner = 0;
    VideoDecompressor* first = selectDecompressor(nullptr, 3, nullptr, &services, &owner);
    ASSERT_NE(first, nullptr);
    // Unlike the bare factory, the selection already takes the stream's count, so the caller has
    // one release() to make and no addRef().
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(selectDecompressor(first, 6, nullptr, &services, &owner), first) << "screen video 2 is a listed variant";
    // Keeping the decoder neither adds nor drops a count; a stream may ask again for each message
    // without leaking.
    EXPECT_EQ(first->refCount(), 1);
    // A codec it does not list: deactivated, owner cleared and dropped
    // (another holder keeps it alive to be looked at).
    first->addRef();
    EXPECT_EQ(selectDecompressor(first, 7, nullptr, &services, &owner), nullptr) << "codec 7 has no decoder";
    EXPECT_EQ(first->owner, nullptr);
    EXPECT_EQ(first->gate.state, VideoPlaybackGate::kInactive);
    // The count was 2, the stream's and the one added above. The selection gave up the stream's,
    // and the remaining one is released below.
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(services.active, 0);
    first->release();
    // A codec of another kit: the current decoder goes, a new one comes.
    VideoDecompressor* screen = selectDecompressor(nullptr, 3, nullptr, &services, &owner);
    // The screen pointer must not be used after this call: the selection drops its only count,
    // which deletes the old decoder before the new one is looked at.
    VideoDecompressor* vp6 = selectDecompressor(screen, 4, nullptr, &services, &owner);
    ASSERT_NE(vp6, nullptr);
    EXPECT_EQ(vp6->codecId(0), 4);
    EXPECT_EQ(vp6->owner, &owner);
    EXPECT_EQ(selectDecompressor(vp6, 5, nullptr, &services, &owner), vp6) << "VP6 with alpha is a listed variant";
    EXPECT_EQ(services.active, 1);
    vp6->release();
}

// The gate's states, step by step: what passes and what the player hears.
TEST(VideoGate, StatesAndWhatPasses)
{
    RecordingVideoPlayer services;
    int deletions = 0;
    auto* source = new FrameSource(&services, &deletions);
    source->addRef();
    VideoPlaybackGate& gate = source->gate;
    // Only the first byte matters to the source's isKeyFrame(): 0x13 is a key frame and 0x23 an
    // inter frame. The zeros just give the payload a length.
    const uint8_t key[] = {0x13, 0, 0, 0, 0};
    const uint8_t inter[] = {0x23, 0, 0, 0, 0};
    enum Step { kInactive, kActive, kDecoded, kNotDecoded, kResumeOn, kResumeOff };
    const struct {
        const char* name;
        Step step;
        int32_t state;
        int32_t active;
        bool interPasses;
        bool keyPasses;
    } kSteps[] = {
        {"a new gate plays", kActive, 1, 1, true, true},
        {"made inactive", kInactive, 2, 0, true, true},
        {"a failed decode changes nothing", kNotDecoded, 2, 0, true, true},
        {"one more frame decoded", kDecoded, 3, 0, false, false},
        {"key frames with the resume setting", kResumeOn, 3, 0, false, true},
        {"inactive again: no second report", kInactive, 2, 0, true, true},
        {"decoded again", kDecoded, 3, 0, false, true},
        {"resume setting off", kResumeOff, 3, 0, false, false},
        {"active again", kActive, 1, 1, true, true},
        {"active twice: no second report", kActive, 1, 1, true, true},
        {"a decode while playing", kDecoded, 1, 1, true, true},
    };
    // The rows are one sequence, not separate cases: each starts in the state the row before it
    // left. The resume row, for example, changes only the player's setting, so the state stays 3
    // while key frames go from refused to passed. Inserting or moving a row changes what the later
    // ones must expect.
    for (const auto& row : kSteps) {
        SCOPED_TRACE(row.name);
        switch (row.step) {
        case kInactive: gate.setActive(false); break;
        case kActive: gate.setActive(true); break;
        case kDecoded: gate.noteDecoded(1); break;
        case kNotDecoded: gate.noteDecoded(0); break;
        case kResumeOn: services.resume = true; break;
        case kResumeOff: services.resume = false; break;
        }
        EXPECT_EQ(gate.state, row.state);
        EXPECT_EQ(services.active, row.active);
        // Asking must not move the gate, since the next row builds on the state checked just
        // above.
        EXPECT_EQ(gate.canDecodeFrame(nullptr, inter, 5), row.interPasses);
        EXPECT_EQ(gate.canDecodeFrame(nullptr, key, 5), row.keyPasses);
    }
    // Going from state 3 back to 2 is not reported, because the player already heard that the
    // video is inactive. Only crossing between state 1 and the other two is.
    EXPECT_EQ(services.reports, 3) << "created, made inactive once, made active once";
    source->release();
    EXPECT_EQ(deletions, 1);
    // The gate was playing at the end of the table, so this last change to inactive comes from the
    // deletion.
    EXPECT_EQ(services.active, 0);
}

TEST(VideoGate, MessagesAfterTheDecodedFrame)
{
    RecordingVideoPlayer services;
    FrameSource source(&services, nullptr);
    const struct {
        const char* name;
        std::vector<uint8_t> payload;
        // Counts only for the state after the decoded frame and with the resume setting on. When
        // the low four bits of the first byte are 7, a second byte other than 1 passes even
        // without a key frame: 0x27 0x02 passes, 0x27 0x01 does not, and 0x27 alone has no second
        // byte to judge.
        bool passesWithResume;
    } kRows[] = {
        {"key frame", {0x13, 1, 2}, true},
        {"inter frame", {0x23, 1, 2}, false},
        {"AVC sequence header", {0x17, 0x00, 0, 0}, true},
        {"AVC end of sequence", {0x27, 0x02}, true},
        {"AVC byte 1 of 255", {0x27, 0xFF, 0}, true},
        {"AVC frame", {0x27, 0x01, 0}, false},
        {"AVC byte alone", {0x27}, false},
        {"empty payload", {}, false},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        WKMessage* message = WKMessage::create(uint32_t(row.payload.size()));
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!row.payload.empty())
            std::memcpy(message->data(), row.payload.data(), row.payload.size());
        message->setDataSize(uint32_t(row.payload.size()));
        // The state is written directly instead of through setActive() and noteDecoded(), so each
        // payload meets all three states whatever the row before it did.
        source.gate.state = VideoPlaybackGate::kPlaying;
        EXPECT_TRUE(source.gate.canDecodeMessage(message));
        source.gate.state = VideoPlaybackGate::kInactive;
        EXPECT_TRUE(source.gate.canDecodeMessage(message));
        source.gate.state = VideoPlaybackGate::kInactiveDecoded;
        services.resume = false;
        EXPECT_FALSE(source.gate.canDecodeMessage(message));
        services.resume = true;
        EXPECT_EQ(source.gate.canDecodeMessage(message), row.passesWithResume);
        // The gate lets through more than key frames: the end of sequence, 0x27 0x02, passes above
        // but is no key frame here, as 0x27 >> 4 is 2. The size test comes first so that the empty
        // row does not index its payload.
        EXPECT_EQ(VideoDecompressor::isKeyFrameMessage(message), row.payload.size() > 0 && row.payload[0] >> 4 == 1);
        deleteMessage(message);
    }
    source.gate.state = VideoPlaybackGate::kPlaying;
}

class VideoBitmap : public VideoTest {};

TEST_F(VideoBitmap, FrameSizesDirectBitmapsAndRotatedNodes)
{
    const struct {
        const char* name;
        int32_t width, height;
        // useDirect is a wish. A direct bitmap comes out only for an opaque frame on a node that
        // is not rotated; with alpha or rotation the same request ends in kArgb32 pixels. The size
        // limit is 32766 a side for both, but at four bytes a pixel 32766 x 32766 needs
        // 4,294,443,024 bytes, so that size works only as a direct bitmap, which allocates
        // nothing.
        bool useDirect, hasAlpha, rotated;
        bool shown;
        int32_t kind;  // -1: no pixels and no direct bitmap
    } kRows[] = {
        {"pixel frame", 8, 6, false, false, false, true, kArgb32},
        {"direct frame", 8, 6, true, false, false, true, kVideoFrame},
        {"direct frame with alpha", 8, 6, true, true, false, true, kArgb32},
        {"direct frame on a rotated node", 8, 6, true, false, true, true, kArgb32},
        {"largest direct frame", 32766, 32766, true, false, false, true, kVideoFrame},
        {"largest pixel frame: 4 GB refused", 32766, 32766, false, false, false, false, -1},
        {"one column too wide", 32767, 6, true, false, false, false, -1},
        {"one row too tall", 8, 32767, false, false, false, false, -1},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode(false);
        if (row.rotated) {
            MATRIX m = node->matrix;
            // A non-zero b term is enough to make the node count as rotated.
            m._fixed.b = 0x8000;
            node->matrix = m;
        }
        auto* source = new FrameSource(&services, nullptr);
        source->addRef();  // the node's count (the test player only records it)
        // Every row starts from an earlier frame's pixels.
        ASSERT_TRUE(source->updateFrameBitmap(node, 4, 4, false, false));
        SBitmapCore* bitmap = bitmapOf(node);
        ASSERT_NE(bitmap->pixels, nullptr);
        EXPECT_EQ(source->updateFrameBitmap(node, row.width, row.height, row.useDirect, row.hasAlpha), row.shown);
        // A refused size must not leave the earlier 4 x 4 frame on show, so its pixels have to be
        // gone.
        if (row.kind < 0) {
            EXPECT_EQ(bitmap->pixels, nullptr) << "the bitmap's pixels are freed";
        } else {
            EXPECT_EQ(bitmap->kind, row.kind);
            EXPECT_EQ(bitmap->m_width, row.width);
            EXPECT_EQ(bitmap->m_height, row.height);
            EXPECT_EQ(bitmap->hasAlpha != 0, row.hasAlpha);
            EXPECT_EQ(bitmap->videoDecompressor, source) << "the bitmap shows the decompressor's frames";
            if (row.kind == kArgb32) {
                ASSERT_NE(bitmap->pixels, nullptr);
                const std::vector<uint8_t> zero(size_t(bitmap->bufferBytes()), 0);
                EXPECT_EQ(std::memcmp(bitmap->pixels, zero.data(), zero.size()), 0) << "cleared to 0";
                // The same frame again keeps the bitmap as it is.
                uint8_t* pixels = bitmap->pixels;
                // The mark shows that the second call neither cleared nor replaced the buffer.
                // Comparing pointers alone would not do, since a freed block can be handed out
                // again at the same address.
                pixels[0] = 0x5A;
                EXPECT_TRUE(source->updateFrameBitmap(node, row.width, row.height, row.useDirect, row.hasAlpha));
                EXPECT_EQ(bitmap->pixels, pixels);
                EXPECT_EQ(pixels[0], 0x5A);
            } else {
                EXPECT_EQ(bitmap->pixels, nullptr) << "a direct bitmap has no pixels";
            }
        }
        source->release();
        bitmap->releasePixels(true);
    }
}

TEST_F(VideoBitmap, TheBitmapsLastReleaseDeletesTheDecompressor)
{
    int deletions = 0;
    SObject* node = videoNode(false);
    auto* source = new FrameSource(&services, &deletions);
    source->addRef();  // the stream's count
    ASSERT_TRUE(source->updateFrameBitmap(node, 6, 4, true, false));
    // One count is the stream's and the other was taken by the bitmap when it began to show the
    // frames. That second count keeps the decompressor alive, and its video active, after the
    // stream's release.
    EXPECT_EQ(source->refCount(), 2);
    source->release();  // the stream lets go
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(services.active, 1);
    bitmapOf(node)->releasePixels(false);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(services.active, 0) << "the video is reported inactive";
}

namespace {

// A GPU display context that records the canvases asked of it and refuses them.
class RefusingGpuContext final : public DisplayContext {
public:
    RefusingGpuContext() : DisplayContext(nullptr) {}
    Canvas* renderTarget() override { return nullptr; }
    int32_t contextKind() const override { return kind; }
    bool resize(const Size&, const Size&) override { return true; }
    void invalidateRect(int32_t, int32_t, int32_t, int32_t) override {}
    void present(int32_t) override {}
    // Each request is kept as one line of text, such as "16x8 format 7 flags 4096", so a test can
    // compare all four arguments at once. Null is the refusal.
    Canvas* createCanvas(int32_t width, int32_t height, int32_t format, uint32_t flags) override
    {
        requests.push_back(std::to_string(width) + "x" + std::to_string(height) + " format " + std::to_string(format) +
                           " flags " + std::to_string(flags));
        return nullptr;
    }
    // 2 makes the decompressor treat this as a GPU context; the test sets 0 for a software one.
    int32_t kind = 2;
    std::vector<std::string> requests;
};

}  // namespace

TEST_F(VideoBitmap, ARefusedCanvasSwitchesToSoftwareForGood)
{
    RefusingGpuContext context;
    DisplayContext* previous = list->displayContext;
    // The context lives on this test's stack, so the list gets its previous one back at the end.
    list->displayContext = &context;
    for (const bool hasAlpha : {false, true}) {
        SCOPED_TRACE(hasAlpha ? "with alpha" : "without alpha");
        context.requests.clear();
        SObject* node = videoNode(true);
        auto* source = new FrameSource(&services, nullptr);
        source->addRef();  // the node's count (the test player only records it)
        EXPECT_TRUE(source->bitmapRefresh);
        EXPECT_TRUE(source->updateFrameBitmap(node, 16, 8, true, hasAlpha));
        ASSERT_EQ(context.requests.size(), 1u);
        // Alpha adds a single flag bit: 4096 + 32768 = 36864.
        EXPECT_EQ(context.requests[0], hasAlpha ? "16x8 format 7 flags 36864" : "16x8 format 7 flags 4096");
        EXPECT_FALSE(source->bitmapRefresh);
        EXPECT_TRUE(source->canvasDeclined);
        EXPECT_TRUE(source->canvasFailed);
        EXPECT_EQ(source->frameCanvas, nullptr);
        // The refusal does not cost the frame: the same call falls back to software and chooses as
        // it does without a GPU, a direct bitmap when opaque and pixels when there is alpha.
        EXPECT_EQ(bitmapOf(node)->kind, hasAlpha ? kArgb32 : kVideoFrame);
        EXPECT_EQ(source->takeFrameBitmap(node), nullptr);
        // Never asked again, also after the renderer let the frame go.
        source->releaseFrameBitmap();
        EXPECT_TRUE(source->updateFrameBitmap(node, 32, 8, true, hasAlpha));
        EXPECT_EQ(context.requests.size(), 1u);
        EXPECT_EQ(bitmapOf(node)->m_width, 32);
        source->release();
        bitmapOf(node)->releasePixels(true);
    }
    // A software context is never asked; without a failure the canvas is
    // taken again after a dirty mark.
    context.kind = 0;
    context.requests.clear();
    SObject* node = videoNode(true);
    auto* source = new FrameSource(&services, nullptr);
    source->addRef();  // the node's count (the test player only records it)
    EXPECT_TRUE(source->updateFrameBitmap(node, 16, 8, true, false));
    EXPECT_TRUE(context.requests.empty());
    EXPECT_EQ(bitmapOf(node)->kind, kVideoFrame);
    source->markFrameDirty(node);
    EXPECT_TRUE(source->canvasDeclined);
    // The call returns nothing, yet it uses up the dirty mark, as the next check shows.
    EXPECT_EQ(source->takeFrameBitmap(node), nullptr) << "no canvas exists";
    EXPECT_FALSE(source->canvasDeclined);
    // No context here ever hands out a canvas, so one is planted by hand. bitmapRefresh is cleared
    // with it, so that finding it set afterwards proves that releaseFrameBitmap() did it.
    source->frameCanvas = new Canvas();
    source->bitmapRefresh = 0;
    source->releaseFrameBitmap();
    EXPECT_EQ(source->frameCanvas, nullptr);
    EXPECT_TRUE(source->bitmapRefresh);
    source->release();
    bitmapOf(node)->releasePixels(true);
    list->displayContext = previous;
}

TEST(VideoLargeFrame, MoreThanATenthOverTheStage)
{
    RecordingVideoPlayer services;
    services.width = 100;
    services.height = 100;
    FrameSource source(&services, nullptr);
    EXPECT_TRUE(source.largeFrame) << "set until a frame says otherwise";
    const struct {
        int32_t width, height;
        // The area is what counts, not the sides. The stage has 10,000 pixels and a tenth more is
        // 11,000: 110 x 100 is exactly that and not large, 111 x 100 = 11,100 is, and so is a
        // single column of 11,001.
        bool large;
    } kRows[] = {{100, 100, false}, {110, 100, false}, {111, 100, true}, {1, 11001, true}, {0, 0, false}};
    for (const auto& row : kRows) {
        EXPECT_EQ(source.setLargeFrame(row.width, row.height), row.large) << row.width << "x" << row.height;
        EXPECT_EQ(source.largeFrame != 0, row.large);
    }
    // The area, 1,073,610,756, still fits in 32 signed bits, but ten times as much does not, so
    // scaling it for the comparison needs wider numbers.
    services.width = 32766;
    services.height = 32766;
    EXPECT_FALSE(source.setLargeFrame(32766, 32766)) << "no 32-bit overflow";
}

TEST(VideoFetch, FetchesConvertTheDecodedFrame)
{
    RecordingVideoPlayer services;
    FrameSource source(&services, nullptr);
    // The fill values make any write visible when a fetch fails.
    uint32_t pixel = 0x77777777u;
    uint16_t pixel16 = 0x7777;
    std::vector<uint32_t> row(4, 0x77777777u);
    std::vector<uint16_t> row16(4, 0x7777);
    EXPECT_FALSE(source.fetchFrameData(0, 0, &pixel));
    EXPECT_FALSE(source.fetchFrameRow(0, 0, 4, row.data()));
    EXPECT_FALSE(source.fetchFramePixel16(0, 0, &pixel16, false));
    EXPECT_FALSE(source.fetchFrameRow16(0, 0, 4, row16.data(), true));
    EXPECT_EQ(source.fetchCachedRow(0, 0, 0, 4), nullptr);
    EXPECT_EQ(pixel, 0x77777777u) << "without a frame nothing is written";
    EXPECT_EQ(pixel16, 0x7777);
    EXPECT_EQ(row, std::vector<uint32_t>(4, 0x77777777u));

    source.showFrame(5);
    const YUVImage* image = &source.frame->image;
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 12; ++x) {
            // The expected values come straight from YUVImage, so this checks that the fetches
            // pass on the right position, count and format, not the colour arithmetic itself.
            uint32_t want = 0;
            YUVImage::getPixelARGB(image, x, y, &want);
            ASSERT_TRUE(source.fetchFrameData(x, y, &pixel));
            ASSERT_EQ(pixel, want);
            for (const bool flag : {false, true}) {
                uint16_t want16 = 0;
                // The flag selects format 5 when true and 4 when false.
                YUVImage::getPixel16(image, x, y, &want16, flag ? 5 : 4);
                ASSERT_TRUE(source.fetchFramePixel16(x, y, &pixel16, flag));
                ASSERT_EQ(pixel16, want16);
            }
        }
        std::vector<uint32_t> want(12);
        // Row fetches take 16.16 fixed-point positions, hence y << 16, while the single-pixel
        // fetches above take whole pixels.
        YUVImage::getRowARGB(image, 0, y << 16, 12, want.data());
        std::vector<uint32_t> got(12);
        ASSERT_TRUE(source.fetchFrameRow(0, y << 16, 12, got.data()));
        EXPECT_EQ(got, want);
        std::vector<uint16_t> want16(12), got16(12);
        YUVImage::getRow16(image, 0, y << 16, 12, want16.data(), 5);
        ASSERT_TRUE(source.fetchFrameRow16(0, y << 16, 12, got16.data(), true));
        EXPECT_EQ(got16, want16);
    }
}

TEST(VideoScratchRows, PerThreadSlotsAndTheirKeys)
{
    RecordingVideoPlayer services;
    FrameSource source(&services, nullptr);
    // Thread indices -1 (the main thread) to 14 own slots 0 to 15.
    EXPECT_EQ(source.getScratchRow(16, -2), nullptr);
    EXPECT_EQ(source.getScratchRow(16, 15), nullptr);
    for (int32_t thread = -1; thread <= 14; ++thread) {
        void* row = source.getScratchRow(64, thread);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(source.getScratchRow(32, thread), row) << "a smaller request reuses the row";
        // The recorded size stays at the larger 64, so going back to the longer row needs no new
        // buffer either. A thread's slot is its index plus one.
        EXPECT_EQ(source.scratchSizes[thread + 1], 64);
    }
    const uint32_t key = 0x00050003u;
    const struct {
        const char* name;
        uint32_t key;
        int32_t count;
        // The expected answer of isRowCached(), which is true when the caller has to convert. The
        // same call also records the run as cached, so the steps depend on their order: the first
        // stores 10 pixels, which covers 10 and then 4, but not 11.
        bool convert;
    } kSteps[] = {
        {"first use converts", key, 10, true},
        {"same run is cached", key, 10, false},
        {"a shorter run is cached", key, 4, false},
        {"a longer run converts", key, 11, true},
        {"another row converts", key + 1, 4, true},
        {"the no-key value always converts", 0xFFFFFFFFu, 1, true},
        {"and is never cached", 0xFFFFFFFFu, 1, true},
    };
    for (const auto& step : kSteps)
        EXPECT_EQ(source.isRowCached(step.key, step.count, 3), step.convert) << step.name;
    EXPECT_TRUE(source.isRowCached(key, 1, 4)) << "slots do not share keys";
    // Growing a row forgets what it cached.
    EXPECT_TRUE(source.isRowCached(key, 10, 5));
    EXPECT_FALSE(source.isRowCached(key, 10, 5));
    // The grown buffer no longer holds the converted pixels, so a key that survived would pass off
    // its contents as the old row.
    source.getScratchRow(4096, 5);
    EXPECT_TRUE(source.isRowCached(key, 10, 5));
}

TEST(VideoScratchRows, CachedRowsAreConvertedOncePerFrame)
{
    RecordingVideoPlayer services;
    FrameSource source(&services, nullptr);
    source.showFrame(1);
    // In 16.16 this is column 3.25 and row 2.5, so the run starts at column 3 of row 2 and its six
    // pixels end at column 8, inside the 12-pixel frame.
    const int32_t u = 3 << 16 | 0x4000, v = 2 << 16 | 0x8000;
    const uint32_t* row = source.fetchCachedRow(1, u, v, 6);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(source.rowConversions, 1);
    std::vector<uint32_t> want(6);
    YUVImage::getRowARGB(source.getDecodedImage(), 3 << 16, v, 6, want.data());
    EXPECT_EQ(std::vector<uint32_t>(row, row + 6), want) << "whole pixels from the run's first column";
    // Column 3.375 and a row just past 2.5 still fall on the same whole pixel, and five pixels fit
    // in the six converted, so the same buffer comes back untouched.
    EXPECT_EQ(source.fetchCachedRow(1, u + 0x2000, v + 0x100, 5), row);
    EXPECT_EQ(source.rowConversions, 1) << "the same source row is not converted again";
    EXPECT_NE(source.fetchCachedRow(2, u, v, 6), nullptr);
    EXPECT_EQ(source.rowConversions, 2) << "another thread's slot converts its own";
    source.showFrame(2);
    // The slot's buffer is reused, so what the earlier row pointer showed must not be relied on
    // after this call.
    const uint32_t* again = source.fetchCachedRow(1, u, v, 6);
    EXPECT_EQ(source.rowConversions, 3) << "a new frame is converted again";
    YUVImage::getRowARGB(source.getDecodedImage(), 3 << 16, v, 6, want.data());
    EXPECT_EQ(std::vector<uint32_t>(again, again + 6), want);
    EXPECT_EQ(source.fetchCachedRow(16, u, v, 6), nullptr) << "no slot 16";
}
