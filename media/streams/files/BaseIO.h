// Random-access byte sources shared by a filling thread (a download) and a
// reading thread (the stream worker). Every source carries its own
// re-entrant lock; a reader may save its read position when it lets go of
// the lock and have it restored when it takes the lock again, so that the
// writer can move the position freely in between.
#pragma once

#include "player/foundation/text/ZinthFileString.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class CoreFileManager;
class IZinthFileReadOnly;
class IZinthFileReadWriteTemp;

class BaseIO {
public:
    // whence for seek: from the current position, from the start, from the end.
    static constexpr int kFromCurrent = 0;
    static constexpr int kFromStart = 1;
    static constexpr int kFromEnd = 2;

    BaseIO();
    virtual ~BaseIO();
    BaseIO(const BaseIO&) = delete;
    BaseIO& operator=(const BaseIO&) = delete;

    // Enters the lock. With restorePosition: when no position is saved, the
    // current one is saved; otherwise the source seeks back to the saved one.
    virtual void lock(bool restorePosition);
    // With savePosition the current position is saved; then the lock is left.
    virtual void unlock(bool savePosition);
    virtual bool open() = 0;
    virtual bool seek(int64_t offset, int whence, int64_t* newPosition) = 0;
    virtual bool read(void* buffer, int32_t length, int32_t* got) = 0;
    virtual bool write(const void* data, int32_t length) = 0;
    virtual bool tell(int64_t* position) = 0;
    virtual bool getSize(int64_t* size) = 0;
    virtual bool isOpen() = 0;
    virtual int64_t savedPositionValue() { return savedPosition; }

    bool seekTo(int64_t offset, int whence);
    // False when the recursive mutex could not be created (the source then
    // works without locking).
    bool hasLock() const { return lockSection.isValid(); }

protected:
    CriticalSection lockSection;
    int64_t savedPosition = -1;
};

// Bytes in memory, in blocks of 256 KiB allocated as writes reach them
// (4 GiB at most). Reads never touch memory outside the written blocks.
class MemIO final : public BaseIO {
public:
    static constexpr int64_t kChunkBytes = 262144;
    static constexpr int32_t kChunkSlots = 16384;

    MemIO();
    ~MemIO() override;

    bool open() override;
    bool seek(int64_t offset, int whence, int64_t* newPosition) override;
    bool read(void* buffer, int32_t length, int32_t* got) override;
    // Stores the bytes from the position on and ends the data after them.
    // False (nothing stored) when they would reach beyond the capacity.
    bool write(const void* data, int32_t length) override;
    bool tell(int64_t* position) override;
    bool getSize(int64_t* size) override;
    bool isOpen() override { return opened; }

private:
    uint8_t* chunks[kChunkSlots] = {};
    int64_t size = 0;
    int64_t position = 0;
    bool opened = false;
};

// A source over a file of the player's file manager. Every call holds the
// source's lock; a source whose file is not open answers as an empty one.
class FileBackedIO : public BaseIO {
public:
    ~FileBackedIO() override;

    // Opens the file once; later calls answer whether it is open.
    bool open() final;
    bool seek(int64_t offset, int whence, int64_t* newPosition) final;
    bool read(void* buffer, int32_t length, int32_t* got) final;
    bool tell(int64_t* position) final;
    bool getSize(int64_t* size) final;
    bool isOpen() final { return file != nullptr; }

protected:
    // Called under the lock when the source opens; null when it cannot.
    virtual IZinthFileReadOnly* openFile() = 0;

    IZinthFileReadOnly* file = nullptr;
};

// A local file opened for reading through the file manager.
class ReadFileIO final : public FileBackedIO {
public:
    ReadFileIO(const ZinthFileString& path, CoreFileManager* opener);

    bool write(const void* data, int32_t length) override;

private:
    IZinthFileReadOnly* openFile() override;

    ZinthFileString path;
    CoreFileManager* opener;
};

// A download kept in a temporary file of the player's file manager; the
// file is removed when the source closes it.
class TempFileIO final : public FileBackedIO {
public:
    // fileManager: the file manager of the player the download belongs to.
    explicit TempFileIO(CoreFileManager* fileManager);

    bool write(const void* data, int32_t length) override;

private:
    IZinthFileReadOnly* openFile() override;

    // The same object as `file` once open, with its writing half.
    IZinthFileReadWriteTemp* tempFile = nullptr;
    CoreFileManager* fileManager;
};
