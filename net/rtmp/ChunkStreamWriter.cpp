/*
 * Cuts messages into chunks for a write function that may take fewer bytes than offered, so
 * position and state survive between calls. writeNext finishes the handshake, lets selectChannel
 * pick a channel by weight, has beginChunk compose the headers and writes until the chunk ends in
 * finishPayload. Control messages wait in two queues that feed the channel on id 2, which competes
 * in the same schedule. Reader events arrive through handleReaderEvent, and acknowledgements move
 * the limit that writeNext tests. Methods holding m_lock call others that take it again, so the
 * lock must allow re-entry by the same thread.
 */
#include "net/rtmp/ChunkStreamWriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr uint32_t kC1PatternStart = 8;
constexpr uint32_t kC1PatternFactor = 117;
// Bytes 4-7 of C2 and S2.
constexpr uint32_t kHandshakeSecondWord = 4;

}  // namespace

ChunkStreamWriter::ChunkStreamWriter(NetConnection* connection) : m_connection(connection)
{
    // selectChannel subtracts this base from fetched times, so the times sent count from the
    // writer's creation.
    m_timeBase = getNetworkTimer(m_connection);
    m_link.lastAckTime = m_timeBase;
    auto* control = new ChunkChannel();
    // The id must be set before addChannel, which assigns a free id to channels that do not carry
    // the control id.
    control->chunkStreamId = rtmpwire::kControlChunkStreamId;
    control->setSource(&ChunkStreamWriter::controlSource, this);
    m_controlChannel = control;
    addChannel(control, kControlWeight, 0);
}

ChunkStreamWriter::~ChunkStreamWriter()
{
    rtmpwire::SectionScope scope(m_lock);
    // The purge can queue Abort Messages, so the queues are cleared after it.
    purgeClosedChannels();
    m_writeFunction = nullptr;
    m_writeContext = nullptr;
    m_current = nullptr;
    // Owners close their channels before the writer goes; any left are
    // destroyed here with the control channel rather than leaked.
    while (ChunkChannel* channel = m_channels) {
        m_channels = channel->next;
        delete channel;
    }
    m_controlChannel = nullptr;
    clear(m_firstQueue);
    clear(m_secondQueue);
    Krgc::systemFree(m_link.c2Buffer);
    m_link.c2Buffer = nullptr;
    Krgc::systemFree(m_startBlock);
    m_startBlock = nullptr;
}

void ChunkStreamWriter::setWriteFunction(ChunkWriteFunction function, void* context)
{
    rtmpwire::SectionScope scope(m_lock);
    m_writeFunction = function;
    m_writeContext = context;
}

uint32_t ChunkStreamWriter::writeRaw(const uint8_t* source, uint32_t count, bool* wrote)
{
    if (count == 0 || !m_writeFunction)
        return 0;
    // A transport that claims more than it was offered took what it was offered.
    const uint32_t accepted = std::min(m_writeFunction(m_writeContext, source, count), count);
    if (accepted > 0)
        *wrote = true;
    // Handshake and chunk bytes both pass through here, so the total covers them all, as
    // acknowledgement sequences are compared with it.
    m_link.bytesSent += accepted;
    return accepted;
}

bool ChunkStreamWriter::writeBytes(const uint8_t* source, bool* wrote)
{
    // An absent part, such as the message header of format 3, has a count of 0 and passes without
    // a call to the transport.
    if (m_count <= 0)
        return true;
    const uint32_t accepted = writeRaw(source + m_position, static_cast<uint32_t>(m_count), wrote);
    m_position += accepted;
    m_count -= accepted;
    return m_count == 0;
}

// --- Handshake -------------------------------------------------------------

