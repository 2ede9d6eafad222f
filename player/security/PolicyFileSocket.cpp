/*
 * Fetches one socket policy answer and passes the manager either its text or a failure. Connecting
 * sends the request; arriving data fills a growing buffer until a zero byte, a close or an error
 * ends the fetch, and m_finished then makes later callbacks return at once. The socket owns the
 * buffer and detach() frees it, so a result must reach the manager before finishAndGo() runs.
 */
#include "player/security/PolicyFileSocket.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

PolicyFileSocket::PolicyFileSocket(SecurityPlayerServices* player, PolicyFileManager* manager, PolicyFile* file)
    : PlatformSocket(&player->foundation())
    , m_player(player)
    , m_manager(manager)
    , m_file(file)
{
}

PolicyFileSocket::~PolicyFileSocket()
{
    detach();
}

void PolicyFileSocket::abandon()
{
    // With the file cleared, the destructor's detach() does not call socketGone() for it.
    m_file = nullptr;
    m_finished = true;
    Krgc::systemFreeIfSet(m_buffer);
    m_buffer = nullptr;
    close();
    setClosed(true);
    shutdown();
}

void PolicyFileSocket::detach()
{
    Krgc::systemFreeIfSet(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
    // The pointer is cleared before the call, so the destructor's second detach() after
    // finishAndGo() tells the manager nothing.
    if (PolicyFile* file = m_file) {
        m_file = nullptr;
        m_manager->socketGone(file);
    }
}

void PolicyFileSocket::finishAndGo()
{
    m_finished = true;
    detach();
    close();
    setClosed(true);
    shutdown();
}

void PolicyFileSocket::onConnect(int result, bool)
{
    if (!m_file || m_finished)
        return;
    if (result == kConnectSucceeded) {
        m_manager->noteSocketAddress(m_file);
        // The request and its terminating zero byte.
        queueOutput(reinterpret_cast<const uint8_t*>(kPolicyRequest), std::strlen(kPolicyRequest) + 1);
        flushSendQueue();
        return;
    }
    m_finished = true;
    m_manager->onSocketPolicyResult(m_file, false, nullptr);
    finishAndGo();
}

void PolicyFileSocket::fail()
{
    m_failed = true;
    m_finished = true;
    if (m_file)
        m_manager->onSocketPolicyResult(m_file, false, nullptr);
    finishAndGo();
}

void PolicyFileSocket::onData(bool error, const uint8_t* data, int length)
{
    if (m_finished || !m_file)
        return;
    if (error || length < 0) {
        fail();
        return;
    }
    // The buffer keeps room for the zero byte the text may need.
    if (m_length + static_cast<int64_t>(length) + 1 > m_capacity) {
        // The limit weighs the capacity held, not the bytes received, and only when the buffer
        // must grow: with 20000 held, such a chunk of 500 makes 20500 and is refused.
        if (static_cast<int64_t>(m_capacity) + length > kMaxPolicyBytes) {
            m_file->setFailReason(PolicyFile::kFailTooBig);
            fail();
            return;
        }
        // A first chunk of 500 bytes needs 501, and 1000 * (502 / 1000 + 1) gives 1000; 600 more
        // need another 101, which makes 2000.
        const int32_t needed = m_length + length + 1 - m_capacity;
        const int32_t capacity = m_capacity + kGrowthStep * ((needed + 1) / kGrowthStep + 1);
        auto* buffer = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(capacity)));
        if (m_length)
            std::memcpy(buffer, m_buffer, static_cast<size_t>(m_length));
        Krgc::systemFreeIfSet(m_buffer);
        m_buffer = buffer;
        m_capacity = capacity;
    }
    if (length)
        std::memcpy(m_buffer + m_length, data, static_cast<size_t>(length));
    m_length += length;
    m_buffer[m_length] = '\0';
    if (length && std::memchr(data, 0, static_cast<size_t>(length))) {
        // The zero byte ends the text; what follows it is ignored.
        m_complete = true;
        close();
        closeStep();
        finishAndGo();
        return;
    }
    if (!m_sniffed) {
        m_sniffed = true;
        if (!looksLikePolicyFile(m_buffer)) {
            m_file->setFailReason(PolicyFile::kFailNotPolicyFile);
            fail();
        }
    }
}

void PolicyFileSocket::onClose()
{
    if (m_finished || !m_file)
        return;
    // A close without a zero byte still delivers the text gathered so far, which onData() keeps
    // terminated.
    closeStep();
    finishAndGo();
}

void PolicyFileSocket::closeStep()
{
    PolicyFile* file = m_file;
    m_finished = true;
    if (!file)
        return;
    // An empty answer counts as a failure, not as an empty text.
    if (m_length == 0 || m_failed) {
        m_manager->onSocketPolicyResult(file, false, nullptr);
        return;
    }
    m_manager->onSocketPolicyResult(file, true, m_buffer);
}
