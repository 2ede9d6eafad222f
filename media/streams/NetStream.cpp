#include "media/streams/NetStream.h"

#include "media/sound/decoders/SoundXform.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/streams/FileStream.h"
#include "media/streams/video/VideoDecompressorFactory.h"
#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionEvent.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RTMFPInterface.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/VideoDecompressor.h"

#include <strings.h>
#include <utility>

using rtmpwire::SectionScope;

namespace {

// Weights of the chunk writer's schedule by channel kind.
constexpr uint32_t kChannelWeights[NetStream::kChannelCount] = {100, 1, 10, 10};

void setChannelLimits(RtmpStreamChannel& channel, int kind)
{
    if (kind == NetStream::kChannelAudio) {
        channel.limit = 1000;
        channel.dropCount = 500;
    } else {
        channel.limit = -1;
        channel.dropCount = 1;
    }
}

}  // namespace

NetStream::NetStream(StreamPlayerServices* player, NetConnection* connection, SecurityContext* securityContext)
    : connection(connection)
    , playback(getNetworkTimer(connection))
    , publishQueue(connection)
    , securityContext(securityContext)
    , player(player)
    , publishClock(connection)
{
    for (int kind = 0; kind < kChannelCount; ++kind)
        channels[kind].kind = kind;
    ownSoundOutput = new CoreSpeaker(player ? player->streamSoundServices() : nullptr, this);
    byteInput.stream = this;
    byteInput.setOnlyFormat(new ByteStreamFormatFLV(&byteInput, this));
    registerChannels();
    {
        SectionScope hold(playback.lock());
        playback.owner = this;
    }
    playback.attachSound();
    for (int k = 0; k < kStatCount; ++k)
        statistics[k].init(connection);
}

NetStream::~NetStream() noexcept
{
    detach();
    {
        SectionScope hold(playback.lock());
        playback.owner = nullptr;
    }
    // What remains is destroyed in the reverse of construction by the
    // members' own destructors; the decoder is counted, not owned.
    if (decompressor) {
        decompressor->gate.setActive(false);
        decompressor->owner = nullptr;
        decompressor->release();
        decompressor = nullptr;
    }
}

// ---- Status and replies

void NetStream::postStatusEvent(const char* code, const char* level, const char* description, const char* details)
{
    raiseStatus(code, level, description, details, nullptr, nullptr);
}

ScriptObject* NetStream::newInfoObject(const char* code, const char* level, const char* description,
                                      RCScriptAtom* held)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    ScriptObject* info = classic.newScriptObject(0);
    if (!info)
        return nullptr;
    held->setObject(info);
    for (auto [name, value] : {std::pair{"code", code}, std::pair{"level", level},
                               std::pair{"description", description}}) {
        if (!value)
            continue;
        ScriptAtom atom;
        atom.setCString(&classic, value, classic.currentVersion());
        info->setVariableByCString(name, atom, 0);
    }
    return info;
}

void NetStream::raiseStatus(const char* code, const char* level, const char* description, const char* details,
                            const char* const* names, const ScriptAtom* values)
{
    if (!classicObject || !connection)
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom held;
    ScriptObject* info = newInfoObject(code ? code : "", level ? level : "", nullptr, &held);
    if (!info)
        return;
    for (int k = 0; names && names[k]; ++k)
        info->setVariableByCString(names[k], values[k], 0);
    for (auto [name, value] : {std::pair{"description", description}, std::pair{"details", details}}) {
        if (!value)
            continue;
        ScriptAtom atom;
        atom.setCString(&classic, value, classic.currentVersion());
        info->setVariableByCString(name, atom, 0);
    }
    const ScriptAtom argument = held.atom();
    const bool handled = connection->callMethod(classicObject, "onStatus", &argument, 1);
    // An error nobody on the stream listens to goes to the connection's
    // own status handler.
    if (!handled && level && strcasecmp(level, "error") == 0)
        connection->dispatchStatus(code, level, description, details, nullptr, nullptr, nullptr, false);
}

bool NetStream::onCallResult(bool isResult, Krgc::RCObject* pendingCall, ScriptAtom argument)
{
    // The classic responder's "onResult" or "onStatus" hears the value; the
    // record's values 0 and 1 stand for calls without a responder object.
    if (!connection || reinterpret_cast<uintptr_t>(pendingCall) <= 1)
        return false;
    return connection->callResponder(static_cast<ScriptObject*>(pendingCall), isResult, argument);
}

void NetStream::postStatusDetails(ScriptAtom details)
{
    if (!classicObject || !connection)
        return;
    connection->callMethod(classicObject, "onStatus", &details, 1);
}

