// The header block of an HTTP request built from content's name/value pairs:
// the content type first, then one "\r\n" name ": " value line per header.
// Names and values are checked for printable characters, names against the
// forbidden list (or a filter that decides instead), and a "Content-Type"
// header replaces the content type.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

// Decides for a header name (with "_" read as "-") whether it is refused.
class HttpHeaderNameFilter {
public:
    virtual ~HttpHeaderNameFilter() = default;
    virtual bool shouldFilterHTTPHeader(const char* name) = 0;
};

struct RequestHeaderBlockResult {
    // 0, or the refusal's error id (2096) with the text it names.
    int32_t errorId = 0;
    std::string errorText;
    std::string block;
    // A "Content-Type" header replaced the content type.
    bool contentTypeSet = false;
};

// The content type used when none is given.
inline constexpr const char* kDefaultRequestContentType = "application/x-www-form-urlencoded";
// The names content may not set (compared ignoring case, "_" read as "-").
bool isForbiddenRequestHeaderName(const std::string& name);

// pairs: UTF-8 names and values in the order content gave them; contentType
// null for none; filter null for the forbidden-name list.
RequestHeaderBlockResult buildRequestHeaderBlock(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                 const char* contentType, HttpHeaderNameFilter* filter);

}  // namespace tolvane
