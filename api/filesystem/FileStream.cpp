/*
 * Ties a file stream to the script object that owns it, and gives the synchronous stream buffered
 * reading and writing over a platform file. One buffer serves both directions: it holds either
 * data read ahead or, while m_dirty is set, a run of bytes not yet written. Reads, seeks,
 * truncation and closing therefore flush first. m_position is the stream's logical position, and
 * the platform file's own offset may differ from it while the buffer is in use. Failures become
 * script errors through the owner, and are dropped once the owner has been detached.
 */
#include "api/filesystem/FileStream.h"

#include "api/filesystem/FileStreamObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/files/CTFileManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GC.h"
#include "vm/values/errors/ErrorClass.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// A free function because the base class needs the player in its constructor's initialiser list,
// before the stream's own members exist.
CorePlayerServices* messagePlayerOf(FileStreamObject* owner)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(owner);
    return player ? player->backgroundMessagePlayer() : nullptr;
}

// The platform read and write take signed 32-bit counts; larger transfers
// go in parts of this size.
constexpr uint32_t kPlatformPart = 0x40000000u;

}  // namespace

// ---- The base

FileStream::FileStream(FileStreamObject* owner, int32_t openMode)
    : NetworkASync(messagePlayerOf(owner)), m_owner(new OwnerHolder{owner}), m_openMode(openMode)
{
    setObjectEncoding(kDefaultObjectEncoding);
    setEndian(kBigEndian);
}

FileStream::~FileStream()
{
    detach();
}

Toplevel* FileStream::toplevel() const
{
    FileStreamObject* object = owner();
    return object ? object->toplevel() : nullptr;
}

CTFileManager* FileStream::getApiFileManager() const
{
    FileStreamObject* object = owner();
    CorePlayer* player = object ? PlayerAvmCore::corePlayerOf(object) : nullptr;
    return player ? player->getApiFileManager() : nullptr;
}

// A second call returns early, so the destructor may run after closeAndDetach. The owner is told
// before the holder is deleted, because the holder is the way to reach it.
void FileStream::detach()
{
    m_ownerRef = nullptr;
    if (!m_owner)
        return;
    m_owner->object->streamDetached(this);
    delete m_owner;
    m_owner = nullptr;
}

void FileStream::closeAndDetach()
{
    // Detaching comes first so that a flush failing inside close() finds no owner to raise at, and
    // the remaining steps still run.
    detach();
    close();
    setClosed(true);
    shutdown();
}

// An id of 0 becomes the general error. With no owner left this returns normally, so callers must
// return or leave usable state behind it and cannot count on the raise ending their work.
void FileStream::raiseIOError(int32_t id) const
{
    if (Toplevel* top = toplevel())
        top->throwIOError(id ? id : kFileIOError);
}

