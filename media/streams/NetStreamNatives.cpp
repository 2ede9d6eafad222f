// The native method set of classic class 2101: finding the stream of a
// call, the conversions of its arguments, the getters and setters, the info
// object, and the methods that make a stream, bind it to its server id,
// attach its sources, send data and close it.
#include "media/streams/NetStream.h"

#include "media/sound/live/ClassicMediaArguments.h"
#include "media/sound/live/CoreSpeaker.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/VideoDecompressor.h"

#include <cstring>

using rtmpwire::SectionScope;

namespace {

// Method 1000: the setter of the read-only getters; it does nothing.
constexpr uintptr_t kReadOnlySetter = 1000;
// The capability bit of a server that keeps streams across connections,
// and the one of in-buffer seek.
constexpr int32_t kMovableStreamsCapability = 0x20;
constexpr int32_t kInBufferSeekCapability = 0x40;
// The SetBufferLength event of the User Control message.
constexpr uint16_t kSetBufferLength = 3;

struct Getter {
    const char* name;
    uintptr_t method;
};
constexpr Getter kGetters[] = {
    {"time", NetStream::kTime},
    {"currentFps", NetStream::kCurrentFps},
    {"bufferTime", NetStream::kBufferTime},
    {"bufferLength", NetStream::kBufferLength},
    {"liveDelay", NetStream::kLiveDelay},
    {"bytesLoaded", NetStream::kBytesLoaded},
    {"bytesTotal", NetStream::kBytesTotal},
    {"decodedFrames", NetStream::kDecodedFrames},
    {"videocodec", NetStream::kVideoCodec},
    {"audiocodec", NetStream::kAudioCodec},
};

double numberOf(ClassicPlayer* classic, ScriptAtom value)
{
    if (value.isNumberType())
        return value.numberValue();
    return classic->atomToNumber(value, true);
}

// Seconds from script to milliseconds: NaN and anything not above 0 give
// 0, and a product beyond the unsigned range saturates.
uint32_t millisecondsOf(double seconds)
{
    return saturatingTruncateToUint32(seconds * 1000.0);
}

int32_t integerOf(ClassicPlayer* classic, ScriptAtom value)
{
    if (value.kind() == ScriptAtom::kInteger)
        return value.intValue();
    return ClassicPlayer::doubleToInt32(numberOf(classic, value));
}

void setNumber(NativeCallInfo* call, double value)
{
    call->result.setDouble(value, call->player);
}

void setSeconds(NativeCallInfo* call, uint32_t milliseconds)
{
    setNumber(call, static_cast<double>(milliseconds) / 1000.0);
}

void setText(NativeCallInfo* call, const ZinthString& text)
{
    call->result.setZinthString(call->player, text, call->player->currentVersion());
}

NetConnection* connectionOfObject(ScriptAtom value)
{
    if (!value.isObject())
        return nullptr;
    ScriptObject* object = value.objectValue();
    if (!object || object->kind() != NetConnection::kKindNetConnection)
        return nullptr;
    return NetConnection::ofScriptObject(object);
}

NetStream* streamOfObject(ScriptObject* object)
{
    if (!object || !object->info())
        return nullptr;
    return reinterpret_cast<NetStream*>(object->info()->nativeData);
}

bool connectedToServer(NetConnection* connection)
{
    return connection && !connection->isLocal && connection->isConnected() &&
           (connection->serverCapabilities & kMovableStreamsCapability) != 0;
}

void streamObjectDestroyed(ScriptObject* object, uintptr_t data)
{
    auto* stream = reinterpret_cast<NetStream*>(data);
    if (!stream)
        return;
    if (NetConnection* connection = stream->connection) {
        SectionScope hold(connection->streamsLock);
        NetStream::unlinkFromList(&connection->streams, stream);
    }
    stream->classicObject = nullptr;
    delete stream;
    if (object) {
        object->setKind(0);
        object->setNativeData(0);
        object->setNativeDataDestructor(nullptr);
    }
}

// The info object's twenty names, in their order.
constexpr const char* kInfoNames[] = {
    "currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond", "audioByteCount",
    "videoBytesPerSecond", "videoByteCount", "dataBytesPerSecond", "dataByteCount", "droppedFrames",
    "playbackBytesPerSecond", "audioBufferByteLength", "videoBufferByteLength", "dataBufferByteLength",
    "audioBufferLength", "videoBufferLength", "dataBufferLength", "SRTT", "audioLossRate", "videoLossRate",
};

}  // namespace

const char* const* NetStream::infoPropertyNames(int* count)
{
    *count = static_cast<int>(sizeof kInfoNames / sizeof kInfoNames[0]);
    return kInfoNames;
}

