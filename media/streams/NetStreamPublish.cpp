// What a publishing stream does with the messages of its microphone and
// camera, and how a peer publisher serves its subscribers: the fan-out of
// media to each subscriber (with its receive switches, pause and key-frame
// wait), the status, sample-access and stream-begin messages it sends
// them, and the subscriber's commands ("play", "receiveAudio",
// "receiveVideo", "closeStream", "pause", "pauseRaw").
//
// Subscribers move between the peer layer's unconnected list and one
// publisher's peerStreams under that publisher's peerLock; status messages
// and script events happen outside it.
#include "media/streams/NetStream.h"
#include "media/streams/StreamPeerLayer.h"
#include "media/streams/StreamPeerNames.h"

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/serialize/WKScriptVariableParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using rtmpwire::SectionScope;

namespace publishpeer {

constexpr int8_t kUserControlType = 4;
constexpr int8_t kAmf3DataType = 15;
constexpr int8_t kAmf3CommandType = 17;
constexpr int8_t kAmf0DataType = 18;
constexpr int8_t kAmf0CommandType = 20;
constexpr int kKeyFrame = 1;

// The frame type is the upper half of the first byte: 0x17 gives 1, a key frame, and 0x27 gives 2.
// Null or empty messages give 0, so they cannot end a wait for a key frame.
int frameTypeOf(const WKMessage* message)
{
    return message && message->dataSize() > 0 ? message->data()[0] >> 4 : 0;
}

bool isBoolean(ScriptAtom value)
{
    return value.typeCode() == ScriptAtom::kTypeBoolean;
}

bool isIntegerOf(ScriptAtom value, double wanted)
{
    return value.isNumberType() && value.numberValue() == wanted;
}

}  // namespace publishpeer

// ---- Sending

uint32_t NetStream::outgoingVideoMs()
{
    // The result is the span of timestamps waiting in the channel, not a count: a head at 5000 and
    // a tail at 5400 give 400. The channel's lock keeps both ends in place while they are read.
    RtmpStreamChannel& video = channels[kChannelVideo];
    SectionScope hold(video.lock);
    if (!video.outgoing.head)
        return 0;
    return video.outgoing.tail->timestamp() - video.outgoing.head->timestamp();
}

