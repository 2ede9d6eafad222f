/*
 * Implements byte sources that a writer and a reader share by taking turns under one lock. The
 * reader brackets its work with lock(true) and unlock(true), which carry its position across the
 * writer's turns. MemIO keeps its bytes in chunks and takes no lock in its own calls, so its users
 * must hold the lock around them. FileBackedIO locks inside each call and forwards to a file that
 * its subclass supplies through openFile; without a file its calls fail.
 */
#include "media/streams/files/BaseIO.h"

#include "player/foundation/platform/CoreFileManager.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

BaseIO::BaseIO() = default;

// The critical section's own destructor destroys the mutex when it was
// created and forgets it otherwise.
BaseIO::~BaseIO() = default;

void BaseIO::lock(bool restorePosition)
{
    lockSection.enter();
    if (!restorePosition)
        return;
    // A reader that left at 100 with its position saved comes back to 100, wherever the writer has
    // moved since. If tell fails, the value stays -1 and the next restoring lock tries again.
    if (savedPosition == -1) {
        int64_t position = -1;
        if (tell(&position))
            savedPosition = position;
    } else {
        seekTo(savedPosition, kFromStart);
    }
}

void BaseIO::unlock(bool savePosition)
{
    // The position has to be read before the lock is left, or another thread could move it first.
    // tell may enter the lock again, which the re-entrant section allows.
    if (savePosition) {
        int64_t position = -1;
        if (tell(&position))
            savedPosition = position;
    }
    lockSection.leave();
}

bool BaseIO::seekTo(int64_t offset, int whence)
{
    int64_t scratch = 0;
    return seek(offset, whence, &scratch);
}

// ---- MemIO

MemIO::MemIO() = default;

MemIO::~MemIO()
{
    // Chunks fill without gaps, because the position never passes size and writes start there, so
    // the first null ends the list.
    for (int32_t i = 0; i < kChunkSlots && chunks[i]; ++i)
        Krgc::systemFree(chunks[i]);
}

bool MemIO::open()
{
    // Only isOpen looks at this flag; reads and writes work without it.
    opened = true;
    return true;
}

bool MemIO::seek(int64_t offset, int whence, int64_t* newPosition)
{
    // Offsets are clamped into 0 ... size before they are added, so the
    // 64-bit sums never overflow; a position before the start becomes 0.
    const int64_t bounded = std::clamp<int64_t>(offset, -size - 1, size + 1);
    int64_t target = position;
    if (whence == kFromStart)
        target = bounded;
    else if (whence == kFromEnd)
        target = size + bounded;
    else if (whence == kFromCurrent)
        target = position + bounded;
    position = std::clamp<int64_t>(target, 0, size);
    if (newPosition)
        *newPosition = position;
    return true;
}

bool MemIO::read(void* buffer, int32_t length, int32_t* got)
{
    *got = 0;
    if (length <= 0)
        return true;
    // A read at or past the end still succeeds with got at 0, so callers must check got and not
    // just the result.
    const int64_t end = std::min<int64_t>(position + length, size);
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t at = position;
    while (at < end) {
        const int64_t index = at / kChunkBytes;
        const int64_t within = at % kChunkBytes;
        // A copy stops at the chunk's border: 10 bytes from position 262140 are taken as 4 from
        // chunk 0 and 6 from chunk 1.
        const int64_t count = std::min<int64_t>(kChunkBytes - within, end - at);
        if (!chunks[index])
            break;  // never happens for written data; guards the memory
        std::memcpy(out, chunks[index] + within, static_cast<size_t>(count));
        out += count;
        at += count;
    }
    const int64_t copied = at - position;
    position = at;
    *got = static_cast<int32_t>(copied);
    return true;
}

