// StreamPlaybackQueue: where a playing NetStream keeps the media it received
// (from a server, a file worker or appended bytes) until they are decoded.
// It decides when the stream is buffering and when its buffer is full,
// carries the status notifications until the player thread reports them,
// measures the buffered lengths, keeps the playback clock and speeds live
// playback up when the buffer grows beyond the stream's maximum.
//
// Four forward lists (audio, video, data, type 23: WKMessage::mediaKind),
// each a head and a tail linked through next, and four back-buffer lists of
// the same kinds. The queue owns every listed message.
//
// Threads: the receive thread and the file worker append, the player thread
// takes and reports; everything below the command bytes is guarded by the
// recursive lock. The player's sound lock comes before this lock, so the
// queue never calls the sound mixer while holding it: the full test decides
// under the lock and the sound output is restarted after leaving it.
#pragma once

#include "media/streams/StreamMessageIndex.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class NetStream;
class SoundDecoderCache;
class SoundTranscoder;
class StreamSoundLink;

// Deletes every message of a list linked through next.
void deleteMessageList(WKMessage** head, WKMessage** tail = nullptr);

// One list of received messages of a kind, head and tail, with the index
// of its messages when the list has one.
struct StreamMessageList {
    WKMessage* head = nullptr;
    WKMessage* tail = nullptr;
    StreamMessageIndex* index = nullptr;
    void clear()
    {
        deleteMessageList(&head, &tail);
        if (index)
            index->reset();
    }
    // Links the message at the tail (its next cleared, its previous the old
    // tail).
    void pushBack(WKMessage* message);
    // The index when it mirrors the list, else null (after marking it stale).
    StreamMessageIndex* keptIndex() const
    {
        if (!index)
            return nullptr;
        if (index->mirrors(*this))
            return index;
        index->valid = false;
        return nullptr;
    }
};

// The stream's sound decoders and the converter of its Nellymoser and
// Speex messages: the sound subsystem's decoder cache and transcoder.
using SoundDecoderSet = SoundDecoderCache;
using StreamAudioConverter = SoundTranscoder;

// What the audio clock reads of the stream's mixer channel (the channel's
// side is read on the player thread while the mixer thread moves it).
struct StreamAudioClockSource {
    virtual ~StreamAudioClockSource() = default;
    virtual bool isPlaying() = 0;
    // 44.1 kHz samples the channel has consumed.
    virtual uint64_t samplesConsumed() = 0;
    // Milliseconds since the channel's last mixing pass; negative before
    // its first.
    virtual double msSinceLastMix() = 0;
};

// Back buffer: what the sound channel still plays of the audio handed to
// it (the decoding side installs one; without it nothing counts as held).
struct StreamPlayedAudioHolder {
    virtual ~StreamPlayedAudioHolder() = default;
    // Whether the channel still holds the samples of a played message.
    virtual bool holdsAudio(const uint8_t* samples, uint32_t capacity) = 0;
};

class StreamPlaybackQueue {
public:
    static constexpr int kKinds = 4;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // At most one status report in this many milliseconds.
    static constexpr uint32_t kReportWindowMs = 100;
    // Queued messages beyond which video counts as enough to start.
    static constexpr uint32_t kVideoMessagesEnough = 127;
    // Buffer times an underrun imposes: the first, then every later one.
    static constexpr uint32_t kFirstUnderrunBufferMs = 5000;
    static constexpr uint32_t kLaterUnderrunBufferMs = 10000;
    // The end-of-data marker makes the buffer full from this length on.
    static constexpr uint32_t kEndOfDataMinimumMs = 40;
    static constexpr int32_t kAudioFormatNone = 15;

    explicit StreamPlaybackQueue(uint32_t startTime);
    ~StreamPlaybackQueue();
    StreamPlaybackQueue(const StreamPlaybackQueue&) = delete;
    StreamPlaybackQueue& operator=(const StreamPlaybackQueue&) = delete;