void FileStream::raiseIllegalOperation() const
{
    FileStreamObject* object = owner();
    if (!object)
        return;
    ErrorClass::throwError(PlayerToplevel::of(object->toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                           kInvalidCallError);
}

// ---- The synchronous stream

FileStreamSync::FileStreamSync(FileStreamObject* owner, int32_t openMode)
    : FileStream(owner, openMode), m_buffer(new uint8_t[kBufferSize])
{
    // The collector is told about the buffer because it lies outside its heap. The pointer is kept
    // for the matching signal in the destructor, where the owner has already been detached.
    m_collector = owner ? Krgc::GC::GetGC(owner) : nullptr;
    if (m_collector)
        m_collector->signalExternalAlloc(kBufferSize);
}

FileStreamSync::~FileStreamSync()
{
    // The order matters: with the owner detached, a failed final flush cannot raise out of the
    // destructor, and close() still needs the buffer that is freed below.
    detach();
    close();
    if (m_collector)
        m_collector->signalExternalFree(kBufferSize);
    m_collector = nullptr;
    delete[] m_buffer;
    m_buffer = nullptr;
}

bool FileStreamSync::openFile(const ZinthFileString& path)
{
    CTFileManager* files = getApiFileManager();
    if (!files)
        return false;
    if (m_openMode & kOpenWrite)
        createParentDirectory(files, path);
    m_file = files->openFile(path, m_openMode);
    if (!m_file)
        return false;
    // Appending starts at the end of the file, so the reported position is right before the first
    // write. flushBuffer looks up the end again, in case the file has grown since.
    if (m_openMode & kOpenAppend) {
        int64_t end = 0;
        if (m_file->seek(0, 2, &end))
            m_position = static_cast<uint64_t>(end);
    }
    measureSize();
    return true;
}

// A failed query keeps the last known size.
void FileStreamSync::measureSize()
{
    int64_t size = 0;
    if (m_file && m_file->getSize(&size))
        m_size = static_cast<uint64_t>(size);
}

// Must be read while m_file still exists and before another call on it can replace its last error.
// The result is not 0, so it can be raised as it is.
int32_t FileStreamSync::fileError() const
{
    const int32_t error = m_file ? m_file->getLastError() : 0;
    return error ? error : kFileIOError;
}

// With size 100 and position 40 the answer is 60 without asking the file. Only at or past the
// known end is the size measured again, which is how data added by another writer becomes visible.
// The count is clamped to fit the return type.
uint32_t FileStreamSync::bytesAvailable()
{
    uint32_t available = 0;
    if (m_position < m_size) {
        int64ToInt32Clamped(static_cast<int64_t>(m_size - m_position), &available);
        return available;
    }
    measureSize();
    if (m_position < m_size)
        int64ToInt32Clamped(static_cast<int64_t>(m_size - m_position), &available);
    return available;
}

// A count of 0x90000000 goes out as two parts of 0x40000000 and one of 0x10000000. A short part
// means the end of the file and still returns true, so callers must look at delivered. On failure
// delivered stays 0, even if earlier parts arrived.
bool FileStreamSync::readFile(void* out, uint32_t count, uint32_t* delivered)
{
    *delivered = 0;
    if (!m_file)
        return false;
    ++m_platformReads;
    uint32_t total = 0;
    while (total < count) {
        const uint32_t part = std::min(count - total, kPlatformPart);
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

bool FileStreamSync::writeFile(const void* data, uint32_t count)
{
    if (!m_file)
        return false;
    uint32_t total = 0;
    while (total < count) {
        const uint32_t part = std::min(count - total, kPlatformPart);
        if (!m_file->write(static_cast<const uint8_t*>(data) + total, static_cast<int32_t>(part)))
            return false;
        total += part;
    }
    return true;
}

bool FileStreamSync::fillRead(uint8_t* out, uint32_t count, uint32_t* delivered)
{
    *delivered = 0;
    // The buffer may hold unwritten bytes, which a refill would overwrite. Flushing also empties
    // it, so the test below goes on to read from the file.
    if (m_dirty)
        flushOrRaise();
    if (m_bufferIndex >= m_bufferEnd) {
        m_bufferIndex = m_bufferEnd = 0;
        // A request larger than the buffer goes straight to the caller's memory and saves a copy.
        if (count > kBufferSize)
            return readFile(out, count, delivered);
        // Refill up to the next block boundary of the file.
        const uint32_t toBoundary = kBufferSize - static_cast<uint32_t>(m_position % kBufferSize);
        uint32_t got = 0;
        if (!readFile(m_buffer, toBoundary, &got))
            return false;
        m_bufferEnd = got;
    }
    // This is 0 when the refill met the end of the file; readRaw turns that into an end-of-file
    // error.
    const uint32_t taken = std::min(count, m_bufferEnd - m_bufferIndex);
    std::memcpy(out, m_buffer + m_bufferIndex, taken);
    m_bufferIndex += taken;
    *delivered = taken;
    return true;
}

void FileStreamSync::readRaw(void* buffer, uint32_t count)
{
    // Raises before a byte is copied or the position moves when too little is left.
    requireAvailable(count);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t copied = 0;
    while (copied < count) {
        uint32_t delivered = 0;
        // A read that ends early (the file shrank since it was measured)
        // ends the read instead of looping.
        if (!fillRead(out + copied, count - copied, &delivered) || delivered == 0)
            throwEndOfFile();
        copied += delivered;
        // The position moves here, in step with m_bufferIndex in fillRead. setPosition relies on
        // their difference being the file offset where the buffer starts.
        m_position += delivered;
    }
}

// May take fewer bytes than offered, so writeRaw calls it until all are taken. Data that fits the
// buffer's size is collected there; larger data is written directly.
bool FileStreamSync::writeChunk(const uint8_t* data, uint32_t count, uint32_t* taken)
{
    *taken = 0;
    if (count <= kBufferSize) {
        if (!m_dirty) {
            // A new run at the stream position; read data left in the
            // buffer is dropped.
            m_bufferIndex = 0;
            // Ends the run on a block boundary. If kBufferSize were 4096, a run starting at 5000
            // would get 4096 - 904 = 3192 bytes and end at 8192, so later runs start aligned.
            m_bufferEnd = kBufferSize - static_cast<uint32_t>(m_position % kBufferSize);
            m_runStart = m_position;
        }
        const uint32_t copied = std::min(count, m_bufferEnd - m_bufferIndex);
        std::memcpy(m_buffer + m_bufferIndex, data, copied);
        m_bufferIndex += copied;
        m_dirty = true;
        *taken = copied;
        if (m_bufferIndex == m_bufferEnd) {
            // The caller moves the position past these bytes; a failed
            // flush moves it back to where the run began.
            m_position += copied;
            if (!flushBuffer())
                return false;
            // writeRaw adds these bytes itself, so they are taken off again. Say a run began at
            // 70, holds 30 bytes and gets 20 more: the position goes from 100 to 120 for the
            // flush. Success returns it to 100 and writeRaw makes it 120; failure takes off all 50
            // and leaves 70.
            m_position -= copied;
            return true;
        }
        // One message serves all small writes until it is handled, so a series of them does not
        // fill the queue.
        if (!m_flushPending) {
            m_flushPending = true;
            postMessage(new FlushMessage);
        }
        return true;
    }
    // Earlier buffered bytes must reach the file before this larger block, or the two would land
    // in the wrong order.
    if (m_dirty) {
        if (!flushBuffer())
            return false;
    } else if (m_openMode & kOpenAppend) {
        int64_t end = 0;
        if (m_file && m_file->seek(0, 2, &end))
            m_position = static_cast<uint64_t>(end);
    }
    m_bufferIndex = m_bufferEnd = 0;
    // Reading ahead may have left the platform file's offset beyond m_position, so it is set again
    // before writing directly.
    seekToPosition();
    if (!writeFile(data, count))
        return false;
    *taken = count;
    return true;
}

void FileStreamSync::writeRaw(const void* data, uint32_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t written = 0;
    while (written < count) {
        uint32_t taken = 0;
        if (!writeChunk(bytes + written, count - written, &taken)) {
            raiseIOError(fileError());
            return;
        }
        written += taken;
        m_position += taken;
    }
    // The size counts bytes still in the buffer, so bytesAvailable is right before they are
    // flushed.
    if (m_position > m_size)
        m_size = m_position;
}

bool FileStreamSync::flushBuffer()
{
    if (!m_dirty)
        return true;
    const uint32_t count = m_bufferIndex;
    // Cleared before the write, so a failed run is dropped and a later flush or close does not try
    // it again.
    m_dirty = false;
    m_bufferIndex = m_bufferEnd = 0;
    if (!m_file)
        return true;
    uint64_t start = m_runStart;
    if (m_openMode & kOpenAppend) {
        // The run goes to the end of the file, wherever the position stood.
        int64_t end = 0;
        if (m_file->seek(0, 2, &end)) {
            start = static_cast<uint64_t>(end);
            m_position = start + count;
        }
    }
    if (count == 0)
        return true;
    int64_t at = 0;
    if (!m_file->seek(static_cast<int64_t>(start), 1, &at) || !writeFile(m_buffer, count)) {
        // Takes back the whole run, since the position had already moved past it; the test stops
        // the unsigned value from wrapping below 0.
        m_position = m_position >= count ? m_position - count : 0;
        return false;
    }
    if (m_position > m_size)
        m_size = m_position;
    return true;
}

void FileStreamSync::flushOrRaise()
{
    if (!flushBuffer())
        raiseIOError(fileError());
}

// Callers empty the buffer first: the position is replaced by the offset the file reports, and old
// buffer contents would no longer match it.
void FileStreamSync::seekToPosition()
{
    if (!m_file)
        return;
    int64_t at = 0;
    if (!m_file->seek(static_cast<int64_t>(m_position), 1, &at)) {
        raiseIOError(fileError());
        return;
    }
    m_position = static_cast<uint64_t>(at);
}

void FileStreamSync::setPosition(uint64_t target)
{
    if (m_openMode & kOpenAppend) {
        raiseIllegalOperation();
        return;
    }
    flushOrRaise();
    // With position 130, index 30 and 50 bytes buffered, the buffer starts at 100. Target 110 only
    // sets the index to 10, while target 150 lies just past the data and needs a real seek. After
    // a flush the buffer is empty, so that case seeks too.
    const uint64_t bufferStart = m_position - m_bufferIndex;
    if (target >= bufferStart && target - bufferStart < m_bufferEnd) {
        m_bufferIndex = static_cast<uint32_t>(target - bufferStart);
        m_position = target;
        return;
    }
    m_bufferIndex = m_bufferEnd = 0;
    if (!m_file)
        return;
    int64_t at = 0;
    // A target above INT64_MAX would turn negative in the cast, so it is refused before the seek.
    if (target > static_cast<uint64_t>(INT64_MAX) || !m_file->seek(static_cast<int64_t>(target), 1, &at)) {
        raiseIOError(fileError());
        return;
    }
    m_position = static_cast<uint64_t>(at);
    measureSize();
}

void FileStreamSync::truncate()
{
    flushOrRaise();
    // Read data past the cut must not be served again.
    m_bufferIndex = m_bufferEnd = 0;
    seekToPosition();
    if (!m_file)
        return;
    const bool cut = m_file->truncateAtPosition();
    // The error is saved before measureSize, which calls the file again and could replace it.
    const int32_t error = cut ? 0 : fileError();
    measureSize();
    if (!cut)
        raiseIOError(error);
}

void FileStreamSync::close()
{
    // The buffered run goes out before the file closes; a failed write is
    // raised once the stream is closed.
    const bool flushed = flushBuffer();
    // Taken before the file object is deleted, since the error is stored there. The open mode is
    // cleared only after the flush, which needs its append bit. A second close finds nothing to
    // flush and raises nothing.
    const int32_t error = flushed ? 0 : fileError();
    delete m_file;
    m_file = nullptr;
    m_bufferIndex = m_bufferEnd = 0;
    m_openMode = 0;
    m_streamClosed = true;
    if (!flushed)
        raiseIOError(error);
}

void FileStreamSync::onFlushMessage()
{
    // Outside any script call: a failure is reported as an uncaught error,
    // and the flag stays set (no further message is posted for this run).
    if (!flushBuffer()) {
        const int32_t error = fileError();
        FileStreamObject* object = owner();
        if (!object)
            return;
        PlayerAvmCore* core = PlayerAvmCore::of(object->core());
        ExceptionFrame frame;
        // The error is raised inside a frame so that it becomes an exception object, which the
        // handler passes on with the owner's security context.
        frame.run(
            core,
            [&] {
                frame.catchAction = ExceptionFrame::kCatch;
                raiseIOError(error);
            },
            [&](Exception* thrown) {
                core->reportUncaughtErrorInContext(thrown, object->getCreatorSecurityContext(),
                                                   object->toplevel());
            });
        return;
    }
    // Also reached when a full buffer or a read has already flushed the run; the next small write
    // may then post a new message.
    m_flushPending = false;
}

}  // namespace tolvane