void NetStream::nativeDispatch(NativeCallInfo* call)
{
    if (call && call->player)
        nativeDispatchOn(dynamic_cast<StreamPlayerServices*>(call->player), call);
}

void NetStream::nativeDispatchOn(StreamPlayerServices* services, NativeCallInfo* call)
{
    if (!call || !call->player)
        return;
    const uintptr_t method = call->methodIndex;
    ScriptObject* object = nullptr;
    ScriptAtom* args = call->argv;
    uint32_t argc = call->argc;
    ScriptObject* bridge = nullptr;
    if (method == kScriptConstructor) {
        if (argc < 2 || !args[0].isObject())
            return;
        bridge = args[0].objectValue();
        if (!bridge || bridge->kind() != NetConnection::kKindBridge) {
            // The script API's library called with something else: an
            // unrecoverable failure.
            if (services)
                services->streamRequestQuit();
            return;
        }
        if (!args[1].isObject())
            return;
        object = args[1].objectValue();
        args += 2;
        argc -= 2;
    } else if (method == kConstructor || method == kCreateStreamReply || method == kCommand ||
               method == kMoveToConnection) {
        if (argc < 1 || !args[0].isObject())
            return;
        object = args[0].objectValue();
        ++args;
        --argc;
    } else {
        if (!call->thisAtom.isObject())
            return;
        object = call->thisAtom.objectValue();
    }
    if (!object)
        return;
    if (method == kConstructor || method == kScriptConstructor) {
        construct(services, call, object, args, argc, bridge);
        return;
    }
    if (object->kind() != kKindNetStream)
        return;
    NetStream* stream = streamOfObject(object);
    if (!stream) {
        answerWithoutStream(call, method);
        return;
    }
    stream->runMethod(call, method, args, argc);
}

void NetStream::answerWithoutStream(NativeCallInfo* call, uintptr_t method)
{
    switch (method) {
    case kTime:
    case kCurrentFps:
    case kBytesLoaded:
    case kBytesTotal:
    case kDecodedFrames:
    case kVideoCodec:
    case kAudioCodec:
    case kMaxPauseBufferTime:
    case kBufferTimeMax:
    case kBackBufferTime:
    case kBackBufferLength:
        setNumber(call, 0);
        return;
    case kInBufferSeek:
    case kCheckPolicyFile:
        call->result = ScriptAtom::boolean(false);
        return;
    case kInfo:
        fillInfo(call, nullptr);
        return;
    default:
        return;
    }
}

void NetStream::fillInfo(NativeCallInfo* call, NetStream* stream)
{
    ClassicPlayer* classic = call->player;
    ScriptObject* info = classic->newScriptObject(0);
    if (!info)
        return;
    call->result.setObject(info);
    double values[sizeof kInfoNames / sizeof kInfoNames[0]] = {};
    if (stream) {
        SectionScope hold(stream->statisticsLock);
        // Rates and counts per kind: all (0), audio (8), video (9), data (18).
        const int8_t types[4] = {0, WKMessage::kTypeAudio, WKMessage::kTypeVideo, 18};
        for (int k = 0; k < 4; ++k) {
            const int at = k == 0 ? 0 : 1 + 2 * k;
            values[at] = stream->currentBytesPerSecondForType(types[k]);
            values[at + 1] = stream->byteCountForType(types[k]);
        }
        values[2] = stream->maxBytesPerSecond();
        values[9] = stream->droppedFrameCount();
        values[10] = stream->playbackBytesPerSecond();
        for (int kind = 0; kind < 3; ++kind) {
            values[11 + kind] = stream->bufferByteLengthForKind(kind);
            values[14 + kind] = stream->bufferLengthForKind(kind) / 1000.0;
        }
        values[17] = stream->roundTripTime();
        values[18] = stream->lossRate(WKMessage::kTypeAudio);
        values[19] = stream->lossRate(WKMessage::kTypeVideo);
    }
    int index = 0;
    for (const char* name : kInfoNames) {
        RCScriptAtom number;
        number.setDouble(values[index++], classic);
        info->setVariableByCString(name, number.atom(), 0);
    }
}

namespace {
NetStream::ScriptStreamMaker& scriptStreamMaker()
{
    static NetStream::ScriptStreamMaker maker = nullptr;
    return maker;
}
}  // namespace

void NetStream::installScriptStreamMaker(ScriptStreamMaker maker)
{
    scriptStreamMaker() = maker;
}

