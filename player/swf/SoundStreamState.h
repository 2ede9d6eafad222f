// SoundStreamState: the streaming-sound state of a timeline, made on first use
// by ScriptThread::getSoundStreamState and freed with the timeline.
#pragma once

#include <cstdint>

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundXform.h"

class CSoundChannel;
class SecurityContext;

struct SoundStreamState {
    SoundStreamState() = default;

    // The stream waits for data (set when a tag it needs is not loaded yet,
    // and by stopStreamSound on a movie's main timeline, so that a restarted
    // stream first waits for its buffer).
    uint8_t m_stalled = 0;
    // The stream reached the End tag of its timeline (cleared when it starts).
    uint8_t m_ended = 0;

    // Bits 4 to 15 of the format word: the codec number.
    int32_t codec() const { return (m_format >> 4) & 0xFFF; }
    // Bits 2 and 3: the rate code (5512, 11025, 22050, 44100 Hz).
    int32_t rateCode() const { return (m_format >> 2) & 3; }

    int32_t m_mode = 11;
    // The StreamHead format word.
    int32_t m_format = 0;
    int32_t m_samplesPerBlock = 0;
    // The frame whose blocks the channel fetches next (the timeline's frame
    // when the stream started, then counted by the stream's own ShowFrames),
    // and the position of the next tag the stream examines.
    int32_t m_frameCount = 0;
    int32_t m_nextPos = 0;
    // What the mixer answered when the channel was added (0 accepted).
    int32_t m_mixerResult = 0;
    uint8_t m_enabled = 1;
    CSoundChannel* m_channel = nullptr;
    SecurityContext* m_securityContext = nullptr;
    int32_t m_blocksSeen = 0;
    int32_t m_latency = 0;
    int32_t m_lastFrame = 0;
    int32_t m_skipSamples = 0;
    SoundXform m_xform;
    uint8_t m_muted = 0;
    uint8_t m_stopped = 0;
    // SoundStreamHead: the PlaybackSound flags byte, and the stream record
    // the channel decodes the current block through (its flags and sample
    // count are m_format and m_samplesPerBlock, which the channel reads).
    uint8_t m_playbackFormat = 0;
    SoundDataRecord m_record = SoundDataRecord::initial();
};