void ChunkStreamWriter::sendHandshakeStart()
{
    rtmpwire::SectionScope scope(m_lock);
    // C0 and C1 must go out once, so a repeated call only makes sure that the state is no lower
    // than waiting for S1.
    if (m_startSent || m_startBlock) {
        m_link.handshakeState = std::max(m_link.handshakeState, kHandshakeAwaitS1);
        return;
    }
    const bool withC1 = m_link.version > 2;
    const uint32_t total = 1 + (withC1 ? rtmpwire::kHandshakeBlockBytes : 0);
    m_startBlock = static_cast<uint8_t*>(Krgc::systemAlloc(total, Krgc::kSystemAllocZero));
    m_startBlock[0] = m_link.version;
    if (withC1) {
        uint8_t* c1 = m_startBlock + 1;
        const uint32_t now = getNetworkTimer(m_connection);
        rtmpwire::writeBE32(c1, now);
        uint8_t previous = static_cast<uint8_t>(now);
        // Every second byte from here on gets the last value times 117 plus 1, modulo 256; the
        // bytes between stay zero from the allocation. A time whose low byte is 0 gives 1, 118,
        // 239.
        for (uint32_t at = kC1PatternStart; at < rtmpwire::kHandshakeBlockBytes; at += 2) {
            previous = static_cast<uint8_t>(previous * kC1PatternFactor + 1);
            c1[at] = previous;
        }
    }
    // flushStartBlock derives its offset from this count, so it is set before the first flush.
    m_startOutstanding = total;
    bool wrote = false;
    flushStartBlock(&wrote);
    m_link.handshakeState = kHandshakeAwaitS1;
}

bool ChunkStreamWriter::flushStartBlock(bool* wrote)
{
    if (!m_startBlock)
        return true;
    // The size is worked out again from the version, which therefore must not change while the
    // block is partly sent. With 1000 of 1537 bytes outstanding, writing resumes at offset 537.
    const uint32_t total = 1 + (m_link.version > 2 ? rtmpwire::kHandshakeBlockBytes : 0);
    m_startOutstanding -= writeRaw(m_startBlock + (total - m_startOutstanding), m_startOutstanding, wrote);
    if (m_startOutstanding > 0)
        return false;
    // C0 and C1 are out whole; a short write of them resumes here rather
    // than leaving the server a torn C1.
    Krgc::systemFree(m_startBlock);
    m_startBlock = nullptr;
    m_startSent = 1;
    return true;
}

bool ChunkStreamWriter::writeHandshake(bool* wrote)
{
    if (m_link.handshakeState == kHandshakeStart) {
        // This call keeps its own wrote flag, so progress is read afterwards from whether the
        // block went out whole or became shorter.
        sendHandshakeStart();
        *wrote = *wrote || m_startSent || (m_startBlock && m_startOutstanding < 1 + rtmpwire::kHandshakeBlockBytes);
        return false;
    }
    // C2 may not overtake the rest of C1, and it has no buffer until S1 has come.
    if (!flushStartBlock(wrote))
        return false;
    if (!m_link.c2Buffer)
        return false;
    const uint32_t done = rtmpwire::kHandshakeBlockBytes - m_link.c2Outstanding;
    m_link.c2Outstanding -= writeRaw(m_link.c2Buffer + done, m_link.c2Outstanding, wrote);
    if (m_link.c2Outstanding > 0)
        return false;
    Krgc::systemFree(m_link.c2Buffer);
    m_link.c2Buffer = nullptr;
    // Chunks may follow as soon as C2 is out; S2 is not waited for and only feeds the bandwidth
    // estimate.
    m_link.handshakeState = kHandshakeDone;
    return true;
}

bool ChunkStreamWriter::onPeerS1(const uint8_t* s1, uint32_t readTime)
{
    rtmpwire::SectionScope scope(m_lock);
    if (!s1)
        return false;
    // A second S1 must not restart a C2 that may be partly sent.
    if (m_link.c2Buffer || m_link.handshakeState == kHandshakeDone)
        return true;
    m_link.c2Buffer = static_cast<uint8_t*>(Krgc::systemAlloc(rtmpwire::kHandshakeBlockBytes));
    // C2 repeats S1 with bytes 4-7 replaced by the read time. It needs its own copy because the
    // reader receives S2 into the same buffer.
    std::memcpy(m_link.c2Buffer, s1, rtmpwire::kHandshakeBlockBytes);
    rtmpwire::writeBE32(m_link.c2Buffer + kHandshakeSecondWord, readTime);
    m_link.c2Outstanding = rtmpwire::kHandshakeBlockBytes;
    return true;
}

