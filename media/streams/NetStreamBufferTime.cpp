// The stream's buffer time: the setter script and the underrun reaction
// use, which moves the buffered video and data between the playback queue
// (a stream with a buffer time) and the receive queue (a stream without
// one), tells the server the new length and applies it to the queues.
#include "media/streams/NetStream.h"

#include "media/sound/live/CoreSpeaker.h"
#include "net/rtmp/ChunkWire.h"

using rtmpwire::SectionScope;

namespace {

// A paused stream that gives up its buffer keeps this much so that its
// resume inside the buffer stays possible.
constexpr uint32_t kPausedInBufferMinimumMs = 100;

// Merges the list into the receive queue's list in time-stamp order (the
// list's messages are taken over; equal stamps keep the queue's first).
void mergeInto(StreamMessageList& into, StreamMessageList& from)
{
    WKMessage* merged = nullptr;
    WKMessage** link = &merged;
    WKMessage* a = into.head;
    WKMessage* b = from.head;
    while (a || b) {
        WKMessage** pick = !b || (a && a->timestamp() <= b->timestamp()) ? &a : &b;
        WKMessage* message = *pick;
        *pick = message->next;
        message->next = nullptr;
        *link = message;
        link = &message->next;
    }
    into.head = merged;
    into.tail = nullptr;
    for (WKMessage* message = merged; message; message = message->next)
        into.tail = message;
    from.head = from.tail = nullptr;
}

}  // namespace

void NetStream::returnMediaToReceiveQueue()
{
    StreamMessageList video;
    StreamMessageList data;
    {
        SectionScope hold(playback.lock());
        video.head = playback.lists[WKMessage::kKindVideo].head;
        video.tail = playback.lists[WKMessage::kKindVideo].tail;
        data.head = playback.lists[WKMessage::kKindData].head;
        data.tail = playback.lists[WKMessage::kKindData].tail;
        playback.lists[WKMessage::kKindVideo].head = playback.lists[WKMessage::kKindVideo].tail = nullptr;
        playback.lists[WKMessage::kKindData].head = playback.lists[WKMessage::kKindData].tail = nullptr;
        playback.forwardIndexes[WKMessage::kKindVideo].reset();
        playback.clearVideoCounts();
    }
    {
        SectionScope hold(receiveQueue.lock());
        mergeInto(receiveQueue.lists[WKMessage::kKindVideo], video);
        mergeInto(receiveQueue.lists[WKMessage::kKindData], data);
    }
    // The queued audio goes, up to an AAC configuration, which the sound
    // output takes (its decoder needs it for what follows).
    for (;;) {
        WKMessage* audio = playback.takeMessage(WKMessage::kKindAudio);
        if (!audio)
            break;
        if (streammedia::isAacSequenceHeader(audio)) {
            playAudioMessage(audio);
            break;
        }
        deleteMessage(audio);
    }
}

void NetStream::takeMediaFromReceiveQueue()
{
    // The video list, then the data list: each goes to the playback queue
    // by its kind.
    StreamMessageList taken;
    {
        SectionScope hold(receiveQueue.lock());
        for (int kind : {WKMessage::kKindVideo, WKMessage::kKindData}) {
            StreamMessageList& list = receiveQueue.lists[kind];
            if (!list.head)
                continue;
            if (taken.tail)
                taken.tail->next = list.head;
            else
                taken.head = list.head;
            taken.tail = list.tail;
            list.head = list.tail = nullptr;
        }
    }
    {
        SectionScope hold(playback.lock());
        playback.awaitKeyFrame = 0;
    }
    while (WKMessage* message = taken.head) {
        taken.head = message->next;
        message->next = nullptr;
        const int kind = message->mediaKind();
        if (kind == WKMessage::kKindVideo || kind == WKMessage::kKindData)
            playback.append(message, true);
        else
            deleteMessage(message);
    }
}

void NetStream::setBufferTimeMs(uint32_t milliseconds)
{
    const uint32_t old = bufferTimeMs;
    bool returned = false;
    if (milliseconds == 0 && old >= 1 && !fileSource && playback.bufferTimeMs != 0) {
        if (paused && playback.bufferInUse) {
            sendPauseRequest(false);
            if (playback.pausedInBuffer && playback.recordedContent)
                milliseconds = kPausedInBufferMinimumMs;
        }
        if (milliseconds == 0) {
            returnMediaToReceiveQueue();
            returned = true;
        }
    }
    if (milliseconds != old) {
        setBufferTime(milliseconds, false);
        // Peer streams are not built: every stream with a server id tells
        // the server its buffer length.
        if (connection && !peerPublisher && !isGroupStream() && serverStreamId != 0)
            sendBufferLength();
    }
    if (milliseconds != 0 && old == 0) {
        takeMediaFromReceiveQueue();
    } else if (milliseconds == 0) {
        if (CoreSpeaker* output = soundOutput())
            output->reset();
        if (old >= 1 && !returned)
            returnMediaToReceiveQueue();
    }
    setClientSeekActive(0);
}

void NetStream::setBufferTime(uint32_t milliseconds, bool discardAll)
{
    bufferTimeMs = milliseconds;
    playback.setBufferTime(milliseconds);
    // The publish queue: 0 stays 0, anything else at least 500 ms.
    publishQueue.setBufferTime(milliseconds);
    if (discardAll || milliseconds == 0) {
        // The reset leaves pauseSent clear: the play path's server events
        // do not clear it yet, and a set mark would refuse the new media.
        playback.reset(false, false);
        publishQueue.clear();
    }
    if (mode == kModePlaying && milliseconds != 0) {
        SectionScope hold(receiveQueue.lock());
        receiveQueue.dataArrived = false;
    } else if (mode == kModePublishingStream && milliseconds != 0) {
        channels[kChannelAudio].discardOutgoing();
        channels[kChannelVideo].discardOutgoing();
    }
}
