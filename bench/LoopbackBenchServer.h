// An HTTP server for network benchmarks: a process of its own on a loopback
// port, forked on first use (before the benchmark starts threads of its
// own) and killed at exit. It reads each request's head and the body its
// Content-Length announces and throws the body away (so its memory and its
// work never count for either side), answers a POST with "ok" and any other
// request with the given answer, and closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace benchsupport {

inline void serveOneBenchRequest(int fd, const std::string& getAnswer)
{
    std::string head;
    char buffer[65536];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t headEnd = head.find("\r\n\r\n") + 4;
    size_t length = 0;
    for (const char* name : {"Content-Length: ", "content-length: "}) {
        const size_t at = head.find(name);
        if (at != std::string::npos && at < headEnd)
            length = std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    size_t have = head.size() - headEnd;
    while (have < length) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        have += static_cast<size_t>(n);
    }
    static const std::string postAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    const std::string& answer = head.compare(0, 4, "POST") == 0 ? postAnswer : getAnswer;
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// The port of the server process, started on the first call (later calls
// answer the same port; the answer given then is the one it keeps).
inline int loopbackBenchServerPort(const char* program, const std::string& getAnswer = std::string())
{
    static const int port = [&] {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 128) != 0
            || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "%s: no loopback listener\n", program);
            std::exit(1);
        }
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;) {
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd == -1)
                    continue;
                serveOneBenchRequest(fd, getAnswer);
                close(fd);
            }
        }
        close(listener);
        static pid_t server = child;
        std::atexit([] { kill(server, SIGKILL); });
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return port;
}

}  // namespace benchsupport