// Takes over the message, which ends up deleted, in the publish queue or on a channel, so callers
// must not touch it afterwards. Null is accepted, which lets callers pass on a message that could
// not be built. A peer publisher sends nothing on its own channels here; it calls this method
// again on each eligible subscriber.
void NetStream::sendMedia(WKMessage* message, int kind, bool queueable)
{
    if (!message)
        return;
    if (peerPublisher) {
        // Held for the whole loop, including the nested sends, so that no subscriber leaves the
        // list while it is being served.
        SectionScope hold(peerLock);
        for (NetStream* subscriber : peerStreams) {
            // Null entries occur because returnPeerSubscribers blanks its slots instead of erasing
            // them. Pause stops every kind of message from the publisher, data included, while the
            // switches below affect only audio and video.
            if (!subscriber || subscriber->peerPaused)
                continue;
            if ((kind == kChannelAudio && !subscriber->peerReceiveAudio) ||
                (kind == kChannelVideo && !subscriber->peerReceiveVideo))
                continue;
            if (kind == kChannelVideo) {
                auto* flow = static_cast<PeerSendFlow*>(subscriber->channels[kChannelVideo].peerFlow);
                if (flow && !flow->isWritable()) {
                    // Once a frame is skipped, the frames that build on it cannot be decoded
                    // properly. The subscriber therefore gets no video until a key frame arrives
                    // while its flow is writable.
                    subscriber->peerAwaitKeyFrame = 1;
                    continue;
                }
                if (subscriber->peerAwaitKeyFrame) {
                    if (publishpeer::frameTypeOf(message) != publishpeer::kKeyFrame)
                        continue;
                    subscriber->peerAwaitKeyFrame = 0;
                }
            }
            // Each subscriber needs its own copy because the nested call takes over what it is
            // given. If a copy fails, only that subscriber misses the message.
            if (WKMessage* copy = message->copyTo(nullptr)) {
                copy->next = nullptr;
                subscriber->sendMedia(copy, kind, true);
            }
        }
        deleteMessage(message);
        return;
    }
    // Only queueable audio and video wait in the publish queue. Data such as status messages goes
    // straight to its channel and can overtake buffered media.
    if (queueable && (kind == kChannelAudio || kind == kChannelVideo) && publishQueue.hasBufferTime()) {
        publishQueue.enqueue(message);
        return;
    }
    if (kind < 0 || kind >= kChannelCount) {
        deleteMessage(message);
        return;
    }
    if (kind == kChannelVideo && message->type() == WKMessage::kTypeVideo) {
        // Without a buffer time the channel's list is drained at the
        // network's pace: past the limit the waiting video goes and video
        // resumes at the next key frame, so a slow link cannot grow it
        // without bound.
        if (outgoingVideoMs() > kUnbufferedVideoLimitMs) {
            channels[kChannelVideo].discardOutgoing();
            outgoingAwaitKeyFrame = 1;
        }
        // The frame that triggered the discard is tested too. A key frame ends the wait at once
        // and is queued on the emptied list; any other frame is deleted and the wait goes on.
        if (outgoingAwaitKeyFrame) {
            if (publishpeer::frameTypeOf(message) != publishpeer::kKeyFrame) {
                deleteMessage(message);
                return;
            }
            outgoingAwaitKeyFrame = 0;
        }
        if (channels[kChannelVideo].chunkChannel)
            channels[kChannelVideo].chunkChannel->setBusy();
    }
    channels[kind].queueOutgoing(message);
}

// Takes over the message and deletes it unless the stream is publishing on a connection.
// Everything that is not video travels on the audio channel. The stream id has to be set before
// sendMedia, which may already have freed the message when it returns.
void NetStream::sendMessage(WKMessage* message)
{
    if (!message)
        return;
    if (!connection || mode != kModePublishingStream) {
        deleteMessage(message);
        return;
    }
    const int kind = message->type() == WKMessage::kTypeVideo ? kChannelVideo : kChannelAudio;
    message->setStreamId(serverStreamId);
    sendMedia(message, kind, true);
}

namespace publishpeer {

// A message of the values written one after another (AMF0), on the
// channel's stream; AMF3 forms start with a 0 byte.
template <typename Write>
WKMessage* valuesMessage(NetConnection* connection, RtmpStreamChannel* channel, int8_t type, bool marker,
                         uint32_t timestamp, Write write)
{
    // The caller must have checked the connection and its player, as both are used unchecked here.
    // Null comes back when there is no writer or the writer reports an error, and sendMedia
    // ignores it.
    RtmpPlayerServices* rtmp = connection->player;
    std::unique_ptr<WKScriptVariableParser> writer = rtmp->newRtmpCommandWriter(nullptr);
    if (!writer)
        return nullptr;
    write(*writer, rtmp->rtmpClassicPlayer());
    if (writer->error())
        return nullptr;
    std::vector<uint8_t> bytes;
    if (marker)
        bytes.push_back(0);
    bytes.insert(bytes.end(), writer->buffer(), writer->buffer() + writer->length());
    return buildRtmpMessage(channel, type, bytes.data(), static_cast<uint32_t>(bytes.size()), timestamp);
}

void put(WKScriptVariableParser& writer, ScriptAtom atom)
{
    RCScriptAtom value;
    value = atom;
    writer.serializeAtomAndReset(&value, false);
}

}  // namespace publishpeer

