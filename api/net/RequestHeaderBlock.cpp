#include "api/net/RequestHeaderBlock.h"

#include <cstring>
#include <strings.h>

namespace tolvane {

namespace {

constexpr int32_t kHeaderRefused = 2096;

const char* const kForbiddenRequestHeaderNames[] = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
    "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
    "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
    "OPTIONS", "TRACE", "x-zinth-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive",
    "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
    "If-Modified-Since",
};

bool allInRange(const std::string& text, unsigned char low, unsigned char high)
{
    for (unsigned char c : text) {
        if (c < low || c > high)
            return false;
    }
    return true;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string withHyphens(std::string name)
{
    for (char& c : name) {
        if (c == '_')
            c = '-';
    }
    return name;
}

}  // namespace

bool isForbiddenRequestHeaderName(const std::string& name)
{
    const std::string checked = withHyphens(name);
    for (const char* forbidden : kForbiddenRequestHeaderNames) {
        if (strcasecmp(checked.c_str(), forbidden) == 0)
            return true;
    }
    return false;
}

RequestHeaderBlockResult buildRequestHeaderBlock(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                 const char* contentType, HttpHeaderNameFilter* filter)
{
    RequestHeaderBlockResult result;
    std::string type = contentType ? contentType : "";
    // Headers in the order of their first appearance: the first spelling of
    // a name with the last value given for it.
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : pairs) {
        if (name.empty() || value.empty())
            continue;
        if (!allInRange(value, 0x20, 0x7E)) {
            result.errorId = kHeaderRefused;
            result.errorText = value;
            return result;
        }
        if (!allInRange(name, 0x21, 0x7E) || name.find(':') != std::string::npos) {
            result.errorId = kHeaderRefused;
            result.errorText = name;
            return result;
        }
        const std::string checked = withHyphens(name);
        const bool refused =
            filter ? filter->shouldFilterHTTPHeader(checked.c_str()) : isForbiddenRequestHeaderName(checked);
        if (refused) {
            result.errorId = kHeaderRefused;
            result.errorText = name;
            return result;
        }
        if (strcasecmp(checked.c_str(), "Content-Type") == 0) {
            type = value;
            result.contentTypeSet = true;
            continue;
        }
        bool repeated = false;
        for (auto& header : headers) {
            if (sameIgnoringCase(header.first, name)) {
                header.second = value;
                repeated = true;
                break;
            }
        }
        if (!repeated)
            headers.emplace_back(name, value);
    }
    if (!allInRange(type, 0x20, 0x7E)) {
        result.errorId = kHeaderRefused;
        result.errorText = type;
        return result;
    }
    result.block = type.empty() ? kDefaultRequestContentType : type;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
        result.block += "\r\n";
        result.block += it->first;
        result.block += ": ";
        result.block += it->second;
    }
    return result;
}

}  // namespace tolvane
