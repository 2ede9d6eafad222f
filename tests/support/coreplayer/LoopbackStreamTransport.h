// The core player's URL transfers over real sockets to the loopback address:
// each stream's request (method, header lines, body, user agent) goes out as
// HTTP/1.0 to "http://127.0.0.1:port/..." and the whole answer is read back
// when the stream is first polled. A URL that names any other host does not
// start: the tests never leave this machine.
#pragma once

#include "player/core/loading/CorePlayerUrlQueue.h"

#include <string>
#include <vector>

class LoopbackStreamTransport : public coreplayer::PlayerStreamTransport {
public:
    bool start(coreplayer::PlayerURLStream& stream) override;
    // While held, transfers stay open (the test's gate); otherwise the
    // exchange runs to its end.
    bool poll(coreplayer::PlayerURLStream& stream) override;
    void cancel(coreplayer::PlayerURLStream& stream) override;

    bool hold = false;
    // "METHOD url" of every transfer started.
    std::vector<std::string> started;
    int cancelled = 0;
};

// One exchange with a loopback HTTP server: the status (0 when it failed)
// and the body of the answer.
struct LoopbackExchange {
    int status = 0;
    std::string body;
};
LoopbackExchange exchangeOnLoopback(const std::string& url, const std::string& method, const std::string& headers,
                                    const std::string& body, const std::string& userAgent);