void NetStream::statusEvent(const char* code, const char* level, const char* const* names, const ScriptAtom* values)
{
    raiseStatus(code, level, nullptr, nullptr, names, values);
}

void NetStream::forgetEvents()
{
    // A transport thread may have queued events that name this stream;
    // they would reach it after it is gone.
    SectionScope hold(connection->eventsLock);
    NetConnectionEvent* kept = nullptr;
    NetConnectionEvent** tail = &kept;
    NetConnectionEvent* last = nullptr;
    while (NetConnectionEvent* event = connection->eventsHead) {
        connection->eventsHead = event->next;
        if (event->stream == static_cast<RtmpStreamServices*>(this)) {
            delete event;
            continue;
        }
        event->next = nullptr;
        *tail = event;
        tail = &event->next;
        last = event;
    }
    connection->eventsHead = kept;
    connection->eventsTail = last;
}

void NetStream::multicastReset()
{
    audioSampleAccess = 0;
    videoSampleAccess = 0;
    playback.reset(false, false);
    // The group's stream starts over: nothing was received or asked of it.
    SectionScope hold(playback.lock());
    playback.lastReceivedTime = -1;
    playback.bufferInUse = 0;
    playback.pausedInBuffer = 0;
    playback.resumeSent = 0;
    playback.pauseRequestsInFlight = 0;
    playback.pauseNotifyPending = 0;
    playback.unpauseNotifyPending = 0;
    playback.playStartPending = 0;
    playback.playStopPending = 0;
}

void NetStream::countMessage(uint32_t size, int8_t type)
{
    SectionScope hold(statisticsLock);
    if (type == WKMessage::kTypeAudio) {
        statistics[kStatAudioBytes].addSample(size, WKMessage::kTypeAudio);
    } else if (type == WKMessage::kTypeVideo) {
        statistics[kStatVideoBytes].addSample(size, WKMessage::kTypeVideo);
        statistics[kStatVideoMessages].addSample(kVideoMessageWeight, kVideoMessageFlag);
    } else {
        statistics[kStatDataBytes].addSample(size, kDataFlag);
    }
    statistics[kStatAllBytes].addSample(size, 0);
}

namespace {

// Whether received messages go to the playback queue: it buffers once the
// stream has a buffer time.
bool buffersMedia(NetStream* stream)
{
    SectionScope hold(stream->playback.lock());
    return stream->playback.bufferTimeMs != 0;
}


}  // namespace

void NetStream::receiveMedia(WKMessage* message)
{
    if (!message)
        return;
    countMessage(message->dataSize(), message->type());
    if (takeIncomingMedia(message))
        return;
    // Data messages wait in the playback queue with the media while it
    // buffers, so that they are delivered in order with it; without a
    // buffer time they wait in the receive queue.
    if (buffersMedia(this)) {
        playback.append(message, false);
        return;
    }
    receiveFromNetwork(message);
}

void NetStream::receiveFromNetwork(WKMessage* message)
{
    receiveQueue.deliver(message);
}

bool NetStream::takeIncomingMedia(WKMessage* message)
{
    if (!message || (message->type() != WKMessage::kTypeVideo && message->type() != WKMessage::kTypeAudio))
        return false;
    if (buffersMedia(this)) {
        playback.append(message, false);
        return true;
    }
    // Without a buffer time audio goes to the sound path at once and video
    // waits in the receive queue until the tick shows it.
    if (message->type() == WKMessage::kTypeAudio)
        playAudioMessage(message);
    else
        receiveFromNetwork(message);
    return true;
}

// ---- Consumers

void NetStream::addAudioConsumer(ScriptThread* consumer, int32_t value, bool replace)
{
    SectionScope hold(sourceLock);
    if (replace)
        audioConsumers.clear();
    audioConsumers.add(consumer, value);
}

// A clip that attaches the stream's audio: the entry names the clip's
// audio source slot, cleared whenever the stream lets the clip go.
void NetStream::attachThread(ScriptThread* timeline, void** sourceSlot, bool replace)
{
    SectionScope hold(sourceLock);
    if (replace)
        audioConsumers.clear();
    if (timeline && audioConsumers.addNamingSlot(timeline, 0, sourceSlot) && sourceSlot)
        *sourceSlot = static_cast<AudioConsumerThreadList*>(this);
}

void NetStream::removeThread(ScriptThread* timeline)
{
    SectionScope hold(sourceLock);
    audioConsumers.remove(timeline);
}