// The command consists of "onStatus", the number 0, null and an object with level, code and,
// unless it is null, description. Called on a peer publisher, it reaches the subscribers that are
// not paused, because sendMedia fans it out. Called on a subscriber that does not publish itself,
// it uses that stream's own data channel.
void NetStream::sendStatus(const char* level, const char* code, const char* description)
{
    if (!connection || !connection->player)
        return;
    const bool amf3 = getScriptObject() && connection->objectEncoding() >= 3;
    WKMessage* message = publishpeer::valuesMessage(
        connection, &channels[kChannelData], amf3 ? publishpeer::kAmf3CommandType : publishpeer::kAmf0CommandType, amf3, now(),
        [&](WKScriptVariableParser& writer, ClassicPlayer& classic) {
            ScriptObject* info = classic.newScriptObject(0);
            if (!info)
                return;
            RCScriptAtom held;
            held.setObject(info);
            info->setVariableByCString("level", publishpeer::textAtom(classic, level), 0);
            info->setVariableByCString("code", publishpeer::textAtom(classic, code), 0);
            if (description)
                info->setVariableByCString("description", publishpeer::textAtom(classic, description), 0);
            publishpeer::put(writer, publishpeer::textAtom(classic, "onStatus"));
            RCScriptAtom zero;
            zero.setDouble(0, &classic);
            publishpeer::put(writer, zero.atom());
            publishpeer::put(writer, ScriptAtom::null());
            publishpeer::put(writer, held.atom());
        });
    sendMedia(message, kChannelData, false);
}

void NetStream::sendSampleAccess()
{
    if (!connection || !connection->player)
        return;
    const bool amf3 = getScriptObject() && connection->objectEncoding() >= 3;
    // The stamp comes from the publish clock, which counts milliseconds; other methods divide it
    // by 1000 to get seconds.
    const auto timestamp = static_cast<uint32_t>(publishClock.timeNow());
    WKMessage* message = publishpeer::valuesMessage(connection, &channels[kChannelData], amf3 ? publishpeer::kAmf3DataType : publishpeer::kAmf0DataType,
                                       amf3, timestamp, [&](WKScriptVariableParser& writer, ClassicPlayer& classic) {
                                           publishpeer::put(writer, publishpeer::textAtom(classic, "|RtmpSampleAccess"));
                                           publishpeer::put(writer, ScriptAtom::boolean(peerAudioSampleAccess != 0));
                                           publishpeer::put(writer, ScriptAtom::boolean(peerVideoSampleAccess != 0));
                                       });
    sendMedia(message, kChannelData, false);
}

// Sample access goes out first, then a six-byte user control message: two bytes of event type 0,
// which is stream begin in RTMP, and four bytes of stream id. For stream 1 the bytes are 00 00 00
// 00 00 01.
void NetStream::beginPeerStream()
{
    sendSampleAccess();
    WKMessage* begin = WKMessage::create(6);
    if (!begin)
        return;
    begin->setType(publishpeer::kUserControlType);
    begin->setDataSize(6);
    begin->setTimestamp(now());
    streammedia::writeBigEndian(begin->data(), 0, 2);
    streammedia::writeBigEndian(begin->data() + 2, serverStreamId, 4);
    sendMedia(begin, kChannelData, false);
}

// ---- The subscriber's side at a peer publisher

NetStream* NetStream::returnToUnconnected(bool takeStartTime)
{
    // Returns the publisher that was left, or null if no other publisher listed this stream; in
    // that case the name, the start time and the waiting list are unchanged. The search ends at
    // the first hit because a subscriber is on one list at a time.
    for (NetStream* publisher : publishpeer::streamsOf(connection)) {
        if (!publisher->peerPublisher || publisher == this)
            continue;
        SectionScope hold(publisher->peerLock);
        if (!publishpeer::removeFrom(&publisher->peerStreams, this, false))
            continue;
        // Without a name, publishToPeers no longer picks this stream up when a publisher appears.
        // A caller that still needs the name must set it again, as handlePeerPlay does.
        peerPlayName.clear();
        // Notes when the wait began, in seconds of the publisher's clock: 12500 becomes 12.5.
        // publishToPeers later subtracts it to get the length of the wait.
        if (takeStartTime)
            peerStartTime = publisher->publishClock.timeNow() / 1000.0;
        if (peerLayer)
            peerLayer->unconnectedPeerStreams.push_back(this);
        return publisher;
    }
    return nullptr;
}

