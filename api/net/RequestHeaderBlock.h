// The header block of an ActionScript 3 HTTP request built from content's
// name/value pairs: the player's one header builder (composeRequestHeaders)
// with refusals reported instead of skipped.
#pragma once

#include "player/core/classic/RequestHeaders.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

using HttpHeaderNameFilter = ::CHTTPHeaderFilter;
using ::kDefaultRequestContentType;

struct RequestHeaderBlockResult {
    // 0, or the refusal's error id (2096) with the text it names.
    int32_t errorId = 0;
    std::string errorText;
    std::string block;
    // A "Content-Type" header replaced the content type.
    bool contentTypeSet = false;
};

// pairs: UTF-8 names and values in the order content gave them; contentType
// null for none; filter null for the refused-name list.
RequestHeaderBlockResult buildRequestHeaderBlock(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                 const char* contentType, HttpHeaderNameFilter* filter);

}  // namespace tolvane
