#include "api/filesystem/FileStreamWriteQueue.h"

namespace tolvane {

void FileStreamWriteQueue::clear()
{
    head = nullptr;
    tail = nullptr;
    spare = nullptr;
    bytesQueued = 0;
    bytesPending = 0;
}

FileStreamWriteRequest* FileStreamWriteQueue::popFront()
{
    FileStreamWriteRequest* front = head;
    if (!front)
        return nullptr;
    head = front->next;
    if (!head)
        tail = nullptr;
    return front;
}

void FileStreamWriteQueue::markWritten(uint32_t count)
{
    // The worker marks only what it wrote of what was appended.
    const uint64_t written = count;
    bytesPending = written > bytesPending ? 0 : bytesPending - written;
}

}  // namespace tolvane
