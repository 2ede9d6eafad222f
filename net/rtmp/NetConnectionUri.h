// Connection URIs: completion against the connecting content's root URL,
// the protocol code for the transport and the scheme classes connect tests.
#pragma once

#include <cstdint>

class UrlResolution;

// Completes uri in place against base; true when uri holds a usable URI.
// A failure leaves uri as it was at that moment.
bool parseNetConnectionUri(UrlResolution* uri, const UrlResolution* base);
// False for texts beginning with "rtmpe:" or "rtmpte:" (ASCII case ignored).
bool isNotEncryptedRtmpUrl(const char* text);
// 1 "rtmp:", 7 "rtmfp:", 3 "rtmpt:", 4 "rtmps:", else 2 (first match wins).
int32_t netConnectionProtocolOf(const char* text);
// The whole text is "rtmfp:": peer to peer without a server.
bool isServerlessRtmfpUri(const char* text);
