// The Sorenson H.263 adapters: ffmpeg's flv clips decoded into node bitmaps
// against libavcodec's own decode of the same tags, size changes, the
// decoder's edge rows, hostile frames, and the camera encoder's messages,
// key frames, rate control and size limits.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "media/streams/video/BandwidthMeter.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/SorensonVideoDecompressor.h"
#include "media/streams/video/VideoDecompressorFactory.h"
#include "media/streams/video/kits/H263Kit.h"
#include "player/foundation/platform/WKMessage.h"
#include "render/software/BitmapKinds.h"
#include "tests/media/streams/video/KitReference.h"
#include "tests/media/streams/video/TestFrames.h"
#include "tests/media/streams/video/VideoTest.h"
#include "tests/support/timing/ThreadCpuTime.h"

using namespace videotest;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the payload into a new message that the caller owns and has to delete. The payload keeps
// its leading tag byte, because decompressMessage reads the frame type from it.
WKMessage* videoMessage(const uint8_t* payload, size_t size, uint32_t timestamp = 0)
{
    WKMessage* message = WKMessage::create(uint32_t(size));
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size)
        std::memcpy(message->data(), payload, size);
    message->setDataSize(uint32_t(size));
    message->setType(WKMessage::kTypeVideo);
    message->setTimestamp(timestamp);
    return message;
}

// A Sorenson picture header with explicit 16-bit sides, then filler bytes.
Bytes customHeader(int32_t width, int32_t height, int32_t pictureType, size_t filler)
{
    // Only the low count bits are still pending. Bits already written out stay above them and are
    // cut off by the uint8_t cast in flush.
    uint64_t bits = 0;
    int32_t count = 0;
    // Values are OR-ed in without a mask, so each must fit its n bits: sides from 0 to 65535 and
    // picture types from 0 to 3. A negative or larger value would overwrite the fields before it.
    auto put = [&](uint64_t value, int32_t n) {
        bits = bits << n | value;
        count += n;
    };
    put(1, 17);  // start code
    put(0, 5);   // version
    put(0, 8);   // temporal reference
    put(1, 3);   // 16-bit sides follow
    Bytes out;
    auto flush = [&]() {
        while (count >= 8) {
            out.push_back(uint8_t(bits >> (count - 8)));
            count -= 8;
        }
    };
    // The four fields above make 33 bits, so this writes the bytes 00 00 80 00 and leaves one bit,
    // the 1 that ends the size code. The width therefore starts one bit into the fifth byte.
    flush();
    put(uint64_t(width), 16);
    flush();
    put(uint64_t(height), 16);
    put(uint64_t(pictureType), 2);
    // Pads to a whole byte, since flush writes only full ones. Here 1 + 16 + 2 = 19 bits are
    // pending, 19 % 8 is 3, and 5 zero bits bring the count to 24. The header is 9 bytes in all.
    put(0, 8 - (count % 8 == 0 ? 8 : count % 8));
    flush();
    out.resize(out.size() + filler, 0);
    return out;
}

