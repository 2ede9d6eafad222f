#pragma once

// Tag helpers: sounds, streaming sound, video and binary data.

#include "tests/support/swf/SwfBitWriter.h"
#include "tests/support/swf/SwfTagWriter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace swftest {

enum SoundFormat : uint8_t {
    kSoundPcmNative = 0,
    kSoundAdpcm = 1,
    kSoundMp3 = 2,
    kSoundPcmLittleEndian = 3,
    kSoundNellymoser16k = 4,
    kSoundNellymoser8k = 5,
    kSoundNellymoser = 6,
    kSoundSpeex = 11,
};

enum SoundRate : uint8_t { kRate5k = 0, kRate11k = 1, kRate22k = 2, kRate44k = 3 };

// The format byte: format in bits 4-7, rate in bits 2-3, 16-bit in bit 1, stereo in bit 0.
uint8_t soundFormatByte(uint8_t format, uint8_t rate, bool is16Bit, bool stereo);

struct DefineSound {
    uint16_t id = 1;
    uint8_t format = kSoundMp3;
    uint8_t rate = kRate44k;
    bool is16Bit = true, stereo = true;
    uint32_t sampleCount = 0;
    int16_t seekSamples = 0;  // written for MP3 only, before the frames
    std::vector<uint8_t> data;
};

SwfTag defineSound(const DefineSound& sound);
// Code 1022 of movies made in memory for a raw MP3 load: DefineSound's body.
SwfTag defineSoundInternal(const DefineSound& sound);

struct EnvelopePoint {
    uint32_t pos44 = 0;
    uint16_t leftLevel = 0x8000, rightLevel = 0x8000;
};

struct SoundInfo {
    bool syncStop = false, syncNoMultiple = false;
    std::optional<uint32_t> inPoint, outPoint;
    std::optional<uint16_t> loopCount;
    std::optional<std::vector<EnvelopePoint>> envelope;  // any number of points, more than 8 too
    std::optional<uint8_t> envelopeCount;                // EnvPoints as written
};

void writeSoundInfo(SwfBitWriter& w, const SoundInfo& info);

SwfTag startSound(uint16_t soundId, const SoundInfo& info = {});
SwfTag startSound2(std::string_view soundClassName, const SoundInfo& info = {});

struct SoundStreamHead {
    int version = 1;  // 1: SoundStreamHead (18); 2: SoundStreamHead2 (45)
    uint8_t playbackRate = kRate44k;
    bool playback16Bit = true, playbackStereo = true;
    uint8_t streamFormat = kSoundMp3;
    uint8_t streamRate = kRate44k;
    bool stream16Bit = true, streamStereo = true;
    uint16_t sampleCount = 0;  // per frame
    int16_t latencySeek = 0;   // written for MP3 streams only
};

SwfTag soundStreamHead(const SoundStreamHead& head);
SwfTag soundStreamBlock(std::span<const uint8_t> data);
// An MP3 block: the sample count, the seek samples, then the frames.
SwfTag mp3StreamBlock(uint16_t sampleCount, int16_t seekSamples, std::span<const uint8_t> frames);

struct DefineVideoStream {
    uint16_t id = 1;
    uint16_t numFrames = 0;
    uint16_t width = 0, height = 0;  // pixels
    uint8_t deblocking = 0;          // 3 bits
    bool smoothing = false;
    uint8_t codecId = 2;
};

SwfTag defineVideoStream(const DefineVideoStream& video);
SwfTag videoFrame(uint16_t streamId, uint16_t frameNum, std::span<const uint8_t> data);
SwfTag defineBinaryData(uint16_t id, std::span<const uint8_t> data, uint32_t reserved = 0);

}  // namespace swftest