bool ChunkStreamWriter::onPeerS2(const uint8_t* s2)
{
    rtmpwire::SectionScope scope(m_lock);
    if (!s2)
        return false;
    const uint32_t now = getNetworkTimer(m_connection);
    const uint32_t echoed = rtmpwire::readBE32(s2);
    const uint32_t serverTime = rtmpwire::readBE32(s2 + kHandshakeSecondWord);
    // S2 starts with the time sent in C1, followed by the time the server took. With now 5000,
    // echoed 4800 and server time 64 the round trip is 136 ms.
    const uint32_t roundTrip = now - echoed - serverTime;
    m_link.roundTrip = roundTrip;
    uint32_t base = kEstimateWithoutServerTime;
    uint32_t perMs = kEstimateWithoutServerTime / 1000;
    // A server time of 0 cannot be divided by, so the fixed estimate stands in. With 64 ms, base
    // is 1536 / 64 * 1000 = 24000 and perMs 24; a round trip of 136 then gives 24000 + 24 * 34 =
    // 24816, before the lower bound is applied.
    if (serverTime != 0) {
        base = static_cast<uint32_t>((double(rtmpwire::kHandshakeBlockBytes) / serverTime) * 1000.0);
        perMs = base / 1000;
    }
    const uint32_t estimate = base + perMs * (roundTrip >> 2);
    m_link.bandwidthEstimate = std::max(estimate, kLeastEstimate);
    return true;
}

bool ChunkStreamWriter::handleReaderEvent(int event, uintptr_t argument, uint32_t second)
{
    switch (event) {
    case rtmpwire::kEventSendAcknowledgement: {
        auto* message = reinterpret_cast<WKMessage*>(argument);
        if (!message)
            return true;
        rtmpwire::SectionScope scope(m_lock);
        // The reader leaves the type unset on the acknowledgement it creates. The queue owns the
        // message from here on, whereas the other events only lend theirs.
        message->setType(rtmpwire::kTypeAcknowledgement);
        queueControl(message);
        // While this is set, writeNext ignores the send limit, so the acknowledgement can leave
        // even when sending is held back.
        m_link.ackPending = 1;
        return true;
    }
    case rtmpwire::kEventAcknowledgement: {
        auto* message = reinterpret_cast<WKMessage*>(argument);
        if (message && message->dataSize() >= 4)
            onAcknowledgement(message->data());
        return true;
    }
    case rtmpwire::kEventNoHandshake:
        return false;
    case rtmpwire::kEventVersion:
        return static_cast<uint8_t>(argument) > 2;
    case rtmpwire::kEventPeerS1:
        return onPeerS1(reinterpret_cast<const uint8_t*>(argument), second);
    case rtmpwire::kEventPeerS2:
        return onPeerS2(reinterpret_cast<const uint8_t*>(argument));
    case rtmpwire::kEventSetPeerBandwidth: {
        auto* message = reinterpret_cast<WKMessage*>(argument);
        // The fifth byte is the limit type, so shorter payloads are passed over.
        if (message && message->dataSize() >= 5)
            setPeerBandwidth(static_cast<int32_t>(rtmpwire::readBE32(message->data())), message->data()[4]);
        return true;
    }
    case rtmpwire::kEventWindowAckSize: {
        rtmpwire::SectionScope scope(m_lock);
        m_link.serverWindow = static_cast<uint32_t>(argument);
        return true;
    }
    default:
        // User control messages belong to the transport.
        return true;
    }
}

// --- Flow control ----------------------------------------------------------