// The two clips are encoded once and shared by the whole suite, so tests must copy a payload
// before changing it. Decoders belong to a single test: decoder() makes them and TearDown releases
// them.
class SorensonVideo : public VideoTest {
protected:
    static void SetUpTestSuite()
    {
        // The clips stay empty here, and SetUp then skips each test.
        if (!ffmpegAvailable())
            return;
        large = encodeTestPattern(640, 480, 30, 10, "flv");
        small = encodeTestPattern(320, 240, 30, 2, "flv");
    }
    static void TearDownTestSuite()
    {
        large.clear();
        small.clear();
    }
    void SetUp() override
    {
        VideoTest::SetUp();
        if (!ffmpegAvailable())
            GTEST_SKIP() << "ffmpeg is not installed: the clips cannot be encoded";
        // 30 frames a second for 10 seconds. The tests index into the clips without further
        // checks, so a short clip has to stop them here.
        ASSERT_EQ(large.size(), 300u) << "ffmpeg's 640 x 480 clip";
        ASSERT_EQ(small.size(), 60u) << "ffmpeg's 320 x 240 clip";
    }
    // Runs after a skipped SetUp as well, when held is simply empty. The decoders were built with
    // a pointer to services, so they are released before the base class tears down.
    void TearDown() override
    {
        for (VideoDecompressor* d : held)
            d->release();
        held.clear();
        VideoTest::TearDown();
    }
    // Returns a borrowed pointer: the reference taken here belongs to held and is dropped in
    // TearDown. With a null node the decoder works without a bitmap, and its picture is read
    // through getDecodedImage or the row calls.
    SorensonVideoDecompressor* decoder(SObject* node)
    {
        auto* made = new SorensonVideoDecompressor(node, &services, nullptr);
        made->addRef();
        held.push_back(made);
        if (node)
            node->setVideoDecompressor(made);
        return made;
    }
    // Takes the message route with the whole payload, tag byte included. Tests that call
    // decompressBuffer pass the frame without that byte. The message is deleted once the call
    // returns.
    bool decodeTag(SorensonVideoDecompressor* d, SObject* node, const FlvTag& tag, bool useDirect = false)
    {
        WKMessage* message = videoMessage(tag.payload.data(), tag.payload.size(), tag.timestamp);
        const bool shown = d->decompressMessage(node, message, useDirect, false);
        delete message;
        return shown;
    }
    // The decoder's frame and the node's pixel bitmap against libavcodec's picture.
    void expectPicture(SorensonVideoDecompressor* d, SObject* node, const ReferencePicture& want, bool everyPixel)
    {
        // The ASSERT macros leave only this function, so a mismatch is recorded as a failure but
        // the calling test carries on with its next tag.
        const YUVImage* image = d->getDecodedImage();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width, want.width);
        ASSERT_EQ(image->height, want.height);
        // Rows are compared one at a time because the image's stride may be wider than the
        // picture, while the reference planes are packed.
        for (int32_t row = 0; row < want.height; ++row) {
            ASSERT_EQ(std::memcmp(image->planes[YUVImage::kY] + ptrdiff_t(row) * image->yStride,
                                  want.y.data() + size_t(row) * want.width, size_t(want.width)),
                      0)
                << "luma row " << row;
            // Chroma has half the rows, so it is checked on even luma rows only. Both directions
            // round up: a height of 5 visits luma rows 0, 2 and 4, which are chroma rows 0, 1 and
            // 2.
            if (row % 2 == 0) {
                const int32_t cw = (want.width + 1) / 2;
                ASSERT_EQ(std::memcmp(image->planes[YUVImage::kU] + ptrdiff_t(row / 2) * image->uvStride,
                                      want.u.data() + size_t(row / 2) * cw, size_t(cw)),
                          0);
                ASSERT_EQ(std::memcmp(image->planes[YUVImage::kV] + ptrdiff_t(row / 2) * image->uvStride,
                                      want.v.data() + size_t(row / 2) * cw, size_t(cw)),
                          0);
            }
        }
        if (!node)
            return;
        SBitmapCore* bitmap = bitmapOf(node);
        ASSERT_EQ(bitmap->kind, kArgb32);
        ASSERT_EQ(bitmap->m_width, want.width);
        ASSERT_EQ(bitmap->m_height, want.height);
        // Converting each pixel is the slow part, 307,200 of them at 640 x 480, so callers ask for
        // it on selected frames only.
        if (!everyPixel)
            return;
        for (int32_t row = 0; row < want.height; ++row) {
            const auto* line = reinterpret_cast<const uint32_t*>(bitmap->pixels + ptrdiff_t(row) * bitmap->rowBytes);
            for (int32_t x = 0; x < want.width; ++x)
                ASSERT_EQ(line[x], colour.argb(want.lumaAt(x, row), want.uAt(x, row), want.vAt(x, row)))
                    << x << "," << row;
        }
    }

    static std::vector<FlvTag> large;
    static std::vector<FlvTag> small;
    // Holds one reference for each decoder made by the running test.
    std::vector<VideoDecompressor*> held;
    const ReferenceColour colour {0, false};
};

std::vector<FlvTag> SorensonVideo::large;
std::vector<FlvTag> SorensonVideo::small;

// Both decoders get each tag in order, because an inter frame is built on the picture before it.
// One skipped tag would make the later pictures differ.
TEST_F(SorensonVideo, EveryTagOfTheClipEqualsLibavcodecsPicture)
{
    SObject* node = videoNode();
    SorensonVideoDecompressor* d = decoder(node);
    ReferenceDecoder reference(AV_CODEC_ID_FLV1);
    for (size_t i = 0; i < large.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tag " << i);
        const FlvTag& tag = large[i];
        ASSERT_TRUE(decodeTag(d, node, tag));
        ReferencePicture want;
        // The first payload byte is the FLV video tag header, with the frame type in the high
        // nibble and the codec in the low one. The H.263 bitstream starts after it.
        ASSERT_TRUE(reference.decode(tag.payload.data() + 1, tag.payload.size() - 1, &want));
        // The planes are compared for each tag, the bitmap's pixels for tags 0, 10, 20 up to 290
        // and for the last one, 299.
        expectPicture(d, node, want, i % 10 == 0 || i == large.size() - 1);
        // isKeyFrame gets only the bitstream, so its answer must come from the picture header. It
        // is held against the tag byte, where frame type 1 is a key frame.
        EXPECT_EQ(d->isKeyFrame(node, tag.payload.data() + 1, int32_t(tag.payload.size() - 1)),
                  (tag.payload[0] >> 4) == 1);
    }
    EXPECT_EQ(d->presentedFrames, int32_t(large.size()));
}

