/*
 * Completes partial connection URIs against a base URL and classifies URI texts by scheme.
 * Completion splits the text into scheme, optional port and remainder, fills in the missing host
 * or directory from the base, and writes the result back into the same object. The classifiers
 * look only at the text and ignore ASCII case.
 */
#include "net/rtmp/NetConnectionUri.h"

#include "net/rtmp/NetConnection.h"
#include "player/security/UrlResolution.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

struct Scheme {
    // The colon is part of the prefix, so "rtmp:" does not match a text starting with "rtmpt:".
    const char* prefix;
    bool needsHost;
};

// In the order completion tries them.
constexpr Scheme kSchemes[] = {
    {"http:", false}, {"https:", false}, {"rtmp:", true}, {"rtmpt:", true}, {"rtmps:", true}, {"rtmfp:", true},
};

bool startsWith(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

bool parseNetConnectionUri(UrlResolution* uri, const UrlResolution* base)
{
    const std::string given = uri->url();
    const char* prefix = nullptr;
    bool needsHost = false;
    std::string rest;
    for (const Scheme& scheme : kSchemes) {
        if (startsWith(given.c_str(), scheme.prefix)) {
            prefix = scheme.prefix;
            needsHost = scheme.needsHost;
            rest = given.substr(strlen(scheme.prefix));
            break;
        }
    }
    if (!prefix) {
        prefix = "http:";
        const std::string withScheme = std::string(prefix) + given;
        // The scheme is stored at once because a text such as "//host/a" returns just below as
        // already complete. It also stays in uri when completion fails later.
        uri->set(withScheme.c_str(), nullptr, false);
        rest = given;
    }
    if (rest.empty())
        return false;
    if (rest.compare(0, 2, "//") == 0)
        return true;
    const bool baseIsFile = base->m_protocol == UrlResolution::kProtocolFile;
    std::string text = std::string(prefix) + "//";
    std::string port;
    size_t at = 0;
    // A port may stand without a host: in "rtmp::99/app", port becomes ":99" and continuation
    // "/app", and the base's host is put before them.
    if (rest[0] == ':') {
        port = ":";
        at = 1;
        while (at < rest.size() && isdigit(static_cast<unsigned char>(rest[at])))
            port += rest[at++];
    }
    const std::string continuation = rest.substr(at);
    bool insertSlash = false;
    if (!continuation.empty() && continuation[0] == '/') {
        text += baseIsFile ? "localhost" : (base->m_host.buffer() ? base->m_host.buffer() : "");
    } else {
        // A relative path is accepted only for http and https, and only when the base is not a
        // file.
        if (needsHost || baseIsFile)
            return false;
        const std::string baseText = base->url();
        // Cuts the base after its directory: a base ending in "/dir/page" and the text "clip" give
        // "/dir/clip".
        const size_t slash = baseText.rfind('/');
        if (slash != std::string::npos)
            text = baseText.substr(0, slash);
        insertSlash = true;
    }
    text += port;
    if (insertSlash)
        text += "/";
    text += continuation;
    uri->set(text.c_str(), nullptr, false);
    return true;
}

bool isNotEncryptedRtmpUrl(const char* text)
{
    // Null counts as not encrypted.
    return !text || !(startsWith(text, "rtmpe:") || startsWith(text, "rtmpte:"));
}

int32_t netConnectionProtocolOf(const char* text)
{
    if (!text)
        return NetConnection::kProtocolNone;
    if (startsWith(text, "rtmp:"))
        return NetConnection::kProtocolRtmp;
    if (startsWith(text, "rtmfp:"))
        return NetConnection::kProtocolRtmfp;
    if (startsWith(text, "rtmpt:"))
        return NetConnection::kProtocolRtmpt;
    if (startsWith(text, "rtmps:"))
        return NetConnection::kProtocolRtmps;
    return NetConnection::kProtocolNone;
}

bool isServerlessRtmfpUri(const char* text)
{
    return text && strcasecmp(text, "rtmfp:") == 0;
}