void ChunkStreamWriter::onAcknowledgement(const uint8_t* payload)
{
    rtmpwire::SectionScope scope(m_lock);
    const uint32_t now = getNetworkTimer(m_connection);
    const uint32_t sequence = rtmpwire::readBE32(payload);
    const uint32_t window = m_link.peerBandwidth;
    const uint32_t sentSincePrevious = m_link.bytesSent - m_link.bytesSentAtPrevAck;
    m_link.bytesSentAtPrevAck = m_link.bytesSent;
    // If the last sequence was 0xEFF00000 and 0x100000 arrives next, a bytesSent of 0xF0000000
    // becomes 0x100000, which puts both sides on the same count again.
    if (m_link.lastAckSequence > sequence) {
        // The server started counting again.
        m_link.sendLimit = 0;
        m_link.bytesSent -= m_link.lastAckSequence;
    }
    // This is what the window, taken as bytes per second, permits for the time since the last
    // acknowledgement: 100000 over 500 ms allows 50000.
    const uint32_t allowance = window * (now - m_link.lastAckTime) / 1000;
    const uint32_t excess =
        static_cast<int32_t>(sentSincePrevious - allowance) > 0 ? sentSincePrevious - allowance : 0;
    // Room is the window less the bytes not yet acknowledged, taken as signed so that an overrun
    // shows as negative.
    const auto room = static_cast<int32_t>(window - (m_link.bytesSent - sequence));
    if (room < 0) {
        m_link.sendLimit = m_link.bytesSent;
    } else {
        // With a window of 100000, 70000 sent against an allowance of 50000 and 30000
        // unacknowledged, excess is 20000 and room 70000. byExcess is then 80000 and byRoom 70000
        // - 50000 + 1 = 20001, so the limit is set 80000 past the bytes sent.
        const auto byExcess = static_cast<int32_t>(window - excess);
        const auto byRoom = static_cast<int32_t>(static_cast<uint32_t>(room) - (window >> 1) + 1);
        m_link.sendLimit = m_link.bytesSent + static_cast<uint32_t>(std::max(byExcess, byRoom));
    }
    m_link.lastAckSequence = sequence;
    m_link.lastAckTime = now;
}

void ChunkStreamWriter::setPeerBandwidth(int32_t value, uint8_t limitType)
{
    // Values from 2^31 up arrive here as negative numbers and are ignored along with 0.
    if (value <= 0)
        return;
    const uint32_t v = std::max(static_cast<uint32_t>(value), kLeastPeerBandwidth);
    rtmpwire::SectionScope scope(m_lock);
    const uint32_t old = m_link.peerBandwidth;
    switch (limitType) {
    case rtmpwire::kLimitHard:
        m_link.lastLimitValue = v;
        m_link.lastLimitWasHard = 1;
        m_link.peerBandwidth = v;
        break;
    // A soft limit can lower the bandwidth but not raise it, though its value is recorded either
    // way.
    case rtmpwire::kLimitSoft:
        m_link.lastLimitValue = v;
        m_link.lastLimitWasHard = 0;
        if (v < old)
            m_link.peerBandwidth = v;
        break;
    // Any other type acts like a hard limit if the last recorded limit was hard, and does nothing
    // otherwise.
    default:
        if (m_link.lastLimitWasHard && v != old)
            m_link.peerBandwidth = v;
        break;
    }
    // Only a real change is answered with a Window Acknowledgement Size, so a server repeating its
    // limit gets no further replies.
    if (m_link.peerBandwidth != old) {
        m_link.sendLimit += m_link.peerBandwidth;
        sendWindowAckSize(m_link.peerBandwidth);
    }
}

void ChunkStreamWriter::onControlSent(WKMessage* message)
{
    if (!message)
        return;
    if (message->dataSize() >= 4) {
        const uint32_t value = rtmpwire::readBE32(message->data());
        // The new size takes effect once the message announcing it has been written whole. Chunks
        // before that point must keep the old size, because the server still cuts the stream by
        // it.
        if (message->type() == rtmpwire::kTypeSetChunkSize && value > 0 && value <= static_cast<uint32_t>(INT32_MAX))
            m_chunkSize = static_cast<int32_t>(value);
    }
    // The acknowledgement is out, so the send limit applies again.
    if (message->type() == rtmpwire::kTypeAcknowledgement)
        m_link.ackPending = 0;
    deleteMessage(message);
}

// --- Chunks ----------------------------------------------------------------

