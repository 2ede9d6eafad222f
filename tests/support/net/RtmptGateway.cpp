/*
 * Turns each HTTP request into an action on one TCP connection to the RTMP server: open connects
 * it, send forwards the body, send and idle both bring back what the server has sent, and close
 * drops it. One mutex guards the connection, the polling state and the hold flag, and a handler
 * keeps it for the whole request, so requests are handled one after another except while held.
 */
#include "tests/support/net/RtmptGateway.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RtmptGateway::RtmptGateway(int rtmpPort, int pipelining, int collectWaitMs)
    : m_rtmpPort(rtmpPort)
    , m_pipelining(pipelining)
    , m_collectWaitMs(collectWaitMs)
    , m_server(std::make_unique<LoopbackHttpServer>())
{
    // Kept in a member, so port() still answers after stop() has destroyed the server.
    m_port = m_server->port();
    m_server->setHandler([this](const LoopbackHttpServer::Received& request, LoopbackHttpServer::Response* response) {
        return answer(request, response);
    });
}

RtmptGateway::~RtmptGateway()
{
    stop();
}

void RtmptGateway::holdAnswers(bool hold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hold = hold;
    m_released.notify_all();
}

int RtmptGateway::heldAnswers() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held;
}

void RtmptGateway::stop()
{
    // Held handlers are released first, or they could sit out their ten seconds. The server is
    // then destroyed without the lock, because a handler that is still running needs it to finish.
    holdAnswers(false);
    m_server.reset();
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_relay != -1)
        ::close(m_relay);
    m_relay = -1;
}

int RtmptGateway::port() const
{
    return m_port;
}

std::vector<uint8_t> RtmptGateway::pollingBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_pollingBytes;
}

std::vector<std::string> RtmptGateway::paths() const
{
    return m_server ? m_server->requests() : std::vector<std::string>{};
}

std::string RtmptGateway::collect()
{
    std::string bytes;
    if (m_relay == -1)
        return bytes;
    // A short wait lets an answer the request provoked come along.
    for (int wait = m_collectWaitMs;; wait = 0) {
        pollfd fd{m_relay, POLLIN, 0};
        if (::poll(&fd, 1, wait) != 1)
            break;
        char buffer[65536];
        const ssize_t n = ::recv(m_relay, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

bool RtmptGateway::answer(const LoopbackHttpServer::Received& request, LoopbackHttpServer::Response* response)
{
    std::unique_lock<std::mutex> hold(m_lock);
    const std::string& path = request.path;
    auto starts = [&path](const char* prefix) { return path.rfind(prefix, 0) == 0; };
    if ((starts("/send/") || starts("/idle/")) && m_hold) {
        // Counts every answer that was ever held and is not lowered on release. The wait gives up
        // the lock, so other requests and holdAnswers() can get in meanwhile.
        ++m_held;
        m_released.wait_for(hold, std::chrono::seconds(10), [this] { return !m_hold; });
    }
    if (path == "/kcs/ident2") {
        response->body = "127.0.0.1\n";
        return true;
    }
    if (path == "/open/1") {
        // A second open replaces the earlier connection, as there is only one session.
        if (m_relay != -1)
            ::close(m_relay);
        m_relay = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_rtmpPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_relay == -1 || ::connect(m_relay, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            response->status = 503;
            response->body = "no server";
            return true;
        }
        response->body = "gw1\n";
        if (m_pipelining > 0)
            response->headers.push_back("X-RTMPT-Max-Pipelined-Requests: " + std::to_string(m_pipelining));
        // A new session starts from 1, so its first empty answer carries 3.
        m_polling = 1;
        return true;
    }
    if (starts("/send/") && m_relay != -1 && !request.body.empty())
        ::send(m_relay, request.body.data(), request.body.size(), MSG_NOSIGNAL);
    if (starts("/send/") || starts("/idle/")) {
        const std::string bytes = collect();
        // Silence doubles the value and adds one: 1, 3, 7, 15, 31. From 31 on it is 33 and stays
        // there, and any bytes from the server set it back to 1.
        m_polling = bytes.empty() ? static_cast<uint8_t>(m_polling >= 31 ? 33 : m_polling * 2 + 1) : 1;
        m_pollingBytes.push_back(m_polling);
        // The polling byte comes first even when there is nothing to relay, so the body is never
        // empty.
        response->body = std::string(1, static_cast<char>(m_polling)) + bytes;
        return true;
    }
    if (starts("/close/")) {
        if (m_relay != -1)
            ::close(m_relay);
        m_relay = -1;
        response->body = std::string(1, '\x01');
        return true;
    }
    return false;
}
