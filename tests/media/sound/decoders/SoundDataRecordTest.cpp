// MPEG audio frame headers (the accepted and rejected fields, frame lengths
// against the MP3 fixture writer) and the sample-count clamp of sound records
// by format.
#include "media/sound/decoders/Mp3FrameHeader.h"
#include "media/sound/decoders/SoundDataRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/support/media/Mp3Writer.h"

namespace {

using mediatest::ChannelMode;
using mediatest::MpegLayer;
using mediatest::MpegVersion;
using mediatest::Mp3Frame;

// Each expected row can be worked out from its bytes. 0xFF 0xFB 0x90 means MPEG-1 layer III, 128
// kbit/s at 44100 Hz: 144 * 128000 / 44100 gives 417 whole bytes, or 3336 bits, and 1152 samples
// last 26.1224 ms. 0x92 sets the padding bit, which adds one byte and makes 3344.
TEST(Mp3FrameHeaderTest, AcceptedHeaders)
{
    struct Case {
        std::array<uint8_t, 4> bytes;
        // frameBits is a length in bits with the header included. version is 0, 1 or 2 for MPEG-1,
        // 2 and 2.5. rateIndex is the raw two-bit field, so 2 stands for 32000 Hz in MPEG-1 but
        // 8000 Hz in MPEG-2.5.
        int32_t frameBits, frameSamples, version, rateIndex, sampleRate, channels;
        float durationMs;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, 3336, 1152, 0, 0, 44100, 2, 26.1224f},
        {{0xFF, 0xFB, 0x92, 0x64}, 3344, 1152, 0, 0, 44100, 2, 26.1224f},
        {{0xFF, 0xF3, 0x80, 0x00}, 1664, 576, 1, 0, 22050, 2, 26.1224f},
        {{0xFF, 0xE3, 0x18, 0xC0}, 576, 576, 2, 2, 8000, 1, 72.0f},
        // MPEG-1 layer I, 32000 bit/s, 32000 Hz.
        {{0xFF, 0xFF, 0x18, 0x00}, 384, 384, 0, 2, 32000, 2, 12.0f},
        // Reserved emphasis and a layer II rate its channel mode forbids.
        {{0xFF, 0xFD, 0x10, 0xC2}, 8 * 104, 1152, 0, 0, 44100, 1, 26.1224f},
    };
    for (const Case& c : cases) {
        Mp3FrameInfo info{};
        ASSERT_TRUE(parseMp3FrameHeader(c.bytes.data(), &info)) << int(c.bytes[1]);
        EXPECT_EQ(info.frameBits, c.frameBits);
        EXPECT_EQ(info.frameSamples, c.frameSamples);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.sampleRateIndex, c.rateIndex);
        EXPECT_EQ(info.sampleRate, c.sampleRate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_NEAR(info.durationMs, c.durationMs, 1e-3);
    }
}

TEST(Mp3FrameHeaderTest, RejectedHeadersLeaveZeros)
{
    // The last two rows break the eleven set bits that open a frame: 0xFE clears the lowest bit of
    // the first byte, 0xDB the third highest of the second.
    const std::array<uint8_t, 4> rejected[] = {
        {0xFF, 0xFB, 0x00, 0x64},  // free format
        {0xFF, 0xFB, 0xF0, 0x64},  // bitrate index 15
        {0xFF, 0xFB, 0x9C, 0x64},  // rate index 3
        {0xFF, 0xEB, 0x90, 0x64},  // version 01
        {0xFF, 0xF9, 0x90, 0x64},  // layer 00
        {0xFE, 0xFB, 0x90, 0x64},
        {0xFF, 0xDB, 0x90, 0x64},
    };
    for (const auto& bytes : rejected) {
        // Starting from sevens shows that the parser itself clears the result when it refuses a
        // header, so values of an earlier frame cannot linger.
        Mp3FrameInfo info{7, 7, 7, 7, 7, 7, 7.0f};
        EXPECT_FALSE(parseMp3FrameHeader(bytes.data(), &info));
        EXPECT_EQ(info.frameBits, 0);
        EXPECT_EQ(info.frameSamples, 0);
        EXPECT_EQ(info.version, 0);
        EXPECT_EQ(info.sampleRateIndex, 0);
        EXPECT_EQ(info.channels, 0);
        EXPECT_EQ(info.durationMs, 0.0f);
    }
}