    CriticalSection& lock() { return m_lock; }
    // Makes the two sound objects from the owner's player (once the owner
    // is set; a queue without them passes audio unchanged).
    void attachSound();

    // ---- Intake
    // The single intake: takes the message (fromReceiveQueue: it waited in
    // the receive queue rather than coming straight from the network).
    void append(WKMessage* message, bool fromReceiveQueue);
    // The type-23 rule: true when the message was kept (held or dropped)
    // rather than left to be queued.
    bool appendType23(WKMessage* message);

    // Whether a data message is "onMetaData" (any letter case).
    bool isOnMetaData(const WKMessage* message);

    // ---- Buffer state
    bool testFull(const WKMessage* message);
    void markFullIfReady(const WKMessage* message);
    void enterBuffering();
    void markDataComplete();
    void setBufferTime(uint32_t milliseconds);
    // Full reset (keep false) or the settling of a partial one (keep true);
    // a full one sets pauseSent to mark.
    void reset(bool mark, bool keep);
    // Deletes the head of forward list kind and answers the new head.
    WKMessage* popHead(int kind);

    // ---- Reporting
    void reportStatus(NetStream* stream);
    void notifySeek(uint32_t time);
    void notifyStep();

    // ---- Measures
    uint32_t bufferedDuration();
    uint32_t bufferedDurationOfKind(int kind);
    uint32_t bufferedBytesOfKind(int kind);
    uint32_t countOfKind(int kind);
    uint32_t longestForwardList();
    uint32_t longestBackList();
    uint32_t backBufferDuration();
    bool videoUnderrun();

    // ---- Live catch-up and the playback clock
    uint32_t catchUpInterval();
    void catchUp();
    uint32_t clockTime();
    void startClock(int32_t value);
    void resumeClockIfAudioOnly();
    void resetClock();

    // ---- Decoding side: the clock against the audio played and the due
    // messages of each kind (the caller owns a message it is given)
    static constexpr double kMsPerSample = 1000.0 / 44100.0;
    int64_t playbackClock();
    WKMessage* nextDueMessage(int kind);
    WKMessage* takeMessage(int kind);
    WKMessage* takeForPlay(int kind);
    bool isKeyFrameDue(const WKMessage* message, bool exact);
    bool isVideoDue(bool exact);
    // A flush marker (command frame 4) among the first four video messages.
    bool hasFrameOfPacketType4();

    // ---- Small operations
    int32_t takePendingStepValue();
    void setPendingStepValue(int32_t value);
    bool stepPending() const { return stepTargetTime != -1; }
    bool endOfSequenceQueued() const { return endOfSequenceCount != 0; }
    bool audioStillPlaying() const;
    void clearType23(bool flushDecoder);
    void releasePendingCommands();
    uint8_t seekFlags() const { return resendAvcConfig; }
    // The client-side seek state ends: the step target goes and the info
    // frames count as dropped.
    void dropVideoCommandFrames();

    // ---- Command bytes (the stream's command paths on the player thread)
    uint8_t bufferInUse = 0;
    uint8_t pausedInBuffer = 0;
    uint8_t resumeSent = 0;
    int32_t pauseRequestsInFlight = 0;

