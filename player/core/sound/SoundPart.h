// The sound part of the core player: its side of the process's mixer. The
// player's channels name its sound services (CorePlayerState::SoundAnswers);
// the timelines' sound lines make and feed them; the tick services the
// mixer, follows streaming sounds and delivers completions. Defined in
// sound/.
#pragma once

#include "player/core/render/RenderPart.h"

class CoreSoundPart : public CoreRenderPart {
public:
    using CoreRenderPart::CoreRenderPart;

    // ---- Sound (CorePlayerSound.cpp)
    // Delivers the sound completions the mixer queued for this player.
    void processSoundComplete();
    // The services the player's channels name (made on first use).
    SoundPlayerServices* soundServices();
    bool hasSoundServices() const { return m_soundAnswers != nullptr; }
    // The player's microphone manager over the globals' device list, made on
    // first use; it raises its instances' events every frame and goes at
    // shutdown. Null once the player shut down.
    CoreMicrophoneManager* microphoneManager();
    CoreMicrophoneManager* existingMicrophoneManager() const { return m_microphones.get(); }
    // The globals' mixer when it exists (none is made).
    PlatformSoundMix* existingSoundMix() const;
    // The mixer stops every channel of this player (streaming timelines
    // release theirs and leave the streaming list); completions already
    // queued are released undelivered.
    void stopSoundMix();
    // Whether a streaming-sound timeline waits for its sound instead of
    // advancing this frame (the frame step's rule).
    bool timelineWaitsForSound(ScriptThread* timeline) const;
    // A classic Sound's live position counter by the handle its channels
    // carry: listed (or replaced) and forgotten under the mixer's lock.
    void listClassicSoundCounter(const ScriptObjectHandle* handle, std::atomic<int32_t>* counter);
    void forgetClassicSoundCounter(const ScriptObjectHandle* handle);
    // The global transform of every sound of the player.
    SoundXform& soundTransform() { return m_soundTransform; }
    int32_t lastSoundEventTime() const { return m_lastSoundEventTime.load(std::memory_order_relaxed); }
    const ScriptThreadList& streamingTimelines() const { return m_streamThreads; }
    bool tickBlocked() const { return m_soundTickBlocking.load(); }

    // ---- The mixer's side of the frame clock
    // The sound mix's pause and resume of this player, once sound output
    // exists.
    virtual void pauseSoundOutput(bool paused);
    // Whether the sound mixer plays sound of this player.
    virtual bool soundPlaying();

    // The streaming sound that may set the frames due: the first timeline
    // of the stream list that plays a stream on a live, unfinished,
    // unstopped channel of a movie without bit 0x800 and with a non-zero
    // block length. Null until the mixer exists.
    struct SoundSync {
        ScriptThread* timeline = nullptr;
        int32_t blockNumber = 0;
        int32_t blockOffset = 0;
        int32_t blockLength = 0;
        int32_t rateCode = 3;
    };
    virtual bool findSoundSync(SoundSync* out);
    // Whether the mixer serves this player now (globals have a mixer, the
    // player is not paused, the output is open); services its channels.
    virtual bool serviceSoundMix();
    // The one sound transform of every button (percent; the
    // SimpleButton natives read and write it).
    SoundXform& buttonSoundTransform() { return m_buttonSoundTransform; }
};
