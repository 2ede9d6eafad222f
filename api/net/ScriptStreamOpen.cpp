/*
 * Translates a script's request into the open parameters of a platform URL stream, and later maps
 * a security decision back to the stream that waits for it. openStreamForRequest() gathers
 * headers, body, method and settings into local buffers and opens the stream from pointers into
 * them. streamOfDecision() goes the other way, from the decision's record through its player to
 * the client registered under the recorded id.
 */
#include "api/net/ScriptStreamOpen.h"

#include "api/net/URLRequestObject.h"
#include "platform/url/URLStream.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamSecurityRequest.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/security/SecurityContext.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <string>
#include <vector>

namespace tolvane {

void openStreamForRequest(URLStream& stream, URLRequestObject& request, const UrlResolution& url,
                          SecurityContext* context, int32_t securityKind, const char* requestedUrl)
{
    // The strings and the body vector are locals that the open request points into, so they have
    // to stay alive until stream.open() has returned.
    std::string headers;
    bool contentTypeSet = false;
    request.buildHeaders(headers, &contentTypeSet);
    std::vector<uint8_t> body;
    request.getPostData(body);
    // Copied into a std::string within the same expression, because the temporary UTF-8 buffer is
    // gone at its end.
    const std::string method = request.get_method() ? StringUtf8Buffer(request.get_method()).c_str() : "GET";
    const URLRequestObject::TransferSettings settings = request.transferSettings();
    String* agent = settings.userAgent;
    const std::string userAgent = agent ? StringUtf8Buffer(agent).c_str() : "";
    URLStream::OpenRequest open;
    open.url = url;
    // An empty body is passed as null with length 0.
    open.postData = body.empty() ? nullptr : body.data();
    open.postDataLength = static_cast<uint32_t>(body.size());
    open.requestHeaders = headers.c_str();
    open.security = new UrlStreamSecurity(request.core()->gc, context, securityKind);
    open.overrideUrl = requestedUrl;
    open.requesterVersion = context ? context->contentVersion() : 0;
    open.method = method.c_str();
    // Null tells the stream that no agent was set, which differs from an agent set to an empty
    // string.
    open.userAgent = agent ? userAgent.c_str() : nullptr;
    open.manageCookies = settings.manageCookies;
    open.followRedirects = settings.followRedirects;
    open.useCache = settings.useCache;
    open.cacheResponse = settings.cacheResponse;
    open.idleTimeout = settings.idleTimeout;
    open.authenticate = settings.authenticate;
    open.extendedRequest = request.privileged();
    stream.open(open);
    stream.m_forceContentType = contentTypeSet;
}

NetworkASync* streamOfDecision(SecurityCallbackData* data)
{
    // Each step passes null on, so a null decision, one of another type, or a player without a
    // message manager ends in null.
    auto* record = dynamic_cast<URLStreamSecurityRequest*>(data);
    URLStreamPlayerServices* player = record ? record->streamPlayer() : nullptr;
    CorePlayerServices* messages = player ? player->urlStreamMessagePlayer() : nullptr;
    ASyncManager* manager = messages ? messages->asyncManager() : nullptr;
    return manager ? manager->findClient(record->requestId()) : nullptr;
}

}  // namespace tolvane
