/*
 * Turns an Mp3Frame description into header bytes, works out the frame length those fields imply,
 * and repeats the header with a zero payload to form a stream. Header and length take their rates
 * through the same index lookups, so both throw for a rate the tables lack. Separate writers build
 * an ID3v2 tag and a RIFF/WAVE container as byte vectors that can be joined with the frames. No
 * state is kept between calls.
 */
#include "tests/support/media/Mp3Writer.h"

#include <algorithm>
#include <stdexcept>

namespace mediatest {

namespace {

constexpr size_t kHeaderBytes = 4;
// These index values have no table entry: 0 lies below the first bit rate, 15 above the
// fourteenth, and 3 above the last of the three sample rates.
constexpr uint8_t kFreeFormat = 0;
constexpr uint8_t kBadBitrate = 15;
constexpr uint8_t kReservedRate = 3;

// Bit rates in kbit/s by index 1 to 14.
constexpr uint32_t kMpeg1Layer1[] = {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
constexpr uint32_t kMpeg1Layer2[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr uint32_t kMpeg1Layer3[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr uint32_t kMpeg2Layer1[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
constexpr uint32_t kMpeg2Layer23[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Sample rates by index 0 to 2.
constexpr uint32_t kMpeg1Rates[] = {44100, 48000, 32000};
constexpr uint32_t kMpeg2Rates[] = {22050, 24000, 16000};
constexpr uint32_t kMpeg25Rates[] = {11025, 12000, 8000};

// Entry 0 belongs to header index 1, so callers subtract 1 from the index. MPEG-2 and 2.5 share
// their tables, and there layers II and III share one as well.
const uint32_t* bitrateTable(MpegVersion version, MpegLayer layer)
{
    if (version == MpegVersion::Reserved || layer == MpegLayer::Reserved)
        return nullptr;
    if (version == MpegVersion::Mpeg1) {
        switch (layer) {
        case MpegLayer::Layer1: return kMpeg1Layer1;
        case MpegLayer::Layer2: return kMpeg1Layer2;
        default: return kMpeg1Layer3;
        }
    }
    return layer == MpegLayer::Layer1 ? kMpeg2Layer1 : kMpeg2Layer23;
}

const uint32_t* rateTable(MpegVersion version)
{
    switch (version) {
    case MpegVersion::Mpeg1: return kMpeg1Rates;
    case MpegVersion::Mpeg2: return kMpeg2Rates;
    case MpegVersion::Mpeg25: return kMpeg25Rates;
    case MpegVersion::Reserved: break;
    }
    return nullptr;
}

// A raw index wins and is returned unchecked. Otherwise the rate is searched for: 128 kbit/s in
// MPEG-1 layer III stands at offset 8, which gives index 9. A reserved version or layer has no
// table, so it throws unless the raw index is set.
uint8_t bitrateIndexOf(const Mp3Frame& f)
{
    if (f.bitrateIndex)
        return *f.bitrateIndex;
    if (const uint32_t* table = bitrateTable(f.version, f.layer)) {
        const auto* found = std::find(table, table + 14, f.bitrateKbps);
        if (found != table + 14)
            return static_cast<uint8_t>(found - table + 1);
    }
    throw std::invalid_argument("no such bit rate for this version and layer");
}

// Works like bitrateIndexOf, but the offset is the index itself: 48000 Hz in MPEG-1 gives 1.
uint8_t rateIndexOf(const Mp3Frame& f)
{
    if (f.sampleRateIndex)
        return *f.sampleRateIndex;
    if (const uint32_t* table = rateTable(f.version)) {
        const auto* found = std::find(table, table + 3, f.sampleRate);
        if (found != table + 3)
            return static_cast<uint8_t>(found - table);
    }
    throw std::invalid_argument("no such sample rate for this version");
}

void put32be(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put32le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put16le(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Seven bits per byte, most significant group first, top bits clear.
void putSyncSafe(std::vector<uint8_t>& out, uint32_t v)
{
    // Four groups of seven bits hold at most 0x0FFFFFFF, so a larger size is refused instead of
    // losing its top bits. A size of 257 becomes 00 00 02 01.
    if (v >> 28)
        throw std::out_of_range("a sync-safe size holds 28 bits");
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0x7F));
}

void putTag(std::vector<uint8_t>& out, std::string_view tag)
{
    out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace

// A default Mp3Frame gives FF FB 90 00: version 3, layer 1 and no CRC make FB, and bit rate index
// 9 with sample rate index 0 makes 90.
std::array<uint8_t, 4> mp3FrameHeader(const Mp3Frame& f)
{
    const uint8_t bitrate = bitrateIndexOf(f);
    const uint8_t rate = rateIndexOf(f);
    std::array<uint8_t, 4> h {};
    // These eight set bits and the top three of the next byte form the sync pattern that marks the
    // start of a frame.
    h[0] = 0xFF;
    h[1] = static_cast<uint8_t>(0xE0 | static_cast<uint8_t>(f.version) << 3 | static_cast<uint8_t>(f.layer) << 1 |
                                (f.crc ? 0 : 1));
    h[2] = static_cast<uint8_t>((bitrate & 0xF) << 4 | (rate & 3) << 2 | (f.padding ? 2 : 0) | (f.privateBit ? 1 : 0));
    h[3] = static_cast<uint8_t>(static_cast<uint8_t>(f.mode) << 6 | (f.modeExtension & 3) << 4 |
                                (f.copyright ? 8 : 0) | (f.original ? 4 : 0) | (f.emphasis & 3));
    return h;
}

uint32_t mp3SamplesPerFrame(const Mp3Frame& f)
{
    if (f.layer == MpegLayer::Layer1)
        return 384;
    if (f.layer == MpegLayer::Layer3 && f.version != MpegVersion::Mpeg1)
        return 576;
    return 1152;
}

// For the default frame this is 1152 / 8 * 128000 / 44100 = 417 bytes after rounding down, or 418
// with padding. A rate missing from the tables throws here too, rather than giving an empty
// result.
std::optional<uint32_t> mp3FrameLength(const Mp3Frame& f)
{
    const uint8_t bitrateIndex = bitrateIndexOf(f);
    const uint8_t rateIndex = rateIndexOf(f);
    const uint32_t* bitrates = bitrateTable(f.version, f.layer);
    const uint32_t* rates = rateTable(f.version);
    // Raw indexes can point outside the tables, so this check has to come before the lookups
    // below.
    if (!bitrates || !rates || bitrateIndex == kFreeFormat || bitrateIndex >= kBadBitrate || rateIndex >= kReservedRate)
        return std::nullopt;
    const uint32_t bitrate = bitrates[bitrateIndex - 1] * 1000;
    const uint32_t sampleRate = rates[rateIndex];
    const uint32_t pad = f.padding ? 1 : 0;
    if (f.layer == MpegLayer::Layer1)
        return (12 * bitrate / sampleRate + pad) * 4;
    // Bytes per frame: samples per frame / 8 bits × bit rate / sample rate.
    return mp3SamplesPerFrame(f) / 8 * bitrate / sampleRate + pad;
}

std::vector<uint8_t> writeMp3Frames(const Mp3Frame& frame, size_t count, size_t payloadWhenUnknown)
{
    const auto header = mp3FrameHeader(frame);
    const auto length = mp3FrameLength(frame);
    const size_t frameBytes = length ? *length : kHeaderBytes + payloadWhenUnknown;
    std::vector<uint8_t> out;
    out.reserve(frameBytes * count);
    for (size_t i = 0; i < count; ++i) {
        out.insert(out.end(), header.begin(), header.end());
        // The frame length includes the header, so a 417-byte frame gets 413 zeros. The shortest
        // length the tables can give is 24 bytes, so the subtraction does not go below zero.
        out.resize(out.size() + frameBytes - kHeaderBytes, 0);
    }
    return out;
}

Id3Frame id3TextFrame(std::string_view id, std::string_view text)
{
    Id3Frame f;
    f.id = std::string(id);
    // The text follows this byte unconverted and without a terminator. The length of the id is not
    // checked until writeId3v2.
    f.payload.push_back(0);
    f.payload.insert(f.payload.end(), text.begin(), text.end());
    return f;
}

std::vector<uint8_t> writeId3v2(std::span<const Id3Frame> frames, uint8_t version, size_t padding)
{
    if (version != 3 && version != 4)
        throw std::invalid_argument("ID3v2 versions 3 and 4");
    // The body is built first because the tag header in front of it has to state its size.
    std::vector<uint8_t> body;
    for (const auto& f : frames) {
        if (f.id.size() != 4)
            throw std::invalid_argument("ID3v2 frame ids have four characters");
        putTag(body, f.id);
        // Both forms agree below 128 bytes and differ above: a payload of 200 bytes is stored as
        // 00 00 00 C8 in version 3 and as 00 00 01 48 in version 4.
        if (version == 4)
            putSyncSafe(body, static_cast<uint32_t>(f.payload.size()));
        else
            put32be(body, static_cast<uint32_t>(f.payload.size()));
        body.insert(body.end(), {0, 0});  // flags
        body.insert(body.end(), f.payload.begin(), f.payload.end());
    }
    body.resize(body.size() + padding, 0);

    std::vector<uint8_t> out;
    putTag(out, "ID3");
    out.insert(out.end(), {version, 0, 0});
    // The size covers frames and padding but not the ten bytes of the tag header. One text frame
    // with "abc" makes a body of 10 + 4 = 14 bytes and a tag of 24.
    putSyncSafe(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> riffWrapMp3(std::span<const uint8_t> mp3, uint32_t sampleRate, uint16_t channels,
                                 uint32_t bitrateKbps)
{
    constexpr uint16_t kMpegLayer3Format = 0x55;
    std::vector<uint8_t> fmt;
    put16le(fmt, kMpegLayer3Format);
    put16le(fmt, channels);
    put32le(fmt, sampleRate);
    put32le(fmt, bitrateKbps * 1000 / 8);  // bytes per second
    put16le(fmt, 1);                        // block align
    put16le(fmt, 0);                        // bits per sample

    std::vector<uint8_t> out;
    putTag(out, "RIFF");
    // RIFF chunks start at even offsets, so data of odd length is followed by one zero byte.
    const size_t dataPad = mp3.size() % 2;
    // Counts everything after this field: "WAVE", two chunk headers of 8 bytes, the 16 format
    // bytes, the data and its pad byte. For 417 MP3 bytes that is 4 + 8 + 16 + 8 + 417 + 1 = 454.
    put32le(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + mp3.size() + dataPad));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32le(out, static_cast<uint32_t>(fmt.size()));
    out.insert(out.end(), fmt.begin(), fmt.end());
    putTag(out, "data");
    // The chunk's own size leaves out the pad byte, unlike the RIFF size above.
    put32le(out, static_cast<uint32_t>(mp3.size()));
    out.insert(out.end(), mp3.begin(), mp3.end());
    out.resize(out.size() + dataPad, 0);
    return out;
}

}  // namespace mediatest