void NetStream::construct(StreamPlayerServices* services, NativeCallInfo* call, ScriptObject* object,
                          ScriptAtom* args, uint32_t argc, ScriptObject* bridge)
{
    if (argc < 1)
        return;
    NetConnection* connection = connectionOfObject(args[0]);
    if (!connection)
        return;
    if (!services)
        return;
    SecurityContext* context = connection->player->rtmpExecutingContext();
    const ScriptStreamMaker maker = scriptStreamMaker();
    NetStream* stream = bridge && maker ? maker(services, connection, context, bridge) : nullptr;
    if (!stream)
        stream = new (std::nothrow) NetStream(services, connection, context);
    if (!stream)
        return;
    object->setNativeData(reinterpret_cast<uintptr_t>(stream));
    object->setNativeDataDestructor(&streamObjectDestroyed);
    stream->classicObject = object;
    bool groupStream = false;
    {
        SectionScope hold(connection->streamsLock);
        stream->nextStream = connection->streams;
        connection->streams = stream;
        object->setKind(kKindNetStream);
        if (argc >= 2 && args[1].isStringType()) {
            ClassicPlayer* classic = call->player;
            rtmpwire::OwnedText text(classic->atomToNewCString(args[1]));
            groupStream = stream->applyPeerText(text.get());
        }
        stream->installGetters(object);
    }
    if (groupStream && !stream->groupStream) {
        // No peer layer attaches group streams: the stream reports it.
        stream->postStatusEvent("NetStream.Connect.Failed", "error", nullptr, nullptr);
    }
}

