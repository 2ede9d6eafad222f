// RtmpWireDriver: the transport side of a chunk reader and writer in tests.
//
// Bytes come either from a blocking loopback TCP socket or from bytes the
// test pushes; the read function hands them to the reader in pieces of a
// chosen size (fixed or random in a range), and the write function takes at
// most a chosen room per call, so short reads and short writes happen on
// purpose. Everything written is kept for the test to inspect; with a
// socket it is also sent. The function forms match the reader's read
// function and the writer's write function, without naming either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

class RtmpWireDriver {
public:
    RtmpWireDriver();
    ~RtmpWireDriver();
    RtmpWireDriver(const RtmpWireDriver&) = delete;
    RtmpWireDriver& operator=(const RtmpWireDriver&) = delete;

    // Connects a blocking socket to 127.0.0.1:port; false when it cannot.
    bool connectLoopback(int port, int timeoutMilliseconds = 5000);
    void closeSocket();
    bool connected() const { return m_socket != -1; }

    // Bytes the read function hands out (after the socket's, if any).
    void push(const uint8_t* bytes, size_t count);
    void push(const std::vector<uint8_t>& bytes) { push(bytes.data(), bytes.size()); }

    // Each read hands out at most a piece of min..max bytes (random, seeded);
    // min = max gives fixed pieces.
    void setReadPieces(uint32_t minimum, uint32_t maximum, uint32_t seed = 1);
    // How long an empty buffer waits for the socket before a read answers 0.
    void setReadWait(int milliseconds) { m_readWait = milliseconds; }
    // The bytes one socket receive asks for.
    void setReceiveBlock(uint32_t bytes) { m_receiveBlock = bytes; }
    // Each write accepts at most this many bytes (0 refuses everything).
    void setWriteRoom(uint32_t bytes) { m_writeRoom = bytes; }

    static uint32_t readFunction(void* context, uint8_t* destination, uint32_t count, bool* moreBuffered);
    static uint32_t writeFunction(void* context, const uint8_t* source, uint32_t count);

    // Everything written so far; takeWritten empties it.
    const std::vector<uint8_t>& written() const { return m_written; }
    std::vector<uint8_t> takeWritten();
    // Everything received from the socket so far (a recording of the peer).
    const std::vector<uint8_t>& received() const { return m_received; }
    // Bytes buffered and not yet handed out.
    size_t buffered() const { return m_buffer.size() - m_bufferAt; }
    uint64_t readCalls() const { return m_readCalls; }
    uint64_t writeCalls() const { return m_writeCalls; }
    // True once the socket reported its end or an error.
    bool peerClosed() const { return m_peerClosed; }

private:
    uint32_t read(uint8_t* destination, uint32_t count, bool* moreBuffered);
    uint32_t write(const uint8_t* source, uint32_t count);
    void receiveFromSocket();

    int m_socket = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_bufferAt = 0;
    std::vector<uint8_t> m_written;
    std::vector<uint8_t> m_received;
    uint32_t m_pieceMin = UINT32_MAX;
    uint32_t m_pieceMax = UINT32_MAX;
    std::mt19937 m_random;
    int m_readWait = 0;
    uint32_t m_receiveBlock = 4096;
    uint32_t m_writeRoom = UINT32_MAX;
    uint64_t m_readCalls = 0;
    uint64_t m_writeCalls = 0;
    bool m_peerClosed = false;
};

}  // namespace testsupport
