#pragma once

// A test player whose sound lines play through the real channel and mixer,
// as the core player will: event sounds from StartSound tags with their
// SOUNDINFO, streaming sounds fed block by block from their timeline, on a
// mixer over the null audio device (or a device the test gives).

#include <atomic>
#include <memory>

#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"

namespace soundtest {

class SoundTestPlayer : public TestSwfPlayer {
public:
    // The mixer is the test's (it outlives the player's channels).
    SoundTestPlayer(Krgc::GC* gc, PlatformSoundMix* mixer, FakeSoundGlobals* globals);
    ~SoundTestPlayer() noexcept(false) override;

    // The SWF stream feeder: the timeline's next frame of blocks goes to
    // the channel; false when nothing could be delivered now.
    static bool streamSoundFeed(CSoundChannel* channel);

    // ---- SwfPlayerServices: the sound lines
    bool hasSoundMixer() override { return true; }
    void repointMixerChannels(ScriptThread* from, ScriptThread* to) override;
    void syncWithMixer() override;
    void enterMixerLock() override;
    void leaveMixerLock() override;
    void stopCharacterSound(SCharacter* character) override;
    CSoundChannel* createSoundChannel(SecurityContext* owner) override;
    void retainSoundChannel(CSoundChannel* channel) override;
    void releaseSoundChannel(CSoundChannel* channel) override;
    void removeChannelFromMixer(CSoundChannel* channel) override;
    void setChannelFormat(CSoundChannel*, int32_t*) override {}
    void setChannelSampleCount(CSoundChannel* channel, int32_t samples) override;
    void setChannelStream(CSoundChannel* channel, ScriptThread* timeline) override;
    int32_t addChannelToMixer(CSoundChannel* channel, int version) override;
    void setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline) override;
    void setChannelTransform(CSoundChannel* channel, SoundXform* transform) override;
    void setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle* soundObject) override;
    void applySoundInfo(CSoundChannel* channel, const SoundInfo& info) override;
    void setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3) override;
    bool channelHasTransform(CSoundChannel* channel) override;
    bool setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal) override;
    void resetChannelDecodePosition(CSoundChannel* channel) override;
    int32_t channelSkipSamples(CSoundChannel* channel) override;
    void setChannelSkipSamples(CSoundChannel* channel, int32_t samples) override;
    int32_t channelBlockSamples(CSoundChannel* channel) override;
    void skipChannelOutput(CSoundChannel* channel, int32_t samples) override;
    // Live audio: one real CoreSpeaker per timeline (over the player's
    // speaker outputs), remade for a new source; a null message deletes it.
    int32_t playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                              const void* source) override;

    // What the channels ask of the player (its root timeline is set when
    // a channel is made).
    FakeSoundPlayer sound;
    PlatformSoundMix* mixer;
    // Live audio messages pushed into timeline speakers, speakers made.
    std::atomic<int> liveMessages{0};
    std::atomic<int> liveSpeakersMade{0};

private:
    FakeSoundGlobals* m_globals;
};

}  // namespace soundtest
