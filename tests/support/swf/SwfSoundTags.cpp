/*
 * Serialises sound, streaming sound, video and binary data structs into SwfTag values. Each helper
 * fills a local SwfBitWriter in the order the tag body needs and hands the bytes to makeTag, which
 * leaves framing to SwfTagWriter. The two sound definitions share one body builder, and the two
 * start tags share writeSoundInfo.
 */
#include "tests/support/swf/SwfSoundTags.h"

#include "tests/support/swf/SwfTagCodes.h"

#include <stdexcept>

namespace swftest {

namespace {

enum SoundInfoFlag : uint8_t {
    kHasInPoint = 0x01,
    kHasOutPoint = 0x02,
    kHasLoops = 0x04,
    kHasEnvelope = 0x08,
    kSyncNoMultiple = 0x10,
    kSyncStop = 0x20,
};

SwfTag soundTag(uint16_t code, const DefineSound& s)
{
    SwfBitWriter w;
    w.u16(s.id);
    w.u8(soundFormatByte(s.format, s.rate, s.is16Bit, s.stereo));
    w.u32(s.sampleCount);
    // The seek samples exist only in MP3 bodies. For another format the field is skipped, so
    // seekSamples has no effect and the data follows the sample count directly.
    if (s.format == kSoundMp3)
        w.s16(s.seekSamples);
    w.bytes(s.data);
    return makeTag(code, w.take());
}

}  // namespace

uint8_t soundFormatByte(uint8_t format, uint8_t rate, bool is16Bit, bool stereo)
{
    // The widths 4 + 2 + 1 + 1 fill exactly one byte, which is why element 0 is the whole result.
    // MP3 (2) at 44k (3), 16-bit and stereo gives 0010 11 1 1, or 0x2F.
    SwfBitWriter w;
    w.ub(format, 4);
    w.ub(rate, 2);
    w.bit(is16Bit);
    w.bit(stereo);
    return w.data()[0];
}

SwfTag defineSound(const DefineSound& sound)
{
    return soundTag(kDefineSound, sound);
}

SwfTag defineSoundInternal(const DefineSound& sound)
{
    return soundTag(kDefineSoundInternal, sound);
}

// The flags byte announces which optional fields follow, so both halves must test the same
// members. Presence counts, not value: an inPoint of 0 with a loopCount of 3 gives flags 0x05,
// then a 32-bit 0 and a 16-bit 3.
void writeSoundInfo(SwfBitWriter& w, const SoundInfo& info)
{
    uint8_t flags = 0;
    if (info.syncStop)
        flags |= kSyncStop;
    if (info.syncNoMultiple)
        flags |= kSyncNoMultiple;
    if (info.envelope)
        flags |= kHasEnvelope;
    if (info.loopCount)
        flags |= kHasLoops;
    if (info.outPoint)
        flags |= kHasOutPoint;
    if (info.inPoint)
        flags |= kHasInPoint;
    w.u8(flags);
    if (info.inPoint)
        w.u32(*info.inPoint);
    if (info.outPoint)
        w.u32(*info.outPoint);
    if (info.loopCount)
        w.u16(*info.loopCount);
    // Without an envelope nothing more is written, and envelopeCount is ignored.
    if (!info.envelope)
        return;
    // The limit applies only to a count derived from the vector. An explicit envelopeCount
    // replaces the stated number, yet the loop still writes every point, so the two may disagree.
    if (!info.envelopeCount && info.envelope->size() > 0xFF)
        throw std::out_of_range("an envelope holds at most 255 points");
    w.u8(info.envelopeCount.value_or(static_cast<uint8_t>(info.envelope->size())));
    for (const auto& p : *info.envelope) {
        w.u32(p.pos44);
        w.u16(p.leftLevel);
        w.u16(p.rightLevel);
    }
}

SwfTag startSound(uint16_t soundId, const SoundInfo& info)
{
    SwfBitWriter w;
    w.u16(soundId);
    writeSoundInfo(w, info);
    return makeTag(kStartSound, w.take());
}

SwfTag startSound2(std::string_view soundClassName, const SoundInfo& info)
{
    SwfBitWriter w;
    w.string(soundClassName);
    writeSoundInfo(w, info);
    return makeTag(kStartSound2, w.take());
}

SwfTag soundStreamHead(const SoundStreamHead& h)
{
    SwfBitWriter w;
    w.ub(0, 4);  // reserved
    w.ub(h.playbackRate, 2);
    w.bit(h.playback16Bit);
    w.bit(h.playbackStereo);
    w.u8(soundFormatByte(h.streamFormat, h.streamRate, h.stream16Bit, h.streamStereo));
    w.u16(h.sampleCount);
    // The field depends on the stream format; the playback settings play no part in it.
    if (h.streamFormat == kSoundMp3)
        w.s16(h.latencySeek);
    // The version is not checked: any value other than 2 yields the first tag code.
    return makeTag(h.version == 2 ? kSoundStreamHead2 : kSoundStreamHead, w.take());
}

SwfTag soundStreamBlock(std::span<const uint8_t> data)
{
    return makeTag(kSoundStreamBlock, {data.begin(), data.end()});
}

SwfTag mp3StreamBlock(uint16_t sampleCount, int16_t seekSamples, std::span<const uint8_t> frames)
{
    SwfBitWriter w;
    w.u16(sampleCount);
    w.s16(seekSamples);
    w.bytes(frames);
    // The block helper copies the bytes into the tag, so passing a view of the local writer's
    // buffer is enough.
    return soundStreamBlock(w.data());
}

SwfTag defineVideoStream(const DefineVideoStream& v)
{
    SwfBitWriter w;
    w.u16(v.id);
    w.u16(v.numFrames);
    w.u16(v.width);
    w.u16(v.height);
    // Reserved, deblocking and smoothing bits add up to 8, so codecId starts on a byte boundary.
    w.ub(0, 4);  // reserved
    w.ub(v.deblocking, 3);
    w.bit(v.smoothing);
    w.u8(v.codecId);
    return makeTag(kDefineVideoStream, w.take());
}

SwfTag videoFrame(uint16_t streamId, uint16_t frameNum, std::span<const uint8_t> data)
{
    SwfBitWriter w;
    w.u16(streamId);
    w.u16(frameNum);
    w.bytes(data);
    return makeTag(kVideoFrame, w.take());
}

SwfTag defineBinaryData(uint16_t id, std::span<const uint8_t> data, uint32_t reserved)
{
    SwfBitWriter w;
    w.u16(id);
    // The 32-bit field sits between id and payload and is written even when it is 0.
    w.u32(reserved);
    w.bytes(data);
    return makeTag(kDefineBinaryData, w.take());
}

}  // namespace swftest