TEST_F(SorensonVideo, SizeChangesRecreateTheDecoderWithoutLosingAFrame)
{
    // 640 x 480 then 320 x 240 appended, and 320 x 240 then 640 x 480.
    for (const bool largeFirst : {true, false}) {
        SCOPED_TRACE(largeFirst ? "shrinking" : "growing");
        SObject* node = videoNode();
        SorensonVideoDecompressor* d = decoder(node);
        ReferenceDecoder first(AV_CODEC_ID_FLV1);
        // Each clip is a stream of its own and needs its own reference decoder. The decompressor
        // under test gets both clips through one object.
        ReferenceDecoder second(AV_CODEC_ID_FLV1);
        const std::vector<FlvTag>& a = largeFirst ? large : small;
        const std::vector<FlvTag>& b = largeFirst ? small : large;
        // 45 tags from either clip, since both are longer than that. The loop then takes 20 tags
        // of the other clip, 65 in all.
        const size_t firstCount = std::min<size_t>(a.size(), 45);
        int32_t shown = 0;
        for (size_t i = 0; i < firstCount + 20; ++i) {
            const bool inFirst = i < firstCount;
            const FlvTag& tag = inFirst ? a[i] : b[i - firstCount];
            ReferencePicture want;
            ASSERT_TRUE((inFirst ? first : second).decode(tag.payload.data() + 1, tag.payload.size() - 1, &want));
            // Read before the decode, so that the pointer can be compared across one frame.
            H263Decoder* before = d->kitDecoder;
            ASSERT_TRUE(decodeTag(d, node, tag)) << "tag " << i;
            ++shown;
            if (i == firstCount) {
                // Only checked for presence: a new decoder may be placed at the address of the old
                // one, so comparing the pointers would prove nothing at the size change.
                EXPECT_NE(d->kitDecoder, nullptr);
            } else if (i > 0) {
                EXPECT_EQ(d->kitDecoder, before) << "the decoder is kept while the size holds";
            }
            // Pixels are compared in full on the first frame of the new size and on the last
            // frame.
            expectPicture(d, node, want, i == firstCount || i == firstCount + 19);
        }
        EXPECT_EQ(d->presentedFrames, shown);
    }
}

TEST_F(SorensonVideo, DecoderEdgeRows)
{
    // The first tag has to be a key frame, because each case below decodes it with a new decoder
    // that has no earlier picture.
    const FlvTag& key = small[0];
    ASSERT_EQ(key.payload[0] >> 4, 1);
    // The frame-type nibble: 0 is not decoded, any other is handed on.
    for (int32_t nibble = 0; nibble < 16; ++nibble) {
        SCOPED_TRACE(testing::Message() << "nibble " << nibble);
        SObject* node = videoNode();
        SorensonVideoDecompressor* d = decoder(node);
        Bytes payload = key.payload;
        // Only the tag byte changes and the bitstream stays a key frame, so the result depends on
        // the nibble alone. Nibble 1 gives 0x12 and nibble 15 gives 0xF2.
        payload[0] = uint8_t(nibble << 4 | 2);
        WKMessage* message = videoMessage(payload.data(), payload.size());
        EXPECT_EQ(d->decompressMessage(node, message, false, false), nibble != 0);
        EXPECT_EQ(d->presentedFrames, nibble != 0 ? 1 : 0);
        delete message;
    }

    // A refused frame with decoderRemains set must leave both the decoder and the bitmap as they
    // were. Without it, kitDecoder must be null afterwards.
    struct Row {
        const char* name;
        Bytes frame;
        bool decoderRemains;
    };
    Bytes noStartCode = Bytes(key.payload.begin() + 1, key.payload.end());
    // The start code is 16 zeros and a one, so its last bit is the top bit of the third byte.
    // Flipping that bit clears it.
    noStartCode[2] ^= 0x80;
    Bytes badVersion = Bytes(key.payload.begin() + 1, key.payload.end());
    // After the start code's last bit this byte holds the five version bits, mask 0x7C, and then
    // two bits of the temporal reference. 0x78 sets the upper four version bits, which makes the
    // version 30 or 31.
    badVersion[2] |= 0x78;  // version bits 5 and above
    // The cut header keeps 3 bytes, 24 bits, while the size code starts after 30. The custom
    // headers are well formed, so those rows are refused for their sides alone: too large a side
    // costs the decoder, a zero side does not.
    const Row rows[] = {
        {"empty", {}, true},
        {"one byte", {0x00}, true},
        {"start code broken", noStartCode, true},
        {"version 2 and above", badVersion, true},
        {"header cut before the size", Bytes(key.payload.begin() + 1, key.payload.begin() + 4), true},
        {"wider than 32,766", customHeader(32767, 16, 0, 64), false},
        {"taller than 32,766", customHeader(16, 40000, 0, 64), false},
        {"side zero", customHeader(0, 16, 0, 64), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SObject* node = videoNode();
        SorensonVideoDecompressor* d = decoder(node);
        // A good key frame comes first, so there is a decoder to lose and a picture that must
        // survive the bad frame.
        ASSERT_TRUE(d->decompressBuffer(node, key.payload.data() + 1, int32_t(key.payload.size() - 1)));
        SBitmapCore* bitmap = bitmapOf(node);
        const Bytes before(bitmap->pixels, bitmap->pixels + bitmap->bufferBytes());
        EXPECT_FALSE(d->decompressBuffer(node, row.frame.data(), int32_t(row.frame.size())));
        EXPECT_EQ(d->kitDecoder != nullptr, row.decoderRemains);
        if (row.decoderRemains) {
            ASSERT_NE(bitmap->pixels, nullptr);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), bitmap->pixels)) << "the previous picture stays";
        }
        // Without a decoder every later frame is refused too.
        EXPECT_EQ(d->decompressBuffer(node, key.payload.data() + 1, int32_t(key.payload.size() - 1)),
                  row.decoderRemains);
    }
}

