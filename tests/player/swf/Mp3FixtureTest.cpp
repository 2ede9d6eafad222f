#include "tests/support/media/MediaBytes.h"
#include "tests/support/media/Mp3Writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mediatest {
namespace {

using Bytes = std::vector<uint8_t>;

// The header fields, read bit by bit from the four bytes.
struct HeaderRead {
    uint32_t sync, version, layer, protection, bitrate, rate, padding, privateBit, mode, extension, copyright,
        original, emphasis;
};

HeaderRead readHeader(const Bytes& b, size_t at)
{
    const uint32_t w = uint32_t {b.at(at)} << 24 | uint32_t {b.at(at + 1)} << 16 | uint32_t {b.at(at + 2)} << 8 |
                       b.at(at + 3);
    auto field = [w](int shift, int bits) { return (w >> shift) & ((1u << bits) - 1); };
    return {field(21, 11), field(19, 2), field(17, 2), field(16, 1), field(12, 4), field(10, 2), field(9, 1),
            field(8, 1),   field(6, 2),  field(4, 2),  field(3, 1),  field(2, 1),  field(0, 2)};
}

Mp3Frame frame(MpegVersion version, MpegLayer layer, uint32_t kbps, uint32_t rate, bool padding = false)
{
    Mp3Frame f;
    f.version = version;
    f.layer = layer;
    f.bitrateKbps = kbps;
    f.sampleRate = rate;
    f.padding = padding;
    return f;
}

TEST(Mp3FixtureTest, FrameLengthsFollowBitRateSampleRateAndPadding)
{
    const struct {
        const char* name;
        Mp3Frame frame;
        uint32_t length;
        uint32_t samples;
    } cases[] = {
        {"MPEG-1 III 128 kbit/s 44.1 kHz", frame(MpegVersion::Mpeg1, MpegLayer::Layer3, 128, 44100), 417, 1152},
        {"the same, padded", frame(MpegVersion::Mpeg1, MpegLayer::Layer3, 128, 44100, true), 418, 1152},
        {"MPEG-2 III 64 kbit/s 22.05 kHz", frame(MpegVersion::Mpeg2, MpegLayer::Layer3, 64, 22050), 208, 576},
        {"MPEG-2.5 III 8 kbit/s 8 kHz", frame(MpegVersion::Mpeg25, MpegLayer::Layer3, 8, 8000), 72, 576},
        {"MPEG-2 III 8 kbit/s 16 kHz", frame(MpegVersion::Mpeg2, MpegLayer::Layer3, 8, 16000), 36, 576},
        {"MPEG-1 II 192 kbit/s 48 kHz", frame(MpegVersion::Mpeg1, MpegLayer::Layer2, 192, 48000), 576, 1152},
        {"MPEG-2 II 160 kbit/s 24 kHz", frame(MpegVersion::Mpeg2, MpegLayer::Layer2, 160, 24000), 960, 1152},
        {"MPEG-1 I 32 kbit/s 32 kHz", frame(MpegVersion::Mpeg1, MpegLayer::Layer1, 32, 32000), 48, 384},
        {"MPEG-1 I 448 kbit/s 44.1 kHz, padded", frame(MpegVersion::Mpeg1, MpegLayer::Layer1, 448, 44100, true), 488,
         384},
        {"MPEG-2 I 32 kbit/s 22.05 kHz", frame(MpegVersion::Mpeg2, MpegLayer::Layer1, 32, 22050), 68, 384},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.length, mp3FrameLength(c.frame)) << c.name;
        EXPECT_EQ(c.samples, mp3SamplesPerFrame(c.frame)) << c.name;
        const Bytes frames = writeMp3Frames(c.frame, 3);
        ASSERT_EQ(3 * c.length, frames.size()) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            const HeaderRead h = readHeader(frames, i * c.length);
            EXPECT_EQ(0x7FFu, h.sync) << c.name;
            EXPECT_EQ(static_cast<uint32_t>(c.frame.version), h.version) << c.name;
            EXPECT_EQ(static_cast<uint32_t>(c.frame.layer), h.layer) << c.name;
            EXPECT_EQ(c.frame.padding ? 1u : 0u, h.padding) << c.name;
            EXPECT_EQ(1u, h.protection) << c.name;  // no CRC
        }
        // The payload is zero up to the next header.
        EXPECT_EQ(Bytes(c.length - 4, 0), Bytes(frames.begin() + 4, frames.begin() + c.length)) << c.name;
    }
}

TEST(Mp3FixtureTest, HeaderFieldsLandInTheirBits)
{
    Mp3Frame f = frame(MpegVersion::Mpeg1, MpegLayer::Layer3, 320, 32000, true);
    f.crc = true;
    f.privateBit = true;
    f.mode = ChannelMode::JointStereo;
    f.modeExtension = 2;
    f.copyright = true;
    f.original = true;
    f.emphasis = 1;
    const auto bytes = mp3FrameHeader(f);
    const Bytes header(bytes.begin(), bytes.end());
    const HeaderRead h = readHeader(header, 0);
    EXPECT_EQ(0u, h.protection);
    EXPECT_EQ(14u, h.bitrate);  // 320 kbit/s
    EXPECT_EQ(2u, h.rate);      // 32 kHz
    EXPECT_EQ(1u, h.privateBit);
    EXPECT_EQ(1u, h.mode);
    EXPECT_EQ(2u, h.extension);
    EXPECT_EQ(1u, h.copyright);
    EXPECT_EQ(1u, h.original);
    EXPECT_EQ(1u, h.emphasis);
    EXPECT_EQ((Bytes {0xFF, 0xFA, 0xEB, 0x6D}), header);
}

