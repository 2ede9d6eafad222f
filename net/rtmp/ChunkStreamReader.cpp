/*
 * Parses received bytes in small steps that can stop at any byte and resume on the next call.
 * readMessage repeats handshake steps until no handshake bytes are outstanding, then chunk steps
 * that go through basic header, message header, extended time and payload. A step sets m_position
 * and m_count for the next one, and readBytes advances them as data arrives. Payload gathers in
 * the channel's message; a finished message goes to the caller, or to handleControlMessage if it
 * came on the control stream.
 */
#include "net/rtmp/ChunkStreamReader.h"

#include <algorithm>

#include "net/rtmp/ChunkChannel.h"
#include "net/rtmp/NetworkTimer.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/gc/SystemAlloc.h"

using namespace rtmpwire;

namespace {

// The high bits of an id choose the page and the low 8 bits the slot: id 300 is page 1, slot 44.
constexpr int kIndexPageShift = 8;
constexpr int32_t kIndexPageSize = 1 << kIndexPageShift;

// The fixed payload of each protocol control type (a user control message
// carries at least its 2-byte event type).
uint32_t controlPayloadBytes(int type)
{
    switch (type) {
    case kTypeUserControl:
        return 2;
    case kTypeSetPeerBandwidth:
        return 5;
    default:
        return 4;
    }
}

}  // namespace

ChunkStreamReader::ChunkStreamReader(NetConnection* connection) : m_connection(connection)
{
    // This one block receives S1 and then S2, so an event handler must copy what it needs of S1
    // before it returns.
    m_link.handshakeBuffer = static_cast<uint8_t*>(Krgc::systemAlloc(kHandshakeBlockBytes, Krgc::kSystemAllocZero));
}

ChunkStreamReader::~ChunkStreamReader()
{
    m_readFunction = nullptr;
    m_readContext = nullptr;
    m_link.eventFunction = nullptr;
    m_link.eventContext = nullptr;
    destroyChannels();
    for (ChunkChannel**& page : m_index) {
        Krgc::systemFree(page);
        page = nullptr;
    }
    Krgc::systemFree(m_link.handshakeBuffer);
    m_link.handshakeBuffer = nullptr;
}

void ChunkStreamReader::setReadFunction(ChunkReadFunction function, void* context)
{
    m_readFunction = function;
    m_readContext = context;
}

void ChunkStreamReader::setEventFunction(ChunkEventFunction function, void* context)
{
    m_link.eventFunction = function;
    m_link.eventContext = context;
}

void ChunkStreamReader::destroyChannels()
{
    while (ChunkChannel* channel = m_channels) {
        m_channels = channel->next;
        delete channel;
    }
    // The pages stay allocated, but their entries would point to deleted channels, so they are
    // cleared and channelFor makes new channels on demand.
    for (ChunkChannel** page : m_index) {
        if (page)
            std::fill(page, page + kIndexPageSize, nullptr);
    }
    m_current = nullptr;
    m_bytesInAssembly = 0;
}

ChunkChannel* ChunkStreamReader::findChannel(int32_t id) const
{
    // The range test matters for ids that come out of an Abort Message payload, which can hold any
    // 32-bit value.
    if (id < 0 || id > kLargestChunkStreamId)
        return nullptr;
    ChunkChannel** page = m_index[id >> kIndexPageShift];
    return page ? page[id & (kIndexPageSize - 1)] : nullptr;
}

ChunkChannel* ChunkStreamReader::channelFor(int32_t id)
{
    if (ChunkChannel* known = findChannel(id))
        return known;
    // No range test is made here: the id comes from a basic header, whose longest form ends at 64
    // + 255 + 256 * 255 = 65599.
    ChunkChannel**& page = m_index[id >> kIndexPageShift];
    if (!page)
        page = static_cast<ChunkChannel**>(Krgc::systemAlloc(sizeof(ChunkChannel*) * kIndexPageSize, Krgc::kSystemAllocZero));
    auto* channel = new ChunkChannel();
    channel->chunkStreamId = id;
    channel->next = m_channels;
    m_channels = channel;
    page[id & (kIndexPageSize - 1)] = channel;
    return channel;
}

void ChunkStreamReader::fail()
{
    m_error = 1;
}

bool ChunkStreamReader::raise(int event, uintptr_t argument, uint32_t second)
{
    return m_link.eventFunction ? m_link.eventFunction(m_link.eventContext, event, argument, second) : true;
}