// Every bit rate and sample rate of every version and layer gives the
// fixture writer's frame length.
TEST(Mp3FrameHeaderTest, FrameLengthsMatchTheFixtureWriter)
{
    int checked = 0;
    for (MpegVersion version : {MpegVersion::Mpeg1, MpegVersion::Mpeg2, MpegVersion::Mpeg25}) {
        for (MpegLayer layer : {MpegLayer::Layer1, MpegLayer::Layer2, MpegLayer::Layer3}) {
            // Bit rate indexes 0 and 15 and sample rate index 3 are refused by the parser, so the
            // loops stop short of them.
            for (uint8_t bitrate = 1; bitrate < 15; ++bitrate) {
                for (uint8_t rate = 0; rate < 3; ++rate) {
                    for (bool padding : {false, true}) {
                        Mp3Frame frame;
                        frame.version = version;
                        frame.layer = layer;
                        frame.bitrateIndex = bitrate;
                        frame.sampleRateIndex = rate;
                        frame.padding = padding;
                        frame.mode = ChannelMode::Mono;
                        const auto header = mediatest::mp3FrameHeader(frame);
                        Mp3FrameInfo info{};
                        ASSERT_TRUE(parseMp3FrameHeader(header.data(), &info));
                        // The length is optional, so it is checked before the dereference below;
                        // it counts bytes, hence the factor of 8.
                        const auto length = mediatest::mp3FrameLength(frame);
                        ASSERT_TRUE(length.has_value());
                        EXPECT_EQ(info.frameBits, static_cast<int32_t>(*length * 8));
                        EXPECT_EQ(info.frameSamples, static_cast<int32_t>(mediatest::mp3SamplesPerFrame(frame)));
                        EXPECT_EQ(info.channels, 1);
                        ++checked;
                    }
                }
            }
        }
    }
    // The product is 756 headers; the count fails if a changed loop bound quietly drops
    // combinations.
    EXPECT_EQ(checked, 3 * 3 * 14 * 3 * 2);
}

