/*
 * Keeps one input buffer, filled by the test's pushes and by socket receives, and a read position
 * in it. A read turns to the socket only when the buffer is empty, then hands out a limited piece;
 * a write records what it accepts and forwards it if a socket is open. The static functions take
 * the driver itself as their context pointer.
 */
#include "tests/support/net/RtmpWireDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

RtmpWireDriver::RtmpWireDriver() : m_random(1) {}

RtmpWireDriver::~RtmpWireDriver()
{
    closeSocket();
}

bool RtmpWireDriver::connectLoopback(int port, int timeoutMilliseconds)
{
    closeSocket();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The server may still be starting: try again until the time is up.
    for (int waited = 0;; waited += 20) {
        // The count adds up the sleeps, not the clock: a timeout of 100 gives six attempts with
        // five 20 ms sleeps between them.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            break;
        if (waited >= timeoutMilliseconds) {
            ::close(fd);
            return false;
        }
        ::usleep(20 * 1000);
    }
    // Turns off Nagle's algorithm, so small writes are not delayed to be merged.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_socket = fd;
    m_peerClosed = false;
    return true;
}

void RtmpWireDriver::closeSocket()
{
    if (m_socket != -1)
        ::close(m_socket);
    m_socket = -1;
}

void RtmpWireDriver::push(const uint8_t* bytes, size_t count)
{
    // Storage is reclaimed only when everything has been handed out; until then the consumed bytes
    // stay in front of m_bufferAt.
    if (m_bufferAt > 0 && m_bufferAt == m_buffer.size()) {
        m_buffer.clear();
        m_bufferAt = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
}

void RtmpWireDriver::setReadPieces(uint32_t minimum, uint32_t maximum, uint32_t seed)
{
    // A piece is at least one byte and the maximum never falls below the minimum, so 0 and 0 give
    // one-byte pieces.
    m_pieceMin = std::max<uint32_t>(1, minimum);
    m_pieceMax = std::max(m_pieceMin, maximum);
    m_random.seed(seed);
}

std::vector<uint8_t> RtmpWireDriver::takeWritten()
{
    std::vector<uint8_t> out;
    out.swap(m_written);
    return out;
}

void RtmpWireDriver::receiveFromSocket()
{
    if (m_socket == -1 || m_peerClosed)
        return;
    pollfd entry{m_socket, POLLIN, 0};
    // With the default wait of 0 this only checks for data at hand. Nothing arriving in time is
    // not an end of the stream.
    if (::poll(&entry, 1, m_readWait) <= 0)
        return;
    std::vector<uint8_t> block(m_receiveBlock);
    const ssize_t got = ::recv(m_socket, block.data(), block.size(), 0);
    if (got <= 0) {
        // A receive of 0 means the peer ended its side; an interrupted or would-block receive
        // leaves the connection open for the next read.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            m_peerClosed = true;
        return;
    }
    m_received.insert(m_received.end(), block.begin(), block.begin() + got);
    push(block.data(), static_cast<size_t>(got));
}

uint32_t RtmpWireDriver::read(uint8_t* destination, uint32_t count, bool* moreBuffered)
{
    ++m_readCalls;
    if (buffered() == 0)
        receiveFromSocket();
    uint32_t piece = m_pieceMax;
    if (m_pieceMin != m_pieceMax)
        piece = std::uniform_int_distribution<uint32_t>(m_pieceMin, m_pieceMax)(m_random);
    // With 10 bytes asked for, pieces of 4 and 3 buffered, 3 are handed out and the next read goes
    // to the socket.
    const auto n = static_cast<uint32_t>(std::min<size_t>({count, piece, buffered()}));
    if (n > 0)
        std::memcpy(destination, m_buffer.data() + m_bufferAt, n);
    m_bufferAt += n;
    if (moreBuffered)
        *moreBuffered = buffered() > 0;
    return n;
}

uint32_t RtmpWireDriver::write(const uint8_t* source, uint32_t count)
{
    ++m_writeCalls;
    // The caller is told this count whatever the socket takes below, and must offer the rest
    // again.
    const uint32_t n = std::min(count, m_writeRoom);
    m_written.insert(m_written.end(), source, source + n);
    size_t sent = 0;
    while (m_socket != -1 && sent < n) {
        const ssize_t put = ::send(m_socket, source + sent, n - sent, MSG_NOSIGNAL);
        if (put <= 0) {
            if (put < 0 && errno == EINTR)
                continue;
            m_peerClosed = true;
            break;
        }
        sent += static_cast<size_t>(put);
    }
    return n;
}

uint32_t RtmpWireDriver::readFunction(void* context, uint8_t* destination, uint32_t count, bool* moreBuffered)
{
    return static_cast<RtmpWireDriver*>(context)->read(destination, count, moreBuffered);
}

uint32_t RtmpWireDriver::writeFunction(void* context, const uint8_t* source, uint32_t count)
{
    return static_cast<RtmpWireDriver*>(context)->write(source, count);
}

}  // namespace testsupport