WKMessage* ChunkStreamWriter::writeNext(bool* wrote)
{
    // At most one chunk is finished per call. Null can mean a short write, a finished chunk of an
    // unfinished message or a sent control message, so the caller has to look at wrote to see
    // whether there was progress. A returned message is fully sent and belongs to the caller.
    rtmpwire::SectionScope scope(m_lock);
    bool ignored = false;
    if (!wrote)
        wrote = &ignored;
    *wrote = false;
    if (m_link.handshakeState != kHandshakeDone) {
        writeHandshake(wrote);
        return nullptr;
    }
    // With a peer bandwidth of 100000 and a send limit of 500000, writing stops once more than
    // 1500000 bytes have been sent.
    if (!m_link.ackPending &&
        m_link.bytesSent > 10u * m_link.peerBandwidth + m_link.sendLimit)
        return nullptr;
    // A channel still set here means an earlier call stopped inside a chunk. That chunk has to be
    // completed first, as bytes of another one in its middle would break the framing.
    if (!m_current) {
        bool newlyFetched = false;
        ChunkChannel* channel = selectChannel(&newlyFetched);
        if (!channel)
            return nullptr;
        beginChunk(channel, newlyFetched);
    }
    ChunkChannel* channel = m_current;
    WKMessage* message = channel->message;
    for (;;) {
        switch (m_state) {
        case kBasicHeader:
            if (!writeBytes(m_basicHeader, wrote))
                return nullptr;
            m_position = 0;
            m_count = ChunkChannel::headerLength(m_format);
            m_state = kMessageHeader;
            break;
        case kMessageHeader:
            if (!writeBytes(channel->headerCache, wrote))
                return nullptr;
            m_position = 0;
            // The cached field decides, so format 3 chunks repeat the extended time as well,
            // matching what ChunkStreamReader expects.
            m_count = channel->rawTimeField() == rtmpwire::kTimeFieldExtended ? ChunkChannel::kExtendedTimeBytes : 0;
            m_state = kExtendedTime;
            break;
        case kExtendedTime:
            if (!writeBytes(channel->extendedTime, wrote))
                return nullptr;
            m_position = 0;
            // The chunk size is read anew for each chunk, so a change applies from the next
            // payload on.
            m_count = std::min<int64_t>(int64_t{message->dataSize()} - channel->bytesDone, m_chunkSize);
            m_state = kPayload;
            break;
        case kPayload:
            if (!writeBytes(message->data() + channel->bytesDone, wrote))
                return nullptr;
            channel->bytesDone += m_position;
            return finishPayload();
        default:
            m_state = kBasicHeader;
            m_current = nullptr;
            return nullptr;
        }
    }
}

void ChunkStreamWriter::beginChunk(ChunkChannel* channel, bool newlyFetched)
{
    m_current = channel;
    m_position = 0;
    const int32_t id = channel->chunkStreamId;
    // The id forms mirror the reader's: id 100 becomes the bytes 0, 36, and id 356 becomes 1, 36,
    // 1, since 356 - 64 = 292 = 256 + 36.
    if (id < rtmpwire::kFirstTwoByteId) {
        m_basicHeader[0] = static_cast<uint8_t>(id);
        m_basicHeaderLength = 1;
    } else if (id < rtmpwire::kFirstThreeByteId) {
        m_basicHeader[0] = 0;
        m_basicHeader[1] = static_cast<uint8_t>(id - rtmpwire::kFirstTwoByteId);
        m_basicHeaderLength = 2;
    } else {
        m_basicHeader[0] = 1;
        m_basicHeader[1] = static_cast<uint8_t>((id - rtmpwire::kFirstTwoByteId) & 0xFF);
        m_basicHeader[2] = static_cast<uint8_t>((id - rtmpwire::kFirstTwoByteId) >> 8);
        m_basicHeaderLength = 3;
    }
    m_count = m_basicHeaderLength;
    m_state = kBasicHeader;

    WKMessage* message = channel->message;
    // Format 3 with no message header is right for every continuation chunk; a newly fetched
    // message may need more.
    int format = 3;
    if (newlyFetched) {
        channel->bytesDone = 0;
        // The difference is read as signed, so a time that went backwards is negative and leads to
        // format 0 with an absolute time.
        const auto delta = static_cast<int32_t>(channel->pendingTime - channel->time);
        // A channel time of 0 also forces format 0; it is the value before anything was sent on
        // the channel.
        if (message->streamId() == channel->cachedStreamId() && channel->time != 0 && delta >= 0) {
            if (message->dataSize() == channel->cachedLength() && message->type() == channel->cachedType()) {
                // After a first message at 1000, one at 1040 with the same length and type has
                // delta 40 against a cached 1000 and takes format 2. The next at 1080 finds 40
                // already cached and takes format 3.
                format = channel->timestampField() == static_cast<uint32_t>(delta) ? 3 : 2;
                if (format == 2)
                    channel->setTimestampField(delta);
            } else {
                format = 1;
                channel->setCachedType(message->type());
                channel->setCachedLength(message->dataSize());
                channel->setTimestampField(delta);
            }
        } else {
            format = 0;
            channel->setCachedType(message->type());
            channel->setCachedStreamId(message->streamId());
            channel->setCachedLength(message->dataSize());
            channel->setTimestampField(static_cast<int32_t>(channel->pendingTime));
        }
    }
    m_format = format;
    // The format fills the top two bits of the first byte, whose low six bits were set above.
    m_basicHeader[0] = static_cast<uint8_t>(m_basicHeader[0] | (format << 6));
}

