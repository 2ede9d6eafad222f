#include "api/filesystem/FileStream.h"

#include "api/filesystem/FileStreamObject.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/gc/GC.h"
#include "vm/values/errors/ErrorClass.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

CorePlayerServices* messagePlayerOf(FileStreamObject* owner)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(owner);
    return player ? player->backgroundMessagePlayer() : nullptr;
}

}  // namespace

// ---- The base

FileStream::FileStream(FileStreamObject* owner, int32_t openMode)
    : NetworkASync(messagePlayerOf(owner)), m_owner(owner), m_openMode(openMode)
{
}

FileStream::~FileStream()
{
    detach();
}

Toplevel* FileStream::toplevel() const
{
    return m_owner ? m_owner->toplevel() : nullptr;
}

void FileStream::detach()
{
    if (!m_owner)
        return;
    m_owner->streamDetached(this);
    m_owner = nullptr;
}

void FileStream::closeAndDetach()
{
    detach();
    close();
    setClosed(true);
    shutdown();
}

// ---- The synchronous stream

FileStreamSync::FileStreamSync(FileStreamObject* owner, int32_t openMode)
    : FileStream(owner, openMode), m_buffer(new uint8_t[kBufferSize])
{
}

FileStreamSync::~FileStreamSync()
{
    detach();
    close();
    delete[] m_buffer;
    m_buffer = nullptr;
}

bool FileStreamSync::openFile(const ZinthFileString& path)
{
    CorePlayer* player = m_owner ? PlayerAvmCore::corePlayerOf(m_owner) : nullptr;
    CTFileManager* files = player ? player->getApiFileManager() : nullptr;
    if (!files)
        return false;
    if (m_openMode & kOpenWrite)
        createParentDirectory(files, path);
    m_file = files->openFile(path, m_openMode);
    if (!m_file)
        return false;
    if (m_openMode & kOpenAppend) {
        int64_t end = 0;
        if (m_file->seek(0, 2, &end))
            m_position = static_cast<uint64_t>(end);
    }
    int64_t size = 0;
    if (m_file->getSize(&size))
        m_size = static_cast<uint64_t>(size);
    return true;
}

uint32_t FileStreamSync::bytesAvailable()
{
    if (m_position < m_size)
        return static_cast<uint32_t>(m_size - m_position);
    int64_t measured = 0;
    if (m_file && m_file->getSize(&measured))
        m_size = static_cast<uint64_t>(measured);
    return m_position < m_size ? static_cast<uint32_t>(m_size - m_position) : 0;
}

bool FileStreamSync::readFile(void* out, uint32_t count, uint32_t* delivered)
{
    *delivered = 0;
    if (!m_file)
        return false;
    ++m_platformReads;
    // The platform read takes a signed count; larger reads go in parts.
    uint32_t total = 0;
    while (total < count) {
        const uint32_t part = std::min<uint32_t>(count - total, 0x40000000u);
        int32_t got = 0;
        if (!m_file->read(static_cast<uint8_t*>(out) + total, static_cast<int32_t>(part), &got))
            return false;
        total += static_cast<uint32_t>(got);
        if (static_cast<uint32_t>(got) < part)
            break;
    }
    *delivered = total;
    return true;
}

bool FileStreamSync::fillRead(uint8_t* out, uint32_t count, uint32_t* delivered)
{
    *delivered = 0;
    // A buffered run of writes goes to the file before any read; this
    // stream has none yet (its writes are not built).
    if (m_bufferIndex < m_bufferEnd) {
        const uint32_t taken = std::min(count, m_bufferEnd - m_bufferIndex);
        std::memcpy(out, m_buffer + m_bufferIndex, taken);
        m_bufferIndex += taken;
        *delivered = taken;
        return true;
    }
    m_bufferIndex = m_bufferEnd = 0;
    if (count > kBufferSize)
        return readFile(out, count, delivered);
    // Refill up to the next block boundary of the file.
    const uint32_t toBoundary = kBufferSize - static_cast<uint32_t>(m_position % kBufferSize);
    uint32_t got = 0;
    if (!readFile(m_buffer, toBoundary, &got))
        return false;
    m_bufferEnd = got;
    if (got == 0)
        return true;
    const uint32_t taken = std::min(count, m_bufferEnd);
    std::memcpy(out, m_buffer, taken);
    m_bufferIndex = taken;
    *delivered = taken;
    return true;
}

void FileStreamSync::readRaw(void* buffer, uint32_t count)
{
    requireAvailable(count);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < count) {
        uint32_t delivered = 0;
        // A read that ends early (the file shrank since it was measured)
        // ends the read instead of looping.
        if (!fillRead(out + copied, count - copied, &delivered) || delivered == 0)
            throwEOFError();
        copied += delivered;
        m_position += delivered;
    }
}

void FileStreamSync::notBuilt(const char* operation)
{
    Toplevel* top = toplevel();
    if (!top)
        return;
    AvmCore* core = top->core();
    ErrorClass::throwError(top->errorClass(), kNotImplementedError, core->newStringFromUtf8CString(operation));
}

void FileStreamSync::writeRaw(const void*, uint32_t)
{
    notBuilt("FileStream.writeRaw");
}

void FileStreamSync::setPosition(uint64_t)
{
    notBuilt("FileStream.setPosition");
}

void FileStreamSync::truncate()
{
    notBuilt("FileStream.truncate");
}

void FileStreamSync::close()
{
    delete m_file;
    m_file = nullptr;
    m_bufferIndex = m_bufferEnd = 0;
    m_openMode = 0;
    m_streamClosed = true;
}

}  // namespace tolvane
