// The MP3 frame engine over libmad: the first call asks for data, foreign
// bytes and false sync words before the first frame, tails kept and joined
// (bounded while no frame is found), partial deliveries, the sample
// conversion (and whole streams against the library's own output), the
// last frame of a complete stream, and the in-place input that callers may
// move (rebase) and ask about.
#include "media/sound/decoders/Mp3Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/media/Mp3Writer.h"
#include "tests/support/sound/AudioFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kRoom = 10240;

struct DecodeRun {
    int frames = 0;               // frames that delivered samples
    std::vector<int16_t> pcm;     // everything delivered
    int32_t lastStatus = -1;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// Decodes until the engine asks for data (or fails); the engine's own
// behaviour, without the decompressor's feeding.
void drain(Mp3Decoder& engine, DecodeRun& run, int32_t room = kRoom)
{
    std::vector<int16_t> out(static_cast<size_t>(room / 2));
    for (;;) {
        int32_t written = 0;
        const int32_t status = engine.decode(out.data(), room, &written, &run.sampleRate, &run.channels);
        run.lastStatus = status;
        if (status != Mp3Decoder::kOk || written == 0)
            return;
        ++run.frames;
        run.pcm.insert(run.pcm.end(), out.begin(), out.begin() + written / 2);
    }
}

std::unique_ptr<Mp3Decoder> freshEngine()
{
    auto engine = std::make_unique<Mp3Decoder>();
    engine->reset();
    int32_t written = 0, rate = 0, channels = 0;
    int16_t out[4];
    EXPECT_EQ(engine->decode(out, sizeof out, &written, &rate, &channels), Mp3Decoder::kNeedsData);
    return engine;
}

Bytes silentFrames(size_t count)
{
    return mediatest::writeMp3Frames(mediatest::Mp3Frame{}, count);
}

TEST(Mp3DecoderTest, FirstDecodeAsksForDataAndReadsNothing)
{
    for (bool reset : {false, true}) {
        Mp3Decoder engine;
        if (reset)
            engine.reset();
        int32_t written = 99, rate = -7, channels = -7;
        int16_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(engine.decode(out, sizeof out, &written, &rate, &channels), Mp3Decoder::kNeedsData);
        EXPECT_EQ(written, 0);
        EXPECT_EQ(rate, -7);
        EXPECT_EQ(channels, -7);
        EXPECT_EQ(out[0], 1);
        // Without a buffer the engine keeps asking.
        EXPECT_EQ(engine.decode(out, sizeof out, &written, &rate, &channels), Mp3Decoder::kNeedsData);
    }
}

TEST(Mp3DecoderTest, SampleConversionRoundsAndClips)
{
    struct Case {
        mad_fixed_t sample;
        int16_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {0x10000000, 32767},
        {0x7FFFFFFF, 32767},
        {0x0FFFFFFF - 4096, 32767},
        {-0x10000000, -32768},
        {-0x7FFFFFFF - 1, -32768},
        {4096, 1},    // half a step rounds up
        {4095, 0},
        {-4096, 0},
        {-4097, -1},
        {0x08000000, 16384},  // 0.5
        {-0x08000000, -16384},
        // The last steps below the bounds, and the bounds themselves.
        {0x0FFFCFFF, 32766},
        {0x0FFFD000, 32767},
        {0x0FFFEFFF, 32767},
        {-0x0FFFF000, -32767},
        {-0x0FFFF001, -32768},
        {-0x10001000, -32768},
        {0x7FFFFFFF - 4095, 32767},  // a rounding term added here would overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mp3Decoder::convertSample(c.sample), c.expected) << std::hex << c.sample;
}

// What the library itself gives for a stream (decoded whole, with its guard
// bytes), each sample rounded and clipped in 64 bits.
std::vector<int16_t> libraryReference(Bytes bytes, int* clipped)
{
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, bytes.data(), bytes.size());
    std::vector<int16_t> pcm;
    *clipped = 0;
    const auto rounded = [clipped](mad_fixed_t sample) {
        const int64_t t = (int64_t{sample} + 4096) >> 13;
        *clipped += t > 32767 || t < -32768;
        return static_cast<int16_t>(std::clamp<int64_t>(t, -32768, 32767));
    };
    for (;;) {
        if (mad_frame_decode(&frame, &stream) == -1) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        for (unsigned i = 0; i < synth.pcm.length; ++i) {
            for (unsigned c = 0; c < synth.pcm.channels; ++c)
                pcm.push_back(rounded(synth.pcm.samples[c][i]));
        }
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return pcm;
}

TEST(Mp3DecoderTest, DeliveredSamplesAreTheLibrarysRoundedAndClipped)
{
    // A full-scale square wave: the decoded waves overshoot, so that the
    // clipping is exercised, in stereo and in mono, delivered into rooms of
    // whole runs and of odd frame counts (the rest of a run, and runs that
    // start anywhere in a frame).
    constexpr int32_t kFrames = 44100 / 2;
    std::vector<int16_t> square(kFrames * 2);
    for (int32_t i = 0; i < kFrames; ++i) {
        square[2 * i] = (i / 50) % 2 ? 32767 : -32768;
        square[2 * i + 1] = (i / 73) % 2 ? -32768 : 32767;
    }
    std::vector<int16_t> left(kFrames);
    for (int32_t i = 0; i < kFrames; ++i)
        left[i] = square[2 * i];
    soundtest::Mp3Options monoOptions;
    monoOptions.channels = 1;
    const struct {
        const char* what;
        soundtest::EncodedAudio mp3;
        int channels;
    } kStreams[] = {{"stereo", soundtest::encodeMp3(square, {}), 2}, {"mono", soundtest::encodeMp3(left, monoOptions), 1}};
    for (const auto& stream : kStreams) {
        SCOPED_TRACE(stream.what);
        ASSERT_FALSE(stream.mp3.encoder.empty());
        int clipped = 0;
        const std::vector<int16_t> reference = libraryReference(stream.mp3.bytes, &clipped);
        EXPECT_GT(clipped, 0) << "the fixture clips";
        for (const int32_t frameRoom : {2560, 4, 3, 7, 1}) {
            SCOPED_TRACE(testing::Message() << "room of " << frameRoom << " frames");
            auto engine = freshEngine();
            engine->feed(static_cast<int32_t>(stream.mp3.bytes.size()), stream.mp3.bytes.data());
            DecodeRun run;
            drain(*engine, run, frameRoom * 2 * stream.channels);
            EXPECT_EQ(run.channels, stream.channels);
            // All but the last frame, which waits for the closing hand-over.
            ASSERT_EQ(run.pcm.size() + 1152u * stream.channels, reference.size());
            ASSERT_TRUE(std::equal(run.pcm.begin(), run.pcm.end(), reference.begin()));
        }
    }
}

TEST(Mp3DecoderTest, TheLastFrameNeedsTheClosingHandOver)
{
    // The library decodes a frame only when 8 bytes follow it: the engine
    // alone gives N - 1 frames of a stream without a tag; the closing
    // hand-over gives the last one too.
    for (size_t n : {size_t{1}, size_t{2}, size_t{41}}) {
        SCOPED_TRACE(n);
        const Bytes frames = silentFrames(n);
        auto engine = freshEngine();
        ASSERT_EQ(engine->feed(static_cast<int32_t>(frames.size()), frames.data()), static_cast<int32_t>(frames.size()));
        DecodeRun run;
        drain(*engine, run);
        EXPECT_EQ(run.frames, static_cast<int>(n - 1));
        EXPECT_EQ(run.lastStatus, Mp3Decoder::kNeedsData);
        EXPECT_EQ(engine->keptTailLength(), 417) << "the last frame is kept";
        ASSERT_TRUE(engine->finishInput());
        EXPECT_FALSE(engine->finishInput()) << "once";
        drain(*engine, run);
        EXPECT_EQ(run.frames, static_cast<int>(n));
        EXPECT_EQ(run.lastStatus, Mp3Decoder::kNeedsData) << "the end of the stream, not a failure";
        EXPECT_EQ(run.pcm.size(), n * 1152 * 2);
        EXPECT_EQ(engine->keptTailLength(), 0);
        EXPECT_FALSE(engine->finishInput());
    }
    // A tail that starts at no frame is not handed over.
    auto engine = freshEngine();
    const Bytes junk(300, 0x11);
    engine->feed(300, junk.data());
    DecodeRun run;
    drain(*engine, run);
    EXPECT_EQ(engine->keptTailLength(), 300);
    EXPECT_FALSE(engine->finishInput());
}

TEST(Mp3DecoderTest, ForeignBytesAndFalseSyncWordsArePassedOver)
{
    const Bytes frames = silentFrames(10);
    struct Case {
        const char* name;
        Bytes prefix;
    };
    // FF E0: a JPEG marker, reserved layer. FF FB F0: bit rate index 15.
    // FF FB 9C: reserved rate. FF EB: reserved version. FF FB 90 66: reserved
    // emphasis. A whole valid header not followed by another.
    const Case cases[] = {
        {"jpeg marker", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01}},
        {"bad bit rate", {0x00, 0xFF, 0xFB, 0xF0, 0x64, 0x12, 0x34}},
        {"reserved rate", {0xFF, 0xFB, 0x9C, 0x64, 0x00}},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x64, 0x00, 0x00}},
        {"reserved emphasis", {0xFF, 0xFB, 0x90, 0x66, 0x01}},
        {"lonely header", {0xFF, 0xFB, 0x90, 0x64, 0x00, 0x00, 0x00}},
        {"many syncs", Bytes(3000, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.prefix;
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        auto engine = freshEngine();
        engine->feed(static_cast<int32_t>(bytes.size()), bytes.data());
        DecodeRun run;
        drain(*engine, run);
        EXPECT_EQ(run.frames, 9);
        EXPECT_EQ(run.sampleRate, 44100);
        EXPECT_EQ(run.channels, 2);
        EXPECT_EQ(run.lastStatus, Mp3Decoder::kNeedsData);
    }
    // Foreign bytes between frames of a synchronised stream end it.
    Bytes broken = silentFrames(3);
    broken.insert(broken.end(), {1, 2, 3});
    const Bytes more = silentFrames(3);
    broken.insert(broken.end(), more.begin(), more.end());
    auto engine = freshEngine();
    engine->feed(static_cast<int32_t>(broken.size()), broken.data());
    DecodeRun run;
    drain(*engine, run);
    EXPECT_EQ(run.frames, 3);
    EXPECT_EQ(run.lastStatus, Mp3Decoder::kFailed);
}

TEST(Mp3DecoderTest, TailsAreKeptAndJoined)
{
    const Bytes frames = silentFrames(6);
    // A buffer in which no frame is found is kept whole and joined with the
    // next; so is one that ends inside a frame.
    const Bytes junk = {0x01, 0x02, 0x03, 0x04, 0x05};
    auto engine = freshEngine();
    engine->feed(static_cast<int32_t>(junk.size()), junk.data());
    DecodeRun run;
    drain(*engine, run);
    EXPECT_EQ(run.lastStatus, Mp3Decoder::kNeedsData);
    EXPECT_EQ(engine->keptTailLength(), 5);
    engine->feed(200, frames.data());
    drain(*engine, run);
    EXPECT_EQ(engine->keptTailLength(), 200) << "kept from the header found, not yet a whole frame";
    EXPECT_TRUE(engine->readingJoinedBuffer());
    EXPECT_FALSE(engine->containsInput(frames.data(), static_cast<int32_t>(frames.size())))
        << "a joined copy lies outside the caller's block";
    engine->feed(static_cast<int32_t>(frames.size() - 200), frames.data() + 200);
    drain(*engine, run);
    EXPECT_EQ(run.frames, 5);
    EXPECT_EQ(engine->keptTailLength(), 417);
    // A hand-over of nothing drops the tail.
    EXPECT_EQ(engine->feed(0, frames.data()), 0);
    EXPECT_EQ(engine->keptTailLength(), 0);
}

TEST(Mp3DecoderTest, PartialDeliveryEndsBeforeTheNextFrame)
{
    const Bytes frames = silentFrames(4);
    // A real tone, so that the pieces carry distinct samples.
    const auto tone = soundtest::sineTone(44100, 2, 44100 / 4, 440.0, 8000.0);
    const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, {});
    ASSERT_FALSE(mp3.encoder.empty());
    for (const Bytes* bytes : {&frames, &mp3.bytes}) {
        auto whole = freshEngine();
        whole->feed(static_cast<int32_t>(bytes->size()), bytes->data());
        DecodeRun reference;
        drain(*whole, reference);
        ASSERT_GE(reference.frames, 3);

        auto engine = freshEngine();
        engine->feed(static_cast<int32_t>(bytes->size()), bytes->data());
        DecodeRun pieces;
        int32_t written = 0;
        std::vector<int16_t> out(600);
        // Room for 100 frames: the first frame comes in 12 calls.
        for (int call = 0; call < 12; ++call) {
            ASSERT_EQ(engine->decode(out.data(), 400, &written, &pieces.sampleRate, &pieces.channels), Mp3Decoder::kOk);
            EXPECT_EQ(written, call < 11 ? 400 : 52 * 4);
            pieces.pcm.insert(pieces.pcm.end(), out.begin(), out.begin() + written / 2);
        }
        EXPECT_EQ(pieces.pcm.size(), 1152u * 2);
        EXPECT_TRUE(std::equal(pieces.pcm.begin(), pieces.pcm.end(), reference.pcm.begin()));
        // An odd room: whole sample frames only.
        ASSERT_EQ(engine->decode(out.data(), 7, &written, &pieces.sampleRate, &pieces.channels), Mp3Decoder::kOk);
        EXPECT_EQ(written, 4);
    }
}