// Only the large clip leaves a kVideoFrame bitmap, the small one is converted to kArgb32.
// fetchFrameData has to give the same colours in both cases.
TEST_F(SorensonVideo, LargeFramesOfferedDirectAreFetchedFromTheDecodedFrame)
{
    // The stage is 550 x 400: 640 x 480 is a large frame, 320 x 240 is not.
    for (const std::vector<FlvTag>* clip : {&large, &small}) {
        const FlvTag& key = (*clip)[0];
        SObject* node = videoNode();
        SorensonVideoDecompressor* d = decoder(node);
        ASSERT_TRUE(d->decompressBuffer(node, key.payload.data() + 1, int32_t(key.payload.size() - 1)));
        ReferenceDecoder reference(AV_CODEC_ID_FLV1);
        ReferencePicture want;
        ASSERT_TRUE(reference.decode(key.payload.data() + 1, key.payload.size() - 1, &want));
        const bool isLarge = want.width == 640;
        EXPECT_EQ(d->largeFrame != 0, isLarge);
        EXPECT_EQ(bitmapOf(node)->kind, isLarge ? kVideoFrame : kArgb32);
        // Samples a grid instead of the full picture. The steps 7 and 5 are odd, so even and odd
        // rows and columns are both hit and each position inside a chroma pair is covered.
        for (int32_t y = 0; y < want.height; y += 7) {
            for (int32_t x = 0; x < want.width; x += 5) {
                uint32_t got = 0;
                ASSERT_TRUE(d->fetchFrameData(x, y, &got));
                ASSERT_EQ(got, colour.argb(want.lumaAt(x, y), want.uAt(x, y), want.vAt(x, y))) << x << "," << y;
            }
        }
    }
}

TEST_F(SorensonVideo, APainterNeverGetsTheRowItCachedFromTheFrameBefore)
{
    SorensonVideoDecompressor* d = decoder(nullptr);
    const FlvTag& first = small[0];
    const FlvTag& later = small[small.size() / 2];
    ASSERT_TRUE(d->decompressBuffer(nullptr, first.payload.data() + 1, int32_t(first.payload.size() - 1)));
    // 120 << 16 is row 120 with 16 fraction bits, the middle of the 240 rows. The second fetch
    // below repeats these arguments exactly, so a cache that ignored the new frame would answer
    // with the old row.
    const uint32_t* cached = d->fetchCachedRow(1, 0, 120 << 16, 320);
    // Copied, because the returned pointer refers to the decoder's own row storage, which a later
    // fetch may overwrite.
    const std::vector<uint32_t> before(cached, cached + 320);
    ASSERT_TRUE(d->decompressBuffer(nullptr, later.payload.data() + 1, int32_t(later.payload.size() - 1)));
    std::vector<uint32_t> want(320);
    // The expected row is converted straight from the current decoded image, past the row cache.
    // The tags between the two frames are skipped, so the picture need not match the clip's own.
    YUVImage::getRowARGB(d->getDecodedImage(), 0, 120 << 16, 320, want.data());
    // Were the rows equal, a stale cached row would pass the check below.
    ASSERT_NE(want, before) << "the two frames differ in the row";
    const uint32_t* row = d->fetchCachedRow(1, 0, 120 << 16, 320);
    EXPECT_EQ(std::vector<uint32_t>(row, row + 320), want);
}

