// The one file object of the platform file manager: a POSIX descriptor with
// a logical position of its own. Reads and writes move the descriptor only
// when its known offset (handlePosition) differs from the logical position
// or the last operation failed, and a read is one read call. Failures keep a
// player error id in getLastError (errno mapped; 3004 for a write that ran
// out of space, 2038 otherwise).
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

class FILEWrapper final : public ZinthFileBase {
public:
    // Takes over the open descriptor; measures the file by seeking to its
    // end. A failed measurement leaves the object usable with lastError 2038.
    FILEWrapper(CoreFileManager* manager, int descriptor, const ZinthFileString& path);
    // Closes the descriptor; removes the file when asked to.
    ~FILEWrapper() override;
    FILEWrapper(const FILEWrapper&) = delete;
    FILEWrapper& operator=(const FILEWrapper&) = delete;

    bool getPosition(int64_t* position) override;
    bool getSize(int64_t* size) override;
    bool seek(int64_t offset, int origin, int64_t* newPosition) override;
    bool read(void* buffer, int32_t count, int32_t* countRead) override;
    const ZinthFileString& getPath() const override { return m_path; }
    int32_t getLastError() const override { return m_lastError; }
    bool truncateAtPosition() override;
    bool writeAtPosition(const void* data, int32_t count) override;
    bool appendAtEnd(const void* data, int32_t count) override;

    void setDeleteOnClose(bool deleteOnClose) { m_deleteOnClose = deleteOnClose; }
    bool deleteOnClose() const { return m_deleteOnClose; }
    // Synchronises the file with its storage.
    bool flush();

    uint64_t handlePosition() const { return m_handlePosition; }
    int descriptor() const { return m_handle; }

private:
    // Moves the descriptor to the offset; false with lastError set.
    bool seekHandle(uint64_t offset);
    // Moves the descriptor to the file's end: size and handlePosition take
    // the offset.
    bool measureEnd();

    int m_handle;
    ZinthFileString m_path;
    bool m_deleteOnClose = false;
    uint64_t m_position = 0;
    uint64_t m_handlePosition = 0;
    uint64_t m_size = 0;
    int32_t m_lastError = 0;
};
