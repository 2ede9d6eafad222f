// PolicyFileSocket: the connection that fetches one socket policy file. It
// sends "<policy-file-request/>" and a zero byte, gathers the answer up to
// its zero byte (at most 20480 bytes in the first growth), drops an answer
// whose first chunk is plainly no policy file, and hands the text or the
// failure to the manager. It then shuts down and the socket layer deletes it.
#pragma once

#include "player/foundation/platform/PlatformSocket.h"

#include <cstdint>

class PolicyFile;
class PolicyFileManager;
class SecurityPlayerServices;

class PolicyFileSocket : public PlatformSocket {
public:
    static constexpr const char* kPolicyRequest = "<policy-file-request/>";
    // The buffer may not grow beyond this in one step.
    static constexpr int32_t kMaxPolicyBytes = 20480;
    static constexpr int32_t kGrowthStep = 1000;

    PolicyFileSocket(SecurityPlayerServices* player, PolicyFileManager* manager, PolicyFile* file);
    ~PolicyFileSocket() override;

    void onConnect(int result, bool quiet) override;
    void onClose() override;
    void onData(bool error, const uint8_t* data, int length) override;

    // The file forgets the socket (it is being destroyed): the socket
    // closes, marks itself deletable and shuts down.
    void abandon();

    PolicyFile* policyFile() const { return m_file; }
    bool finished() const { return m_finished; }
    int32_t capacity() const { return m_capacity; }
    int32_t bufferedLength() const { return m_length; }

private:
    void fail();
    // The server closed, or the text is complete.
    void closeStep();
    // Releases the buffer and, while attached, tells the manager.
    void detach();
    void finishAndGo();

    SecurityPlayerServices* m_player;
    PolicyFileManager* m_manager;
    PolicyFile* m_file;
    bool m_sniffed = false;
    bool m_failed = false;
    bool m_finished = false;
    char* m_buffer = nullptr;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    bool m_complete = false;
};