TEST_F(SorensonVideo, TheKitsOptionsAndCachesAnswerAsDocumented)
{
    SorensonVideoDecompressor* d = decoder(nullptr);
    ASSERT_NE(d->kitDecoder, nullptr) << "the decoder exists from construction";
    // Option 8 accepts 0, 1 and 2 and answers 0. A value outside that range, or option 7, answers
    // -1.
    const struct {
        int32_t option, value, result;
    } options[] = {{8, 0, 0}, {8, 1, 0}, {8, 2, 0}, {8, 3, -1}, {8, -1, -1}, {7, 0, -1}};
    for (const auto& row : options)
        EXPECT_EQ(h263SetOption(d->kitDecoder, row.option, row.value), row.result) << row.option << "=" << row.value;
    ASSERT_TRUE(d->decompressBuffer(nullptr, small[0].payload.data() + 1, int32_t(small[0].payload.size() - 1)));
    // The abort state releases every cache; decoding goes on afterwards.
    d->memoryStatusChange(Krgc::kMemoryNormal, Krgc::kMemoryAbort);
    // A result of 0 shows that the status change had already released everything. The decode that
    // follows fills the caches again, so the next call has something to release.
    EXPECT_EQ(h263ReleaseCaches(), 0);
    EXPECT_TRUE(d->decompressBuffer(nullptr, small[1].payload.data() + 1, int32_t(small[1].payload.size() - 1)));
    EXPECT_GT(h263ReleaseCaches(), 0);
}

// The return value of decompressBuffer is ignored on purpose, as a damaged frame may decode or be
// refused. The test asks that each call returns within the time bound.
TEST_F(SorensonVideo, MutatedTruncatedAndOversizedFramesAreRefusedOrDecodedInTime)
{
    int32_t iterations = 300;
    // Text that is not a number becomes 0 in atoi and is raised to 1, so the loop runs at least
    // once.
    if (const char* asked = std::getenv("ZINTH_VIDEO_FUZZ_ITERATIONS"))
        iterations = std::max(1, std::atoi(asked));
    // The fixed seed makes a run of the same build repeat the same frames, so a failure can be
    // reproduced.
    std::mt19937 random(20261220);
    SObject* node = videoNode();
    SorensonVideoDecompressor* d = decoder(node);
    // One second of CPU time per frame, stretched when sanitizers are on. Thread CPU time is
    // measured, so a busy machine does not count against the decoder.
    const double bound = 1.0 * testsupport::kSanitizerSlowdown;
    double slowest = 0;
    for (int32_t i = 0; i < iterations; ++i) {
        const FlvTag& source = small[size_t(random()) % small.size()];
        Bytes frame(source.payload.begin() + 1, source.payload.end());
        // Of 300 rounds, 150 change bytes, 75 cut the frame and 75 replace it with a made-up
        // header. One decoder is kept across rounds, so what a damaged frame leaves behind is
        // carried into the next.
        switch (i % 4) {
        case 0:
        case 1:
            // Changes 1 to 8 bytes. The XOR value runs from 1 to 255 and is never 0, so each step
            // really alters its byte.
            for (int32_t flips = 1 + int32_t(random() % 8); flips > 0; --flips)
                frame[random() % frame.size()] ^= uint8_t(1 + random() % 255);
            break;
        // The new length is below the old one and may be 0, which covers the empty frame.
        case 2: frame.resize(random() % frame.size()); break;
        default: {
            // Covers all 16-bit widths, so about half of them exceed 32,766 and take the decoder
            // away.
            const int32_t side = int32_t(random() % 65536);
            frame = customHeader(side, int32_t(random() % 512) + 1, int32_t(random() % 3), 32 + random() % 512);
        }
        }
        const double start = testsupport::threadCpuSeconds();
        d->decompressBuffer(node, frame.data(), int32_t(frame.size()));
        slowest = std::max(slowest, testsupport::threadCpuSeconds() - start);
        if (!d->kitDecoder) {
            // A side over 32,766 leaves no decoder: start a fresh one.
            node = videoNode();
            d = decoder(node);
        }
    }
    EXPECT_LT(slowest, bound);
    // A megabyte after a valid header, and a valid key frame padded to a megabyte.
    Bytes noise = customHeader(640, 480, 0, 0);
    // The first half after the header is zeros, the second half random bytes, so a long run of
    // empty data is tried as well as noise.
    noise.resize(1 << 20);
    for (size_t i = noise.size() / 2; i < noise.size(); ++i)
        noise[i] = uint8_t(random());
    Bytes padded(small[0].payload.begin() + 1, small[0].payload.end());
    padded.resize(1 << 20, 0);
    for (const Bytes* frame : {&noise, &padded}) {
        const double start = testsupport::threadCpuSeconds();
        d->decompressBuffer(node, frame->data(), int32_t(frame->size()));
        EXPECT_LT(testsupport::threadCpuSeconds() - start, bound);
    }
}

// ---- The camera's encoder

