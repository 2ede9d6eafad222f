/*
 * Plays a queue of scripted steps as an HTTP stream. The script methods append steps; play() takes
 * one, updates the state and returns its event, and deliver() decides whether the client hears of
 * it. After open(), each loop task plays one step and queues the next, while in blocking mode
 * openAndWait(), hasBytesAvailable() and read() call play() directly and deliver no events. Write
 * the script before open(): the chain of tasks ends when the queue is empty, and steps added later
 * do not restart it.
 */
#include "tests/support/net/FakeHttpStream.h"

#include "host/runloop/RunLoop.h"

#include <algorithm>
#include <cstring>

using host::StreamError;
namespace StreamEvent = host::StreamEvent;
using host::StreamStatus;

FakeHttpStream::FakeHttpStream(host::HttpRequest request, host::HttpStreamOptions options)
    : m_request(std::move(request)), m_options(std::move(options))
{
}

// Loop tasks check this flag before they touch the stream. A running task also holds a strong
// reference to it, so it can still read false after its own callback has destroyed the stream.
FakeHttpStream::~FakeHttpStream()
{
    *m_alive = false;
}

void FakeHttpStream::adopt(host::HttpRequest request, host::HttpStreamOptions options)
{
    m_request = std::move(request);
    m_options = std::move(options);
}

FakeHttpStream& FakeHttpStream::connects()
{
    m_steps.push_back({Step::Kind::kConnect, {}, {}, 0, StreamError::kNone});
    return *this;
}

FakeHttpStream& FakeHttpStream::respondsWith(host::HttpResponseHead head)
{
    m_steps.push_back({Step::Kind::kHead, std::move(head), {}, 0, StreamError::kNone});
    return *this;
}

FakeHttpStream& FakeHttpStream::respondsWith(int status, host::HttpHeaderList fields)
{
    host::HttpResponseHead head;
    head.status = status;
    head.version = "HTTP/1.1";
    head.fields = std::move(fields);
    return respondsWith(std::move(head));
}

FakeHttpStream& FakeHttpStream::sends(std::string bytes)
{
    m_steps.push_back({Step::Kind::kBytes, {}, std::move(bytes), 0, StreamError::kNone});
    return *this;
}

FakeHttpStream& FakeHttpStream::wrote(int64_t bytesWritten)
{
    m_steps.push_back({Step::Kind::kWrote, {}, {}, bytesWritten, StreamError::kNone});
    return *this;
}

FakeHttpStream& FakeHttpStream::ends()
{
    m_steps.push_back({Step::Kind::kEnd, {}, {}, 0, StreamError::kNone});
    return *this;
}

FakeHttpStream& FakeHttpStream::fails(StreamError error)
{
    m_steps.push_back({Step::Kind::kFail, {}, {}, 0, error});
    return *this;
}

void FakeHttpStream::setClient(unsigned events, Client client)
{
    m_events = events;
    // Held by shared pointer so that deliver() can keep the callable alive while it runs.
    m_client = client ? std::make_shared<Client>(std::move(client)) : nullptr;
}

unsigned FakeHttpStream::play()
{
    // Steps scripted after an end or a failure are not played, and stepsLeft() goes on counting
    // them.
    if (m_steps.empty() || m_done)
        return StreamEvent::kNone;
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    switch (step.kind) {
    case Step::Kind::kConnect:
        m_connected = true;
        return StreamEvent::kOpenCompleted;
    case Step::Kind::kHead:
        m_head = std::move(step.head);
        m_hasHead = true;
        return StreamEvent::kNone;
    case Step::Kind::kBytes:
        m_buffer += step.bytes;
        return step.bytes.empty() ? StreamEvent::kNone : StreamEvent::kHasBytesAvailable;
    case Step::Kind::kWrote:
        m_bytesWritten = step.count;
        return StreamEvent::kNone;
    case Step::Kind::kEnd:
        m_done = true;
        return StreamEvent::kEndEncountered;
    case Step::Kind::kFail:
        m_done = true;
        m_error = step.error;
        return StreamEvent::kErrorOccurred;
    }
    return StreamEvent::kNone;
}

void FakeHttpStream::deliver(unsigned event)
{
    if (event == StreamEvent::kNone || m_closed)
        return;
    // An end that arrives while bytes are unread is dropped here without being marked as told;
    // read() queues it again once the buffer is empty.
    if (event == StreamEvent::kEndEncountered || event == StreamEvent::kErrorOccurred) {
        // The end is told once every byte has been read.
        if (m_endTold || buffered() > 0)
            return;
        m_endTold = true;
    }
    // Tested after the end has been marked, so an end the client did not subscribe to still counts
    // as told.
    if (!(m_events & event) || !m_client)
        return;
    // The callback may call close() or setClient(), which release m_client; this copy keeps the
    // running callable alive.
    const std::shared_ptr<Client> client = m_client;
    (*client)(*this, event);
}

void FakeHttpStream::scheduleNextStep()
{
    if (m_steps.empty() || m_closed || !m_loop)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_loop->performLater([this, alive] {
        const std::shared_ptr<bool> living = alive.lock();
        if (!living || !*living || m_closed)
            return;
        deliver(play());
        // The callback may have destroyed the stream, so the flag is read through the local
        // pointer before any member is used.
        if (*living)
            scheduleNextStep();
    });
}

