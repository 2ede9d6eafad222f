// ScriptThread: a timeline, read tag by tag from its movie's SWF data through
// its SParser base. This cut holds what the classic model and the streaming
// sound read: the state bits, the movie, the frame counts and depth, the root
// display node, the streaming-sound state, the script object, the player and
// the frame-offset table.
#pragma once

#include "player/classic/model/SParser.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class MicrophoneInstance;
class MicrophonePlayback;
class ScriptObject;
class ScriptPlayer;
class SObject;
class SwfPlayerServices;
struct SCharacter;
struct SoundStreamState;

class ScriptThread : public Krgc::GCFinalizedObject, public SParser {
public:
    // m_flags bits.
    static constexpr uint16_t kFlagLoop = 0x0001;
    static constexpr uint16_t kFlagPlaying = 0x0002;
    static constexpr uint16_t kFlagPlayingToo = 0x0004;
    // Without a classic load event; for the frame-offset table, 32-bit entries.
    static constexpr uint16_t kFlagNoLoadEvent = 0x0008;
    static constexpr uint16_t kFlagEnded = 0x0010;
    static constexpr uint16_t kFlagSkipAdvance = 0x0020;
    static constexpr uint16_t kFlagStarted = 0x0080;
    static constexpr uint16_t kInitialFlags = 0x0087;

    explicit ScriptThread(SwfPlayerServices* player);
    ~ScriptThread() override;

    virtual void* getBehaviorList() { return nullptr; }

    // The streaming-sound state, made on first use.
    SoundStreamState* getSoundStreamState();
    // Starts the timeline's streaming sound when it plays and the stream's
    // codec is known (at most 6): a channel from the player's mixer over the
    // state's format, for frames x samples per block at 44.1 kHz.
    void startStreamSound();
    // Stops the streaming sound: nothing without a state; else the channel
    // (if any) leaves the mixer and is released, the timeline's queued
    // actions are dropped, and the state records and returns whether this is
    // its movie's main timeline.
    bool stopStreamSound();
    // Plays a microphone's sound through the timeline: the playback object
    // for the same microphone is reused, any other is detached and freed
    // first. The start result, or null when no playback object can be made.
    void* attachMicrophone(void* soundObject, MicrophoneInstance* microphone);
    // Detaches and frees the timeline's playback object, if any.
    void detachMicrophone(void* soundObject);

    // The current frame's entry of the frame-offset table: 32-bit entries
    // with kFlagNoLoadEvent set, else 16-bit; -1 without a table or past it.
    int32_t currentFrameOffset() const;
    // Sets kFlagSkipAdvance on the timeline of node and of every node below.
    static void markSubtreeForUpdate(SwfPlayerServices* player, SObject* node);
    // The timeline's movie's export, else the second movie's.
    SCharacter* findExportedCharacter(const char* name) const;

    SwfPlayerServices* player() const { return m_player; }
    SObject* rootNode() const { return m_rootNode; }
    void setRootNode(SObject* node) { m_rootNode = node; }

    uint16_t m_flags = kInitialFlags;
    int16_t m_loadState = 0;
    ScriptPlayer* m_movie = nullptr;
    ScriptPlayer* m_secondMovie = nullptr;
    int32_t m_currentFrame = -1;
    int32_t m_frameCount = 0;
    int32_t m_layer = 0;
    WriteBarrier<SObject*> m_rootNode;
    SoundStreamState* m_soundStream = nullptr;
    // The microphone playback object and the microphone it consumes.
    MicrophonePlayback* m_micConsumer = nullptr;
    MicrophoneInstance* m_micConsumerSource = nullptr;
    ScriptObject* m_scriptObject = nullptr;
    SwfPlayerServices* m_player = nullptr;
    // The frame-offset table: frame number to tag position (little-endian,
    // not owned) and its length in bytes.
    const uint8_t* m_frameOffsets = nullptr;
    int32_t m_frameOffsetsLength = 0;
};