bool ChunkStreamReader::readBytes(uint8_t* destination)
{
    // False means either a short read or a failure, and m_error tells them apart. With 11 bytes
    // wanted and 4 delivered, m_position becomes 4 and m_count 7, so the next call must pass the
    // same destination to continue at offset 4. A count of 0 succeeds without calling the
    // transport, which is how absent header parts are passed over.
    if (m_count < 0) {
        fail();
        return false;
    }
    if (m_count == 0)
        return true;
    const auto wanted = static_cast<uint32_t>(m_count);
    const uint32_t got = m_readFunction(m_readContext, destination + m_position, wanted, &m_moreBuffered);
    if (got > wanted) {
        // The transport wrote past what it was given room for.
        fail();
        return false;
    }
    m_position += got;
    m_count -= got;
    // Handshake bytes come through here too, so they count towards the acknowledged total.
    m_link.bytesReceived += got;
    return m_count == 0;
}

WKMessage* ChunkStreamReader::readMessage(bool* moreBuffered)
{
    m_moreBuffered = true;
    WKMessage* completed = nullptr;
    if (m_readFunction) {
        while (!m_error) {
            // A handled control message ends its step with true and no completed message, so the
            // loop goes straight on to the next chunk.
            const bool stepDone = m_link.handshakeOutstanding > 0 ? readHandshake() : readChunkPiece(&completed);
            if (!stepDone || completed)
                break;
        }
    }
    if (moreBuffered)
        *moreBuffered = m_moreBuffered;
    return m_error ? nullptr : completed;
}

bool ChunkStreamReader::readHandshake()
{
    if (m_version == 0) {
        // A zero byte is no version: the next byte is read as S0.
        m_position = 0;
        m_count = 1;
        return readBytes(&m_version);
    }
    if (!m_versionReported) {
        // The handshake is still outstanding on the next step, so this mark keeps the version from
        // being reported twice.
        m_versionReported = true;
        const auto version = static_cast<int8_t>(m_version);
        if (version >= kLowestRefusedVersion) {
            fail();
            return false;
        }
        raise(kEventVersion, m_version, 0);
        if (version <= 2) {
            // No S1 and S2 follow, and nothing is acknowledged.
            m_link.acknowledgementsEnabled = 0;
            // With nothing outstanding readMessage turns to chunks at once, starting from the
            // initial basic header state.
            m_link.handshakeOutstanding = 0;
            raise(kEventNoHandshake, 0, 0);
        }
        return true;
    }
    uint8_t* buffer = m_link.handshakeBuffer;
    // More than one block outstanding means S1 is not complete. With 1536-byte blocks, 2572
    // outstanding bytes mean that 500 bytes of S1 are in the buffer and 1036 are still wanted.
    if (m_link.handshakeOutstanding > kHandshakeBlockBytes) {
        const uint32_t s1Read = 2 * kHandshakeBlockBytes - m_link.handshakeOutstanding;
        // While no byte of S1 has come, every attempt restarts the clock, so the read time runs
        // from the attempt that got the first bytes.
        if (s1Read == 0)
            m_s1Start = getNetworkTimer(m_connection);
        m_position = 0;
        m_count = m_link.handshakeOutstanding - kHandshakeBlockBytes;
        const bool whole = readBytes(buffer + s1Read);
        // The bytes got are subtracted even after a short read, because the next call works out
        // its buffer offset from what is outstanding.
        m_link.handshakeOutstanding -= m_position;
        if (!whole)
            return false;
        m_link.handshakeReadTime = getNetworkTimer(m_connection) - m_s1Start;
        raise(kEventPeerS1, reinterpret_cast<uintptr_t>(buffer), m_link.handshakeReadTime);
        return true;
    }
    const uint32_t s2Read = kHandshakeBlockBytes - m_link.handshakeOutstanding;
    m_position = 0;
    m_count = m_link.handshakeOutstanding;
    const bool whole = readBytes(buffer + s2Read);
    m_link.handshakeOutstanding -= m_position;
    if (!whole)
        return false;
    raise(kEventPeerS2, reinterpret_cast<uintptr_t>(buffer), 0);
    // The handler's S2 pointer ends with the event.
    Krgc::systemFree(m_link.handshakeBuffer);
    m_link.handshakeBuffer = nullptr;
    m_state = kBasicHeader;
    return true;
}