TEST(SoundDataRecordTest, SampleCountsAreLoweredToWhatTheDataHolds)
{
    // 100 frames of 1152 samples hold 115200. The MPEG-2 frames below have 576 samples each, 57600
    // in all, which is the same playing time at half the rate.
    std::vector<uint8_t> mp3At44 = mediatest::writeMp3Frames(Mp3Frame{}, 100);
    Mp3Frame low;
    low.version = MpegVersion::Mpeg2;
    low.sampleRate = 22050;
    low.bitrateKbps = 64;
    std::vector<uint8_t> mp3At22 = mediatest::writeMp3Frames(low, 100);
    // Junk before and between frames is passed a byte at a time.
    std::vector<uint8_t> junky = {1, 2, 3};
    // Two whole frames of 417 bytes follow three junk bytes, so the capacity is 2 * 1152 = 2304.
    // The 0xFF added at the end could open a sync word but has no header after it.
    junky.insert(junky.end(), mp3At44.begin(), mp3At44.begin() + 417 * 2);
    junky.push_back(0xFF);
    std::vector<uint8_t> plain(64, 0x40);
    std::vector<uint8_t> adpcm(100, 0x80);  // code size 2 + 2 = 4 bits

    struct Case {
        const char* name;
        int32_t flags;
        std::vector<uint8_t>* data;
        int32_t declared;
        double capacity;
        int32_t expected;
    };
    // The rate code sits in bits 2 and 3 of the flags, with 3 for 44100 Hz and 2 for 22050 Hz. Bit
    // 1 selects 16-bit samples, bit 0 stereo, and the upper four bits hold the format.
    constexpr int32_t k44 = 3 << 2;
    constexpr int32_t k22 = 2 << 2;
    // Capacities count samples per channel at the record's own rate. 64 bytes of 16-bit stereo
    // give 64 / 4 = 16; 800 bits of stereo ADPCM give 800 / (4 * 2) = 100; 115200 MP3 samples at
    // 44100 Hz become 57600 in a 22050 Hz record. The count becomes the smaller of declared and
    // capacity, so a declared 10 stays 10.
    const Case cases[] = {
        {"16-bit stereo pcm", 0x00 | 0x03 | k44, &plain, 100, 16, 16},
        {"8-bit mono pcm keeps less", 0x30 | k44, &plain, 10, 64, 10},
        {"adpcm stereo", 0x10 | 0x01 | k22, &adpcm, 1000, 100.0, 100},
        {"mp3 44.1 kHz", 0x20 | 0x03 | k44, &mp3At44, 200000, 115200, 115200},
        {"mp3 22.05 kHz frames at 44.1 kHz", 0x20 | 0x03 | k44, &mp3At22, 200000, 115200, 115200},
        {"mp3 44.1 kHz frames at 22.05 kHz", 0x20 | 0x03 | k22, &mp3At44, 200000, 57600, 57600},
        {"mp3 with junk", 0x20 | k44, &junky, 5000, 2304, 2304},
        {"nellymoser", 0x60, &plain, 1000, 256, 256},
        {"nellymoser keeps", 0x50, &plain, 100, 256, 100},
    };
    for (const Case& c : cases) {
        SoundDataRecord record = SoundDataRecord::initial();
        record.flags = c.flags;
        record.setData(c.data->data());
        record.byteLength = static_cast<int32_t>(c.data->size());
        record.sampleCount = c.declared;
        clampSoundSampleCount(&record);
        EXPECT_DOUBLE_EQ(record.sampleCapacity, c.capacity) << c.name;
        EXPECT_EQ(record.sampleCount, c.expected) << c.name;
    }

    // Formats without an estimate keep their count.
    SoundDataRecord speex = SoundDataRecord::initial();
    // A capacity of 0 here means that no estimate was made, so it must not be taken as a limit of
    // zero samples.
    speex.flags = 0xB0;
    speex.sampleCount = 123;
    speex.setData(plain.data());
    speex.byteLength = 64;
    clampSoundSampleCount(&speex);
    EXPECT_EQ(speex.sampleCount, 123);
    EXPECT_EQ(speex.sampleCapacity, 0.0);
    // A record without data can hold nothing.
    SoundDataRecord empty = SoundDataRecord::initial();
    empty.flags = 0x20;
    empty.sampleCount = 5;
    clampSoundSampleCount(&empty);
    EXPECT_EQ(empty.sampleCount, 0);
}

TEST(SoundDataRecordTest, SetDataReplacesOnlyTheData)
{
    uint8_t a[4] = {};
    uint8_t b[4] = {};
    SoundDataRecord record = SoundDataRecord::initial();
    EXPECT_EQ(record.complete, 1);
    record.flags = 0x2F;
    record.byteLength = 4;
    record.setData(a);
    // The record keeps the pointer, not a copy, and byteLength stays as it was; code that switches
    // to data of another size has to set the length too.
    record.setData(b);
    EXPECT_EQ(record.data, b);
    EXPECT_EQ(record.byteLength, 4);
    EXPECT_EQ(record.flags, 0x2F);
    // 0x2F is format 0x20 with rate code 3, the 16-bit bit and the stereo bit, hence 44100 Hz and
    // two channels.
    EXPECT_EQ(record.rate(), 44100);
    EXPECT_EQ(record.channels(), 2);
}

}  // namespace
