// NetStream: the native object behind one classic (and, through the script
// API's subclass, one script) NetStream. It is one media stream of a
// NetConnection: it plays from or publishes to a server, reads a file on a
// connection made to null, takes appended FLV bytes, or stands for a peer.
//
// Everything the stream keeps lives here: its four send channels, its
// queues in both directions, its clock and decoder, the frame-rate meter
// and statistics, its peer fields and the links to the classic object, the
// connection, the player and the attached camera and microphone. The
// connection lists its streams through RtmpStreamServices (the link is that
// class's nextStream) and calls them through it; a microphone feeds a
// publishing stream through PublishingStream.
//
// Locks, in their order: timeLock, sourceLock (then the playback lock),
// videoConsumerLock, fpsLock, statisticsLock, peerLock. All are the
// collector's recursive critical sections, which register with the heap
// entry frame while held.
#pragma once

#include "media/sound/live/AudioConsumers.h"
#include "media/sound/live/ConsumerList.h"
#include "media/streams/CameraPublishing.h"
#include "media/streams/StreamPlayerServices.h"
#include "media/streams/StreamQueues.h"
#include "media/streams/VideoConsumers.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CoreSpeaker;
class CSoundChannel;
class SObject;
class RCScriptAtom;
class RtmpPlayerServices;
class NetConnection;
class ScriptObject;
class SecurityContext;
class SoundPlayerServices;
class StreamPeerLayer;
class VideoDecompressor;
class VideoPlayerServices;
struct SoundXform;
namespace tolvane {
class ScriptObject;
}
namespace Krgc {
class RCObject;
}
// The file source (its own namespace: the script file API has a FileStream).
namespace filesource {
class FileStream;
}

// The stream's own sound output: the live speaker of the sound subsystem.
using StreamSoundOutput = CoreSpeaker;

// The far peer's identity (peer-to-peer is not built: always empty).
struct PeerIdentityHolder {
    ZinthString text;
};

// A reference-counted play item (released at close).
class StreamPlayItem {
public:
    virtual ~StreamPlayItem() = default;
    void addRef() { ++m_count; }
    void release()
    {
        if (--m_count <= 0)
            delete this;
    }

private:
    int32_t m_count = 1;
};

