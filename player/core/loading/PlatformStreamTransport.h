// The platform's transport of the core player's URL streams: every queued
// stream is performed by its own platform transfer (PlatformURLStream): the
// application's movie from the executable, local files inline or on a
// reader thread, HTTP over the host's streams. The transfer reports to the
// player's stream hooks, which complete the stream's load; the queue then
// finds it closed and drops it.
//
// The transport counts what its starts opened, by road, for the shell and
// its tests.
#pragma once

#include "player/core/loading/CorePlayerUrlQueue.h"

#include <cstdint>

namespace coreplayer {

class PlatformStreamTransport final : public PlayerStreamTransport {
public:
    // Starts the stream's transfer (startTransfer); false when it could not
    // start (its load has been told of the failure already).
    bool start(PlayerURLStream& stream) override;
    // The transfer reports its own end: a stream still open is still
    // running.
    bool poll(PlayerURLStream& stream) override { return stream.completed(); }
    // Stops the stream's transfer.
    void cancel(PlayerURLStream& stream) override;

    // Transfers served from the embedded movie, local files opened, HTTP
    // connections started, and transfers cancelled.
    int64_t embeddedServed() const { return m_embeddedServed; }
    int64_t filesServed() const { return m_filesServed; }
    int64_t connectionsStarted() const { return m_connectionsStarted; }
    int64_t cancelled() const { return m_cancelled; }

private:
    int64_t m_embeddedServed = 0;
    int64_t m_filesServed = 0;
    int64_t m_connectionsStarted = 0;
    int64_t m_cancelled = 0;
};

}  // namespace coreplayer
