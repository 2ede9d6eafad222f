// The native stream under an open zinth.filesystem.FileStream: a byte stream
// over one open file that the typed readers and writers of DataInput and
// DataOutput use, in the byte order and object encoding of the script
// object. FileStream is the abstract base; FileStreamSync does every
// operation at once on the player's thread through a 4096-byte buffer
// aligned to 4096-byte blocks of the file, and FileStreamAsync
// (FileStreamAsync.h) moves the file work to a thread of its own.
//
// A stream is a receiver of the player's message manager: once closed and
// detached (closeAndDetach) the manager deletes it.
//
// Positions and sizes are 64-bit; the byte counts the data interfaces take
// are 32-bit, so bytesAvailable narrows with int64ToInt32Clamped (a file
// with more than 4 GiB left answers 0xFFFFFFFF, not the low word).
#pragma once

#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/bytes/DataInput.h"
#include "vm/values/bytes/DataOutput.h"

#include <cstdint>

class CTFileManager;
class IZinthFileReadWriteTemp;
class ZinthFileString;

namespace Krgc {
class GC;
}

namespace tolvane {

class FileStreamObject;
class Toplevel;

class FileStream : public NetworkASync, public DataInput, public DataOutput {
public:
    // Open flags (those of the file manager).
    static constexpr int32_t kOpenRead = 0x01;
    static constexpr int32_t kOpenWrite = 0x02;
    static constexpr int32_t kOpenCreate = 0x10;
    static constexpr int32_t kOpenTruncate = 0x20;
    static constexpr int32_t kOpenAppend = 0x40;
    // Errors the streams raise.
    static constexpr int32_t kFileIOError = 2038;
    static constexpr int32_t kInvalidCallError = 2037;
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr uint32_t kDefaultObjectEncoding = 3;

    FileStream(FileStreamObject* owner, int32_t openMode);
    ~FileStream() override;

    // ---- The stream's operations
    virtual uint32_t bytesAvailable() = 0;
    virtual void readRaw(void* buffer, uint32_t count) = 0;
    virtual void writeRaw(const void* data, uint32_t count) = 0;
    virtual void setPosition(uint64_t position) = 0;
    virtual uint64_t getPosition() = 0;
    virtual void truncate() = 0;
    virtual void listenersChanged() {}
    virtual void close() = 0;
    virtual void setReadAhead(uint64_t bytes) { (void)bytes; }

    // The owner lets the stream go: ownerRef released, the owner's stream
    // field cleared.
    void detach();
    // detach, close, then closed for the message manager, which deletes it
    // once the stream's work has ended.
    void closeAndDetach();
    // The player shuts down (the message manager's cancel).
    virtual void abort() { closeAndDetach(); }
    // Each pass of the player's shut-down wait, with the milliseconds left.
    virtual void asyncHook(int remainingMs) { (void)remainingMs; }
    // Work of the stream's own is still running (a worker thread).
    bool hasPendingWork() const { return !canDelete(); }

    bool streamClosed() const { return m_streamClosed; }
    int32_t openMode() const { return m_openMode; }
    FileStreamObject* owner() const { return m_owner ? m_owner->object : nullptr; }

    // ---- NetworkASync
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void cancelPendingWork() override { abort(); }
    void shutdownProgress(int remainingMs, int) override { asyncHook(remainingMs); }

    // ---- DataInput, DataOutput
    // The owner's toplevel; null once detached.
    Toplevel* toplevel() const override;
    uint32_t available() override { return bytesAvailable(); }
    void read(void* destination, uint32_t count) override { readRaw(destination, count); }
    void write(const void* source, uint32_t count) override { writeRaw(source, count); }

    // EOFError 2030 through the owner's toplevel.
    [[noreturn]] void throwEndOfFile() const { throwEOFError(); }
    // IOError with the id (2038 for 0); nothing when detached (no script
    // is there to hear it).
    void raiseIOError(int32_t id) const;
    // IllegalOperationError 2037; nothing when detached.
    void raiseIllegalOperation() const;

protected:
    // The file manager of the owner's player for the file-system natives.
    CTFileManager* getApiFileManager() const;

    // The owner through a record of its own, so that a stream that is a
    // collector root (the asynchronous one) does not keep it by this word.
    struct OwnerHolder {
        FileStreamObject* object;
    };
    OwnerHolder* m_owner;
    // Kept only by the asynchronous stream while events are due.
    Krgc::RCPtr<FileStreamObject*> m_ownerRef;
    bool m_streamClosed = false;
    int32_t m_openMode;
};

class FileStreamSync final : public FileStream {
public:
    static constexpr uint32_t kBufferSize = 4096;

    struct FlushMessage : NetworkASyncMessage<FlushMessage, FileStreamSync> {};

    FileStreamSync(FileStreamObject* owner, int32_t openMode);
    ~FileStreamSync() override;

    // Opens the file through the player's API file manager (the parent
    // folder made first when writing; at the end when appending). False
    // when the manager refuses, with its reason in its last error.
    bool openFile(const ZinthFileString& path);

    uint32_t bytesAvailable() override;
    // EOFError 2030 when fewer bytes are available (nothing consumed).
    void readRaw(void* buffer, uint32_t count) override;
    // IOError with the file's reason when a write fails.
    void writeRaw(const void* data, uint32_t count) override;
    // IllegalOperationError 2037 in append mode.
    void setPosition(uint64_t position) override;
    uint64_t getPosition() override { return m_position; }
    // Cuts the file at the position. A refused cut raises IOError with the
    // file's reason (2038 when it gives none); the size is measured again
    // either way.
    void truncate() override;
    // Buffered writes go out, then the file is closed; the stream stays
    // closed.
    void close() override;

    // The deferred flush of a run of buffered writes.
    void handleMessage(FlushMessage*) { onFlushMessage(); }
    void onFlushMessage();

    // Platform reads so far (the buffer's effect is observable).
    uint64_t platformReads() const { return m_platformReads; }
    uint64_t knownSize() const { return m_size; }
    bool flushPending() const { return m_flushPending; }
    uint32_t bufferIndex() const { return m_bufferIndex; }
    uint32_t bufferEnd() const { return m_bufferEnd; }

private:
    // Copies up to count bytes from the buffer (refilled from the file
    // first when empty) or, for more than a buffer when it is empty,
    // straight from the file. False when the file read fails.
    bool fillRead(uint8_t* out, uint32_t count, uint32_t* delivered);
    // Takes up to count bytes into the buffer (a run of writes), or writes
    // more than a buffer straight to the file. False when a write fails.
    bool writeChunk(const uint8_t* data, uint32_t count, uint32_t* taken);
    // The buffered run to the file; false (the position moved back, the
    // bytes lost) when the write fails.
    bool flushBuffer();
    // flushBuffer, raising IOError when it fails.
    void flushOrRaise();
    // The file moved to the stream position; IOError when the seek fails.
    void seekToPosition();
    bool readFile(void* out, uint32_t count, uint32_t* delivered);
    bool writeFile(const void* data, uint32_t count);
    void measureSize();
    int32_t fileError() const;

    IZinthFileReadWriteTemp* m_file = nullptr;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint8_t* m_buffer;
    Krgc::GC* m_collector = nullptr;
    uint32_t m_bufferIndex = 0;
    uint32_t m_bufferEnd = 0;
    bool m_dirty = false;
    bool m_flushPending = false;
    // Where the buffered run of writes goes in the file.
    uint64_t m_runStart = 0;
    uint64_t m_platformReads = 0;
};

}  // namespace tolvane
