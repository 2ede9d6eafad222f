// A file object over a POSIX file descriptor: the file objects that the
// platform file manager hands out for reading and for appending.
#pragma once

#include "player/foundation/platform/CoreFileManager.h"

class PosixFile final : public ZinthFileBase {
public:
    // Opens the path: for reading, or for appending (replacing the file when
    // replace is set; created when missing). Null when it cannot be opened.
    static PosixFile* openRead(CoreFileManager* manager, const ZinthFileString& path);
    static PosixFile* openAppend(CoreFileManager* manager, const ZinthFileString& path, bool replace);
    ~PosixFile() override;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    bool getPosition(int64_t* position) override;
    bool getSize(int64_t* size) override;
    bool seek(int64_t offset, int origin, int64_t* newPosition) override;
    bool read(void* buffer, int32_t count, int32_t* countRead) override;
    const ZinthFileString& getPath() const override { return m_path; }
    bool isModified() const override { return false; }
    bool truncateAtPosition() override;
    bool writeBytes(const void* data, int32_t count) override;
    bool appendBytes(const void* data, int32_t count) override;

private:
    PosixFile(CoreFileManager* manager, const ZinthFileString& path, int fd) : ZinthFileBase(manager), m_path(path), m_fd(fd) {}
    bool writeAll(const void* data, int32_t count);

    ZinthFileString m_path;
    int m_fd;
};
