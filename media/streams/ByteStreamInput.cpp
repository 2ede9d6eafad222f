/*
 * Turns appended bytes into timed messages for a stream's playback queue. append puts the new
 * bytes behind those left over and runs readNextMessage until it yields nothing. That method first
 * lets the demuxers probe for a file header, then takes messages from the one that matched, shifts
 * their times and queues them. The demuxer takes bytes through consume and copy, which move the
 * shared read positions, and remembers its place inside a tag between appends. endSequence and
 * reset close one run of data and prepare for the next.
 */
#include "media/streams/ByteStreamInput.h"

#include "media/streams/NetStream.h"
#include "player/foundation/platform/WKMessage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kEndOfSequenceBody[6] = {0x17, 0x02, 0, 0, 0, 0};
// A file header's DataOffset below this would mean a negative skip; such a
// header is read as the usual 9-byte one.
constexpr uint32_t kSmallestDataOffset = 5;
constexpr uint32_t kUsualDataOffset = 9;

}  // namespace

// ---- The FLV demuxer

ByteStreamFormatFLV::~ByteStreamFormatFLV()
{
    // A partly filled message still belongs to the demuxer; a finished one has left current and is
    // the caller's.
    deleteMessage(current);
}

void ByteStreamFormatFLV::probeHeader(bool* decided, bool* matched)
{
    bool isDecided = false;
    bool isMatched = false;
    if (input->available() >= kFileHeaderBytes) {
        uint8_t header[kFileHeaderBytes];
        input->peek(kFileHeaderBytes, header);
        isDecided = true;
        // The header is consumed only on a match, so the next demuxer in the list can probe the
        // same bytes.
        if (header[0] == 'F' && header[1] == 'L' && header[2] == 'V') {
            isMatched = true;
            seekPointVideoSeen = (header[4] & 0x01) != 0;
            input->consume(kFileHeaderBytes);
            uint32_t dataOffset = streammedia::readBigEndian(header + 5, 4);
            if (dataOffset < kSmallestDataOffset)
                dataOffset = kUsualDataOffset;
            // This is (dataOffset - 9) for header bytes not yet read, plus 4 for the size field
            // before the first tag. An offset of 9 gives 4, and 13 gives 8.
            pendingSkip = dataOffset - kSmallestDataOffset;
        }
    }
    if (decided)
        *decided = isDecided;
    if (matched)
        *matched = isMatched;
}

WKMessage* ByteStreamFormatFLV::readMessage()
{
    if (pendingSkip != 0) {
        // What can be skipped now is skipped now, so a large skip never
        // holds appended bytes back.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(input->available(), pendingSkip));
        input->consume(n);
        pendingSkip -= n;
        if (pendingSkip != 0)
            return nullptr;
    }
    if (!current) {
        // Noted before the tag header is consumed, so a seek point gets the offset of the tag's
        // first byte: 13 after a 9-byte file header and a skip of 4.
        tagStart = input->consumed;
        if (input->available() < kTagHeaderBytes)
            return nullptr;
        uint8_t header[kTagHeaderBytes];
        input->peek(kTagHeaderBytes, header);
        const uint32_t dataSize = streammedia::readBigEndian(header + 1, 3);
        WKMessage* message = WKMessage::create(dataSize);
        if (!message)
            return nullptr;
        // The header is taken only once the message exists; if creation fails, the next call reads
        // the same tag again.
        input->consume(kTagHeaderBytes);
        message->setType(static_cast<int8_t>(header[0]));
        message->setDataSize(dataSize);
        // The low 24 bits come first and the top 8 in the byte after them: 0x000010 followed by
        // 0x01 gives 0x01000010.
        message->setTimestamp(streammedia::readBigEndian(header + 4, 3) | static_cast<uint32_t>(header[7]) << 24);
        message->setStreamId(streammedia::readBigEndian(header + 8, 3));
        current = message;
        filled = 0;
    }
    // With a 100-byte body and 60 bytes available, filled becomes 60 and a later call needs only
    // 40. An empty body is complete at once.
    const uint32_t remaining = current->dataSize() - filled;
    if (input->available() < remaining) {
        const uint32_t n = static_cast<uint32_t>(input->available());
        input->copy(n, current->data() + filled);
        filled += n;
        return nullptr;
    }
    input->copy(remaining, current->data() + filled);
    WKMessage* message = current;
    current = nullptr;
    filled = 0;
    const bool video = message->type() == WKMessage::kTypeVideo;
    if (!seekPointVideoSeen && video)
        seekPointVideoSeen = true;
    // Until video is announced by the file header or seen in a tag, each tag is a seek point; from
    // then on only video of frame type 1 is. The size test comes first because the frame type is
    // read from the body.
    const bool seekPoint =
        !seekPointVideoSeen || (video && message->dataSize() > 0 && streammedia::videoFrameType(message) == 1);
    if (seekPoint)
        reportSeekPoint(message->timestamp(), tagStart);
    pendingSkip = kPreviousTagSizeBytes;
    return message;
}

