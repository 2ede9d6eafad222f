/*
 * Carries a player's URL streams over blocking sockets to this machine. start records the request
 * and accepts the URL or not; the first poll that is not held then runs the whole exchange and
 * fills in the stream's status, success flag and bytes. Both go through splitLoopbackUrl, so a URL
 * refused at start could not connect later either.
 */
#include "tests/support/coreplayer/LoopbackStreamTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kLoopbackPrefix[] = "http://127.0.0.1:";

// The port and the path of a loopback URL; false for any other URL.
bool splitLoopbackUrl(const std::string& url, int& port, std::string& path)
{
    if (url.rfind(kLoopbackPrefix, 0) != 0)
        return false;
    const size_t portStart = sizeof(kLoopbackPrefix) - 1;
    const size_t slash = url.find('/', portStart);
    const std::string digits = url.substr(portStart, slash == std::string::npos ? std::string::npos : slash - portStart);
    // At most five digits keeps atoi within int; 99999 still passes here and is refused by the
    // range check below.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 5)
        return false;
    port = std::atoi(digits.c_str());
    path = slash == std::string::npos ? "/" : url.substr(slash);
    return port > 0 && port < 65536;
}

bool sendEverything(int fd, const std::string& bytes)
{
    size_t sent = 0;
    // send may take part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of a SIGPIPE that would end the process.
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

LoopbackExchange exchangeOnLoopback(const std::string& url, const std::string& method, const std::string& headers,
                                    const std::string& body, const std::string& userAgent)
{
    LoopbackExchange result;
    int port = 0;
    std::string path;
    if (!splitLoopbackUrl(url, port, path))
        return result;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return result;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return result;
    }
    std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!userAgent.empty())
        request += "User-Agent: " + userAgent + "\r\n";
    request += headers;
    if (!headers.empty() && headers.back() != '\n')
        request += "\r\n";
    // A POST with an empty body still states its length, as 0.
    if (method == "POST" || !body.empty())
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    std::string answer;
    if (sendEverything(fd, request)) {
        // The server closes the connection after its answer.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < limit) {
            pollfd wait{fd, POLLIN, 0};
            // A timeout or a poll error goes round again, so the ten second limit ends the wait;
            // what arrived by then is still parsed.
            if (::poll(&wait, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    // In "HTTP/1.0 404 Not Found" the first space is at index 8, and atoi reads 404 from index 9
    // up to the next space.
    const size_t space = answer.find(' ');
    const size_t headEnd = answer.find("\r\n\r\n");
    if (answer.rfind("HTTP/", 0) != 0 || space == std::string::npos || headEnd == std::string::npos)
        return result;
    result.status = std::atoi(answer.c_str() + space + 1);
    result.body = answer.substr(headEnd + 4);
    return result;
}

bool LoopbackStreamTransport::start(coreplayer::PlayerURLStream& stream)
{
    int port = 0;
    std::string path;
    const std::string url = stream.urlText();
    started.push_back(stream.methodText() + " " + url);
    return splitLoopbackUrl(url, port, path);
}

bool LoopbackStreamTransport::poll(coreplayer::PlayerURLStream& stream)
{
    if (hold)
        return false;
    const LoopbackExchange exchange =
        exchangeOnLoopback(stream.urlText(), stream.methodText(), stream.sentHeaderLines(), stream.bodyText(),
                           stream.userAgentText());
    stream.m_httpStatus = static_cast<uint32_t>(exchange.status);
    // A failed exchange has status 0: the stream finishes without success, and poll still returns
    // true so that it does not stay open.
    stream.success = exchange.status >= 200 && exchange.status < 300;
    stream.received.assign(exchange.body.begin(), exchange.body.end());
    return true;
}

void LoopbackStreamTransport::cancel(coreplayer::PlayerURLStream&)
{
    ++cancelled;
}