// A moving gradient, bottom row first as the camera hands it (B, G, R, x or B, G, R).
Bytes gradientFrame(int32_t width, int32_t height, int32_t t, int32_t bytesPerPixel)
{
    // The cast to size_t comes first, so the whole product is computed in 64 bits on a 64-bit
    // platform.
    Bytes pixels(size_t(width) * height * bytesPerPixel);
    // A triangle wave with period 512: it climbs from 0 to 255, holds 255 at 255 and 256, and
    // falls back to 0 at 511. It has no jump at the wrap. The argument must not be negative, since
    // % would then give a negative result.
    auto tri = [](int32_t v) { return v % 512 < 256 ? v % 512 : 511 - v % 512; };
    for (int32_t row = 0; row < height; ++row) {
        // Picture row 0 goes to the end of the buffer, which makes the storage bottom-up.
        uint8_t* p = pixels.data() + size_t(height - 1 - row) * width * bytesPerPixel;
        for (int32_t x = 0; x < width; ++x, p += bytesPerPixel) {
            // Blue stays between 96 and 159, as 255 / 4 is 63. Red moves 4 columns and green 2
            // rows per step of t, so successive frames differ. With 4 bytes per pixel the fourth
            // stays 0.
            p[0] = uint8_t(96 + tri(x / 3 + row / 3 + t) / 4);
            p[1] = uint8_t(tri(row + 2 * t));
            p[2] = uint8_t(tri(x + 4 * t));
        }
    }
    return pixels;
}

// The picture's luma, top row first, by the encoder's own conversion.
Bytes gradientLuma(const Bytes& pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    Bytes luma(size_t(width) * height);
    for (int32_t row = 0; row < height; ++row) {
        // Undoes the bottom-up order, so the result lines up with the decoder's top-down luma
        // plane. The bytes are B, G, R, while rgbToY is called with red first.
        const uint8_t* p = pixels.data() + size_t(height - 1 - row) * width * bytesPerPixel;
        for (int32_t x = 0; x < width; ++x, p += bytesPerPixel)
            luma[size_t(row) * width + x] = rgbToY(p[2], p[1], p[0]);
    }
    return luma;
}

// The frame only points at the pixels and does not own them, so the vector has to live until
// compressFrame has returned.
VideoCaptureFrame captureFrame(const Bytes& pixels, int32_t width, int32_t height, float fps, int32_t format,
                               VideoCaptureSettings settings)
{
    VideoCaptureFrame frame;
    frame.settings = settings;
    frame.width = width;
    frame.height = height;
    frame.frameRate = fps;
    frame.pixels = pixels.data();
    frame.pixelFormat = format;
    return frame;
}

TEST(SorensonCompressor, ThreeHundredGradientFramesKeepTheBandwidthAndDecode)
{
    constexpr int32_t kWidth = 640;
    constexpr int32_t kHeight = 480;
    constexpr float kFps = 30;
    // Key-frame interval 15, bandwidth 64,000 bytes a second, quality 0. With a quality of 0 the
    // encoder works to a byte budget per frame.
    const VideoCaptureSettings settings {15, 64000, 0};
    BandwidthMeter cameraMeter;
    // A second meter, fed only by the test, so the rate is measured from the messages themselves
    // and not from the encoder's own meter.
    BandwidthMeter sent;
    auto* encoder = new SorensonVideoCompressor(nullptr, &cameraMeter);
    ReferenceDecoder reference(AV_CODEC_ID_FLV1);
    double lowestPsnr = INFINITY;
    double lowRate = 1e18;
    double highRate = 0;
    int64_t total = 0;
    for (int32_t t = 0; t < 300; ++t) {
        SCOPED_TRACE(testing::Message() << "frame " << t);
        const Bytes pixels = gradientFrame(kWidth, kHeight, t, 4);
        int32_t statistic = -1;
        WKMessage* message =
            encoder->compressFrame(captureFrame(pixels, kWidth, kHeight, kFps, VideoCaptureFrame::kPixelFormat32, settings),
                                   &statistic);
        ASSERT_NE(message, nullptr);
        // 64000 / 30 is 2133.3, cut to 2133 bytes.
        EXPECT_EQ(encoder->frameBudget, int32_t(64000 / kFps));
        EXPECT_EQ(message->type(), WKMessage::kTypeVideo);
        ASSERT_GT(message->dataSize(), 1u);
        // High nibble 1 marks a key frame and 2 an inter frame; the low nibble 2 is the Sorenson
        // codec. Frames 0, 15, 30 and so on are key frames.
        EXPECT_EQ(message->data()[0], t % 15 == 0 ? 0x12 : 0x22);
        EXPECT_EQ(statistic, encoder->lastStatistic);
        EXPECT_GE(statistic, 2);
        EXPECT_LE(statistic, 31);
        ReferencePicture picture;
        ASSERT_TRUE(reference.decode(message->data() + 1, message->dataSize() - 1, &picture));
        lowestPsnr = std::min(lowestPsnr, lumaPsnr(picture.y, gradientLuma(pixels, kWidth, kHeight, 4)));
        sent.recordFrame(message->dataSize(), kFps);
        total += message->dataSize();
        // The first second is left out, because the meter's one-second window is not yet full and
        // start-up sizes would distort the range.
        if (t >= 30) {
            double fps = 0;
            double rate = 0;
            sent.currentRates(&fps, &rate);
            EXPECT_NEAR(fps, kFps, 0.01);
            lowRate = std::min(lowRate, rate);
            highRate = std::max(highRate, rate);
        }
        delete message;
    }
    EXPECT_GE(lowestPsnr, 30.0);
    EXPECT_GE(lowRate, 64000 * 0.9);
    EXPECT_LE(highRate, 64000 * 1.1);
    // 300 frames at 30 a second last 10 seconds, so total / 10 is the average rate in bytes a
    // second, allowed to be off by ten percent.
    EXPECT_NEAR(double(total) / 10.0, 64000, 6400);
    encoder->release();
}

