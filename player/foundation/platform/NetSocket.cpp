/*
 * Drives a socket's state changes and its output queue. Bytes may be queued while a connection is
 * being made, but they leave only through flushSendQueue once the state is connected.
 */
#include "player/foundation/platform/NetSocket.h"

#include <algorithm>
#include <cstring>

NetSocket::NetSocket(CorePlayerServices* player)
    : NetworkASync(player)
{
}

NetSocket::~NetSocket() = default;

void NetSocket::setState(int state, bool quiet)
{
    const int previous = m_state;
    if (state == previous)
        return;
    // Stored before the callbacks run, so a nested setState to the same state, for example from
    // close, returns at once.
    m_state = state;
    switch (state) {
    case kStateConnected:
        onConnect(kConnectSucceeded, quiet);
        return;
    case kStateClosed:
        if (previous == kStateConnected) {
            if (!quiet)
                onClose();
        } else {
            onConnect(kConnectFailed, quiet);
        }
        close();
        setClosed(true);
        shutdown();
        return;
    default:
        return;
    }
}

void NetSocket::flushSendQueue()
{
    while (m_state == kStateConnected && !m_output.empty()) {
        std::vector<uint8_t>& chunk = m_output.front();
        const size_t left = chunk.size() - m_sentOfFirst;
        // The length is capped because write takes an int. If 4 bytes of a 10-byte chunk go out,
        // m_sentOfFirst becomes 4 and the next flush offers the remaining 6.
        const int written = write(chunk.data() + m_sentOfFirst, static_cast<int>(std::min<size_t>(left, INT32_MAX)));
        if (written <= 0)
            return;
        m_queuedBytes -= static_cast<size_t>(written);
        if (static_cast<size_t>(written) < left) {
            m_sentOfFirst += static_cast<size_t>(written);
            return;
        }
        m_output.pop_front();
        m_sentOfFirst = 0;
    }
}

// Copies the bytes and, unlike appendBytes, accepts them in the closed state too.
void NetSocket::queueOutput(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return;
    m_output.emplace_back(data, data + length);
    m_queuedBytes += length;
}

void NetSocket::appendBytes(const uint8_t* data, size_t length)
{
    if (m_state != kStateClosed)
        queueOutput(data, length);
}

void NetSocket::appendText(const char* text)
{
    if (text)
        appendBytes(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}
