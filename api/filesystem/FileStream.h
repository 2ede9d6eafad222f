// The native stream under an open zinth.filesystem.FileStream: a byte stream
// over one open file that the typed readers and writers of DataInput and
// DataOutput use, in the byte order and object encoding of the script
// object. FileStream is the base; FileStreamSync does every operation at
// once on the player's thread through a 4096-byte buffer aligned to 4096-byte
// blocks of the file.
//
// A stream is a receiver of the player's message manager: once closed and
// detached (closeAndDetach) the manager deletes it.
//
// This synchronous stream reads: open, the buffered reads, the bytes
// available and close work. Its writes, position changes and truncation
// are not built yet (their natives raise Error 1001, and so do these
// operations).
#pragma once

#include "player/foundation/platform/NetworkASync.h"
#include "vm/values/bytes/DataInput.h"
#include "vm/values/bytes/DataOutput.h"

#include <cstdint>

class CoreFileManager;
class IZinthFileReadWriteTemp;
class ZinthFileString;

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

    // The owner lets the stream go: its stream field is cleared.
    void detach();
    // detach, close, then closed for the message manager, which deletes it.
    void closeAndDetach();

    bool streamClosed() const { return m_streamClosed; }
    int32_t openMode() const { return m_openMode; }
    FileStreamObject* owner() const { return m_owner; }

    // ---- NetworkASync
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void cancelPendingWork() override { closeAndDetach(); }

    // ---- DataInput, DataOutput
    Toplevel* toplevel() const override;
    uint32_t available() override { return bytesAvailable(); }
    void read(void* destination, uint32_t count) override { readRaw(destination, count); }
    void write(const void* source, uint32_t count) override { writeRaw(source, count); }

protected:
    FileStreamObject* m_owner;
    bool m_streamClosed = false;
    int32_t m_openMode;
};

class FileStreamSync final : public FileStream {
public:
    static constexpr uint32_t kBufferSize = 4096;

    FileStreamSync(FileStreamObject* owner, int32_t openMode);
    ~FileStreamSync() override;

    // Opens the file through the player's API file manager (the parent
    // folder made first when writing; at the end when appending). False
    // when the manager refuses, with its reason in its last error.
    bool openFile(const ZinthFileString& path);

    uint32_t bytesAvailable() override;
    // EOFError 2030 when fewer bytes are available (nothing consumed).
    void readRaw(void* buffer, uint32_t count) override;
    void writeRaw(const void* data, uint32_t count) override;
    void setPosition(uint64_t position) override;
    uint64_t getPosition() override { return m_position; }
    void truncate() override;
    // The file goes; the stream stays closed.
    void close() override;

    // Platform reads so far (the buffer's effect is observable).
    uint64_t platformReads() const { return m_platformReads; }

private:
    // Copies up to count bytes from the buffer (refilled from the file
    // first when empty) or, for more than a buffer when it is empty,
    // straight from the file. False when the file read fails.
    bool fillRead(uint8_t* out, uint32_t count, uint32_t* delivered);
    bool readFile(void* out, uint32_t count, uint32_t* delivered);
    void notBuilt(const char* operation);

    IZinthFileReadWriteTemp* m_file = nullptr;
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint8_t* m_buffer;
    uint32_t m_bufferIndex = 0;
    uint32_t m_bufferEnd = 0;
    bool m_dirty = false;
    bool m_flushPending = false;
    uint64_t m_platformReads = 0;
};

}  // namespace tolvane