bool MemIO::write(const void* data, int32_t length)
{
    if (length <= 0)
        return true;
    const int64_t end = position + length;
    // Checked before the first copy, so a refused write leaves data, size and position as they
    // were.
    if (end > kChunkBytes * kChunkSlots)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    int64_t at = position;
    while (at < end) {
        const int64_t index = at / kChunkBytes;
        const int64_t within = at % kChunkBytes;
        const int64_t count = std::min<int64_t>(kChunkBytes - within, end - at);
        if (!chunks[index])
            chunks[index] = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(kChunkBytes)));
        std::memcpy(chunks[index] + within, in, static_cast<size_t>(count));
        in += count;
        at += count;
    }
    position = end;
    // Writing 50 bytes at position 100 of 1000 leaves a size of 150, so a writer that appends must
    // first seek to the end. Chunks beyond the new end stay allocated for later writes.
    size = end;
    return true;
}

bool MemIO::tell(int64_t* position_)
{
    *position_ = position;
    return position >= 0;
}

bool MemIO::getSize(int64_t* size_)
{
    *size_ = size;
    return size >= 0;
}

// ---- File sources: the shared answers of a source without a file.

namespace {

bool fileSeek(IZinthFileReadOnly* file, int64_t offset, int whence, int64_t* newPosition)
{
    if (!file) {
        *newPosition = -1;
        return false;
    }
    return file->seek(offset, whence, newPosition);
}

bool fileRead(IZinthFileReadOnly* file, void* buffer, int32_t length, int32_t* got)
{
    *got = 0;
    // Without a file even an empty read fails; with one, an empty read succeeds without reaching
    // the file.
    if (!file)
        return false;
    if (length <= 0)
        return true;
    return file->read(buffer, length, got);
}

bool fileTell(IZinthFileReadOnly* file, int64_t* position)
{
    if (!file) {
        *position = -1;
        return false;
    }
    return file->getPosition(position);
}

bool fileSize(IZinthFileReadOnly* file, int64_t* size)
{
    if (!file) {
        *size = 0;
        return false;
    }
    return file->getSize(size);
}

}  // namespace

// ---- FileBackedIO

FileBackedIO::~FileBackedIO()
{
    lockSection.enter();
    delete file;
    file = nullptr;
    lockSection.leave();
}

bool FileBackedIO::open()
{
    lockSection.enter();
    // A failed open leaves file null, so a later call tries again.
    if (!file)
        file = openFile();
    const bool opened = file != nullptr;
    lockSection.leave();
    return opened;
}

bool FileBackedIO::seek(int64_t offset, int whence, int64_t* newPosition)
{
    lockSection.enter();
    const bool ok = fileSeek(file, offset, whence, newPosition);
    lockSection.leave();
    return ok;
}

bool FileBackedIO::read(void* buffer, int32_t length, int32_t* got)
{
    lockSection.enter();
    const bool ok = fileRead(file, buffer, length, got);
    lockSection.leave();
    return ok;
}

bool FileBackedIO::tell(int64_t* position)
{
    lockSection.enter();
    const bool ok = fileTell(file, position);
    lockSection.leave();
    return ok;
}

bool FileBackedIO::getSize(int64_t* size)
{
    lockSection.enter();
    const bool ok = fileSize(file, size);
    lockSection.leave();
    return ok;
}

// ---- ReadFileIO

ReadFileIO::ReadFileIO(const ZinthFileString& path_, CoreFileManager* opener_) : path(path_), opener(opener_) {}

IZinthFileReadOnly* ReadFileIO::openFile()
{
    return opener ? opener->openForRead(path) : nullptr;
}

bool ReadFileIO::write(const void*, int32_t)
{
    return false;
}

// ---- TempFileIO

TempFileIO::TempFileIO(CoreFileManager* fileManager_) : fileManager(fileManager_) {}

IZinthFileReadOnly* TempFileIO::openFile()
{
    // Both pointers name one object, which the base class deletes through file; tempFile must not
    // be deleted as well.
    tempFile = fileManager ? fileManager->openTemporaryFile() : nullptr;
    return tempFile;
}

bool TempFileIO::write(const void* data, int32_t length)
{
    lockSection.enter();
    // An empty write succeeds only when the file is open.
    const bool ok = tempFile && (length <= 0 || tempFile->write(data, length));
    lockSection.leave();
    return ok;
}