class NetStream : public AudioConsumerThreadList,
                  public VideoConsumerThreadList,
                  public RtmpStreamServices,
                  public PublishingStream {
public:
    // The classic object's kind byte of a NetStream.
    static constexpr uint8_t kKindNetStream = 16;
    enum Mode : int32_t { kModeIdle = 0, kModePublishingStream = 1, kModePlaying = 2 };
    // Send channels by kind.
    static constexpr int kChannelAudio = 0;
    static constexpr int kChannelVideo = 1;
    static constexpr int kChannelData = 2;
    static constexpr int kChannelOwnRule = 3;
    static constexpr int kChannelCount = 4;
    // Statistics records.
    enum Statistic : int {
        kStatVideoBytes = 0,
        kStatAudioBytes,
        kStatDataBytes,
        kStatAllBytes,
        kStatVideoMessages,
        kStatDecodedVideoBytes,
        kStatPlayedAudioBytes,
        kStatRenderedVideo,
        kStatCount
    };
    static constexpr uint32_t kLocalMinBufferTimeMs = 2000;
    static constexpr uint32_t kBackBufferTimeMs = 3000;
    static constexpr uint32_t kMaxPauseBufferTimeMs = 600000;
    static constexpr int kFrameTimes = 16;
    // A command or data message from script: at most this many values and
    // a name of at most this many bytes (a longer one is refused like a
    // call without arguments), so it always fits a 24-bit message size.
    static constexpr uint32_t kMaxCommandValues = 64;
    static constexpr size_t kMaxCommandNameBytes = 65536;
    // Method numbers of the native set.
    enum Method : uintptr_t {
        kClose = 0,
        kAttachAudio = 1,
        kAttachVideo = 2,
        kSend = 3,
        kSetBufferTime = 4,
        kCheckPolicyFile = 5,
        kSetCheckPolicyFile = 6,
        kConstructor = 200,
        kCreateStreamReply = 201,
        kCommand = 202,
        kScriptConstructor = 203,
        kTime = 300,
        kCurrentFps = 301,
        kBufferTime = 302,
        kBufferLength = 303,
        kLiveDelay = 304,
        kBytesLoaded = 305,
        kBytesTotal = 306,
        kDecodedFrames = 307,
        kVideoCodec = 311,
        kAudioCodec = 313,
        kFarId = 340,
        kNearNonce = 341,
        kFarNonce = 342,
        kInfo = 343,
        kMoveToConnection = 345,
        kMaxPauseBufferTime = 400,
        kSetMaxPauseBufferTime = 401,
        kBufferTimeMax = 410,
        kSetBufferTimeMax = 411,
        kBackBufferTime = 450,
        kSetBackBufferTime = 451,
        kBackBufferLength = 452,
        kStep = 453,
        kInBufferSeek = 454,
        kSetInBufferSeek = 455,
    };

    NetStream(StreamPlayerServices* player, NetConnection* connection, SecurityContext* securityContext);
    ~NetStream() noexcept override;
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    // ---- Own virtual operations
    // Raises a status event (code, level, description, details); here only
    // the classic object's "onStatus" hears it.
    virtual void postStatusEvent(const char* code, const char* level, const char* description,
                                 const char* details);
    // The script object (none for a plain stream).
    virtual tolvane::ScriptObject* getScriptObject() { return nullptr; }
    // A new video frame was shown (content of version 10 and above): the
    // script object hears a plain "render" event (a plain stream has none).
    virtual void postFrameShownEvent() {}
    // Raises an info object the far side sent as the stream's status event.
    virtual void postStatusDetails(ScriptAtom details);
    // The reply to a call made on the stream, for its responder; true when
    // a responder took it (a plain stream has none).
    virtual bool onCallResult(bool isResult, Krgc::RCObject* pendingCall, ScriptAtom argument);

    // ---- Consumers
    // Audio consumers (timelines that play the stream's sound).
    void addAudioConsumer(ScriptThread* consumer, int32_t value, bool replace);
    void addThread(ScriptThread* timeline, int32_t tag) override { addAudioConsumer(timeline, tag, false); }
    void removeThread(ScriptThread* timeline) override;
    void attachThread(ScriptThread* timeline, void** sourceSlot, bool replace) override;
    // Video consumers.
    void addConsumer(ScriptThread* consumer, int32_t value, bool replace) override;
    void removeConsumer(ScriptThread* consumer) override;
    int32_t getConsumerKind() override { return kKindStream; }
    int32_t audioConsumerCount();
    int32_t videoConsumerCount();

    // ---- The connection's operations
    void close() override;
    void handleCommand(WKMessage* message) override;
    bool deliverNextDataMessage() override;
    void tick() override { periodicWork(kTickLimit); }
    uint32_t nextServiceTime() override;
    uint32_t streamId() override { return serverStreamId; }
    void countMessage(uint32_t size, int8_t type) override;
    void statusEvent(const char* code, const char* level, const char* const* names,
                     const ScriptAtom* values) override;
    void multicastReset() override;
    bool hasScriptInstance() override { return getScriptObject() != nullptr; }
    RtmpStreamChannel* dataChannel() override { return &channels[kChannelData]; }

    // The network thread's hand-over of a received audio or video message:
    // counted into the statistics and given to the playback queue when it
    // buffers (without a buffer time it is noted as arrived data and freed:
    // the receive queue serves such a stream).
    void receiveMedia(WKMessage* message);
    // The network thread's hand-over of video and data into the receive
    // queue (a stream without a buffer time): the queue's data has arrived.
    void receiveFromNetwork(WKMessage* message);
    // The tick's receive-queue mode: the video message to show now (the
    // caller owns it), with up to three overtaken frames decoded first.
    WKMessage* takeFromReceiveQueue();
    // "Any due message" for the receive queue's take.
    static constexpr uint32_t kAnyDueTime = 0xFFFFFFFF;
    // The receive thread's hand-over once it counted the message's bytes:
    // audio and video are taken (the video message counted, arrived data
    // noted, the message freed as above); anything else is left to the
    // data channel.
    bool takeIncomingMedia(WKMessage* message) override;

    // ---- Data messages
    // Calls the handler the message's first value names on the classic
    // object with the other values, unless the name is blocked; a
    // "|RtmpSampleAccess" message sets the sample-access bytes instead.
    void dispatchDataMessage(const uint8_t* payload, uint32_t length, const char* const* blockedNames);
    // The stream's own method names, which data messages may not call.
    static const char* const* blockedDataHandlerNames();

    // "seek" (raw: "seekRaw") with the arguments of method 202 (args[0]
    // the name, args[1] a responder or anything else, then the target).
    void sendSeekCommand(const ScriptAtom* args, uint32_t argc, bool raw = false);
    // The publisher's question for a peer that subscribes: the client's
    // "onPeerConnect" decides; true when it answers no boolean.
    bool onPeerConnect(NetStream* subscriber);
    // Volume and channel mix in percent (volume, ll, lr, rl, rr).
    void setSoundTransform(const int32_t values[5]);

    // ---- Data generation mode (script appends FLV bytes)
    void appendBytes(const uint8_t* bytes, uint32_t length);
    // "resetBegin", "resetSeek" or "endSequence"; false for another text.
    bool appendBytesAction(const char* action);
    // True when the message repeats the AVC configuration already given
    // (the caller drops it).
    bool filterRepeatedAVCConfig(const WKMessage* message);
    void clearAVCConfigCache();
    // A seek point of the appended bytes: time in ms and byte offset since
    // the input's last reset. The client's "onSeekPoint" belongs to the
    // stream's script object, whose side overrides this; a classic stream
    // has no client to tell.
    virtual void seekPointReached(uint32_t timestamp, uint64_t offset);
    // The stream time follows a played time in ms (-1: unchanged). While
    // paused in the buffer over AVC video with in-buffer seeking it holds
    // unless forced; during recorded playback it only moves forward once a
    // first value was taken. A time that may jump restarts the mixer's
    // output for the player (restartSound false: the caller holds a queue
    // lock, which the mixer's lock precedes).
    void updateTime(int64_t milliseconds, bool force, bool restartSound = true);
    // The same from a message's time stamp; when the stream plays through a
    // sound output, the output's position leads once it plays.
    void updateTimeFromMessage(const WKMessage* message);
    // Takes an audio message and plays it through the stream's sound output,
    // once for each timeline that plays the stream's sound (or once with no
    // timeline); a message of a format the mixer cannot play is destroyed.
    // Answers what the output answered (also kept in lastAudioFeed).
    int32_t playAudioMessage(WKMessage* message);

    // ---- What a microphone asks of a publishing stream
    int32_t streamMode() override { return mode; }
    void sendMessage(WKMessage* message) override;
    void updatePublishTime() override;
    void noteAudioTime(uint32_t timestamp, bool stopped) override;

    // ---- The native set (class 2101)
    // The call's player answers the stream services (the core player does).
    // The stream a script front end's construction makes (selector 203):
    // the script API's layer, above this one, installs a maker of its bound
    // stream for the front end the bridge object carries. Without one (or
    // when it makes none) a plain stream is made.
    using ScriptStreamMaker = NetStream* (*)(StreamPlayerServices* player, NetConnection* connection,
                                             SecurityContext* context, ScriptObject* bridge);
    static void installScriptStreamMaker(ScriptStreamMaker maker);
    static void nativeDispatch(NativeCallInfo* call);
    // The same with the services given (tests give theirs); without them
    // nothing that makes a stream or asks the player runs.
    static void nativeDispatchOn(StreamPlayerServices* services, NativeCallInfo* call);
    static const char* const* infoPropertyNames(int* count);

    // ---- Script's operations
    void closeFromScript();
    void attachAudio(ScriptAtom source, bool given);
    void attachVideo(NativeCallInfo* call, ScriptAtom* args, uint32_t argc);
    void sendData(ScriptAtom* args, uint32_t argc);
    void createStreamReply(uint32_t id);
    void setBufferTimeMs(uint32_t milliseconds);
    void moveToConnection(NetConnection* target);

    // ---- Commands
    // Sends name, id, null and the values on the data channel (AMF0).
    // False when nothing was sent.
    bool sendCommand(const char* name, double transactionId, const ScriptAtom* values, int count,
                     bool nullCommandObject = true, RtmpStreamChannel* channel = nullptr);
    // Method 202 to a server: args[0] the name, args[1] a responder or
    // anything else, then the command's own arguments.
    void runCommand(ScriptAtom* args, uint32_t argc);
    void sendPauseRequest(bool force);
    void sendTransmit(bool start);
    // "onStatus" with an info object of level, code and description.
    void sendStatus(const char* level, const char* code, const char* description);
    // ---- Commands on a connection made to null (files and data generation)
    // Method 202 there (args[0] the name, args[1] the responder, then the
    // command's arguments); the call's result is set by play alone: true
    // when a load was started.
    bool playOnNullConnection(NativeCallInfo* call, ScriptAtom* args, uint32_t argc);
    void seekOnNullConnection(ScriptAtom* args, uint32_t argc);
    void pauseOnNullConnection(ScriptAtom* args, uint32_t argc);
    // The connection's per-tick service of the file source.
    void serviceFileSource() override;
    // The downloaded bytes of the file source's URL (null: the download ended).
    void pushFileSourceData(const uint8_t* bytes, uint32_t length, int64_t total);

    // ---- Buffer time and state
    // Stores the buffer time and gives it to the playback queue (discard:
    // what is buffered goes too).
    void setBufferTime(uint32_t milliseconds, bool discard);
    // Method 411: only live content with a buffer time takes a maximum.
    void setBufferTimeMax(uint32_t milliseconds);
    // A client-side seek starts (1) or ends; a hardware surface hears of
    // the change.
    void setClientSeekActive(uint32_t active);
    // Milliseconds buffered: the playback queue's when it buffers, else the
    // receive queue's while it holds the stream's data; a publishing
    // stream's publish queue.
    uint32_t bufferLengthMs();
    // In-buffer seeking needs no file source, a buffer time, the script's
    // flag and a server that offers it; the back buffer is kept only then.
    bool inBufferSeekPossible() const;
    // Whether the peer identity names a group ("G:" in either case).
    bool isGroupStream() const;
    // The same without the script's flag (frame steps use the back buffer).
    bool backBufferUsable() const;
    void setInBufferSeek(bool flag) { inBufferSeek = flag ? 1 : 0; }
    // Enters the lock of the queue that holds the stream's data (none when
    // neither does); the answer is handed back to unlockActiveQueue.
    CriticalSection* lockActiveQueue();
    static void unlockActiveQueue(CriticalSection* held);
    // Bytes and milliseconds of the playback queue's list of a kind (0
    // audio, 1 video, 2 data).
    uint32_t bufferByteLengthForKind(int kind);
    uint32_t bufferLengthForKind(int kind);
    // Stops and frees the file source (none is made on a server stream).
    void stopFileSource();
    // The next stream of the connection's list.
    NetStream* nextInConnection() const { return static_cast<NetStream*>(nextStream); }

    // ---- Back buffer, in-buffer seeks and frame steps
    void addToBackBufferIfPossible(WKMessage* message, bool noTrim);
    bool clientSeekReady();
    WKMessage* videoMessageAt(int32_t index);
    // True when the seek was done within the buffer (else the caller asks
    // the server). args: the native call's arguments (may be null).
    bool seekInBuffer(uint32_t target, ScriptAtom* args, uint32_t argc, bool forward, bool forStep);
    void step(int64_t frames, ScriptAtom* args, uint32_t argc);
    // The in-buffer seek a script seek tries first, when the target lies
    // in what the queue holds; true when it was done.
    bool seekWithinBufferFirst(uint32_t target, ScriptAtom* args, uint32_t argc);

    // ---- Helpers
    uint32_t now() const;
    // An H.264 message for the decompressor's configuration; null without
    // a decompressor or for other video.
    void* passH264ToDecompressor(WKMessage* message);
    void registerChannels();
    void unregisterChannels();
    // Removes the stream from a stream list; true when it was listed.
    static bool unlinkFromList(RtmpStreamServices** list, NetStream* stream);
    void selectDecompressor(const WKMessage* message, void* argument);
    int32_t decompressorFramesNeeded();
    bool hasHardwareSurface();
    bool videoGateOpen();
    void setVideoActive(bool active);
    void updateVideoActive();
    CoreSpeaker* soundOutput();
    void ensureSoundShifter();
    int32_t peerSubscriberCount();
    bool fillMulticastInfo(ScriptObject* info);
    void discardOutgoing();
    // Cuts every link to the connection, the script object, the sources,
    // the sound output and the file source (idempotent).
    void detach();

    // ---- Decoding, the periodic work, statistics and the frame-rate meter
    // The limit the connection passes to the periodic work (unused).
    static constexpr int32_t kTickLimit = 0x3FFFFFFF;
    // The video-message record counts this much per message, with its flag;
    // data messages are counted with the data flag.
    static constexpr uint32_t kVideoMessageWeight = 100;
    static constexpr uint8_t kVideoMessageFlag = 51;
    static constexpr uint8_t kDataFlag = 18;
    // Late frames decoded per tick at most in playback-queue mode, and
    // frames decoded ahead in receive-queue mode.
    static constexpr int32_t kFrameBudget = 3;
    static constexpr int32_t kCatchUpTries = 3;
    // The paused buffer limit and the in-buffer seek flow's bound (each at
    // least twice the buffer time).
    static constexpr uint32_t kPausedBufferFloorMs = 60000;
    // The periodic work: the due video frame decoded and shown, the sound
    // channel kept, the buffer limits and the frame-rate meter; true when
    // the stream reported work.
    bool periodicWork(int32_t limit) override;
    // The service pass's questions for its next deadline: a decompressor
    // whose gate plays, and the pause.
    bool videoDecoderPlaying() override { return videoGateOpen(); }
    bool isPaused() override { return paused != 0; }
    // One pass of it: the result of the last video delivery (-1 none; 3
    // asks for another pass at once).
    int32_t tickPass();
    // The sound channel's fill callback on the mixer's thread: 1 when it
    // produced a block (sound or silence), 0 when it has nothing.
    int32_t fillSoundChannel(CSoundChannel* channel);
    // Stops the stream's channel in the mixer and lets go of it.
    void retireSoundChannel();
    // The security context a new sound channel plays in: a file's, the
    // server's (with the sound-access mode of the sample-access switch), or
    // the stream's own.
    SecurityContext* soundChannelContext();
    // The URL of the streaming server the sound comes from, or null.
    const char* serverUrl() const;
    // The server's sample-access switch changed: the playing channel's
    // context takes the new mode.
    void noteSampleAccess();
    // Hands one video message (none: the display objects only refresh) to
    // the decompressor for each Video display object; 1 when a frame was
    // shown, 0 when not. The counted form also gives by how much the
    // decompressor's count of decoded frames grew.
    int32_t deliverVideo(WKMessage* message, bool clearFlag, bool keepDirty, void* info);
    int32_t deliverVideoCounted(WKMessage* message, bool clearFlag, bool keepDirty, int32_t* decodedGrowth);
    // The Video display objects among the video consumers (at most max).
    int32_t videoDisplayNodes(SObject** nodes, int32_t max);
    // A buffer time of 0 hands the buffered video and data back to the
    // receive queue (the audio goes, up to an AAC configuration); a first
    // buffer time takes them from it.
    void returnMediaToReceiveQueue();
    void takeMediaFromReceiveQueue();
    // The network thread's buffer-time setter (content of version 7 or
    // older waits for the next tick).
    void setBufferTimeFromNetwork(uint32_t milliseconds);
    void updateRemoteVideoActive();
    // The frame-rate meter: a frame shown (present) or a tick without one.
    void countFrame(bool present);
    // A server interval marker (31 opens, 32 closes) in the all record.
    void addStatisticsMarker(uint16_t kind);
    // The server's user control events for the stream: the interval
    // markers go to the statistics (network thread).
    void userControlEvent(int type, bool hasValue, uint32_t value) override;
    // The records a message type selects (0, 8, 9, 18, 51; null otherwise).
    StreamStatisticsRecord* recordForType(int32_t type);
    double byteCountForType(int32_t type);
    double currentBytesPerSecondForType(int32_t type);
    double maxBytesPerSecond();
    double playbackBytesPerSecond();
    double droppedFrameCount() const { return droppedFrames; }
    double lossRate(int32_t type) const;
    // The smoothed round-trip time of the first send channel with a peer
    // flow; peer flows are not built, so no channel has one: 0.
    double roundTripTime() const { return 0; }
    void setLastLossRate(int32_t type, double value);
    // The frame-rate line written at close; empty when no rate was sampled.
    std::string statisticsTraceLine();
    void traceStatistics();
    bool statisticsTracing();
    // The two seek bytes of the source that plays: with a file source its
    // two display flags, in data generation mode the byte input's. The
    // clock byte: the next frame shown restarts the playback clock at its
    // time stamp; the frame byte: a frame is still to be shown although the
    // stream is paused. Without either source both read 0 and writes are
    // dropped.
    uint8_t seekClockByte() const;
    uint8_t seekFrameByte() const;
    void setSeekClockByte(uint8_t value);
    void setSeekFrameByte(uint8_t value);

    // ---- Fields, in order
    ByteStreamInput byteInput;
    uint8_t dataGenerationMode = 0;
    uint32_t clientSeekActive = 0;
    uint32_t localMinBufferTimeMs = kLocalMinBufferTimeMs;
    uint32_t underrunCount = 0;
    uint8_t* avcConfigCache = nullptr;
    uint32_t avcConfigLength = 0;
    NetConnection* connection;
    // The connection's list is linked through RtmpStreamServices::nextStream.
    // The id the server gave (the field's accessor is streamId()).
    uint32_t serverStreamId = 0;
    int32_t mode = kModeIdle;
    filesource::FileStream* fileSource = nullptr;
    uint32_t snapshotRequested = 0;
    uint32_t snapshotIntervalMs = 0;
    SoundXform* soundTransform = nullptr;
    uint8_t checkPolicyFile = 0;
    uint8_t closePending = 0;
    uint8_t paused = 0;
    uint8_t playRequested = 0;
    StreamPlayItem* playItem = nullptr;
    RtmpStreamChannel channels[kChannelCount];
    StreamPlaybackQueue playback;
    StreamPublishQueue publishQueue;
    int32_t contentVersion = 0;
    uint32_t backBufferTimeMs = kBackBufferTimeMs;
    uint8_t inBufferSeek = 0;
    uint8_t transmitStopped = 0;
    SecurityContext* securityContext;
    ThreadConsumerList audioConsumers;
    StreamReceiveQueue receiveQueue;
    uint32_t seekTimeMs = 0;
    ScriptObject* classicObject = nullptr;
    StreamPlayerServices* player;
    CriticalSection timeLock;
    double streamTime = 0;
    double publishStartTime = 0;
    double peerStartTime = 0;
    uint8_t timeMayJump = 1;
    uint8_t statusDispatching = 0;
    int32_t lastAudioFeed = 0;
    // The stream's own sound output (soundOutput() picks the one in use).
    CoreSpeaker* ownSoundOutput = nullptr;
    AudioConsumerStreamList* microphone = nullptr;
    CriticalSection sourceLock;
    VideoDecompressor* decompressor = nullptr;
    // The attached camera's list (attachVideo); the camera clears it when
    // it lets the stream go.
    VideoConsumerStreamList* camera = nullptr;
    // What the camera sees of this stream (made by the first attach).
    std::unique_ptr<NetStreamCameraPublishing> cameraPublishing;
    CriticalSection videoConsumerLock;
    ThreadConsumerList videoConsumers;
    uint8_t videoConsumersChanged = 0;
    CriticalSection fpsLock;
    CriticalSection statisticsLock;
    double currentFps = 0;
    double fpsSum = 0;
    uint32_t fpsSamples = 0;
    uint32_t frameTimeMin = 0;
    uint32_t frameTimeMax = 0;
    uint32_t frameCount = 0;
    uint32_t frameTimes[kFrameTimes] = {};
    int32_t videoCodecId = 0;
    int32_t audioCodecId = 0;
    uint32_t bufferTimeMs = 0;
    uint32_t pendingBufferTimeMs = 0;
    uint32_t maxPauseBufferTimeMs = kMaxPauseBufferTimeMs;
    StreamPublishClock publishClock;
    uint32_t lastFileVideoTime = 0;
    uint32_t bufferTimeMaxMs = 0;
    uint8_t audioSampleAccess = 0;
    uint8_t videoSampleAccess = 0;
    StreamStatisticsRecord statistics[kStatCount];
    double lastAudioLossRate = 0;
    double lastVideoLossRate = 0;
    double droppedFrames = 0;
    // Kept for the peer-to-peer glue: a node list with its count and two
    // further fields (peer-to-peer is not built: they stay empty).
    void* peerNodes = nullptr;
    uint32_t peerNodeCount = 0;
    uint8_t peerGlueByte = 0;
    uint32_t peerGlueWord = 0;
    PeerIdentityHolder peerIdentity;
    uint8_t peerPublisher = 0;
    ZinthString publishName;
    ZinthString peerPlayName;
    ZinthString nearNonce;
    ZinthString farNonce;
    uint32_t audioReliable = 2;
    uint8_t videoReliable = 1;
    uint8_t dataReliable = 1;
    uint8_t peerAudioSampleAccess = 0;
    uint8_t peerVideoSampleAccess = 0;
    uint8_t peerReceiveAudio = 1;
    uint8_t peerReceiveVideo = 1;
    uint8_t peerPaused = 0;
    uint8_t peerAwaitKeyFrame = 0;
    CriticalSection peerLock;
    void* groupStream = nullptr;
    // Script API: set by preloadEmbeddedData before its "loadMetadata".
    uint8_t metadataPreload = 0;

    // ---- Publishing and serving peers
    // Sends one message of kind 0 (audio), 1 (video), 2 (data, commands)
    // or 3: fanned out to the peer subscribers of a peer publisher, handed
    // to the publish queue when it may wait there, else queued on the
    // channel of its kind. The stream owns the message from then on.
    void sendMedia(WKMessage* message, int kind, bool queueable);
    // The sample-access message to a peer subscriber; then, for
    // beginPeerStream, the stream-begin event.
    void sendSampleAccess();
    void beginPeerStream();
    // A peer subscriber's "play" (values from the name "play" on) and its
    // other commands; false for a name that is not a subscriber command.
    void handlePeerPlay(const ScriptAtom* values, int count);
    bool handlePeerCommand(const char* name, const ScriptAtom* values, int count);
    // Takes this subscriber over from the peer publisher that lists it.
    void adoptPeerSubscriber();
    // Moves this subscriber off the publisher that lists it back to the
    // unconnected list (its start time from the publisher's clock when
    // asked); the publisher, or null when none listed it.
    NetStream* returnToUnconnected(bool takeStartTime);
    // "publish" (and unpublishing) on a peer publisher or a group stream,
    // and "play" on a group stream (args as method 202 gives them).
    void publishToPeers(const ScriptAtom* args, uint32_t argc);
    void playFromGroup(const ScriptAtom* args, uint32_t argc);
    // A peer publisher's subscribers go back to wait, each told the
    // description with "NetStream.Play.UnpublishNotify".
    void returnPeerSubscribers(const char* description);
    // Leaves every peer list (a publisher's subscribers go back to wait).
    void leavePeerLists();
    // The time stamp on the stream's publish timeline of a message captured
    // at timestamp (the publish clock's).
    uint32_t publishTimestamp(uint32_t timestamp)
    {
        return static_cast<uint32_t>(publishClock.time(static_cast<int32_t>(timestamp)));
    }
    // Milliseconds of video waiting in the video channel (no buffer time).
    uint32_t outgoingVideoMs();
    // Without a buffer time at most this much video waits for the network;
    // beyond it video is dropped until the next key frame.
    static constexpr uint32_t kUnbufferedVideoLimitMs = 2000;
    StreamPeerLayer* peerLayer = nullptr;
    // A peer publisher's subscribers (null where one left by index).
    std::vector<NetStream*> peerStreams;
    uint8_t outgoingAwaitKeyFrame = 0;

private:
    static void answerWithoutStream(NativeCallInfo* call, uintptr_t method);
    static void fillInfo(NativeCallInfo* call, NetStream* stream);
    static void construct(StreamPlayerServices* services, NativeCallInfo* call, ScriptObject* object,
                          ScriptAtom* args, uint32_t argc, ScriptObject* bridge);
    void runMethod(NativeCallInfo* call, uintptr_t method, ScriptAtom* args, uint32_t argc);
    // True for a group specifier.
    bool applyPeerText(const char* text);
    void installGetters(ScriptObject* object);
    void sendBufferLength();
    void handleStatusCommand(ScriptAtom info);
    void raiseStatus(const char* code, const char* level, const char* description, const char* details,
                     const char* const* names, const ScriptAtom* values);
    void forgetEvents();
    // The common tail of method 202: the message built (the responder's
    // pending call added) and, unless this is a peer publisher, sent.
    // name: the command's name instead of args[0].
    void sendScriptCommand(const ScriptAtom* args, uint32_t argc, const char* name = nullptr);
    void play(ScriptAtom* args, uint32_t argc);
    void play2(ScriptAtom* args, uint32_t argc);
    void publish(ScriptAtom* args, uint32_t argc);
    void seek(ScriptAtom* args, uint32_t argc);
    void pause(ScriptAtom* args, uint32_t argc);
    void sendPauseRawCommand(bool pausing);
    // "pause" with the flag and the playback queue's last received time.
    void sendPauseCommand(bool pausing);
    // A new classic info object of code, level and description (each when
    // given), held by held; null when none can be made.
    ScriptObject* newInfoObject(const char* code, const char* level, const char* description, RCScriptAtom* held);
    void callHandler(const char* name, uint32_t transactionId, const ScriptAtom* arguments, int count);
    void endAudio();

    bool m_detached = false;
    bool m_channelsRegistered = false;
};

// The message classifiers of the FLV payload conventions (each false for a
// null message).
namespace streammedia {
int32_t audioFormat(const WKMessage* message);
int32_t videoCodecId(const WKMessage* message);
int32_t videoFrameType(const WKMessage* message);
bool isH264(const WKMessage* message);
bool isH264PacketType(const WKMessage* message, int32_t packetType);
bool isAacSequenceHeader(const WKMessage* message);
bool isVideoCommandFrame(const WKMessage* message);
bool isSeekStartCommand(const WKMessage* message);
bool isSeekEndCommand(const WKMessage* message);
bool isCommand4(const WKMessage* message);
bool isCommandFrameAtTimeOne(const WKMessage* message);
uint32_t readBigEndian(const uint8_t* bytes, int count);
void writeBigEndian(uint8_t* destination, uint32_t value, int count);
}  // namespace streammedia