bool FakeHttpStream::open(host::RunLoop& loop)
{
    // A stream opens once, in one mode; a second call of either kind returns false, even after
    // close().
    if (m_mode != Mode::kNone)
        return false;
    m_mode = Mode::kRunLoop;
    m_loop = &loop;
    scheduleNextStep();
    return true;
}

bool FakeHttpStream::openAndWait()
{
    if (m_mode != Mode::kNone)
        return false;
    m_mode = Mode::kBlocking;
    // Steps before the connect step take effect on the way, so bytes scripted there are buffered.
    // A script that ends, fails or runs out first gives false.
    while (!m_connected && !m_done && !m_steps.empty())
        play();
    return m_connected;
}

StreamStatus FakeHttpStream::status()
{
    if (m_closed)
        return StreamStatus::kClosed;
    if (m_mode == Mode::kNone)
        return StreamStatus::kNotOpen;
    // End and error show only after the buffer has been drained, in step with deliver(). Until
    // then error() may already name the failure while the status is still open.
    if (m_done && buffered() == 0)
        return m_error == StreamError::kNone ? StreamStatus::kAtEnd : StreamStatus::kError;
    return m_connected ? StreamStatus::kOpen : StreamStatus::kOpening;
}

bool FakeHttpStream::hasBytesAvailable()
{
    // Blocking mode plays the script forward until bytes or the end turn up; run-loop mode only
    // looks at what has arrived.
    if (m_mode == Mode::kBlocking) {
        while (buffered() == 0 && !m_done && !m_steps.empty())
            play();
    }
    return !m_closed && buffered() > 0;
}

int64_t FakeHttpStream::read(void* out, size_t size)
{
    ++m_readCalls;
    if (m_closed || m_mode == Mode::kNone)
        return -1;
    if (m_mode == Mode::kBlocking) {
        while (buffered() == 0 && !m_done && !m_steps.empty())
            play();
        if (buffered() == 0 && !m_done)
            return -1;  // the script ran out: a real stream would wait for ever
    }
    // In run-loop mode 0 means either that nothing has arrived yet or that the stream ended
    // normally; status() tells them apart. After a failure the result is -1, but a read with room
    // first gets the bytes still buffered.
    if (buffered() == 0 || size == 0)
        return m_done && m_error != StreamError::kNone ? -1 : 0;
    const size_t count = std::min(size, buffered());
    std::memcpy(out, m_buffer.data() + m_readAt, count);
    m_readAt += count;
    // Partial reads only move m_readAt; the storage is reset when everything has been read. After
    // "abc", a read of 2 leaves one byte and the next read clears the buffer.
    if (m_readAt == m_buffer.size()) {
        m_buffer.clear();
        m_readAt = 0;
        // This is the end that deliver() held back. It goes through the loop so that the client is
        // not called again from inside its own read().
        if (m_done && !m_endTold && m_mode == Mode::kRunLoop && m_loop) {
            std::weak_ptr<bool> alive = m_alive;
            m_loop->performLater([this, alive] {
                const std::shared_ptr<bool> living = alive.lock();
                if (living && *living)
                    deliver(m_error == StreamError::kNone ? StreamEvent::kEndEncountered
                                                          : StreamEvent::kErrorOccurred);
            });
        }
    }
    return static_cast<int64_t>(count);
}

std::string FakeHttpStream::errorText() const
{
    return m_error == StreamError::kNone ? std::string() : host::streamErrorName(m_error);
}

// Pending loop tasks see the flag and do nothing, and unread bytes can no longer be read.
void FakeHttpStream::close()
{
    m_closed = true;
    m_client.reset();
}

// The deque holds pointers, so the returned reference survives further prepare() calls and the
// hand-over, until the stream's owner destroys it.
FakeHttpStream& FakeHttpStreamFactory::prepare()
{
    m_state->prepared.push_back(std::make_unique<FakeHttpStream>());
    return *m_state->prepared.back();
}

host::HttpStreamFactory FakeHttpStreamFactory::factory()
{
    // The returned function shares the state, so it can outlive this object and also sees streams
    // prepared after it was made.
    std::shared_ptr<State> state = m_state;
    return [state](host::HttpRequest request, host::HttpStreamOptions options) -> std::unique_ptr<host::HttpStream> {
        state->requests.push_back(request);
        state->options.push_back(options);
        std::unique_ptr<FakeHttpStream> stream;
        if (!state->prepared.empty()) {
            stream = std::move(state->prepared.front());
            state->prepared.pop_front();
        } else {
            stream = std::make_unique<FakeHttpStream>();
            // With this single step openAndWait() returns false, and a run-loop client that
            // subscribed to errors gets one.
            stream->fails(host::StreamError::kCannotConnect);
        }
        stream->adopt(std::move(request), std::move(options));
        // A raw pointer is recorded before ownership passes to the caller; it dangles once the
        // caller drops the stream.
        state->handedOut.push_back(stream.get());
        return stream;
    };
}