bool ChunkStreamReader::startMessage(ChunkChannel* channel)
{
    const uint32_t length = channel->cachedLength();
    const uint32_t capacity = std::min(length, kFirstPayloadBytes);
    // The limit is tested before allocating, with the small first payload and not the announced
    // length.
    if (m_bytesInAssembly + capacity > kAssemblyLimitBytes) {
        fail();
        return false;
    }
    WKMessage* message = WKMessage::create(capacity);
    if (!message) {
        fail();
        return false;
    }
    m_bytesInAssembly += message->capacity();
    channel->message = message;
    // A format 0 chunk has already zeroed the time, so adding the field gives an absolute time;
    // otherwise the field is a delta. Format 0 with 1000, format 2 with 40 and then a format 3
    // that starts a message give 1000, 1040 and 1080, as the last one reuses the cached 40.
    channel->time += channel->timestampField();
    channel->bytesDone = 0;
    message->setType(channel->cachedType());
    message->setTimestamp(channel->time);
    message->setStreamId(channel->cachedStreamId());
    message->setDataSize(length);
    return true;
}

bool ChunkStreamReader::growPayload(ChunkChannel* channel, uint32_t needed)
{
    WKMessage* message = channel->message;
    const uint32_t capacity = message->capacity();
    // The capacity doubles but stays at or below the message length, and the UINT32_MAX branch
    // keeps the doubling from wrapping. For a length of 200000 and pieces of 128 bytes, 65536
    // grows to 131072 and then to 200000.
    const uint32_t grown = std::min(channel->cachedLength(), std::max(needed, capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2));
    if (grown < needed || m_bytesInAssembly - capacity + grown > kAssemblyLimitBytes || !message->reallocate(grown)) {
        fail();
        return false;
    }
    m_bytesInAssembly = m_bytesInAssembly - capacity + grown;
    return true;
}

void ChunkStreamReader::releaseAssembly(ChunkChannel* channel)
{
    // Call this while the channel still points to the message, since the amount to give back is
    // read from its capacity. It does not delete the message.
    if (channel->message)
        m_bytesInAssembly -= channel->message->capacity();
}

bool ChunkStreamReader::readChunkPiece(WKMessage** completed)
{
    switch (m_state) {
    case kBasicHeader: {
        m_basicHeader[0] = m_basicHeader[1] = m_basicHeader[2] = 0;
        m_position = 0;
        m_count = 1;
        if (!readBytes(m_basicHeader))
            return false;
        const int field = m_basicHeader[0] & 0x3F;
        m_position = 0;
        // The low six bits are the id itself unless they are 0, which announces one more byte, or
        // 1, which announces two.
        m_count = field == 0 ? 1 : field == 1 ? 2 : 0;
        m_state = kBasicHeaderRest;
        return true;
    }
    case kBasicHeaderRest: {
        if (!readBytes(m_basicHeader + 1))
            return false;
        const int field = m_basicHeader[0] & 0x3F;
        // The bytes 1, 36, 1 give id 64 + 36 + 256 = 356.
        int32_t id = field;
        if (field == 0)
            id = kFirstTwoByteId + m_basicHeader[1];
        else if (field == 1)
            id = kFirstTwoByteId + m_basicHeader[1] + 256 * m_basicHeader[2];
        m_current = channelFor(id);
        const int format = m_basicHeader[0] >> 6;
        if (format == 0)
            m_current->time = 0;
        m_position = 0;
        m_count = ChunkChannel::headerLength(format);
        m_state = kMessageHeader;
        return true;
    }
    case kMessageHeader:
        // A short header overwrites only the front of the cache, so the fields it leaves out keep
        // their values from the chunk before.
        if (!readBytes(m_current->headerCache))
            return false;
        m_position = 0;
        // The cached field is tested, so a format 3 chunk is also expected to carry the extended
        // time if the last header on this id did.
        m_count = m_current->rawTimeField() == kTimeFieldExtended ? ChunkChannel::kExtendedTimeBytes : 0;
        m_state = kExtendedTime;
        return true;
    case kExtendedTime: {
        if (!readBytes(m_current->extendedTime))
            return false;
        // Every header is held to the limit, also one in the middle of a
        // message, which would otherwise grow that message past it.
        const uint32_t length = m_current->cachedLength();
        if (length > kLargestMessageLength) {
            fail();
            return false;
        }
        // A message already in place means this chunk continues it, and its time and type stay as
        // they were.
        if (!m_current->message && !startMessage(m_current))
            return false;
        m_position = 0;
        // A 300-byte message with a chunk size of 128 comes as pieces of 128, 128 and 44. The
        // subtraction is done in 64 bits so that a length below bytesDone shows as a negative
        // count.
        m_count = std::min<int64_t>(m_chunkSize, int64_t{length} - m_current->bytesDone);
        if (m_count < 0) {
            // A new length below the bytes already assembled.
            fail();
            return false;
        }
        m_state = kPayload;
        return true;
    }
    case kPayload: {
        ChunkChannel* channel = m_current;
        WKMessage* message = channel->message;
        // Position plus count is the size of the whole piece however much of it has arrived, so a
        // resumed piece computes the same need.
        const uint64_t needed = uint64_t{channel->bytesDone} + m_position + static_cast<uint64_t>(m_count);
        if (message->capacity() < needed && !growPayload(channel, static_cast<uint32_t>(needed)))
            return false;
        if (!readBytes(message->data() + channel->bytesDone))
            return false;
        // bytesDone moves only when the piece is whole; until then m_position holds the offset
        // within it.
        channel->bytesDone += m_position;
        m_position = 0;
        // The next chunk may belong to another channel, which its basic header will choose.
        m_current = nullptr;
        m_state = kBasicHeader;
        const uint32_t length = channel->cachedLength();
        if (channel->bytesDone != length)
            return true;
        releaseAssembly(channel);
        channel->message = nullptr;
        message->setDataSize(length);
        if (channel->chunkStreamId == kControlChunkStreamId) {
            handleControlMessage(message);
            return !m_error;
        }
        *completed = message;
        return true;
    }
    default:
        fail();
        return false;
    }
}

