/*
 * Stores bytes in a row of chunks that is filled at the back and consumed at the front, and keeps
 * write requests in a singly linked list, first in, first out. Nothing here locks; FileStreamAsync
 * keeps both in the state under its monitor.
 */
#include "api/filesystem/FileStreamWriteQueue.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

// ---- FileStreamBytes

void FileStreamBytes::append(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        if (m_chunks.empty() || m_chunks.back().size() == kChunkSize) {
            m_chunks.emplace_back();
            m_chunks.back().reserve(kChunkSize);
        }
        std::vector<uint8_t>& tail = m_chunks.back();
        // Fills the tail before a new chunk is made: with 10 bytes free, an append of 25 puts 10
        // there and 15 in the next chunk.
        const size_t taken = std::min(count, kChunkSize - tail.size());
        tail.insert(tail.end(), bytes, bytes + taken);
        bytes += taken;
        count -= taken;
        m_available += taken;
    }
}

void FileStreamBytes::readBytes(uint8_t* destination, size_t count, bool peek)
{
    if (!destination || count == 0)
        return;
    // A larger count is cut to what is available, without telling the caller, and this keeps the
    // loop within the chunks.
    count = static_cast<size_t>(std::min<uint64_t>(count, m_available));
    size_t offset = m_readOffset;
    size_t copied = 0;
    for (size_t i = 0; copied < count; ++i) {
        const std::vector<uint8_t>& chunk = m_chunks[i];
        const size_t taken = std::min(count - copied, chunk.size() - offset);
        std::memcpy(destination + copied, chunk.data() + offset, taken);
        copied += taken;
        offset = 0;
    }
    if (!peek)
        consume(count);
}

bool FileStreamBytes::consume(uint64_t count)
{
    if (count > m_available)
        return false;
    // Taking everything is handled here, so the loop below leaves at least one byte and always
    // finds a front chunk. With 30 unread bytes in front, a count of 50 drops that chunk and sets
    // the offset in the next to 20.
    if (count == m_available) {
        reset();
        return true;
    }
    m_available -= count;
    while (count > 0) {
        const size_t left = m_chunks.front().size() - m_readOffset;
        if (count < left) {
            m_readOffset += static_cast<size_t>(count);
            break;
        }
        count -= left;
        m_chunks.pop_front();
        m_readOffset = 0;
    }
    return true;
}

void FileStreamBytes::reset()
{
    m_chunks.clear();
    m_readOffset = 0;
    m_available = 0;
}

// ---- FileStreamWriteQueue

FileStreamWriteQueue::~FileStreamWriteQueue()
{
    clear();
}

void FileStreamWriteQueue::pushBack(FileStreamWriteRequest* request)
{
    request->next = nullptr;
    if (last)
        last->next = request;
    else
        first = request;
    last = request;
}

FileStreamWriteRequest* FileStreamWriteQueue::popFront()
{
    FileStreamWriteRequest* front = first;
    if (!front)
        return nullptr;
    first = front->next;
    // Without this, pushBack would link the next request behind one that has already left the
    // list.
    if (!first)
        last = nullptr;
    return front;
}

void FileStreamWriteQueue::markWritten(uint64_t count)
{
    // Stops at 0, because the unsigned subtraction would otherwise wrap to a huge count.
    pendingBytes = count > pendingBytes ? 0 : pendingBytes - count;
}

FileStreamWriteRequest* FileStreamWriteQueue::newRequest(uint64_t position)
{
    FileStreamWriteRequest* request = spare ? spare : new FileStreamWriteRequest;
    spare = nullptr;
    request->next = nullptr;
    request->position = position;
    request->data.reset();
    request->flags = 0;
    return request;
}

void FileStreamWriteQueue::recycle(FileStreamWriteRequest* request)
{
    // One request at most is kept for newRequest to reuse; a second is deleted.
    if (spare) {
        delete request;
        return;
    }
    request->data.reset();
    request->next = nullptr;
    spare = request;
}

void FileStreamWriteQueue::clear()
{
    // Reaches only requests still linked; a popped one belongs to its caller.
    while (FileStreamWriteRequest* request = popFront())
        delete request;
    delete spare;
    spare = nullptr;
    totalQueued = 0;
    pendingBytes = 0;
}

}  // namespace tolvane
