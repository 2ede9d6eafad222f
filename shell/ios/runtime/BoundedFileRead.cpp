#include "shell/ios/runtime/BoundedFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

bool readBoundedFile(const std::string& path, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= limit;
    if (ok) {
        // A file that grows meanwhile is read to the limit and refused past it.
        out.reserve(static_cast<size_t>(info.st_size));
        uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (out.size() + static_cast<size_t>(n) > limit) {
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    if (!ok)
        out.clear();
    return ok;
}

}  // namespace runtime
