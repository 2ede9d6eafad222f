// Opens a platform URL stream for a script's URLRequest: the request's
// header block, body, method, user agent and transfer settings as the stream
// takes them, under a security record of the requesting context. Every
// script load that runs its own transfer (URLStream, Sound) opens it so, and
// finds it again from its security decisions.
#pragma once

#include <cstdint>

class NetworkASync;
class SecurityCallbackData;
class SecurityContext;
class URLStream;
class UrlResolution;

namespace tolvane {

class URLRequestObject;

// The stream is opened for the resolved URL; its security record has the
// given kind. A content type the request set itself is kept as it is. A
// transfer that reads a cached copy keeps the URL as requested in
// requestedUrl.
void openStreamForRequest(URLStream& stream, URLRequestObject& request, const UrlResolution& url,
                          SecurityContext* context, int32_t securityKind, const char* requestedUrl = nullptr);

// The live stream a stream's decision record names (by the client id it
// recorded, through its player's message manager); null once it is gone.
NetworkASync* streamOfDecision(SecurityCallbackData* data);

}  // namespace tolvane