void NetStream::addConsumer(ScriptThread* consumer, int32_t value, bool replace)
{
    SectionScope hold(videoConsumerLock);
    if (replace)
        videoConsumers.clear();
    // The entry names the timeline's source field: whenever the stream lets
    // a display go (removed, replaced, or the stream itself going) the
    // field is cleared, so no display keeps a stream that forgot it.
    if (consumer && videoConsumers.add(consumer, value, &consumer->m_videoSource))
        consumer->m_videoSource = this;
    videoConsumersChanged = 1;
    // A Video object attached to a file that has shown frames already gets a
    // frame of its own, even while the stream is paused.
    SObject* node = consumer ? consumer->rootNode() : nullptr;
    if (!fileSource || !node || !node->character || node->character->m_type != SCharacter::kVideo)
        return;
    bool shownBefore = false;
    {
        SectionScope counting(fpsLock);
        shownBefore = frameCount > 0;
    }
    if (shownBefore) {
        fileSource->seekClockPending = 1;
        fileSource->seekFramePending = 1;
    }
}

void NetStream::removeConsumer(ScriptThread* consumer)
{
    SectionScope hold(videoConsumerLock);
    videoConsumers.remove(consumer);
}

int32_t NetStream::audioConsumerCount()
{
    SectionScope hold(sourceLock);
    return audioConsumers.count();
}

int32_t NetStream::videoConsumerCount()
{
    SectionScope hold(videoConsumerLock);
    return videoConsumers.count();
}

// ---- What a microphone asks of a publishing stream

void NetStream::updatePublishTime()
{
    SectionScope hold(timeLock);
    streamTime = (now() - static_cast<uint32_t>(publishStartTime * 1000.0)) / 1000.0;
}

void NetStream::noteAudioTime(uint32_t timestamp, bool stopped)
{
    if (!stopped)
        lastAudioFeed = static_cast<int32_t>(timestamp);
}

// ---- Helpers

uint32_t NetStream::now() const
{
    return getNetworkTimer(connection);
}

void NetStream::registerChannels()
{
    NetConnectionIO* io = connection ? connection->io : nullptr;
    for (int kind = 0; kind < kChannelCount; ++kind) {
        RtmpStreamChannel& channel = channels[kind];
        channel.discardOutgoing();
        channel.stream = this;
        channel.connection = connection;
        setChannelLimits(channel, kind);
    }
    if (!io)
        return;
    SectionScope dispatch(io->dispatchLock());
    for (int kind = 0; kind < kChannelCount; ++kind) {
        RtmpStreamChannel& channel = channels[kind];
        if (!channel.ownsChunkChannel)
            continue;
        if (io->writer().addChannel(channel.chunkChannel, kChannelWeights[kind], kind))
            channel.ownsChunkChannel = false;
        if (kind <= kChannelVideo && io->writer().addChannel(publishQueue.source(kind), kChannelWeights[kind], kind))
            publishQueue.releaseSource(kind);
    }
    m_channelsRegistered = true;
}

void NetStream::unregisterChannels()
{
    NetConnectionIO* io = connection ? connection->io : nullptr;
    if (!io || !m_channelsRegistered)
        return;
    SectionScope dispatch(io->dispatchLock());
    for (int kind = kChannelCount - 1; kind >= 0; --kind) {
        RtmpStreamChannel& channel = channels[kind];
        // A closed channel stays with the writer until its next purge: it
        // must not ask this stream for messages meanwhile.
        if (kind <= kChannelVideo) {
            publishQueue.source(kind)->setSource(nullptr, nullptr);
            io->writer().closeChannel(publishQueue.source(kind));
        }
        if (!channel.ownsChunkChannel) {
            channel.chunkChannel->setSource(nullptr, nullptr);
            io->writer().closeChannel(channel.chunkChannel);
            // The writer frees the closed one; the channel keeps a fresh one.
            channel.chunkChannel = nullptr;
            channel.ownsChunkChannel = true;
            channel.resetChunkChannel();
        }
    }
    publishQueue.recreateSources();
    m_channelsRegistered = false;
}

bool NetStream::unlinkFromList(RtmpStreamServices** list, NetStream* stream)
{
    RtmpStreamServices* target = stream;
    for (RtmpStreamServices** link = list; *link; link = &(*link)->nextStream) {
        if (*link == target) {
            *link = target->nextStream;
            target->nextStream = nullptr;
            return true;
        }
    }
    return false;
}

void NetStream::selectDecompressor(const WKMessage* message, void* argument)
{
    if (!message || message->dataSize() == 0)
        return;
    videoCodecId = message->data()[0] & 0x0F;
    decompressor = ::selectDecompressor(decompressor, videoCodecId, static_cast<SObject*>(argument),
                                        player ? player->streamVideoServices() : nullptr, this);
}

