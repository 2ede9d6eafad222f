// The records a platform URL transfer passes around: the request it sends,
// the response it reports and the blocks of body bytes it hands over.
#pragma once

#include "host/net/HttpMessage.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <memory>
#include <string>

// The request a transfer sends: the HTTP request itself and what the
// platform's request keeps beside it.
struct PlatformURLRequest {
    enum class CachePolicy {
        // The protocol's own rules.
        kProtocol,
        // A fresh answer from the server, whatever is kept locally.
        kReloadIgnoringCache,
    };

    host::HttpRequest http;
    // The longest time without a byte moving; 0: the transport's default.
    double timeoutSeconds = 0;
    bool handlesCookies = true;
    CachePolicy cachePolicy = CachePolicy::kProtocol;
};

// A response as the transport reports it.
struct URLResponse {
    // False for a response that is not an HTTP one (it is then ignored).
    bool isHttp = true;
    std::string url;
    int32_t status = 0;
    // -1 when the transport does not know it.
    int64_t expectedLength = -1;
    host::HttpHeaderList fields;
};

// Body bytes in a buffer of the non-collected allocator, owned by the block:
// a reader thread's buffer is handed over without a copy.
class DataBlock {
public:
    DataBlock() = default;
    // Takes over the buffer (from Krgc::systemAlloc).
    DataBlock(uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(bytes ? length : 0) {}
    // A copy of the bytes.
    static DataBlock copyOf(const void* bytes, size_t length);

    const uint8_t* bytes() const { return m_bytes.get(); }
    int32_t length() const { return m_length; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { Krgc::systemFree(bytes); }
    };
    std::unique_ptr<uint8_t, Free> m_bytes;
    int32_t m_length = 0;
};