WKMessage* ChunkStreamWriter::finishPayload()
{
    ChunkChannel* channel = m_current;
    WKMessage* message = channel->message;
    m_current = nullptr;
    m_state = kBasicHeader;
    m_position = 0;
    m_count = 0;
    const uint32_t size = message->dataSize();
    if (channel->bytesDone >= size) {
        // This time is what beginChunk measures the next message's delta from, so it moves only
        // when a message is complete.
        channel->time = channel->pendingTime;
        // The message leaves the channel here, since the channel's destructor would otherwise
        // delete it a second time.
        channel->message = nullptr;
        if (channel->chunkStreamId == rtmpwire::kControlChunkStreamId) {
            onControlSent(message);
            return nullptr;
        }
        return message;
    }
    // An audio message that did not fit one chunk asks for a chunk size of its own length, up to
    // the audio maximum, so that later ones of that length can go out in one piece.
    if (message->mediaKind() == WKMessage::kKindAudio) {
        const auto wanted = static_cast<int32_t>(std::min<uint32_t>(size, rtmpwire::kLargestAudioChunkSize));
        if (wanted > m_chunkSize)
            sendSetChunkSize(static_cast<uint32_t>(wanted));
    }
    return nullptr;
}

// --- Channels and scheduling -----------------------------------------------

bool ChunkStreamWriter::addChannel(ChunkChannel* channel, uint32_t weight, int32_t sourceValue)
{
    if (!channel)
        return false;
    rtmpwire::SectionScope scope(m_lock);
    channel->sourceValue = sourceValue;
    channel->weight = weight;
    if (channel->chunkStreamId == rtmpwire::kControlChunkStreamId) {
        // The control id is lower than those given out below, so the front of the list keeps the
        // order sorted.
        channel->next = m_channels;
        m_channels = channel;
    } else {
        // The lowest free id from 3 up, keeping the list sorted. An id whose
        // Abort Message still waits in the queue is not free: the new
        // channel's first chunk could reach the server before the abort and
        // be taken as the rest of the aborted message.
        int32_t id = rtmpwire::kControlChunkStreamId + 1;
        ChunkChannel* previous = nullptr;
        ChunkChannel* at = m_channels;
        for (;;) {
            // With ids 2, 3 and 5 in the list, the walk passes 2, meets 3, tries 4, passes 3 and
            // stops before 5, so the new channel becomes 4 and is linked after 3.
            while (at && at->chunkStreamId < id) {
                previous = at;
                at = at->next;
            }
            if (at && at->chunkStreamId == id) {
                ++id;
                continue;
            }
            if (!abortQueued(id))
                break;
            ++id;
        }
        // On false the channel is not in the list and stays with the caller; a listed channel is
        // deleted by the writer.
        if (id > rtmpwire::kLargestChunkStreamId)
            return false;
        channel->chunkStreamId = id;
        if (previous) {
            channel->next = previous->next;
            previous->next = channel;
        } else {
            channel->next = m_channels;
            m_channels = channel;
        }
    }
    // Counts start again for all channels, as a newcomer at 0 would otherwise win every turn until
    // it caught up with the rest.
    resetSchedule();
    m_weightSum += static_cast<int32_t>(weight);
    return true;
}

bool ChunkStreamWriter::abortQueued(int32_t id) const
{
    // purgeClosedChannels puts its aborts in the first queue, so the second need not be searched.
    // The caller holds the lock.
    for (const QueueNode* node = m_firstQueue.head; node; node = node->next) {
        const WKMessage* message = node->message;
        if (message->type() == rtmpwire::kTypeAbortMessage && message->dataSize() >= 4 &&
            rtmpwire::readBE32(message->data()) == static_cast<uint32_t>(id))
            return true;
    }
    return false;
}

