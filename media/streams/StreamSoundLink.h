// StreamSoundLink: what joins a playing stream's queue to its channel in
// the sound mixer. The mixer's channel names it as its network stream and
// calls the fill callback through it on the mixer's thread; the queue
// reads its audio clock from it on the player thread (the samples the
// channel consumed and the time since its last mixing pass). It also holds
// the sound data record the channel decodes: the format, data and block
// length of the current audio message.
//
// The link is made and deleted on the player thread. Before it goes, the
// mixer cuts every channel's pointer to it under the mixer lock
// (CoreSoundMix::stopLinkedChannels), so a fill never reaches a dead link.
#pragma once

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/mixer/SoundNetStream.h"
#include "media/streams/StreamPlaybackQueue.h"
#include "player/foundation/platform/WKMessage.h"

#include <cstdint>

class CSoundChannel;
class NetStream;

class StreamSoundLink final : public StreamAudioClockSource, public SoundNetStream {
public:
    // About 50 ms of sound at 44.1 kHz: a block's length when nothing
    // else tells it, shifted right by the rate code's shift.
    static constexpr int32_t kDefaultBlockSamples = 2205;

    StreamSoundLink(NetStream* stream, CSoundChannel* channel);
    ~StreamSoundLink() override;
    StreamSoundLink(const StreamSoundLink&) = delete;
    StreamSoundLink& operator=(const StreamSoundLink&) = delete;

    // ---- The audio clock (player thread)
    bool isPlaying() override;
    uint64_t samplesConsumed() override;
    double msSinceLastMix() override;

    // ---- The mixer's side (mixer thread, under the mixer lock)
    int32_t soundCatchUp() override;
    // The channel's fill callback.
    static bool feed(CSoundChannel* channel);

    // The rate code's shift of the current format (3, 2, 1, 0 for 5.5, 11,
    // 22 and 44 kHz).
    int32_t rateShift() const;
    // The block length at the stream's own rate, set to the default when
    // it is not.
    int32_t ensureBlockLength();

    NetStream* const stream;
    CSoundChannel* const channel;
    SoundDataRecord record;
    // The audio message whose bytes the record points into, and the one
    // before it (both owned).
    WKMessage* playing = nullptr;
    WKMessage* previous = nullptr;
};
