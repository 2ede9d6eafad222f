/*
 * Turns host texts and socket addresses into their text forms and hashes bytes. The peer and local
 * lookups differ only in the system query they hand to endpointText, which passes the answer on to
 * socketAddressToText. The outputs are cleared before a step that can fail, so a caller that gets
 * false reads no values left from an earlier call.
 */
#include "platform/sockets/AddressText.h"

#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/text/ZinthString.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// Room for the longest IPv6 text of inet_ntop, 46 bytes with its closing zero.
constexpr int kAddressTextBytes = 64;

void clearOutputs(ZinthString& text, int& port, int& family)
{
    text = "";
    port = 0;
    family = 0;
}

using NameQuery = int (*)(int, sockaddr*, socklen_t*);

bool endpointText(NameQuery query, int descriptor, ZinthString& text, int& port, int& family)
{
    clearOutputs(text, port, family);
    if (descriptor == -1)
        return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    return socketAddressToText(reinterpret_cast<const sockaddr*>(&address), text, port, family);
}

}  // namespace

void hostToHttpUrl(ZinthString& host)
{
    const char* text = host.buffer() ? host.buffer() : "";
    const char* colon = std::strchr(text, ':');
    const char* bracket = std::strchr(text, '[');
    // "example.com:80" and the bare "::1" return here unchanged, while "[::1]:80" goes on because
    // its bracket comes first.
    if (colon && (!bracket || bracket > colon))
        return;
    NetworkAddress address;
    ZinthString url("http://");
    if (address.fromText(text, false) || address.fromText(text, true)) {
        ZinthString canonical;
        address.toText(canonical);
        url.append(canonical.buffer());
    } else {
        url.append(text);
    }
    // Assigned last, as text may point into the buffer of host until now.
    host = url;
}

bool socketAddressToText(const sockaddr* address, ZinthString& text, int& port, int& family)
{
    clearOutputs(text, port, family);
    if (!address)
        return true;
    char buffer[kAddressTextBytes];
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer))
            return false;
        // The field is in network order: the bytes 0x1F 0x90 become 8080.
        port = ntohs(in->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer))
            return false;
        port = ntohs(in6->sin6_port);
    } else {
        return true;
    }
    text = buffer;
    family = address->sa_family;
    return true;
}

bool peerAddressText(int descriptor, ZinthString& text, int& port, int& family)
{
    return endpointText(&getpeername, descriptor, text, port, family);
}

bool localAddressText(int descriptor, ZinthString& text, int& port, int& family)
{
    return endpointText(&getsockname, descriptor, text, port, family);
}

bool computeSha256(const void* bytes, size_t length, uint8_t digest[kSha256Bytes])
{
    unsigned int n = 0;
    // Success needs both a completed digest and the full 32 bytes.
    return EVP_Digest(bytes, length, digest, &n, EVP_sha256(), nullptr) == 1 && n == kSha256Bytes;
}