void ByteStreamFormatFLV::reset()
{
    // The next bytes are read as a tag header, with no size field before it. filled needs no
    // clearing, since starting a tag zeroes it.
    pendingSkip = 0;
    deleteMessage(current);
    current = nullptr;
}

// The time is the tag's own, as readNextMessage shifts the message's time only after readMessage
// returns.
void ByteStreamFormatFLV::reportSeekPoint(uint32_t timestamp, uint64_t offset)
{
    if (stream)
        stream->seekPointReached(timestamp, offset);
}

// ---- The input

ByteStreamInput::ByteStreamInput() = default;

ByteStreamInput::~ByteStreamInput()
{
    clearFormats();
    delete[] bufferA;
    bufferA = nullptr;
    lengthA = positionA = 0;
    // Segment B is the appending caller's memory, so it is forgotten and not deleted.
    bufferB = nullptr;
    lengthB = positionB = 0;
}

void ByteStreamInput::setOnlyFormat(ByteStreamFormat* format)
{
    clearFormats();
    formats = format;
}

void ByteStreamInput::clearFormats()
{
    // Cleared along with the list so that readNextMessage cannot call a deleted demuxer.
    currentFormat = nullptr;
    while (ByteStreamFormat* format = formats) {
        formats = format->next;
        delete format;
    }
}

void ByteStreamInput::peek(uint32_t n, uint8_t* destination) const
{
    const uint32_t fromA = std::min(n, lengthA - positionA);
    if (fromA)
        std::memcpy(destination, bufferA + positionA, fromA);
    if (n > fromA)
        std::memcpy(destination + fromA, bufferB + positionB, n - fromA);
}

void ByteStreamInput::consume(uint64_t n)
{
    // With 3 unread bytes in A, consuming 5 empties A and moves B on by 2. Taking more than
    // available() would push positionB past lengthB.
    const uint32_t unreadA = lengthA - positionA;
    if (n < unreadA) {
        positionA += static_cast<uint32_t>(n);
    } else {
        lengthA = 0;
        positionA = 0;
        positionB += static_cast<uint32_t>(n - unreadA);
    }
    consumed += n;
}

void ByteStreamInput::keepUnread()
{
    const uint32_t unreadA = lengthA - positionA;
    const uint32_t unreadB = lengthB - positionB;
    // The rest of B must be copied before append returns, because the bytes are the caller's.
    const uint8_t* restB = bufferB ? bufferB + positionB : nullptr;
    bufferB = nullptr;
    lengthB = positionB = 0;
    const uint64_t need = static_cast<uint64_t>(unreadA) + unreadB;
    if (need == 0) {
        delete[] bufferA;
        bufferA = nullptr;
        m_capacityA = 0;
        lengthA = positionA = 0;
        return;
    }
    // The unread bytes move to the front of A; the ranges can overlap, hence memmove.
    if (unreadA && positionA)
        std::memmove(bufferA, bufferA + positionA, unreadA);
    positionA = 0;
    lengthA = unreadA;
    if (need > m_capacityA) {
        // With a capacity of 64 and a need of 100 the new size is 128. Lengths are 32-bit, so a
        // need above 0xFFFFFFFF counts as a failed allocation.
        const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>({need, 2ull * m_capacityA, 64}), 0xFFFFFFFFull);
        auto* bigger = need <= 0xFFFFFFFFull ? new (std::nothrow) uint8_t[grown] : nullptr;
        if (!bigger) {
            // The bytes cannot be kept: the input stops as on data no
            // demuxer knows, until script resets it.
            failed = true;
            lengthA = 0;
            return;
        }
        if (unreadA)
            std::memcpy(bigger, bufferA, unreadA);
        delete[] bufferA;
        bufferA = bigger;
        m_capacityA = static_cast<uint32_t>(grown);
    }
    if (unreadB)
        std::memcpy(bufferA + unreadA, restB, unreadB);
    lengthA = static_cast<uint32_t>(need);
}