TEST(SorensonCompressor, KeyFramesBudgetsAndPixelFormats)
{
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 48;
    // The key-frame interval: frames 0, n, 2n ... are key frames.
    for (const int32_t interval : {1, 4, 15}) {
        SCOPED_TRACE(testing::Message() << "interval " << interval);
        auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
        // 46 frames reach t = 45, the third repeat of the longest interval, 15. With interval 1
        // each frame is a key frame.
        for (int32_t t = 0; t < 46; ++t) {
            const Bytes pixels = gradientFrame(kWidth, kHeight, t, 3);
            WKMessage* message = encoder->compressFrame(
                captureFrame(pixels, kWidth, kHeight, 15, VideoCaptureFrame::kPixelFormat24, {interval, 0, 60}), nullptr);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->data()[0], t % interval == 0 ? 0x12 : 0x22) << "frame " << t;
            delete message;
        }
        encoder->release();
    }
    // The frame budget: bandwidth / frame rate when the quality is 0 or less.
    const struct {
        int32_t bandwidth, quality;
        float fps;
        // The budget is cut to an integer: 16000 / 15 gives 1066 and 16000 / 24 gives 666. A
        // positive quality turns the budget off, and the row then expects 0.
        int32_t budget, quality2;
    } budgets[] = {{16000, 0, 15, 1066, 0}, {64000, 0, 30, 2133, 0}, {16000, -3, 24, 666, 0}, {16000, 50, 15, 0, 50},
                   {0, 80, 15, 0, 80}};
    for (const auto& row : budgets) {
        SCOPED_TRACE(testing::Message() << row.bandwidth << " B/s, quality " << row.quality << ", " << row.fps << " fps");
        auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
        const Bytes pixels = gradientFrame(kWidth, kHeight, 0, 4);
        delete encoder->compressFrame(
            captureFrame(pixels, kWidth, kHeight, row.fps, VideoCaptureFrame::kPixelFormat32, {15, row.bandwidth, row.quality}),
            nullptr);
        EXPECT_EQ(encoder->frameBudget, row.budget);
        // A quality of -3 is used as 0, but lastQuality below keeps the -3 that was asked for.
        EXPECT_EQ(encoder->quality, row.quality2);
        EXPECT_EQ(encoder->lastBandwidth, row.bandwidth);
        EXPECT_EQ(encoder->lastQuality, row.quality);
        encoder->release();
    }
    // A change of pixel format re-creates the encoder: the next frame is a
    // key frame and decodes to the 24-bit picture.
    auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
    ReferenceDecoder reference(AV_CODEC_ID_FLV1);
    for (int32_t t = 0; t < 6; ++t) {
        // Frames 0 to 2 have 32-bit pixels and 3 to 5 have 24-bit pixels, so the format changes at
        // frame 3.
        const int32_t bytesPerPixel = t < 3 ? 4 : 3;
        const Bytes pixels = gradientFrame(kWidth, kHeight, t, bytesPerPixel);
        WKMessage* message = encoder->compressFrame(
            captureFrame(pixels, kWidth, kHeight, 15, bytesPerPixel == 4 ? 4 : 3, {15, 0, 90}), nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->data()[0], t == 0 || t == 3 ? 0x12 : 0x22) << "frame " << t;
        if (t == 3) {
            ReferencePicture picture;
            // A decoder without any earlier picture shows that frame 3 stands on its own. The PSNR
            // limit would catch pixels read with the wrong byte width.
            ReferenceDecoder fresh(AV_CODEC_ID_FLV1);
            ASSERT_TRUE(fresh.decode(message->data() + 1, message->dataSize() - 1, &picture));
            EXPECT_GE(lumaPsnr(picture.y, gradientLuma(pixels, kWidth, kHeight, 3)), 30.0);
        }
        delete message;
    }
    encoder->release();
}