int32_t NetStream::decompressorFramesNeeded()
{
    return decompressor ? decompressor->framesNeeded() : 0;
}

bool NetStream::hasHardwareSurface()
{
    return decompressor && decompressor->hardwareSurface != nullptr;
}

bool NetStream::videoGateOpen()
{
    return decompressor && decompressor->gate.state == VideoPlaybackGate::kPlaying;
}

void NetStream::setVideoActive(bool active)
{
    if (decompressor)
        decompressor->gate.setActive(active);
}

void NetStream::updateVideoActive()
{
    // Only a file source reports the video-gating flag, and none is made
    // yet: the gate is active.
    setVideoActive(true);
}

CoreSpeaker* NetStream::soundOutput()
{
    // Timelines keep no sound output of their own: the stream's is used.
    return ownSoundOutput;
}

int32_t NetStream::peerSubscriberCount()
{
    // Only a peer publisher with a script object has subscribers.
    return 0;
}

bool NetStream::fillMulticastInfo(ScriptObject* info)
{
    RTMFPInterface* session = connection && connection->io ? connection->io->peerSession() : nullptr;
    if (!session || !info)
        return false;
    return false;
}

void NetStream::discardOutgoing()
{
    for (RtmpStreamChannel& channel : channels)
        channel.discardOutgoing();
}

uint32_t NetStream::bufferByteLengthForKind(int kind)
{
    if (kind < 0 || kind >= StreamPlaybackQueue::kKinds)
        return 0;
    SectionScope hold(playback.lock());
    uint32_t bytes = 0;
    for (WKMessage* message = playback.lists[kind].head; message; message = message->next)
        bytes += message->dataSize();
    return bytes;
}

uint32_t NetStream::bufferLengthForKind(int kind)
{
    if (kind < 0 || kind >= StreamPlaybackQueue::kKinds)
        return 0;
    SectionScope hold(playback.lock());
    const StreamMessageList& list = playback.lists[kind];
    if (!list.head || !list.tail)
        return 0;
    const uint32_t first = list.head->timestamp();
    const uint32_t last = list.tail->timestamp();
    return last > first ? last - first : 0;
}

void NetStream::stopFileSource()
{
    filesource::FileStream* ending = nullptr;
    {
        SectionScope hold(sourceLock);
        ending = fileSource;
        fileSource = nullptr;
    }
    // Its destruction ends the worker (outside the stream's lock: the worker
    // may be reporting to the stream while it ends).
    delete ending;
}

void* NetStream::passH264ToDecompressor(WKMessage* message)
{
    if (!decompressor || !streammedia::isH264(message))
        return nullptr;
    return decompressor->configureH264(message);
}

void NetStream::close()
{
    // Decoding: the frame-rate line, and the sound channel goes.
    traceStatistics();
    fpsSum = 0;
    fpsSamples = 0;
    retireSoundChannel();
    stopFileSource();
    setBufferTime(bufferTimeMs, true);
    if (connection && !peerPublisher && !connection->isLocal)
        sendCommand("closeStream", 0, nullptr, 0);
    mode = kModeIdle;
    paused = 0;
    streamTime = 0;
    currentFps = 0;
    frameCount = 0;
    for (uint32_t& time : frameTimes)
        time = 0;
    if (decompressor) {
        decompressor->gate.setActive(false);
        decompressor->owner = nullptr;
        decompressor->release();
        decompressor = nullptr;
    }
    if (playItem) {
        playItem->release();
        playItem = nullptr;
    }
    {
        SectionScope hold(receiveQueue.lock());
        receiveQueue.dataArrived = false;
    }
    playback.bufferInUse = 0;
    playback.pausedInBuffer = 0;
    {
        SectionScope hold(playback.lock());
        playback.lastReceivedTime = -1;
    }
    playback.playStopPending = 0;
    playback.resumeSent = 0;
    playback.pauseRequestsInFlight = 0;
    playback.firstVideoTime = -1;
    maxPauseBufferTimeMs = kMaxPauseBufferTimeMs;
    videoCodecId = 0;
    audioCodecId = 0;
    audioSampleAccess = 0;
    videoSampleAccess = 0;
    {
        SectionScope hold(statisticsLock);
        for (int k = 0; k < kStatCount; ++k) {
            if (k != kStatVideoMessages)
                statistics[k].reset();
        }
    }
    lastAudioLossRate = 0;
    lastVideoLossRate = 0;
    droppedFrames = 0;
    transmitStopped = 0;
}