void ByteStreamInput::append(const uint8_t* bytes, uint32_t length)
{
    // A nested append would replace segment B while the outer one is still reading it.
    if (failed || busy)
        return;
    busy = true;
    bufferB = bytes;
    lengthB = bytes ? length : 0;
    positionB = 0;
    while (readNextMessage()) {
    }
    if (failed) {
        // Nothing reads these bytes until script resets the input.
        bufferB = nullptr;
        lengthB = positionB = 0;
        // With both segments empty, keepUnread frees A's buffer.
        lengthA = positionA = 0;
    }
    keepUnread();
    busy = false;
}

int ByteStreamInput::readNextMessage()
{
    if (detectHeader) {
        bool undecided = false;
        for (ByteStreamFormat* format = formats; format; format = format->next) {
            bool decided = false;
            bool matched = false;
            format->probeHeader(&decided, &matched);
            if (decided && matched) {
                currentFormat = format;
                detectHeader = false;
                break;
            }
            if (!decided)
                undecided = true;
        }
        // Input fails only when each demuxer has decided and none matched; one that still lacks
        // bytes keeps detection open for the next append.
        if (detectHeader) {
            if (!undecided)
                failed = true;
            return 0;
        }
    }
    if (!currentFormat)
        return 0;
    WKMessage* message = currentFormat->readMessage();
    if (!message)
        return 0;
    const uint32_t stamp = message->timestamp();
    // The first message after a reset fixes the shift: stamp 5000 with baseTime 2000 gives an
    // offset of 3000, so a later stamp of 5040 becomes 2040.
    if (firstMessage) {
        firstMessage = false;
        timeOffset = static_cast<int64_t>(stamp) - baseTime;
    }
    const int64_t adjusted = static_cast<int64_t>(stamp) - timeOffset;
    // A stamp earlier than the offset is held at 0 instead of wrapping to a huge unsigned time.
    lastAdjustedTime = adjusted > 0 ? static_cast<uint32_t>(std::min<int64_t>(adjusted, 0xFFFFFFFFll)) : 0;
    if (timeOffset != 0)
        message->setTimestamp(lastAdjustedTime);
    if (message->type() == WKMessage::kTypeVideo) {
        if (message->dataSize() > 0)
            lastVideoCodec = streammedia::videoCodecId(message);
        lastVideoStreamId = message->streamId();
    }
    if (stream && stream->filterRepeatedAVCConfig(message)) {
        deleteMessage(message);
        // A filtered message still returns 1, so append's loop goes on to the tags behind it.
        return 1;
    }
    if (stream)
        stream->playback.append(message, false);
    else
        deleteMessage(message);
    return 1;
}

// Without a stream the marker is deleted, as no queue takes it over.
void ByteStreamInput::appendEmptyAudio(uint8_t flags)
{
    WKMessage* marker = WKMessage::create(0);
    if (!marker)
        return;
    marker->setType(WKMessage::kTypeAudio);
    marker->setTimestamp(lastAdjustedTime);
    marker->setStreamId(stream ? stream->streamId() : 0);
    marker->flags = flags;
    if (stream)
        stream->playback.append(marker, false);
    else
        deleteMessage(marker);
}

void ByteStreamInput::endSequence()
{
    if (failed)
        return;
    if (lastVideoCodec == 7) {
        WKMessage* end = WKMessage::create(sizeof kEndOfSequenceBody);
        if (end) {
            end->setType(WKMessage::kTypeVideo);
            end->setDataSize(sizeof kEndOfSequenceBody);
            end->setTimestamp(lastAdjustedTime);
            end->setStreamId(lastVideoStreamId);
            std::memcpy(end->data(), kEndOfSequenceBody, sizeof kEndOfSequenceBody);
            if (stream && !stream->filterRepeatedAVCConfig(end))
                stream->playback.append(end, false);
            else
                deleteMessage(end);
        }
    }
    appendEmptyAudio(0);
    // Drops a tag whose body never fully arrived.
    if (currentFormat)
        currentFormat->reset();
    // Comes after the last messages are queued, so that the mark stands behind all of them.
    if (stream)
        stream->playback.markDataComplete();
}

void ByteStreamInput::reset(bool begin)
{
    // Tested before consumed is cleared below. If nothing was read since the last reset, the time
    // base stays as it was.
    if (consumed != 0) {
        firstMessage = true;
        baseTime = lastAdjustedTime;
    }
    if (currentFormat)
        currentFormat->reset();
    // Bytes of the old data that waited for more cannot continue the new.
    lengthA = positionA = 0;
    consumed = 0;
    failed = false;
    // Uses lastAdjustedTime, which reset leaves alone, so the marker carries the time of the last
    // message.
    appendEmptyAudio(WKMessage::kFlagEndOfAudio);
    if (begin)
        detectHeader = true;
}