void ChunkStreamWriter::closeChannel(ChunkChannel* channel)
{
    if (!channel)
        return;
    rtmpwire::SectionScope scope(m_lock);
    // The channel is only marked here and is deleted by a later purge, so the owner must not use
    // the pointer after closing it.
    channel->closingMark = 1;
}

void ChunkStreamWriter::purgeClosedChannels()
{
    rtmpwire::SectionScope scope(m_lock);
    bool removed = false;
    ChunkChannel** link = &m_channels;
    while (ChunkChannel* channel = *link) {
        // The current channel may have a chunk partly written that must still be completed, so its
        // removal waits for a later purge.
        if (!channel->closingMark || channel == m_current) {
            link = &channel->next;
            continue;
        }
        // The message itself goes with the channel's destructor; the abort frees what the server
        // has gathered of it.
        if (channel->message) {
            // The server drops the chunks it has of the message.
            if (WKMessage* abort = makeControl(rtmpwire::kTypeAbortMessage, static_cast<uint32_t>(channel->chunkStreamId)))
                append(m_firstQueue, abort);
        }
        m_weightSum -= static_cast<int32_t>(channel->weight);
        *link = channel->next;
        if (channel == m_controlChannel)
            m_controlChannel = nullptr;
        delete channel;
        removed = true;
    }
    if (removed)
        resetSchedule();
}

void ChunkStreamWriter::resetSchedule()
{
    rtmpwire::SectionScope scope(m_lock);
    // Counts and history have to be cleared together: old history entries would later lower counts
    // that already restarted from 0.
    for (ChunkChannel* channel = m_channels; channel; channel = channel->next)
        channel->sentCount = 0;
    std::fill(std::begin(m_history), std::end(m_history), 0);
    m_historyPosition = 0;
}

ChunkChannel* ChunkStreamWriter::selectChannel(bool* newlyFetched)
{
    rtmpwire::SectionScope scope(m_lock);
    *newlyFetched = false;
    if (!m_channels)
        return nullptr;
    purgeClosedChannels();
    // A skip mark holds for one selection only, so a channel that had nothing to send is asked
    // again next time.
    for (ChunkChannel* channel = m_channels; channel; channel = channel->next)
        channel->skipMark = 0;
    ChunkChannel* chosen = nullptr;
    while (!chosen) {
        ChunkChannel* best = nullptr;
        float bestScore = 0;
        const auto sum = static_cast<float>(m_weightSum);
        for (ChunkChannel* channel = m_channels; channel; channel = channel->next) {
            if (channel->skipMark)
                continue;
            // The lowest count relative to its share of the weights wins, and on a tie the earlier
            // channel. With weights 1 and 3 and one turn each, the scores are 4 and 1.33, so the
            // heavier channel goes on until its third turn brings it to 4 as well.
            const float score = static_cast<float>(channel->sentCount) / (static_cast<float>(channel->weight) / sum);
            if (!best || score < bestScore) {
                best = channel;
                bestScore = score;
            }
        }
        if (!best)
            return nullptr;
        // A message already under way is continued without asking the source, and newlyFetched
        // stays false so that beginChunk picks format 3.
        if (best->message) {
            chosen = best;
            break;
        }
        if (WKMessage* fetched = best->fetchMessage()) {
            best->message = fetched;
            best->pendingTime -= m_timeBase;
            *newlyFetched = true;
            chosen = best;
            break;
        }
        // An empty source drops out of this round and the next best channel is tried, until one
        // delivers or none is left.
        best->skipMark = 1;
    }
    ++chosen->sentCount;
    // The history is a ring of the last kHistoryLength choices. The slot about to be overwritten
    // holds the oldest, whose channel gives up one count, so sentCount covers recent turns only. A
    // 0 marks an unused slot, as channel ids start at 2.
    const int32_t earlier = m_history[m_historyPosition];
    if (earlier != 0) {
        for (ChunkChannel* channel = m_channels; channel; channel = channel->next) {
            if (channel->chunkStreamId == earlier) {
                --channel->sentCount;
                break;
            }
        }
    }
    m_history[m_historyPosition] = chosen->chunkStreamId;
    m_historyPosition = (m_historyPosition + 1) % kHistoryLength;
    return chosen;
}

