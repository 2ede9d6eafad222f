/*
 * Keeps a compact array of per-message entries in step with a linked message list, so that
 * searches and totals can read the array instead of the messages. The entries sit in one block
 * that can grow or shrink at either end. Each entry is a snapshot computed from its message, so a
 * message changed in place needs its entry taken again. The constant-time check compares only the
 * two ends of list and array; when it fails, or the index is marked stale, everything is built
 * again from the list.
 */
#include "media/streams/StreamMessageIndex.h"

#include "media/streams/StreamBackBuffer.h"

#include <algorithm>
#include <cstring>

using namespace backbuffer;
using namespace indexmarks;

namespace {

// Messages that are neither audio nor video are refused too, by the video test after the audio
// branch.
bool plainForBackBuffer(const WKMessage* message)
{
    if (message->overrideTimestamp != -1 || message->streamWord != -1 || sizeOf(message) == 0)
        return false;
    if (message->type() == WKMessage::kTypeAudio)
        return !isAacHeader(message);
    if (!isVideoType(message) || frameTypeOf(message) == 5)
        return false;
    return !isSequenceHeader(message) && !isEndOfSequence(message);
}

}  // namespace

// Expects at to be no more than m_count. The opened slots still hold old entries, so the caller
// must fill them before anything reads them.
void StreamIndexEntries::open(size_t at, size_t count)
{
    const size_t before = at;
    const size_t after = m_count - at;
    const size_t backRoom = m_block.size() - m_first - m_count;
    // The shorter side moves, into the room at its own end; without that
    // room the entries are laid out again with as much room at both ends as
    // they fill (so a queue that takes at one end and links at the other
    // moves each entry a bounded number of times).
    if (before <= after && m_first >= count) {
        std::memmove(begin() - count, begin(), before * sizeof(StreamIndexEntry));
        m_first -= count;
        m_count += count;
        return;
    }
    // Appending has nothing after it, so it moves no entry while there is room at the back.
    if (after < before && backRoom >= count) {
        StreamIndexEntry* from = begin() + at;
        std::memmove(from + count, from, after * sizeof(StreamIndexEntry));
        m_count += count;
        return;
    }
    const size_t needed = m_count + count;
    // The room is shared out in place only when at least half the block would stay free. With 64
    // slots and 20 entries needed, the entries start at slot 22.
    if (m_block.size() >= 2 * needed) {
        // In the same block, its room shared out again: the part that moves
        // away from where the other part lands goes first.
        const size_t first = (m_block.size() - needed) / 2;
        StreamIndexEntry* block = m_block.data();
        StreamIndexEntry* front = block + m_first;
        StreamIndexEntry* rest = front + at;
        if (first <= m_first) {
            std::memmove(block + first, front, before * sizeof(StreamIndexEntry));
            std::memmove(block + first + at + count, rest, after * sizeof(StreamIndexEntry));
        } else {
            std::memmove(block + first + at + count, rest, after * sizeof(StreamIndexEntry));
            std::memmove(block + first, front, before * sizeof(StreamIndexEntry));
        }
        m_first = first;
    } else {
        // A first insert of one entry makes a block of 64 and starts at slot 31, leaving room on
        // both sides.
        std::vector<StreamIndexEntry> block(std::max<size_t>(kSmallBlock, needed * 2));
        const size_t first = (block.size() - needed) / 2;
        std::copy(begin(), begin() + at, block.data() + first);
        std::copy(begin() + at, end(), block.data() + first + at + count);
        m_block.swap(block);
        m_first = first;
    }
    m_count += count;
}

void StreamIndexEntries::clear()
{
    // A list that held very many messages does not keep their room.
    if (m_block.size() > kLargeBlock)
        std::vector<StreamIndexEntry>().swap(m_block);
    // Starting in the middle of the kept block gives the next inserts room at both ends.
    m_first = m_block.size() / 2;
    m_count = 0;
}

void StreamIndexEntries::insert(size_t at, const StreamIndexEntry* entries, size_t count)
{
    if (count == 0)
        return;
    // The entries may be this block's own (a range copied within it).
    std::vector<StreamIndexEntry> own;
    // Opening the gap may move these entries or free their block, so they are copied out first.
    if (entries >= m_block.data() && entries < m_block.data() + m_block.size()) {
        own.assign(entries, entries + count);
        entries = own.data();
    }
    open(at, count);
    std::copy(entries, entries + count, begin() + at);
}

