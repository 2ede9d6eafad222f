/*
 * Reads a regular file into a string after checking its size against the caller's bound; the path
 * version opens the file, hands the descriptor on and closes it again on success and failure
 * alike.
 */
#include "host/found/FileBytes.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }
    std::optional<std::string> bytes = readWholeDescriptor(fd, path, maxBytes, error);
    close(fd);
    return bytes;
}

// Reading starts at the descriptor's current offset, so it should stand at the beginning of the
// file.
std::optional<std::string> readWholeDescriptor(int fd, const std::string& name, size_t maxBytes, std::string* error) {
    auto failWith = [&](const std::string& why) -> std::optional<std::string> {
        if (error) {
            *error = name + ": " + why;
        }
        return std::nullopt;
    };
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return failWith("not a regular file");
    }
    // Checked before the buffer is allocated, so the bound also limits memory.
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        return failWith("larger than " + std::to_string(maxBytes) + " bytes");
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // The end came before the size fstat gave, or a read failed; partial contents are not
    // returned.
    if (got != bytes.size()) {
        return failWith("short read");
    }
    return bytes;
}

}  // namespace host
