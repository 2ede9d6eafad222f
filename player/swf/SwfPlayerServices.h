// SwfPlayerServices: what movies and timelines need from the players above
// them (the core player, the display list and the sound mixer), which are
// built on top of this layer. The core player implements it; tests use fakes.
// One line per service, grouped by owner.
#pragma once

#include <cstdint>

class CSoundChannel;
class MicrophoneInstance;
class MicrophonePlayback;
class ScriptPlayer;
class ScriptThread;
class SecurityContext;
class SObject;
namespace pellior {
class CSMTables;
}
namespace tolvane {
class LoaderObject;
class ScriptObject;
class Toplevel;
}

class SwfPlayerServices {
public:
    virtual ~SwfPlayerServices() = default;

    // ---- Core player
    virtual ScriptPlayer* rootMovie() = 0;
    // The script core's default code context record, null without a core.
    virtual void* defaultCodeContext() = 0;
    // The SWF version an ActionScript Loader loads for now.
    virtual int loaderVersion(tolvane::LoaderObject* loader) = 0;
    // Whether the player has its script core yet, and the core's factory of
    // compatibility records for a level (only asked when it has one).
    virtual bool hasVmCore() = 0;
    virtual void* createCompatibility(int level) = 0;
    // Creates the player's script core, a tolvane::PlayerAvmCore (once,
    // before the first toplevel); a failed construction frees what it
    // allocated before it throws.
    virtual void createVmCore() = 0;
    // The core's toplevel for a movie.
    virtual tolvane::Toplevel* toplevelForMovie(ScriptPlayer* movie) = 0;
    // A new plain object of the toplevel's Object class.
    virtual tolvane::ScriptObject* newPlainObject(tolvane::Toplevel* toplevel) = 0;

    // ---- Renderer
    // A new, empty stroke-modulation tables object (non-collected memory),
    // and its deletion.
    virtual pellior::CSMTables* createCSMTables() = 0;
    virtual void deleteCSMTables(pellior::CSMTables* tables) = 0;

    // ---- Display list
    // The node's first child, its next sibling, and the timeline it shows
    // (null when none).
    virtual SObject* nodeFirstChild(SObject* node) = 0;
    virtual SObject* nodeNextSibling(SObject* node) = 0;
    virtual ScriptThread* nodeTimeline(SObject* node) = 0;
    // Drops the timeline's queued entries from the player's action list
    // (ActionList::removeByTarget).
    virtual void removeQueuedActions(ScriptThread* timeline) = 0;
    // The movie that holds a node (the movie of the timeline that placed its
    // parent), null at the top.
    virtual ScriptPlayer* movieHoldingNode(SObject* node) = 0;

    // ---- Sound
    virtual bool soundEnabled() = 0;
    // A new channel for the player and owner, or null.
    virtual CSoundChannel* createSoundChannel(SecurityContext* owner) = 0;
    virtual void retainSoundChannel(CSoundChannel* channel) = 0;
    virtual void releaseSoundChannel(CSoundChannel* channel) = 0;
    // CSoundChannel::removeFromMixer.
    virtual void removeChannelFromMixer(CSoundChannel* channel) = 0;
    // Points the channel at a format word, its sample count, and the
    // timeline whose completion callback it calls.
    virtual void setChannelFormat(CSoundChannel* channel, int32_t* format) = 0;
    virtual void setChannelSampleCount(CSoundChannel* channel, int32_t samples) = 0;
    virtual void setChannelStream(CSoundChannel* channel, ScriptThread* timeline) = 0;
    // 0 when the mixer accepts the channel.
    virtual int32_t addChannelToMixer(CSoundChannel* channel, int version) = 0;
    // The player's list of timelines with a streaming sound.
    virtual void addStreamingSound(ScriptThread* timeline) = 0;
    virtual void removeStreamingSound(ScriptThread* timeline) = 0;
    // Microphone playback through a timeline: a new playback object for the
    // player and microphone (null when it cannot be made), its start with
    // the sound object, timeline and capture source (the start result), the
    // microphone's capture source (null without a microphone), taking a
    // playback object off its microphone (MicrophoneInstance::removeConsumer),
    // and destroying it.
    virtual MicrophonePlayback* createMicrophonePlayback(MicrophoneInstance* microphone) = 0;
    virtual void* startMicrophonePlayback(MicrophonePlayback* playback, void* soundObject, ScriptThread* timeline,
                                          void* captureSource) = 0;
    virtual void* microphoneCaptureSource(MicrophoneInstance* microphone) = 0;
    virtual void removeMicrophoneConsumer(MicrophoneInstance* microphone, MicrophonePlayback* playback,
                                          void* soundObject) = 0;
    virtual void destroyMicrophonePlayback(MicrophonePlayback* playback) = 0;
};