void ChunkStreamReader::handleControlMessage(WKMessage* message)
{
    if (!message)
        return;
    const int type = message->type();
    if (type < kTypeSetChunkSize || type > kLastControlType || message->dataSize() < controlPayloadBytes(type)) {
        fail();
        deleteMessage(message);
        return;
    }
    const uint32_t value = readBE32(message->data());
    switch (type) {
    case kTypeSetChunkSize:
        // A size of 0 would read empty pieces for ever; one of 2^31 or more
        // is no size at all.
        if (value == 0 || value > static_cast<uint32_t>(INT32_MAX))
            fail();
        else
            m_chunkSize = static_cast<int32_t>(value);
        break;
    case kTypeAbortMessage:
        // The clamp keeps the cast from turning negative: 0xFFFFFFFF becomes INT32_MAX, for which
        // findChannel answers null and the abort does nothing.
        if (ChunkChannel* channel = findChannel(static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)))) {
            // The capacity is given back before the message is deleted. The cached header stays,
            // so later chunks may still build on it.
            releaseAssembly(channel);
            deleteMessage(channel->message);
            channel->message = nullptr;
            channel->bytesDone = 0;
        }
        break;
    case kTypeAcknowledgement:
        // Handlers only borrow the message, which is deleted after the switch.
        raise(kEventAcknowledgement, reinterpret_cast<uintptr_t>(message), 0);
        break;
    case kTypeUserControl:
        raise(kEventUserControl, reinterpret_cast<uintptr_t>(message), 0);
        break;
    case kTypeWindowAckSize:
        m_link.window = value;
        raise(kEventWindowAckSize, value, 0);
        // A shift of 1 acknowledges at once if more than half the new window is outstanding.
        checkAcknowledgement(1);
        break;
    case kTypeSetPeerBandwidth:
        raise(kEventSetPeerBandwidth, reinterpret_cast<uintptr_t>(message), 0);
        break;
    default:
        break;
    }
    deleteMessage(message);
}

void ChunkStreamReader::checkAcknowledgement(int shift)
{
    if (!m_link.acknowledgementsEnabled)
        return;
    const uint32_t unacked = m_link.bytesReceived - m_link.receivedAtLastAck;
    // Shifting a 32-bit value by 32 or more is undefined, so such a shift gives a threshold of 0
    // and any unacknowledged byte triggers.
    const uint32_t threshold = shift < 0 || shift >= 32 ? 0 : m_link.window >> shift;
    if (unacked <= threshold)
        return;
    if (m_link.bytesReceived > 0xEFFFFFFFu) {
        // Start the sequence again from what is not acknowledged rather than
        // let it wrap.
        m_link.bytesReceived = unacked;
        m_link.receivedAtLastAck = unacked;
    }
    m_link.receivedAtLastAck = m_link.bytesReceived;
    WKMessage* acknowledgement = WKMessage::create(4);
    if (!acknowledgement)
        return;
    writeBE32(acknowledgement->data(), m_link.bytesReceived);
    acknowledgement->setDataSize(4);
    if (!m_link.eventFunction) {
        deleteMessage(acknowledgement);
        return;
    }
    // Unlike the other events carrying a message, this one hands it over, so it is not deleted
    // here.
    m_link.eventFunction(m_link.eventContext, kEventSendAcknowledgement, reinterpret_cast<uintptr_t>(acknowledgement), 0);
}