    // ---- Guarded by lock
    int32_t lastReceivedTime = -1;
    int32_t firstVideoTime = -1;
    uint8_t pauseNotifyPending = 0;
    uint8_t unpauseNotifyPending = 0;
    uint8_t playStartPending = 0;
    uint8_t playStopPending = 0;
    uint8_t seekNotifyPending = 0;
    uint32_t seekNotifyTime = 0;
    uint32_t clientSeekEndTime = 0;
    WKMessage* avcConfigMessage = nullptr;
    WKMessage* aacConfigMessage = nullptr;
    WKMessage* metadataMessage = nullptr;
    uint8_t stepNotifyPending = 0;
    int32_t stepTargetTime = -1;
    int32_t currentVideoTime = -1;
    uint8_t infoFramesDropped = 0;
    StreamMessageList pendingCommands;
    uint8_t resendAvcConfig = 0;
    uint8_t switchPending = 0;
    uint32_t endOfSequenceCount = 0;
    uint32_t nalUnitCount = 0;
    // The forward video list's seek-start (command 0) and seek-end
    // (command 1) command frames, kept with the two H.264 counts by every
    // link and unlink of that list (the lock held): a seek reads them
    // instead of walking the list.
    uint32_t seekStartFrameCount = 0;
    uint32_t seekEndFrameCount = 0;
    void countVideoIn(const WKMessage* message);
    void countVideoOut(const WKMessage* message);
    // The same by the count an index entry holds.
    void countVideoIn(const StreamIndexEntry& entry);
    void countVideoOut(const StreamIndexEntry& entry);
    void clearVideoCounts();
    uint8_t recordedContent = 0;
    uint8_t buffering = 1;
    uint8_t bufferFull = 0;
    uint8_t dataComplete = 0;
    uint8_t flushPending = 0;
    uint8_t dataWhilePaused = 1;
    uint8_t pauseSent = 0;
    uint8_t waitForVideo = 1;
    uint8_t awaitKeyFrame = 1;
    uint8_t audioPlayedOut = 0;
    uint8_t clockFrozen = 1;
    // 44.1 kHz samples handed to the mixer.
    uint32_t playedAudioSamples = 0;
    double latencyMs = 0;
    double lastClockMs = 0;
    double lastClockAt = 0;
    StreamAudioClockSource* audioClock = nullptr;
    double playedAudioMsA = 0;
    double playedAudioMsB = 0;
    uint32_t bufferEmptyAt = kNone;
    uint32_t bufferFullAt = kNone;
    uint32_t bufferTimeMs = 0;
    uint32_t lastStatusReport = 0;
    uint32_t clockStart = 0;
    int32_t clockOffset = 0;
    int32_t pendingStepValue = -1;
    StreamMessageList lists[kKinds];
    NetStream* owner = nullptr;
    SoundDecoderSet* decoders = nullptr;
    StreamAudioConverter* converter = nullptr;
    // The stream's channel in the sound mixer (the decoding side makes it;
    // none while the stream plays through its own speaker).
    void* soundChannel = nullptr;
    int32_t audioFormatWord = kAudioFormatNone;
    uint32_t audioCounters[2] = {};
    uint8_t audioFlags = 0;
    StreamMessageList playedAudio;
    WKMessage* playedAudioLast = nullptr;
    int32_t playedAudioMark = -1;
    uint8_t audioSeen = 0;
    uint32_t lastCatchUpTime = 0;
    StreamMessageList backLists[kKinds];
    // The indexes of the audio and video lists, forward and back.
    StreamMessageIndex forwardIndexes[2];
    StreamMessageIndex backIndexes[2];
    // Builds again the indexes that do not mirror their lists (lock held).
    void ensureIndexes();

