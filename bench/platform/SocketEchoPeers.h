// What the socket benchmarks share: the size of the echo
// (ZINTH_BENCH_SOCKET_BYTES, 1 GB when unset), the piece and queue sizes,
// an echo server of the bench for both sides, and socat piping the same
// bytes through it as the peer.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace socketbench {

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kQueueLimit = 1024 * 1024;

inline int64_t echoBytes()
{
    const char* text = std::getenv("ZINTH_BENCH_SOCKET_BYTES");
    const long long value = text ? std::atoll(text) : 0;
    return value > 0 ? value : int64_t{1} << 30;
}

// An echo server for both sides: a thread per connection sends back what
// it receives and, at the client's end of stream, what is still to go
// before it closes (a half-closing peer such as socat gets every byte).
class EchoServer {
public:
    EchoServer()
    {
        m_listener = listenOnLoopback(false, 16, &m_port);
        std::thread([this] {
            for (;;) {
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd == -1)
                    return;
                std::thread([fd] {
                    std::vector<char> buffer(1 << 16);
                    for (;;) {
                        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                        if (n <= 0)
                            break;
                        for (ssize_t sent = 0; sent < n;) {
                            const ssize_t m = send(fd, buffer.data() + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                            if (m <= 0) {
                                close(fd);
                                return;
                            }
                            sent += m;
                        }
                    }
                    close(fd);
                }).detach();
            }
        }).detach();
    }
    int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
};

// socat sends the same bytes from a file descriptor to the echo server and
// the echo to /dev/null, once per iteration of the state.
inline void runSocat(benchmark::State& state, int port)
{
    const int64_t total = echoBytes();
    const std::string command = "head -c " + std::to_string(total)
                                + " /dev/zero | socat -b65536 -t 30 - TCP:127.0.0.1:" + std::to_string(port)
                                + " | wc -c";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("popen failed");
            break;
        }
        long long echoed = 0;
        if (std::fscanf(pipe, "%lld", &echoed) != 1)
            echoed = -1;
        if (pclose(pipe) != 0 || echoed != total) {
            state.SkipWithError("socat is needed (apt install socat), or its echo was short");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

}  // namespace socketbench