void NetStream::adoptPeerSubscriber()
{
    returnToUnconnected(true);
}

void NetStream::handlePeerPlay(const ScriptAtom* values, int count)
{
    if (!connection || !connection->player)
        return;
    // The command's own arguments start at values[3]: name, start, length. Start may be -1 or -2
    // and length only -1, each optional. A name with -2 and -1 is accepted, while a start of 0 is
    // answered with BadValue.
    const bool startOk = count < 5 || publishpeer::isIntegerOf(values[4], -1) || publishpeer::isIntegerOf(values[4], -2);
    const bool lengthOk = count < 6 || publishpeer::isIntegerOf(values[5], -1);
    if (count < 4 || count > 7 || !startOk || !lengthOk) {
        sendStatus("error", "NetConnection.Call.BadValue", nullptr);
        return;
    }
    const ScriptAtom name = values[3];
    // Only false stops playback. True is not a string either, so it ends at the check below
    // without any effect.
    if (publishpeer::isBoolean(name) && !name.boolValue()) {
        // Stop: leave the publisher that serves this subscriber.
        if (NetStream* publisher = returnToUnconnected(false)) {
            // The text uses the publisher's name because returnToUnconnected has already cleared
            // this stream's own.
            const std::string description = "Stopped playing " + publishpeer::describedName(publisher->publishName);
            postStatusEvent("NetStream.Play.Stop", "status", description.c_str(), nullptr);
            publisher->postStatusEvent("NetStream.Play.Stop", "status", description.c_str(), nullptr);
        }
        return;
    }
    if (!name.isStringType())
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    rtmpwire::OwnedText text(classic.atomToNewCString(name));
    if (!text.get())
        return;
    // "cam" and "/cam" are both stored as "/cam", the form publishToPeers gives to publishName, so
    // the two sides compare equal.
    ZinthString stored(text.get()[0] == '/' ? "" : "/");
    stored.append(text.get());
    // Stored before the search on purpose: if no publisher has the name yet, publishToPeers finds
    // this stream by it once one starts.
    peerPlayName = stored;
    for (NetStream* publisher : publishpeer::streamsOf(connection)) {
        if (!publisher->peerPublisher || publisher == this || !publishpeer::isListed(connection, publisher))
            continue;
        const double start = publisher->publishClock.timeNow() / 1000.0;
        {
            SectionScope hold(timeLock);
            publishStartTime = start;
            peerStartTime = start;
        }
        if (!publishpeer::sameName(publisher->publishName, peerPlayName))
            continue;
        // A refusal is reported, and the search goes on in case another publisher carries the same
        // name.
        if (!publisher->onPeerConnect(this)) {
            sendStatus("error", "NetStream.Play.Failed", nullptr);
            continue;
        }
        // Off any publisher it plays from (which forgets the name), then
        // onto this one's list.
        returnToUnconnected(true);
        peerPlayName = stored;
        {
            // Joining the publisher and leaving the waiting list happen under one lock, so code
            // holding it does not find the subscriber on both lists. The lock is released before
            // the messages and events below.
            SectionScope hold(publisher->peerLock);
            publisher->peerStreams.push_back(this);
            if (peerLayer)
                publishpeer::removeFrom(&peerLayer->unconnectedPeerStreams, this, false);
        }
        beginPeerStream();
        const std::string shown = publishpeer::describedName(peerPlayName);
        const std::string reset = "Playing and resetting " + shown;
        sendStatus("status", "NetStream.Play.Reset", reset.c_str());
        publisher->postStatusEvent("NetStream.Play.Reset", "status", reset.c_str(), nullptr);
        const std::string started = "Started playing " + shown;
        sendStatus("status", "NetStream.Play.Start", started.c_str());
        publisher->postStatusEvent("NetStream.Play.Start", "status", started.c_str(), nullptr);
        return;
    }
}