    // ---- Back buffer, rewinding, frame steps and in-buffer seeks
    // What the back lists may hold at most (record and payload bytes),
    // beside the time rule: the oldest messages go first.
    static constexpr uint64_t kBackBufferByteCap = 256ull << 20;
    void addToBackBuffer(WKMessage* message, bool noTrim);
    // The forward head of a kind leaves for the back buffer as addToBackBuffer
    // would copy it (noTrim clear), the message itself kept instead of a
    // copy; one the back buffer refuses is deleted.
    void passHeadToBackBuffer(int kind);
    // The same with the lock already held (a seek passes many in a row).
    void passHeadToBackBufferHeld(int kind);
    // Passes up to limit forward messages of an audio or video kind from
    // the head as one splice, as that many passHeadToBackBufferHeld calls
    // would: the messages whose index entries show the back buffer takes
    // them as they are, each after the one before it, within the byte cap;
    // the time rule trims once, at the run's newest key frame. Answers how
    // many went (0: the head must go on its own), or kNoRun when no run can
    // go in this pass (sound trimmed by age, a client-side seek's end, data,
    // no index, runs switched off).
    static constexpr uint32_t kNoRun = 0xFFFFFFFFu;
    uint32_t passPlainRunHeld(int kind, uint32_t limit);
    // 0: every message passes on its own (what the runs must equal).
    uint8_t spliceRuns = 1;
    void queuePlayedAudio(WKMessage* message);
    void drainPlayedAudio(bool all, bool noTrim);
    WKMessage* firstBackBufferMessage();
    bool rewindToKeyFrame();
    // The time stamp a step by frames moves to; kNone when the buffers
    // cannot satisfy it.
    uint32_t stepTarget(int64_t frames);
    bool handleVideoCommandFrame(WKMessage* message, bool keep);
    // The index of the first seek-end command frame of the forward video
    // list, -1 without one.
    int32_t seekEndFrameIndex();
    bool hasSeekEndFrame() { return seekEndFrameIndex() != -1; }
    WKMessage* videoMessageAt(int32_t index);
    bool seekWithin(uint32_t target, bool forward, bool* restartDecoder, bool* unmatchedSeekStart);
    // The H.264 counts of the forward video list, counted again; with the
    // counts of its seek-start (command 0) and seek-end (command 1) frames
    // when asked.
    void recountVideo(uint32_t* seekStarts = nullptr, uint32_t* seekEnds = nullptr);
    // The back lists' bytes, counted again.
    void recountBackBytes();
    uint64_t backBufferBytes = 0;
    StreamPlayedAudioHolder* playedAudioHolder = nullptr;

private:
    // Links a message made for the back buffer and trims it (lock held).
    void keepInBackBuffer(WKMessage* kept, bool noTrim);

public:
    // ---- The sound channel that plays the stream's audio
    // Creates the channel once audio is queued and the buffer is full (or
    // the data complete) and retires it once the data is played out; a
    // channel the mixer refuses goes with all queued audio.
    void maintainSoundChannel(NetStream* stream);
    // The channel link: what the mixer's channel and its fill callback know
    // of this queue (with the sound data record); it is audioClock too.
    StreamSoundLink* soundLink = nullptr;

private:
    uint32_t now() const;
    // The due rules of one kind past the buffering rules (lock held).
    WKMessage* dueOfKind(int kind);
    // The bookkeeping after a message was taken as due (lock held).
    void afterDueTake(int kind, WKMessage* taken);
    // The full test and its record under the lock; true when the buffer
    // became full (the caller restarts the sound output after leaving the
    // lock).
    bool recordFullIfReady(const WKMessage* message);
    // Tells the sound output and the media thread that the buffer is full
    // (never under the lock).
    void announceFull();
    // Counts messages of a kind up to limit (no more is walked).
    uint32_t countUpTo(int kind, uint32_t limit) const;
    // Lowers a counter above 0 only.
    static void lowerCount(uint32_t* counter);
    // Lowers one of the forward video counts (none: nothing).
    void lowerVideoCount(uint32_t* counter);
    // Takes the list's head off with its H.264 counts (the lock held).
    WKMessage* detachHeadLocked(int kind);
    void clearBackBuffer();

    CriticalSection m_lock;
};

// Whether an audio message is the empty marker that ends appended data.
bool isEndOfDataMarker(const WKMessage* message);
// The duration from the smallest head to the largest tail time stamp: 0
// without messages, 1 when the tail is not after the head (equal stamps,
// none, or stamps that went back).
uint32_t spanOfStamps(bool any, uint32_t smallestHead, uint32_t largestTail);
// The same over the first count lists: smallest head to largest tail.
uint32_t spanOfLists(const StreamMessageList* lists, int count);
