#include "api/net/RequestHeaderBlock.h"

namespace tolvane {

RequestHeaderBlockResult buildRequestHeaderBlock(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                 const char* contentType, HttpHeaderNameFilter* filter)
{
    const RequestHeaderText built = composeRequestHeaders(pairs, contentType, filter, true);
    RequestHeaderBlockResult result;
    result.errorId = built.errorId;
    result.errorText = built.refused;
    result.block = built.text;
    result.contentTypeSet = built.contentTypeFromHeader;
    return result;
}

}  // namespace tolvane