// True means that the command name is known, even if its argument had the wrong type and changed
// nothing. The first argument is values[3]; a missing one counts as undefined.
bool NetStream::handlePeerCommand(const char* name, const ScriptAtom* values, int count)
{
    const ScriptAtom argument = count > 3 ? values[3] : ScriptAtom::undefined();
    if (std::strcmp(name, "play") == 0) {
        handlePeerPlay(values, count);
        return true;
    }
    if (std::strcmp(name, "receiveAudio") == 0) {
        if (!publishpeer::isBoolean(argument))
            return true;
        const bool was = peerReceiveAudio != 0;
        peerReceiveAudio = argument.boolValue() ? 1 : 0;
        // Only a change from on to off sends the empty audio message, so repeating the command
        // sends no second one. The cleared switch does not hold it back, since the switch is
        // tested in the publisher's fan-out and not in the subscriber's own send.
        if (was && !peerReceiveAudio && connection && !connection->isLocal) {
            if (WKMessage* off = WKMessage::create(1)) {
                off->setType(WKMessage::kTypeAudio);
                off->setDataSize(0);
                off->setTimestamp(now());
                off->setStreamId(serverStreamId);
                sendMedia(off, kChannelAudio, true);
            }
        }
        return true;
    }
    if (std::strcmp(name, "receiveVideo") == 0) {
        if (publishpeer::isBoolean(argument))
            peerReceiveVideo = argument.boolValue() ? 1 : 0;
        return true;
    }
    if (std::strcmp(name, "closeStream") == 0) {
        adoptPeerSubscriber();
        return true;
    }
    if (std::strcmp(name, "pause") == 0 || std::strcmp(name, "pauseRaw") == 0) {
        // A boolean sets the state and a missing argument toggles it. Any other type leaves it
        // alone, yet the current state is still reported, so pause(false) on a running stream also
        // sends Unpause and Start.
        if (publishpeer::isBoolean(argument))
            peerPaused = argument.boolValue() ? 1 : 0;
        else if (argument.isUndefined())
            peerPaused = peerPaused ? 0 : 1;
        const std::string shown = publishpeer::describedName(peerPlayName);
        if (peerPaused) {
            sendStatus("status", "NetStream.Pause.Notify", ("Pausing " + shown).c_str());
        } else {
            sendStatus("status", "NetStream.Unpause.Notify", ("Unpausing " + shown).c_str());
            sendStatus("status", "NetStream.Play.Start", ("Started playing " + shown).c_str());
        }
        return true;
    }
    return false;
}

void NetStream::leavePeerLists()
{
    if (!connection)
        return;
    // Each publisher's lock is released before the next is taken, and all of them before this
    // stream's own. Two streams leaving at the same time therefore do not wait for each other's
    // lock.
    for (NetStream* publisher : publishpeer::streamsOf(connection)) {
        if (publisher == this || !publisher->peerPublisher)
            continue;
        SectionScope hold(publisher->peerLock);
        publishpeer::removeFrom(&publisher->peerStreams, this, true);
    }
    SectionScope hold(peerLock);
    if (!peerLayer)
        return;
    publishpeer::removeFrom(&peerLayer->unconnectedPeerStreams, this, false);
    // A publisher that goes sends its subscribers back to wait.
    for (NetStream* subscriber : peerStreams) {
        // The subscribers keep their peerPlayName, so the next publisher of that name takes them
        // over.
        if (subscriber)
            peerLayer->unconnectedPeerStreams.push_back(subscriber);
    }
    peerStreams.clear();
}
