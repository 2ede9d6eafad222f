// Drives host HTTP streams to their end for the tests of this folder: in
// run-loop mode on the calling thread's loop, reading every offered byte,
// and in blocking mode with pull reads. The events are written as words so
// that a failure shows their order ("open bytes end").
#pragma once

#include "host/net/HttpStream.h"
#include "host/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct DrivenStream {
    std::vector<unsigned> events;
    std::string body;
    host::StreamStatus status = host::StreamStatus::kNotOpen;
    bool opened = false;
    bool ended = false;

    // "open bytes end": a run of bytes events is written once (how the
    // transport cuts the body is not for tests to know).
    std::string eventWords() const {
        std::string words;
        for (size_t i = 0; i < events.size(); ++i) {
            const unsigned event = events[i];
            if (event == host::StreamEvent::kHasBytesAvailable && i > 0 && events[i - 1] == event)
                continue;
            if (!words.empty())
                words += ' ';
            switch (event) {
            case host::StreamEvent::kOpenCompleted: words += "open"; break;
            case host::StreamEvent::kHasBytesAvailable: words += "bytes"; break;
            case host::StreamEvent::kErrorOccurred: words += "error"; break;
            case host::StreamEvent::kEndEncountered: words += "end"; break;
            default: words += "?"; break;
            }
        }
        return words;
    }
};

inline constexpr unsigned kClientEvents = host::StreamEvent::kOpenCompleted | host::StreamEvent::kHasBytesAvailable
                                          | host::StreamEvent::kErrorOccurred | host::StreamEvent::kEndEncountered;

// Run-loop mode: opens the stream and runs the loop until the end or error
// event, or until `limit` passes on the host clock.
inline DrivenStream driveOnRunLoop(host::HttpStream& stream,
                                   host::Nanoseconds limit = 20 * host::kNanosecondsPerSecond) {
    DrivenStream driven;
    stream.setClient(kClientEvents, [&driven](host::HttpStream& s, unsigned event) {
        driven.events.push_back(event);
        if (event == host::StreamEvent::kHasBytesAvailable) {
            char buffer[8192];
            int64_t got;
            while ((got = s.read(buffer, sizeof buffer)) > 0)
                driven.body.append(buffer, static_cast<size_t>(got));
        }
        if (event == host::StreamEvent::kEndEncountered || event == host::StreamEvent::kErrorOccurred)
            driven.ended = true;
    });
    host::RunLoop& loop = host::RunLoop::current();
    driven.opened = stream.open(loop);
    if (driven.opened)
        loop.runUntil([&driven] { return driven.ended; }, limit);
    driven.status = stream.status();
    return driven;
}

// Blocking mode: opens, then reads until the end or an error.
inline DrivenStream driveBlocking(host::HttpStream& stream) {
    DrivenStream driven;
    driven.opened = stream.openAndWait();
    char buffer[8192];
    for (;;) {
        const int64_t got = stream.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        driven.body.append(buffer, static_cast<size_t>(got));
    }
    driven.ended = true;
    driven.status = stream.status();
    return driven;
}

// Bytes that differ from position to position, so that a lost or repeated
// piece shows.
inline std::string patternBytes(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}
