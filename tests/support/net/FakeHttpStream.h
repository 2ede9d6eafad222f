// A scripted host::HttpStream for tests of code that drives HTTP streams:
// it plays back what a test wrote, including what the real transport never
// shows (an interim 100 head, a status line split across body chunks).
//
// The script is a list of steps. In run-loop mode each step happens on its
// own turn of the loop, with the event the real stream would give (open,
// bytes available, end or error; the end waits until the client has read
// every byte, as on the real stream). In blocking mode the steps happen as
// openAndWait() and read() need them. The stream records what its user did.
#pragma once

#include "host/net/HttpStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FakeHttpStream final : public host::HttpStream {
public:
    explicit FakeHttpStream(host::HttpRequest request = {}, host::HttpStreamOptions options = {});
    ~FakeHttpStream() override;

    // The script, in order.
    FakeHttpStream& connects();
    // The head becomes the response head (any status, 1xx included).
    FakeHttpStream& respondsWith(host::HttpResponseHead head);
    FakeHttpStream& respondsWith(int status, host::HttpHeaderList fields = {});
    FakeHttpStream& sends(std::string bytes);
    FakeHttpStream& wrote(int64_t bytesWritten);
    FakeHttpStream& ends();
    FakeHttpStream& fails(host::StreamError error = host::StreamError::kTransfer);

    // The request and options the stream stands for (the factory sets them).
    void adopt(host::HttpRequest request, host::HttpStreamOptions options);

    // What the user did.
    bool wasOpened() const { return m_mode != Mode::kNone; }
    bool openedBlocking() const { return m_mode == Mode::kBlocking; }
    bool wasClosed() const { return m_closed; }
    int readCalls() const { return m_readCalls; }
    const host::HttpStreamOptions& options() const { return m_options; }
    // Steps not played yet.
    size_t stepsLeft() const { return m_steps.size(); }

    // host::HttpStream
    const host::HttpRequest& request() const override { return m_request; }
    void setClient(unsigned events, Client client) override;
    bool open(host::RunLoop& loop) override;
    bool openAndWait() override;
    host::StreamStatus status() override;
    bool hasBytesAvailable() override;
    int64_t read(void* buffer, size_t size) override;
    const host::HttpResponseHead* responseHead() const override { return m_hasHead ? &m_head : nullptr; }
    int64_t bytesWritten() const override { return m_bytesWritten; }
    host::StreamError error() const override { return m_error; }
    std::string errorText() const override;
    void close() override;

private:
    enum class Mode { kNone, kRunLoop, kBlocking };
    struct Step {
        enum class Kind { kConnect, kHead, kBytes, kWrote, kEnd, kFail } kind;
        host::HttpResponseHead head;
        std::string bytes;
        int64_t count = 0;
        host::StreamError error = host::StreamError::kNone;
    };

    // Plays one step; answers the event it gives (0 for none).
    unsigned play();
    void scheduleNextStep();
    void deliver(unsigned event);
    size_t buffered() const { return m_buffer.size() - m_readAt; }

    host::HttpRequest m_request;
    host::HttpStreamOptions m_options;
    std::deque<Step> m_steps;
    Mode m_mode = Mode::kNone;
    host::RunLoop* m_loop = nullptr;
    unsigned m_events = 0;
    std::shared_ptr<Client> m_client;
    bool m_connected = false;
    bool m_done = false;
    bool m_endTold = false;
    bool m_closed = false;
    int m_readCalls = 0;
    bool m_hasHead = false;
    host::HttpResponseHead m_head;
    std::string m_buffer;
    size_t m_readAt = 0;
    int64_t m_bytesWritten = 0;
    host::StreamError m_error = host::StreamError::kNone;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Hands scripted streams to code that takes a host::HttpStreamFactory: each
// request the code makes gets the next prepared stream (an unscripted one,
// which fails at once, when none is left), and is recorded.
class FakeHttpStreamFactory {
public:
    // The next stream to hand out; script it before the code asks.
    FakeHttpStream& prepare();
    host::HttpStreamFactory factory();

    const std::vector<host::HttpRequest>& requests() const { return m_state->requests; }
    const std::vector<host::HttpStreamOptions>& options() const { return m_state->options; }
    // Streams handed out so far (valid while their owner keeps them).
    const std::vector<FakeHttpStream*>& handedOut() const { return m_state->handedOut; }

private:
    struct State {
        std::deque<std::unique_ptr<FakeHttpStream>> prepared;
        std::vector<host::HttpRequest> requests;
        std::vector<host::HttpStreamOptions> options;
        std::vector<FakeHttpStream*> handedOut;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