WKMessage* ChunkStreamWriter::takeNextMessage(void** owner)
{
    rtmpwire::SectionScope scope(m_lock);
    if (m_current)
        return nullptr;  // a chunk is under way on this writer
    bool newlyFetched = false;
    ChunkChannel* channel = selectChannel(&newlyFetched);
    // A message that was not newly fetched may already have chunks on the wire, so it cannot be
    // handed out whole and stays on its channel.
    if (!channel || !newlyFetched || !channel->message)
        return nullptr;
    WKMessage* message = channel->message;
    channel->message = nullptr;
    // A channel fed by a stream channel names it; the publish queues'
    // sources name theirs once the streams exist.
    if (owner && channel->sourceFunction == &RtmpStreamChannel::messageSource)
        *owner = channel->sourceContext;
    return message;
}

// --- Control queues --------------------------------------------------------

void ChunkStreamWriter::append(ControlQueue& queue, WKMessage* message)
{
    auto* node = static_cast<QueueNode*>(Krgc::systemAlloc(sizeof(QueueNode)));
    node->next = nullptr;
    node->message = message;
    if (queue.tail)
        queue.tail->next = node;
    else
        queue.head = node;
    queue.tail = node;
}

WKMessage* ChunkStreamWriter::takeFirst(ControlQueue& queue)
{
    QueueNode* node = queue.head;
    if (!node)
        return nullptr;
    queue.head = node->next;
    // Without this reset, append would link the next node to one that has been freed.
    if (!queue.head)
        queue.tail = nullptr;
    WKMessage* message = node->message;
    Krgc::systemFree(node);
    return message;
}

void ChunkStreamWriter::clear(ControlQueue& queue)
{
    while (queue.head)
        deleteMessage(takeFirst(queue));
}

WKMessage* ChunkStreamWriter::makeControl(int8_t type, uint32_t value)
{
    WKMessage* message = WKMessage::create(4);
    if (!message)
        return nullptr;
    rtmpwire::writeBE32(message->data(), value);
    message->setDataSize(4);
    message->setType(type);
    return message;
}

void ChunkStreamWriter::queueControl(WKMessage* message)
{
    if (!message)
        return;
    rtmpwire::SectionScope scope(m_lock);
    append(m_firstQueue, message);
}

void ChunkStreamWriter::queueUserControl(WKMessage* message)
{
    if (!message)
        return;
    rtmpwire::SectionScope scope(m_lock);
    append(m_secondQueue, message);
}

void ChunkStreamWriter::sendSetChunkSize(uint32_t size)
{
    // makeControl may answer null, which queueControl ignores, so a failed allocation sends
    // nothing.
    queueControl(makeControl(rtmpwire::kTypeSetChunkSize, size));
}

void ChunkStreamWriter::sendWindowAckSize(uint32_t window)
{
    queueControl(makeControl(rtmpwire::kTypeWindowAckSize, window));
}

void ChunkStreamWriter::sendUserControl(const uint8_t* bytes, uint32_t count)
{
    WKMessage* message = WKMessage::create(count);
    if (!message)
        return;
    // An empty message may come with null bytes, which memcpy must not be given.
    if (count > 0)
        std::memcpy(message->data(), bytes, count);
    message->setDataSize(count);
    message->setType(rtmpwire::kTypeUserControl);
    queueUserControl(message);
}

WKMessage* ChunkStreamWriter::controlSource(void* context, int32_t, uint32_t* streamId, uint32_t* timestamp)
{
    auto* writer = static_cast<ChunkStreamWriter*>(context);
    rtmpwire::SectionScope scope(writer->m_lock);
    // The second queue is served only when the first is empty, so acknowledgements, aborts and
    // size changes overtake waiting user control messages.
    WKMessage* message = takeFirst(writer->m_firstQueue);
    if (!message)
        message = takeFirst(writer->m_secondQueue);
    // The outputs are written only along with a message; on null, fetchMessage marks the control
    // channel idle.
    if (message) {
        *streamId = message->streamId();
        *timestamp = message->timestamp();
    }
    return message;
}

void ChunkStreamWriter::clearQueues()
{
    rtmpwire::SectionScope scope(m_lock);
    // The chunk under way is dropped, but channels keep their messages. m_position and m_count
    // need no reset, since beginChunk sets them for the next chunk.
    m_current = nullptr;
    m_state = kBasicHeader;
    clear(m_firstQueue);
    clear(m_secondQueue);
    resetSchedule();
}