void StreamIndexEntries::erase(size_t at, size_t count)
{
    if (count == 0)
        return;
    const size_t after = m_count - at - count;
    // Taking the head moves nothing: only m_first advances.
    if (at <= after) {
        std::memmove(begin() + count, begin(), at * sizeof(StreamIndexEntry));
        m_first += count;
    } else {
        std::memmove(begin() + at, begin() + at + count, after * sizeof(StreamIndexEntry));
    }
    m_count -= count;
    if (m_count == 0) {
        // The factor of eight keeps a list near the limit from being laid out again at each
        // removal. A block of 131072 slots shrinks once fewer than 16384 entries remain.
        clear();
    } else if (m_block.size() > kLargeBlock && m_count * 8 < m_block.size()) {
        // Far fewer entries than room: into a block twice their size.
        std::vector<StreamIndexEntry> block(std::max<size_t>(kSmallBlock, m_count * 2));
        const size_t first = (block.size() - m_count) / 2;
        std::copy(begin(), end(), block.data() + first);
        m_block.swap(block);
        m_first = first;
    }
}

StreamIndexEntry StreamMessageIndex::entryOf(WKMessage* message)
{
    StreamIndexEntry entry;
    entry.message = message;
    entry.bytes = residentBytes(message);
    entry.time = timeOf(message);
    // The count is a small number, not a flag, so it is shifted above the mark bits. A plain H.264
    // key frame has count 2, giving 0x200, and with its key frame, key type, H.264 and plain marks
    // ends as 0x227.
    uint16_t marks = static_cast<uint16_t>(static_cast<uint16_t>(videoCountOf(message)) << kCountShift);
    if (isKeyFrame(message))
        marks |= kKeyFrame;
    if (isVideoKeyType(message) && sizeOf(message) > 0)
        marks |= kKeyType;
    if (isH264Message(message))
        marks |= kH264;
    if (isSequenceHeader(message))
        marks |= kSequenceHeader;
    if (isAacHeader(message))
        marks |= kAacHeader;
    if (plainForBackBuffer(message))
        marks |= kPlain;
    entry.marks = marks;
    return entry;
}

// A message relinked inside the list passes this test, as the ends stay the same.
bool StreamMessageIndex::mirrors(const StreamMessageList& list) const
{
    if (!valid)
        return false;
    if (entries.empty())
        return !list.head && !list.tail;
    return entries.front().message == list.head && entries.back().message == list.tail;
}

void StreamMessageIndex::rebuild(StreamMessageList& list)
{
    entries.clear();
    WKMessage* previous = nullptr;
    for (WKMessage* message = list.head; message; message = message->next) {
        message->previous = previous;
        entries.push_back(entryOf(message));
        previous = message;
    }
    valid = true;
}

void StreamMessageIndex::ensure(StreamMessageList& list)
{
    if (!mirrors(list))
        rebuild(list);
}

size_t StreamMessageIndex::positionOf(const WKMessage* message) const
{
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].message == message)
            return k;
    }
    return npos;
}

// k runs one ahead of the position because an unsigned counter cannot go below zero to end the
// loop.
size_t StreamMessageIndex::positionFromBack(const WKMessage* message) const
{
    for (size_t k = entries.size(); k > 0; --k) {
        if (entries[k - 1].message == message)
            return k - 1;
    }
    return npos;
}

// Reads each message through the pointer kept in its entry, so those messages must still exist and
// be in the same order.
void StreamMessageIndex::refreshThrough(const WKMessage* message)
{
    if (!valid)
        return;
    for (StreamIndexEntry& entry : entries) {
        entry = entryOf(entry.message);
        if (entry.message == message)
            return;
    }
    valid = false;
}

// Walks the whole list and also checks the previous links and the tail, which the test of the ends
// cannot vouch for.
bool StreamMessageIndex::matches(const StreamMessageList& list) const
{
    if (!valid)
        return false;
    size_t k = 0;
    const WKMessage* previous = nullptr;
    for (WKMessage* message = list.head; message; previous = message, message = message->next, ++k) {
        if (k >= entries.size() || message->previous != previous)
            return false;
        const StreamIndexEntry now = entryOf(message);
        const StreamIndexEntry& kept = entries[k];
        if (kept.message != now.message || kept.bytes != now.bytes || kept.time != now.time || kept.marks != now.marks)
            return false;
    }
    // An entry left over after the last message fails here, and an empty list needs a null tail.
    return k == entries.size() && list.tail == previous;
}
