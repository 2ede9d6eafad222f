/*
 * Serves the application's own URLs at once and passes other transfers to the next transport.
 * start does all the work, leaving bytes and status in the stream, and records the stream in
 * m_own. The first poll then reports it finished and forgets it, while cancel forgets it early.
 */
#include "shell/ios/runtime/AppUrlTransport.h"

#include "shell/ios/CTPlayer.h"
#include "shell/ios/runtime/ApplicationPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

bool readBoundedFile(const std::string& path, size_t limit, std::vector<uint8_t>& out)
{
    out.clear();
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer; such a file is then
    // refused as not regular. The checks use the descriptor, so they concern the very file that is
    // read.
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
            // Tested before the chunk is added, so out does not grow past limit even if the file
            // does.
            if (out.size() + static_cast<size_t>(n) > limit) {
                ok = false;
                break;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    }
    ::close(fd);
    // A failed read leaves no partial bytes behind.
    if (!ok)
        out.clear();
    return ok;
}

bool AppUrlTransport::isOwn(const coreplayer::PlayerURLStream& stream) const
{
    return m_own.count(&stream) != 0;
}

bool AppUrlTransport::start(coreplayer::PlayerURLStream& stream)
{
    const AppScheme scheme = appSchemeOf(stream.url, false);
    if (scheme == AppScheme::None)
        return m_next && m_next->start(stream);
    // The set keeps bare addresses, so poll or cancel has to remove each one before another stream
    // can reuse it.
    m_own.insert(&stream);
    stream.received.clear();
    uint32_t size = 0;
    if (const uint8_t* bytes = m_player ? m_player->embeddedRootMovie(stream.url.c_str(), &size) : nullptr) {
        // The movie in place, delivered whole.
        stream.received.assign(bytes, bytes + size);
        stream.httpStatus = 200;
        stream.success = true;
        ++m_embeddedServed;
        return true;
    }
    const std::optional<std::string> path =
        appUrlToPath(stream.url, m_applicationRoot ? m_applicationRoot() : std::string(),
                     m_storageRoot ? m_storageRoot() : std::string());
    if (path && readBoundedFile(*path, kMaxFileBytes, stream.received)) {
        stream.httpStatus = 200;
        stream.success = true;
        ++m_filesServed;
        return true;
    }
    // Refused or missing: the load fails when the queue polls it.
    stream.httpStatus = 404;
    stream.success = false;
    // True even for the 404: the transfer counts as started, and poll ends it with success false.
    return true;
}

bool AppUrlTransport::poll(coreplayer::PlayerURLStream& stream)
{
    // A foreign stream with no next transport is reported as finished, so the queue does not wait
    // on it.
    if (!isOwn(stream))
        return !m_next || m_next->poll(stream);
    m_own.erase(&stream);
    return true;
}

void AppUrlTransport::cancel(coreplayer::PlayerURLStream& stream)
{
    if (isOwn(stream))
        m_own.erase(&stream);
    else if (m_next)
        m_next->cancel(stream);
}

}  // namespace runtime
