// An RTMPT session's HTTP exchange for tests: a POST over the host's HTTP
// stream in blocking mode, read in small waits so that a close from another
// thread ends a pending read at once. Every exchange is counted in the
// shared log (its path), so tests can read back what a session asked.
#pragma once

#include "net/rtmp/RtmptHttpRequest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
class HttpStream;
}

namespace testsupport {

struct RtmptRequestLog {
    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return list;
    }
    void add(const std::string& path)
    {
        std::lock_guard<std::mutex> hold(lock);
        list.push_back(path);
    }
    mutable std::mutex lock;
    std::vector<std::string> list;
};

class HostRtmptRequest final : public RtmptHttpRequest {
public:
    explicit HostRtmptRequest(std::shared_ptr<RtmptRequestLog> log = nullptr);
    ~HostRtmptRequest() override;

    bool post(const char* host, const char* path, int port, const void* body, int length, bool secure,
              const char* contentType) override;
    int read(void* buffer, int size) override;
    const char* responseHeaderText() override;
    void close() override;

private:
    std::shared_ptr<RtmptRequestLog> m_log;
    std::mutex m_lock;
    std::unique_ptr<host::HttpStream> m_stream;
    std::atomic<bool> m_closed{false};
    std::string m_headerText;
};

}  // namespace testsupport