bool NetStream::applyPeerText(const char* text)
{
    if (!text || std::strcmp(text, "connectToQVS") == 0 || std::strcmp(text, "LocalPublisher") == 0)
        return false;
    if (std::strcmp(text, "directConnections") == 0) {
        serverStreamId = 1;
        peerPublisher = 1;
        channels[kChannelVideo].chunkChannel->setIdle();
        return false;
    }
    const bool group = (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
    peerIdentity.text = text;
    if (!group)
        peerMarks[2] = 1;
    // The connection's peer stream counter starts at 2.
    serverStreamId = connection->peerWordB++;
    for (RtmpStreamChannel& channel : channels)
        channel.assignStreamId();
    return group;
}

void NetStream::installGetters(ScriptObject* object)
{
    ScriptObject* proto = object->getProto();
    if (!proto || (proto->objFlags() & ScriptObject::kNativeAccessorsInstalled))
        return;
    for (const Getter& getter : kGetters)
        proto->addPropertyByCString(getter.name, &NetStream::nativeDispatch, static_cast<uint32_t>(getter.method),
                                    static_cast<uint32_t>(kReadOnlySetter), 0);
    proto->setObjFlags(static_cast<uint8_t>(proto->objFlags() | ScriptObject::kNativeAccessorsInstalled));
}

void NetStream::runMethod(NativeCallInfo* call, uintptr_t method, ScriptAtom* args, uint32_t argc)
{
    ClassicPlayer* classic = call->player;
    switch (method) {
    case kClose:
        closeFromScript();
        return;
    case kAttachAudio:
        attachAudio(argc >= 1 ? args[0] : ScriptAtom::undefined(), argc >= 1);
        return;
    case kAttachVideo:
        attachVideo(call, args, argc);
        return;
    case kSend:
        sendData(args, argc);
        return;
    case kSetBufferTime:
        if (argc >= 1) {
            double ms = numberOf(classic, args[0]) * 1000.0;
            if (connection && connection->isLocal && !(ms >= localMinBufferTimeMs))
                ms = localMinBufferTimeMs;
            setBufferTimeMs(saturatingTruncateToUint32(ms));
        }
        return;
    case kCheckPolicyFile:
        call->result = ScriptAtom::boolean(checkPolicyFile != 0);
        return;
    case kSetCheckPolicyFile:
        if (argc >= 1)
            checkPolicyFile = classic->atomToBoolean(args[0]) ? 1 : 0;
        return;
    case kCreateStreamReply:
        if (argc >= 1 && args[0].isNumberType())
            createStreamReply(saturatingTruncateToUint32(args[0].numberValue()));
        return;
    case kCommand:
        // A connection made to null plays files and appended bytes itself.
        if (connection && connection->isLocal) {
            playOnNullConnection(call, args, argc);
            return;
        }
        runCommand(args, argc);
        return;
    case kTime: {
        SectionScope hold(timeLock);
        setNumber(call, streamTime);
        return;
    }
    case kCurrentFps: {
        SectionScope hold(fpsLock);
        setNumber(call, currentFps);
        return;
    }
    case kBufferTime:
        setSeconds(call, bufferTimeMs);
        return;
    case kBufferLength:
        setSeconds(call, bufferLengthMs());
        return;
    case kLiveDelay:
        setSeconds(call, 0);
        return;
    case kBytesLoaded:
    case kBytesTotal:
        // No file source is made yet.
        setNumber(call, 0);
        return;
    case kDecodedFrames:
        setNumber(call, frameCount);
        return;
    case kVideoCodec:
        setNumber(call, videoCodecId);
        return;
    case kAudioCodec:
        setNumber(call, audioCodecId);
        return;
    case kFarId:
        setText(call, peerIdentity.text);
        return;
    case kNearNonce:
        setText(call, nearNonce);
        return;
    case kFarNonce:
        setText(call, farNonce);
        return;
    case kInfo:
        fillInfo(call, this);
        return;
    case kMoveToConnection:
        if (argc >= 1)
            moveToConnection(connectionOfObject(args[0]));
        return;
    case kMaxPauseBufferTime:
        setSeconds(call, maxPauseBufferTimeMs);
        return;
    case kSetMaxPauseBufferTime:
        if (argc >= 1)
            maxPauseBufferTimeMs = millisecondsOf(numberOf(classic, args[0]));
        return;
    case kBufferTimeMax:
        setSeconds(call, bufferTimeMaxMs);
        return;
    case kSetBufferTimeMax:
        if (argc >= 1)
            setBufferTimeMax(millisecondsOf(numberOf(classic, args[0])));
        return;
    case kBackBufferTime:
        setSeconds(call, backBufferTimeMs);
        return;
    case kSetBackBufferTime:
        if (argc >= 1)
            backBufferTimeMs = millisecondsOf(numberOf(classic, args[0]));
        return;
    case kBackBufferLength:
        // The back buffer keeps nothing before the playback queue plays.
        setNumber(call, 0);
        return;
    case kStep:
        if (argc >= 4) {
            if (decompressor)
                decompressor->gate.setActive(true);
            step(integerOf(classic, args[3]), args, argc);
        }
        return;
    case kInBufferSeek:
        call->result = ScriptAtom::boolean(inBufferSeekPossible());
        return;
    case kSetInBufferSeek:
        if (argc >= 1)
            inBufferSeek = classic->atomToBoolean(args[0]) ? 1 : 0;
        return;
    default:
        return;
    }
}

bool NetStream::backBufferUsable() const
{
    return connection && (connection->serverCapabilities & kInBufferSeekCapability) != 0 && !fileSource &&
           playback.bufferTimeMs != 0;
}

bool NetStream::inBufferSeekPossible() const
{
    return inBufferSeek && backBufferUsable();
}

void NetStream::setBufferTimeMax(uint32_t milliseconds)
{
    if (playback.bufferTimeMs != 0 && (dataGenerationMode || (!fileSource && !playback.recordedContent)))
        bufferTimeMaxMs = milliseconds;
}

void NetStream::sendBufferLength()
{
    NetConnectionIO* io = connection ? connection->io : nullptr;
    if (!io)
        return;
    uint8_t bytes[10];
    streammedia::writeBigEndian(bytes, kSetBufferLength, 2);
    streammedia::writeBigEndian(bytes + 2, serverStreamId, 4);
    streammedia::writeBigEndian(bytes + 6, bufferTimeMs, 4);
    io->writer().sendUserControl(bytes, sizeof bytes);
    io->signalSend();
}

void NetStream::createStreamReply(uint32_t id)
{
    serverStreamId = id;
    for (RtmpStreamChannel& channel : channels)
        channel.assignStreamId();
    // The publish queue's messages carry the id.
    publishQueue.setStreamId(id);
    if (bufferTimeMs != 0)
        sendBufferLength();
}

void NetStream::attachAudio(ScriptAtom source, bool given)
{
    AudioConsumerStreamList* found = nullptr;
    if (connection && given && source.isObject() && player)
        found = player->streamMicrophoneFor(source);
    if (connection && given && source.isObject()) {
        if (!found)
            return;  // no known microphone: the previous source stays
        AudioConsumerStreamList* list = found;
        if (list == microphone)
            return;
        AudioConsumerStreamList* previous = microphone;
        if (previous)
            previous->removeStream(this);
        microphone = list;
        list->addStream(this, 0);
        if (previous)
            endAudio();
        return;
    }
    if (microphone) {
        microphone->removeStream(this);
        microphone = nullptr;
        endAudio();
    }
}

void NetStream::endAudio()
{
    if (connection && !connection->isLocal && serverStreamId != 0) {
        WKMessage* message = WKMessage::create(1);
        if (message) {
            message->setType(WKMessage::kTypeAudio);
            message->setDataSize(0);
            message->setTimestamp(now());
            message->setStreamId(serverStreamId);
            channels[kChannelAudio].queueOutgoing(message);
        }
    }
    updatePublishTime();
}

void NetStream::attachVideo(NativeCallInfo* call, ScriptAtom* args, uint32_t argc)
{
    if (connection && argc >= 1 && args[0].isObject()) {
        VideoConsumerStreamList* found = player ? player->streamCameraFor(args[0]) : nullptr;
        if (!found || found == camera)
            return;  // no known camera, or the one attached: nothing changes
        if (camera && cameraPublishing)
            camera->removeConsumerStream(cameraPublishing.get());
        snapshotRequested = 0;
        snapshotIntervalMs = 0;
        if (argc >= 2) {
            // Saturating: 1e20 or NaN make no undefined conversion.
            const int32_t interval = call && call->player ? classicArgToInt(call->player, args[1]) : 0;
            snapshotRequested = 1;
            snapshotIntervalMs = static_cast<uint32_t>(interval);
            if (getScriptObject() && interval == -1)
                snapshotRequested = 0;
        }
        if (!cameraPublishing)
            cameraPublishing = std::make_unique<NetStreamCameraPublishing>(*this);
        // A snapshot interval asks for one frame, closed by a marker that
        // long after it (none for 0); -1 (kept by a classic stream) and
        // other negative values publish every frame.
        const bool single = snapshotRequested && static_cast<int32_t>(snapshotIntervalMs) >= 0;
        cameraPublishing->singleFrameState = single ? 1 : 0;
        cameraPublishing->singleFrameDurationMs = single ? snapshotIntervalMs : 0;
        found->addConsumerStream(cameraPublishing.get(), &camera);
        return;
    }
    if (camera) {
        if (cameraPublishing)
            camera->removeConsumerStream(cameraPublishing.get());
        snapshotIntervalMs = 0;
        snapshotRequested = 0;
    }
}

void NetStream::sendData(ScriptAtom* args, uint32_t argc)
{
    if (argc < 1 || (mode != kModePublishingStream && !peerMarks[2]))
        return;
    if (connection && !connection->isLocal && argc <= kMaxCommandValues) {
        RtmpPlayerServices* rtmp = connection->player;
        ClassicPlayer& classic = rtmp->rtmpClassicPlayer();
        const bool nameFits = !args[0].isStringType() || [&] {
            rtmpwire::OwnedText name(classic.atomToNewCString(args[0]));
            return name.get() && std::strlen(name.get()) <= kMaxCommandNameBytes;
        }();
        std::unique_ptr<WKScriptVariableParser> writer = nameFits ? rtmp->newRtmpCommandWriter(nullptr) : nullptr;
        bool ok = writer != nullptr;
        for (uint32_t k = 0; ok && k < argc; ++k) {
            RCScriptAtom value;
            value = args[k];
            writer->serializeAtomAndReset(&value, false);
            ok = !writer->error() && writer->length() <= RtmpStreamChannel::kLargestPayload;
        }
        if (ok) {
            WKMessage* message = buildRtmpMessage(&channels[kChannelData], 18, writer->buffer(), writer->length(),
                                                  now());
            if (message)
                channels[kChannelData].queueOutgoing(message);
        }
    }
    updatePublishTime();
}

void NetStream::closeFromScript()
{
    if ((peerPublisher || groupStream) && publishName.length() > 0) {
        ZinthString description(publishName.buffer() + 1);
        description.append(" is now unpublished.");
        sendStatus("status", "NetStream.Play.UnpublishNotify", description.buffer());
        postStatusEvent("NetStream.Unpublish.Success", "status", description.buffer(), nullptr);
        publishName = "";
    } else if (peerMarks[2]) {
        postStatusEvent("NetStream.Play.Stop", "status", nullptr, nullptr);
    }
    if (statusDispatching) {
        closePending = 1;
        return;
    }
    close();
}

void NetStream::moveToConnection(NetConnection* target)
{
    NetConnection* old = connection;
    if (!target || !old || target == old || !connectedToServer(old) || !connectedToServer(target))
        return;
    unregisterChannels();
    {
        SectionScope hold(old->streamsLock);
        unlinkFromList(&old->streams, this);
        connection = target;
        // The publish queue and clock follow the stream.
        publishQueue.setConnection(target);
        publishClock.setConnection(target);
        SectionScope second(target->streamsLock);
        nextStream = target->streams;
        target->streams = this;
    }
    serverStreamId = 0;
    registerChannels();
}