// A positive quality ignores the byte budget, so the encoder keeps to 3,000 bytes a second by
// dropping frames, returning null for them. At 15 frames a second that is about 200 bytes per
// frame.
TEST(SorensonCompressor, FramesOverTheMeasuredRateAreDroppedAndAKeyFrameFollows)
{
    constexpr int32_t kWidth = 96;
    constexpr int32_t kHeight = 64;
    BandwidthMeter meter;
    auto* encoder = new SorensonVideoCompressor(nullptr, &meter);
    int32_t drops = 0;
    int32_t sentCount = 0;
    bool afterDrop = false;
    for (int32_t t = 0; t < 60; ++t) {
        // The time step of 9 moves red by 36 columns a frame, so inter frames have a lot of change
        // to code.
        const Bytes pixels = gradientFrame(kWidth, kHeight, t * 9, 4);
        WKMessage* message =
            encoder->compressFrame(captureFrame(pixels, kWidth, kHeight, 15, 4, {15, 3000, 100}), nullptr);
        if (!message) {
            ++drops;
            afterDrop = true;
            // A counter of 0 makes the next frame that is encoded a key frame, which the check on
            // the tag byte below confirms.
            EXPECT_EQ(encoder->keyFrameCounter, 0);
            continue;
        }
        ++sentCount;
        if (afterDrop) {
            EXPECT_EQ(message->data()[0], 0x12) << "the frame after a drop is a key frame (frame " << t << ")";
        }
        // Cleared only once a message was sent, so after several drops in a row the check still
        // applies to the first frame that follows.
        afterDrop = false;
        delete message;
    }
    // Both outcomes must occur, otherwise the checks in the loop would have tested nothing.
    EXPECT_GT(drops, 0);
    EXPECT_GT(sentCount, 0);
    // Without a positive quality the meter is reset, not consulted.
    delete encoder->compressFrame(captureFrame(gradientFrame(kWidth, kHeight, 0, 4), kWidth, kHeight, 15, 4, {15, 3000, 0}),
                                  nullptr);
    double fps = -1;
    double rate = -1;
    meter.currentRates(&fps, &rate);
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(rate, 0);
    encoder->release();
}

TEST(SorensonCompressor, FramesBeyondTheEncodersSidesGiveNothing)
{
    // The output buffer's size is computed without 32-bit overflow.
    const uint64_t camera = ((10000 + 15) & ~15ull) * ((10000 + 15) & ~15ull) * 4 + 1024;
    EXPECT_EQ(SorensonVideoCompressor::outputBytes(10000, 10000), camera);
    EXPECT_EQ(SorensonVideoCompressor::outputBytes(0, 10), 0u);

    const Bytes tiny(64, 0x55);  // never read: the frame is refused first
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    // 4096 is the longest side accepted and 4097 is refused in either direction, as are zero and
    // negative sides.
    const struct {
        int32_t width, height;
        bool encoded;
    } rows[] = {{10000, 10000, false}, {4097, 16, false}, {16, 4097, false}, {0, 16, false}, {-4, 16, false},
                {4096, 16, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
        auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
        // No picture is built for a refused size: 10000 x 10000 would take 400 MB and spoil the
        // memory check at the end.
        const Bytes pixels = row.encoded ? gradientFrame(row.width, row.height, 0, 4) : Bytes();
        int32_t statistic = -1;
        WKMessage* message = encoder->compressFrame(
            captureFrame(row.encoded ? pixels : tiny, row.width, row.height, 15, 4, {15, 0, 50}), &statistic);
        EXPECT_EQ(message != nullptr, row.encoded);
        EXPECT_EQ(encoder->outputBuffer != nullptr, row.encoded);
        if (!row.encoded) {
            // The statistic is written as 0 on refusal and does not keep the -1 it held before the
            // call.
            EXPECT_EQ(statistic, 0);
        }
        delete message;
        encoder->release();
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the peak resident size, in kilobytes on Linux, so the limit is 100 MB of
    // growth. Filling a 400 MB output buffer for the first row would exceed it.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
}

// Time is counted in frames, not by a clock: a frame recorded at 15 frames a second stands for
// 1/15 second. The test therefore needs no waiting.
TEST(BandwidthMeterWindow, RatesComeFromTheLastSecondOfFrames)
{
    BandwidthMeter meter;
    double fps = -1;
    double rate = -1;
    meter.currentRates(&fps, &rate);
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(rate, 0);
    for (int32_t i = 0; i < 30; ++i)
        meter.recordFrame(1000, 15);  // two seconds of 1,000-byte frames
    meter.currentRates(&fps, &rate);
    EXPECT_NEAR(fps, 15, 1e-6);
    // Only the last 15 of the 30 frames are inside the window, and 15 * 1000 is 15,000 bytes.
    EXPECT_NEAR(rate, 15000, 1e-3);
    for (int32_t i = 0; i < 15; ++i)
        meter.recordFrame(0, 15);  // a second of dropped frames
    // Frames of zero bytes still take up time, so 15 of them push all the 1,000-byte frames out.
    meter.currentRates(&fps, &rate);
    EXPECT_NEAR(rate, 0, 1e-3) << "older frames left the window";
    meter.recordFrame(500, 0);  // no frame rate: nothing recorded
    meter.recordFrame(500, -2);
    meter.currentRates(&fps, &rate);
    EXPECT_NEAR(rate, 0, 1e-3);
    meter.reset();
    meter.currentRates(&fps, &rate);
    EXPECT_EQ(fps, 0);
}

}  // namespace
