// The result codes of URL transfers. 0 is success; -108 a request or
// connection that could not be made (also a URL text that is not UTF-8);
// -2131 a text from which no absolute URL can be made; -36 a failed read of a
// local file on the reader thread; -1012 and -1013 (authentication cancelled,
// required) end a transfer as HTTP status 401. Every other negative code is
// the platform transport's, from the table below.
#pragma once

#include "host/net/StreamStatus.h"

#include <cstdint>

namespace URLStreamResult {

inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kCannotMakeRequest = -108;
inline constexpr int32_t kNoAbsoluteUrl = -2131;
inline constexpr int32_t kFileReadFailed = -36;
inline constexpr int32_t kAuthenticationCancelled = -1012;
inline constexpr int32_t kAuthenticationRequired = -1013;
// The status an authentication failure ends the transfer with.
inline constexpr uint32_t kAuthenticationStatus = 401;

// The transport's codes (the values of the platform's URL error domain).
inline constexpr int32_t kCancelled = -999;
inline constexpr int32_t kBadUrl = -1000;
inline constexpr int32_t kUnsupportedUrl = -1002;
inline constexpr int32_t kTimedOut = -1001;
inline constexpr int32_t kCannotFindHost = -1003;
inline constexpr int32_t kCannotConnectToHost = -1004;
inline constexpr int32_t kConnectionLost = -1005;
inline constexpr int32_t kTooManyRedirects = -1007;
inline constexpr int32_t kBodyStreamExhausted = -1021;
inline constexpr int32_t kServerCertificateUntrusted = -1202;

// The code a failed host stream ends its transfer with. A response head
// above the bound on header text (host::HttpHeadReader::kMaxHeadBytes) is a
// request that could not be made: -108.
constexpr int32_t forStreamError(host::StreamError error)
{
    switch (error) {
    case host::StreamError::kNone:
        return kSuccess;
    case host::StreamError::kInvalidRequest:
        return kBadUrl;
    case host::StreamError::kCannotResolve:
        return kCannotFindHost;
    case host::StreamError::kCannotConnect:
        return kCannotConnectToHost;
    case host::StreamError::kTimedOut:
        return kTimedOut;
    case host::StreamError::kSecurity:
        return kServerCertificateUntrusted;
    case host::StreamError::kTransfer:
        return kConnectionLost;
    case host::StreamError::kHeadTooLarge:
        return kCannotMakeRequest;
    case host::StreamError::kBodySource:
        return kBodyStreamExhausted;
    case host::StreamError::kTooManyRedirects:
        return kTooManyRedirects;
    case host::StreamError::kCancelled:
        return kCancelled;
    }
    return kConnectionLost;
}

}  // namespace URLStreamResult
