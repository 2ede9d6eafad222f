/*
 * Wraps one open descriptor, which the object owns from a successful open until its destructor
 * closes it. The two open functions return null on failure; after that, reads, writes, seeks and
 * truncation share the descriptor's single file position. Failures are reported as false, and
 * interrupted reads and writes are resumed.
 */
#include "player/foundation/platform/PosixFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PosixFile* PosixFile::openRead(CoreFileManager* manager, const ZinthFileString& path)
{
    if (path.isEmpty())
        return nullptr;
    int fd = ::open(path.utf8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // A directory can be opened read-only too, so the type is checked here, and the descriptor
    // must be closed by hand because no object owns it yet.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return new PosixFile(manager, path, fd);
}

PosixFile* PosixFile::openAppend(CoreFileManager* manager, const ZinthFileString& path, bool replace)
{
    if (path.isEmpty())
        return nullptr;
    // With O_APPEND each write goes to the end of the file whatever was sought before; a replaced
    // file is written at the current position. Both are write-only, so read() fails on them.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_APPEND);
    int fd = ::open(path.utf8(), flags, 0644);
    if (fd < 0)
        return nullptr;
    return new PosixFile(manager, path, fd);
}

PosixFile::~PosixFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PosixFile::getPosition(int64_t* position)
{
    off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0)
        return false;
    *position = at;
    return true;
}

bool PosixFile::getSize(int64_t* size)
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return false;
    *size = info.st_size;
    return true;
}

bool PosixFile::seek(int64_t offset, int origin, int64_t* newPosition)
{
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return false;
    off_t at = ::lseek(m_fd, offset, whence);
    if (at < 0)
        return false;
    if (newPosition)
        *newPosition = at;
    return true;
}

bool PosixFile::read(void* buffer, int32_t count, int32_t* countRead)
{
    *countRead = 0;
    if (count < 0)
        return false;
    auto* out = static_cast<char*>(buffer);
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::read(m_fd, out + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        // The count stays 0 on an error, even if earlier rounds filled part of the buffer and
        // moved the position.
        if (n < 0)
            return false;
        // End of file is a success with a short count: asking for 16 bytes with 10 left gives 10.
        if (n == 0)
            break;
        total += static_cast<int32_t>(n);
    }
    *countRead = total;
    return true;
}

bool PosixFile::truncateAtPosition()
{
    off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    return at >= 0 && ::ftruncate(m_fd, at) == 0;
}

bool PosixFile::writeAll(const void* data, int32_t count)
{
    if (count < 0)
        return false;
    const auto* in = static_cast<const char*>(data);
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::write(m_fd, in + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        // The system may accept only part: of 100 bytes it takes 60, and the next round sends the
        // other 40. A result of 0 counts as failure, so the loop cannot spin; parts already
        // written stay in the file.
        if (n <= 0)
            return false;
        total += static_cast<int32_t>(n);
    }
    return true;
}

bool PosixFile::writeBytes(const void* data, int32_t count)
{
    return writeAll(data, count);
}

bool PosixFile::appendBytes(const void* data, int32_t count)
{
    return writeAll(data, count);
}
