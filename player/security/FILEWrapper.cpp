/*
 * Reads and writes an open descriptor at a logical position that seek moves without a system call.
 * The descriptor's own offset is tracked separately, and a transfer repositions it only when the
 * two differ or an earlier error is still pending. The file size is cached: construction, writes
 * and appends measure it, and truncation sets it. Each operation that can fail records its error
 * in m_lastError, which the next transfer takes as a reason to seek again.
 */
#include "player/security/FILEWrapper.h"

#include "player/security/OSXFileManager.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

FILEWrapper::FILEWrapper(CoreFileManager* manager, int descriptor, const ZinthFileString& path)
    : ZinthFileBase(manager), m_handle(descriptor), m_path(path)
{
    if (!measureEnd())
        m_lastError = OSXFileManager::kErrorIO;
}

FILEWrapper::~FILEWrapper()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
    if (m_deleteOnClose && !m_path.isEmpty())
        ::unlink(m_path.utf8());
    m_path.setEmpty();
}

// Finding the size moves the descriptor to the end, so the tracked offset must follow. After 10
// bytes written at 20 in a 100-byte file, the logical position is 30 but the descriptor stands at
// 100, and the next transfer seeks back.
bool FILEWrapper::measureEnd()
{
    off_t end = ::lseek(m_handle, 0, SEEK_END);
    if (end < 0)
        return false;
    m_size = static_cast<uint64_t>(end);
    m_handlePosition = m_size;
    return true;
}

bool FILEWrapper::seekHandle(uint64_t offset)
{
    if (offset > static_cast<uint64_t>(INT64_MAX) || ::lseek(m_handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    m_handlePosition = offset;
    return true;
}

bool FILEWrapper::getPosition(int64_t* position)
{
    *position = static_cast<int64_t>(m_position);
    return true;
}

bool FILEWrapper::getSize(int64_t* size)
{
    *size = static_cast<int64_t>(m_size);
    return true;
}

// Only the logical position changes, and it may lie past the end of the file. A failed seek puts
// it back to 0.
bool FILEWrapper::seek(int64_t offset, int origin, int64_t* newPosition)
{
    // Origin 0 counts from the logical position, 1 from the start, 2 from
    // the end; any other origin counts as 0.
    uint64_t base = origin == 1 ? 0 : origin == 2 ? m_size : m_position;
    // A result below 0 or beyond what a position can hold fails.
    bool bad = offset < 0 ? static_cast<uint64_t>(-(offset + 1)) + 1 > base
                          : static_cast<uint64_t>(offset) > static_cast<uint64_t>(INT64_MAX) - std::min<uint64_t>(base, INT64_MAX);
    // A base above INT64_MAX needs its own test, because the clamp in the line before hides it.
    if (bad || base > static_cast<uint64_t>(INT64_MAX)) {
        m_lastError = OSXFileManager::kErrorIO;
        m_position = 0;
        if (newPosition)
            *newPosition = 0;
        return false;
    }
    // Adding 1 before negating keeps the smallest int64_t from overflowing: offset -5 gives 4 + 1
    // = 5 to subtract.
    m_position = offset < 0 ? base - (static_cast<uint64_t>(-(offset + 1)) + 1) : base + static_cast<uint64_t>(offset);
    m_lastError = 0;
    if (newPosition)
        *newPosition = static_cast<int64_t>(m_position);
    return true;
}

bool FILEWrapper::read(void* buffer, int32_t count, int32_t* countRead)
{
    *countRead = 0;
    // The old error is noted before it is cleared, since it decides below whether to seek.
    bool errorPending = m_lastError != 0;
    m_lastError = 0;
    if (count < 0) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    // Reading at or past the cached end succeeds with a count of 0.
    if (m_position >= m_size)
        return true;
    if ((errorPending || m_position != m_handlePosition) && !seekHandle(m_position))
        return false;
    ssize_t got;
    do {
        got = ::read(m_handle, buffer, static_cast<size_t>(count));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        m_lastError = OSXFileManager::errorFromErrno(errno);
        return false;
    }
    // A short read advances both positions by the bytes really received.
    m_position += static_cast<uint64_t>(got);
    m_handlePosition += static_cast<uint64_t>(got);
    *countRead = static_cast<int32_t>(got);
    return true;
}

bool FILEWrapper::writeAtPosition(const void* data, int32_t count)
{
    bool errorPending = m_lastError != 0;
    m_lastError = 0;
    if (count < 0 || m_position > static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(count)) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    if (m_position > m_size) {
        // Writing past the end first extends the file with zeros.
        if (::ftruncate(m_handle, static_cast<off_t>(m_position)) != 0) {
            m_lastError = errno == ENOSPC || errno == EDQUOT ? OSXFileManager::kErrorNoSpace : OSXFileManager::kErrorIO;
            return false;
        }
        // ftruncate changes the length but not the descriptor's offset.
        if (!seekHandle(m_position))
            return false;
    } else if ((errorPending || m_handlePosition != m_position) && !seekHandle(m_position)) {
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        ssize_t done = ::write(m_handle, bytes, left);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that makes no progress is treated as a full disk, which also keeps the loop from
        // spinning.
        if (done <= 0) {
            int error = done < 0 ? errno : ENOSPC;
            m_lastError = error == ENOSPC || error == EDQUOT ? OSXFileManager::kErrorNoSpace : OSXFileManager::kErrorIO;
            // Where the descriptor stands is no longer known.
            m_handlePosition = UINT64_MAX;
            return false;
        }
        bytes += done;
        left -= static_cast<size_t>(done);
    }
    // The logical position moves only once the whole block is written, so after a failed write it
    // still marks the block's start.
    m_position += static_cast<uint64_t>(count);
    if (!measureEnd()) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    return true;
}

bool FILEWrapper::appendAtEnd(const void* data, int32_t count)
{
    m_lastError = 0;
    if (!measureEnd()) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    // measureEnd has just left the descriptor at the end, so with equal positions writeAtPosition
    // needs no seek.
    m_position = m_handlePosition;
    return writeAtPosition(data, count);
}

// Cuts the file at the logical position, or extends it when that lies past the end.
bool FILEWrapper::truncateAtPosition()
{
    m_lastError = 0;
    if (m_position > static_cast<uint64_t>(INT64_MAX) || ::ftruncate(m_handle, static_cast<off_t>(m_position)) != 0 ||
        ::lseek(m_handle, static_cast<off_t>(m_position), SEEK_SET) < 0) {
        m_lastError = OSXFileManager::kErrorIO;
        return false;
    }
    m_size = m_position;
    m_handlePosition = m_position;
    return true;
}

bool FILEWrapper::flush()
{
    ::fsync(m_handle);
    m_lastError = 0;
    return true;
}
