// SpeakerBuffer: one block of decoded samples that a CoreSpeaker fills and
// its device plays. One allocation: this header, then capacity sample bytes
// in the speaker's layout, starting at kSamplesOffset.
#pragma once

#include <cstddef>
#include <cstdint>

class CoreSpeaker;

struct SpeakerBuffer {
    // Next in the device's queue; null when not queued. The device's alone.
    SpeakerBuffer* queueLink;
    CoreSpeaker* owner;
    // Next in the owner's list of all its buffers.
    SpeakerBuffer* next;
    // Neither queued nor being filled: may be reused.
    uint8_t isFree;
    int32_t capacity;
    int32_t size;
    // Stream time in milliseconds at the end of the audio, and its length.
    int32_t endTime;
    int32_t duration;

    static const size_t kSamplesOffset;

    uint8_t* samples();
    const uint8_t* samples() const;
};

// The samples start right after the header, on an 8-byte boundary.
inline constexpr size_t kSpeakerSamplesOffset = (sizeof(SpeakerBuffer) + 7) & ~size_t{7};
inline const size_t SpeakerBuffer::kSamplesOffset = kSpeakerSamplesOffset;
inline uint8_t* SpeakerBuffer::samples()
{
    return reinterpret_cast<uint8_t*>(this) + kSpeakerSamplesOffset;
}
inline const uint8_t* SpeakerBuffer::samples() const
{
    return reinterpret_cast<const uint8_t*>(this) + kSpeakerSamplesOffset;
}
