#include "player/foundation/platform/NetworkAddress.h"

#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

// The IPv4 address of an IPv4 record or of an IPv4-mapped IPv6 record.
bool asIPv4(const NetworkAddress& address, const uint8_t** bytes)
{
    static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (address.family == AF_INET) {
        *bytes = address.bytes;
        return true;
    }
    if (address.family == AF_INET6 && std::memcmp(address.bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        *bytes = address.bytes + sizeof kMappedPrefix;
        return true;
    }
    return false;
}

}  // namespace

void clearNetworkAddress(NetworkAddress* address)
{
    *address = NetworkAddress{};
}

bool parseNetworkAddress(const char* text, NetworkAddress* address)
{
    clearNetworkAddress(address);
    if (!text)
        return false;
    if (inet_pton(AF_INET, text, address->bytes) == 1) {
        address->family = AF_INET;
        return true;
    }
    char literal[INET6_ADDRSTRLEN + 2];
    const size_t length = std::strlen(text);
    if (length >= sizeof literal)
        return false;
    if (length >= 2 && text[0] == '[' && text[length - 1] == ']') {
        std::memcpy(literal, text + 1, length - 2);
        literal[length - 2] = '\0';
    } else {
        std::memcpy(literal, text, length + 1);
    }
    if (inet_pton(AF_INET6, literal, address->bytes) == 1) {
        address->family = AF_INET6;
        return true;
    }
    clearNetworkAddress(address);
    return false;
}

bool isLinkLocalAddress(const NetworkAddress& address)
{
    const uint8_t* v4;
    if (asIPv4(address, &v4))
        return v4[0] == 169 && v4[1] == 254;
    return address.family == AF_INET6 && address.bytes[0] == 0xFE && (address.bytes[1] & 0xC0) == 0x80;
}

bool isPrivateAddress(const NetworkAddress& address)
{
    if (isLinkLocalAddress(address))
        return true;
    const uint8_t* v4;
    if (asIPv4(address, &v4))
        return v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xF0) == 16) || (v4[0] == 192 && v4[1] == 168);
    return address.family == AF_INET6 && address.bytes[0] == 0xFE && (address.bytes[1] & 0xC0) == 0xC0;
}

bool writeCanonicalAddress(const NetworkAddress& address, ZinthString& text)
{
    char buffer[INET6_ADDRSTRLEN];
    if (address.family == 0 || !inet_ntop(address.family, address.bytes, buffer, sizeof buffer))
        return false;
    text = buffer;
    return true;
}

void toSocketAddress(const NetworkAddress& address, int port, PlatformSocketAddress& socketAddress)
{
    if (address.family == AF_INET) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, address.bytes, 4);
        in.sin_port = htons(static_cast<uint16_t>(port));
        socketAddress.set(reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } else if (address.family == AF_INET6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, address.bytes, 16);
        in6.sin6_port = htons(static_cast<uint16_t>(port));
        socketAddress.set(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    } else {
        socketAddress.clear();
    }
}