TEST(Mp3DecoderTest, RebaseKeepsTheOffset)
{
    const auto tone = soundtest::sineTone(44100, 2, 44100 / 2, 440.0, 8000.0);
    const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, {});
    ASSERT_FALSE(mp3.encoder.empty());
    auto whole = freshEngine();
    whole->feed(static_cast<int32_t>(mp3.bytes.size()), mp3.bytes.data());
    DecodeRun reference;
    drain(*whole, reference);

    const int32_t length = static_cast<int32_t>(mp3.bytes.size());
    auto first = std::make_unique<uint8_t[]>(mp3.bytes.size());
    std::memcpy(first.get(), mp3.bytes.data(), mp3.bytes.size());
    auto engine = freshEngine();
    engine->feed(length, first.get());
    EXPECT_TRUE(engine->containsInput(first.get(), length));
    EXPECT_FALSE(engine->containsInput(first.get() + 1, length - 1));
    EXPECT_FALSE(engine->containsInput(first.get(), length - 1));
    DecodeRun run;
    std::vector<int16_t> out(kRoom / 2);
    for (int i = 0; i < 5; ++i) {
        int32_t written = 0;
        ASSERT_EQ(engine->decode(out.data(), kRoom, &written, &run.sampleRate, &run.channels), Mp3Decoder::kOk);
        run.pcm.insert(run.pcm.end(), out.begin(), out.begin() + written / 2);
    }
    // The block moves; the old one is overwritten and freed.
    auto second = std::make_unique<uint8_t[]>(mp3.bytes.size());
    std::memcpy(second.get(), first.get(), mp3.bytes.size());
    std::memset(first.get(), 0, mp3.bytes.size());
    // A block the engine does not read changes nothing.
    uint8_t elsewhere[16] = {};
    engine->rebaseInput(elsewhere, sizeof elsewhere, second.get());
    EXPECT_TRUE(engine->containsInput(first.get(), length));
    engine->rebaseInput(first.get(), length, second.get());
    first.reset();
    EXPECT_TRUE(engine->containsInput(second.get(), length));
    drain(*engine, run);
    EXPECT_EQ(run.pcm, reference.pcm);
}

TEST(Mp3DecoderTest, JunkKeepsABoundedTail)
{
    // 10 MB of junk in 4 KB pieces: while no frame is found only the last
    // 8192 bytes are kept; frames that follow still decode.
    std::mt19937 random(9);
    Bytes piece(4096);
    auto engine = freshEngine();
    DecodeRun run;
    int32_t largest = 0;
    for (int i = 0; i < 10 * 256; ++i) {
        for (uint8_t& b : piece)
            b = static_cast<uint8_t>(random() % 0xFF);  // never 0xFF: no candidate at all
        ASSERT_EQ(engine->feed(4096, piece.data()), 4096);
        drain(*engine, run);
        largest = std::max(largest, engine->keptTailLength());
    }
    EXPECT_EQ(run.frames, 0);
    EXPECT_LE(largest, Mp3Decoder::kMaxFramelessTail);
    EXPECT_EQ(largest, Mp3Decoder::kMaxFramelessTail);
    const Bytes frames = silentFrames(20);
    engine->feed(static_cast<int32_t>(frames.size()), frames.data());
    drain(*engine, run);
    EXPECT_EQ(run.frames, 19);
}

}  // namespace