TEST(Mp3FixtureTest, RawReservedAndInvalidFieldsAreWrittenAsGiven)
{
    Mp3Frame bad = frame(MpegVersion::Mpeg1, MpegLayer::Layer3, 128, 44100);
    bad.bitrateIndex = 15;
    EXPECT_EQ(0xF0, mp3FrameHeader(bad)[2] & 0xF0);
    EXPECT_FALSE(mp3FrameLength(bad).has_value());
    EXPECT_EQ(3u * 14, writeMp3Frames(bad, 3, 10).size());

    Mp3Frame free = bad;
    free.bitrateIndex = 0;
    EXPECT_FALSE(mp3FrameLength(free).has_value());

    Mp3Frame reservedRate = frame(MpegVersion::Mpeg2, MpegLayer::Layer3, 64, 22050);
    reservedRate.sampleRateIndex = 3;
    EXPECT_EQ(0x0C, mp3FrameHeader(reservedRate)[2] & 0x0C);
    EXPECT_FALSE(mp3FrameLength(reservedRate).has_value());

    Mp3Frame reserved = frame(MpegVersion::Reserved, MpegLayer::Reserved, 0, 0);
    EXPECT_THROW(mp3FrameHeader(reserved), std::invalid_argument);
    reserved.bitrateIndex = 9;
    reserved.sampleRateIndex = 0;
    const auto reservedHeader = mp3FrameHeader(reserved);
    const HeaderRead h = readHeader(Bytes(reservedHeader.begin(), reservedHeader.end()), 0);
    EXPECT_EQ(1u, h.version);
    EXPECT_EQ(0u, h.layer);
    EXPECT_FALSE(mp3FrameLength(reserved).has_value());

    EXPECT_THROW(mp3FrameHeader(frame(MpegVersion::Mpeg2, MpegLayer::Layer3, 320, 22050)), std::invalid_argument);
    EXPECT_THROW(mp3FrameHeader(frame(MpegVersion::Mpeg1, MpegLayer::Layer3, 128, 22050)), std::invalid_argument);
}

TEST(Mp3FixtureTest, Id3TagsRiffWrappersAndJunkPrefixes)
{
    const std::vector<Id3Frame> tags = {id3TextFrame("TIT2", "Song")};
    const Bytes id3 = writeId3v2(tags, 3);
    EXPECT_EQ((Bytes {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 15, 'T', 'I', 'T', '2', 0, 0, 0, 5, 0, 0, 0, 'S', 'o', 'n', 'g'}),
              id3);

    Id3Frame big;
    big.id = "APIC";
    big.payload.assign(200, 7);
    const std::vector<Id3Frame> bigTags = {big};
    const Bytes id3v4 = writeId3v2(bigTags, 4, 100);
    // Sync-safe sizes: 10 + 200 + 100 = 310 is 0x02 0x36; the frame's 200 is 0x01 0x48.
    EXPECT_EQ((Bytes {'I', 'D', '3', 4, 0, 0, 0, 0, 0x02, 0x36, 'A', 'P', 'I', 'C', 0, 0, 0x01, 0x48}),
              Bytes(id3v4.begin(), id3v4.begin() + 18));
    EXPECT_EQ(10u + 310, id3v4.size());
    EXPECT_THROW(writeId3v2(tags, 2), std::invalid_argument);
    Id3Frame shortId;
    shortId.id = "TT";
    EXPECT_THROW(writeId3v2(std::vector<Id3Frame> {shortId}), std::invalid_argument);

    const Bytes frames = writeMp3Frames(frame(MpegVersion::Mpeg2, MpegLayer::Layer3, 8, 16000), 3);
    const Bytes odd(frames.begin(), frames.end() - 1);
    const Bytes riff = riffWrapMp3(odd, 16000, 1, 8);
    EXPECT_EQ((Bytes {'R', 'I', 'F', 'F'}), Bytes(riff.begin(), riff.begin() + 4));
    const uint32_t riffSize = riff[4] | riff[5] << 8 | riff[6] << 16 | uint32_t {riff[7]} << 24;
    EXPECT_EQ(riff.size() - 8, riffSize);
    EXPECT_EQ((Bytes {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 0x55, 0, 1, 0, 0x80, 0x3E, 0, 0, 0xE8, 0x03,
                      0, 0, 1, 0, 0, 0, 'd', 'a', 't', 'a', 107, 0, 0, 0}),
              Bytes(riff.begin() + 8, riff.begin() + 44));
    EXPECT_EQ(odd, Bytes(riff.begin() + 44, riff.begin() + 44 + static_cast<std::ptrdiff_t>(odd.size())));
    EXPECT_EQ(44 + odd.size() + 1, riff.size());  // the odd chunk is padded

    const Bytes junk = {0x00, 0xFF, 0xE0, 0x12};
    const Bytes file = concatenated({junk, id3, frames});
    EXPECT_EQ(junk.size() + id3.size() + frames.size(), file.size());
    EXPECT_EQ(0x7FFu, readHeader(file, junk.size() + id3.size()).sync);
}

}  // namespace
}  // namespace mediatest