void NetStream::detach()
{
    // The sources come first: a microphone's thread reaches the stream
    // through its list until removeStream has returned under its lock.
    if (microphone) {
        microphone->removeStream(this);
        microphone = nullptr;
    }
    // The camera forgets the stream (its list clears camera).
    if (camera && cameraPublishing)
        camera->removeConsumerStream(cameraPublishing.get());
    camera = nullptr;
    {
        // The Video displays that showed the stream forget it.
        SectionScope hold(videoConsumerLock);
        videoConsumers.clear();
    }
    if (m_detached)
        return;
    m_detached = true;
    // The file source's worker ends before the stream goes, with or without
    // a connection; the mixer lets go of the stream's sound channel.
    stopFileSource();
    retireSoundChannel();
    if (connection) {
        // Off the peer lists before the connection's list loses the stream.
        leavePeerLists();
        unregisterChannels();
        close();
        if (!connection->isLocal && !peerPublisher && !isGroupStream()) {
            ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
            RCScriptAtom id;
            id.setDouble(serverStreamId, &classic);
            const ScriptAtom value = id.atom();
            RtmpStreamChannel* own = &connection->controlChannel;
            // A direct peer stream tells its peer on its own channel.
            if (peerMarks[2])
                own = &channels[kChannelData];
            sendCommand("deleteStream", 0, &value, 1, true, own);
        }
        {
            SectionScope hold(connection->streamsLock);
            unlinkFromList(&connection->streams, this);
        }
        forgetEvents();
        for (RtmpStreamChannel& channel : channels) {
            channel.discardOutgoing();
            channel.connection = nullptr;
        }
        connection = nullptr;
    }
    if (classicObject) {
        classicObject->setNativeData(0);
        classicObject->setNativeDataDestructor(nullptr);
        classicObject = nullptr;
    }
    delete ownSoundOutput;
    ownSoundOutput = nullptr;
    delete soundTransform;
    soundTransform = nullptr;
    clearAVCConfigCache();
}

// ---- Classifiers

namespace streammedia {

namespace {
uint8_t byteAt(const WKMessage* message, uint32_t index)
{
    return message->data()[index];
}
}  // namespace

int32_t audioFormat(const WKMessage* message)
{
    return message && message->dataSize() > 0 ? byteAt(message, 0) >> 4 : -1;
}

int32_t videoCodecId(const WKMessage* message)
{
    return message && message->dataSize() > 0 ? byteAt(message, 0) & 0x0F : -1;
}

int32_t videoFrameType(const WKMessage* message)
{
    return message && message->dataSize() > 0 ? byteAt(message, 0) >> 4 : -1;
}

bool isH264(const WKMessage* message)
{
    return videoCodecId(message) == 7;
}

bool isH264PacketType(const WKMessage* message, int32_t packetType)
{
    if (!message || message->dataSize() <= 1 || !isH264(message))
        return false;
    const int32_t type = byteAt(message, 1);
    return packetType == -1 ? (type == 0 || type == 2) : type == packetType;
}

bool isAacSequenceHeader(const WKMessage* message)
{
    return audioFormat(message) == 10 && message->dataSize() > 1 && byteAt(message, 1) == 0;
}

bool isVideoCommandFrame(const WKMessage* message)
{
    return message && message->type() == WKMessage::kTypeVideo && message->dataSize() > 1 &&
           videoFrameType(message) == 5;
}

bool isSeekStartCommand(const WKMessage* message)
{
    if (!message || message->dataSize() <= 1)
        return false;
    const uint8_t command = byteAt(message, 1);
    return command == 0 || command == 2;
}

bool isSeekEndCommand(const WKMessage* message)
{
    if (!message || message->dataSize() <= 1)
        return false;
    const uint8_t command = byteAt(message, 1);
    return command == 1 || command == 3;
}

bool isCommand4(const WKMessage* message)
{
    return message && message->dataSize() > 1 && byteAt(message, 1) == 4;
}

bool isCommandFrameAtTimeOne(const WKMessage* message)
{
    return message && message->type() == WKMessage::kTypeVideo && message->dataSize() > 0 &&
           videoFrameType(message) == 5 && message->timestamp() == 1;
}

uint32_t readBigEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int k = 0; k < count; ++k)
        value = value << 8 | bytes[k];
    return value;
}

void writeBigEndian(uint8_t* destination, uint32_t value, int count)
{
    for (int k = 0; k < count; ++k) {
        const int shift = 8 * (count - 1 - k);
        destination[k] = shift >= 32 ? 0 : static_cast<uint8_t>(value >> shift);
    }
}

}  // namespace streammedia
