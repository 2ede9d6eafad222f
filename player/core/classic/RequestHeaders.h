// The header text of an HTTP request that content builds from name/value
// pairs: the content type alone on the first line, then "\r\n" name ": "
// value per accepted header, in reverse order of first appearance (a later
// pair with the same name, ASCII case ignored, replaces the value and keeps
// the first spelling). Names are checked for printable characters and
// against the refused names (with "_" read as "-"), or by a filter that
// decides instead; values must be printable ASCII. The classic
// URL-variables object drops what it may not send; ActionScript 3 callers
// (given a toplevel) get ArgumentError 2096 naming it. The classic arrays'
// form is ClassicRequestHeaders.h (it names the classic object model, which
// this header, read by the script API, must not).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Decides for a header name (with "_" read as "-") whether it is refused.
class CHTTPHeaderFilter {
public:
    virtual ~CHTTPHeaderFilter() = default;
    virtual bool shouldFilterHTTPHeader(const char* name) = 0;
};

// The 49 names content may not send, compared with ASCII case ignored.
inline constexpr const char* refusedRequestHeaders[] = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
    "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
    "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
    "OPTIONS", "TRACE", "x-zinth-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive",
    "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
    "If-Modified-Since",
};
inline constexpr const char* kDefaultRequestContentType = "application/x-www-form-urlencoded";
inline constexpr int32_t kRequestHeaderRefused = 2096;

bool isAllowedRequestHeaderName(const char* name, CHTTPHeaderFilter* filter);

struct RequestHeaderText {
    std::string text;
    bool contentTypeFromArgument = false;
    bool contentTypeFromHeader = false;
    // With stopAtRefusal: 2096 and the refused text, and no text.
    int32_t errorId = 0;
    std::string refused;
};

// The pairs in the order content gave them (UTF-8); contentType null for
// none. stopAtRefusal ends the build at the first value, name or content
// type that may not be sent; otherwise such pairs are skipped and such a
// content type ignored.
RequestHeaderText composeRequestHeaders(const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const char* contentType, CHTTPHeaderFilter* filter, bool stopAtRefusal);

