#include "player/core/loading/PlatformStreamTransport.h"

namespace coreplayer {

bool PlatformStreamTransport::start(PlayerURLStream& stream)
{
    // The roads the start took show in the process's counts; the player's
    // streams start on its one thread, so the difference is this start's.
    PlatformURLStream::OpenCounts& counts = PlatformURLStream::openCounts();
    const int64_t embedded = counts.embeddedMovies.load();
    const int64_t files = counts.localFiles.load();
    const int64_t connections = counts.connections.load();
    const bool started = stream.startTransfer();
    m_embeddedServed += counts.embeddedMovies.load() - embedded;
    m_filesServed += counts.localFiles.load() - files;
    m_connectionsStarted += counts.connections.load() - connections;
    return started;
}

void PlatformStreamTransport::cancel(PlayerURLStream& stream)
{
    ++m_cancelled;
    stream.abortTransfer();
}

}  // namespace coreplayer
