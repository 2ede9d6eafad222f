/*
 * Converts IPv4 and IPv6 addresses between text, a family-plus-bytes record and socket addresses,
 * and classifies them by range. The bytes stay in network order throughout, so they are copied to
 * and from socket structures without swapping. Parsing goes through fromText, which clears the
 * record first and leaves it cleared on failure. The member tests look at the record as it stands,
 * while the free functions isLinkLocalAddress and isPrivateAddress first unwrap an IPv4-mapped
 * address.
 */
#include "player/foundation/platform/NetworkAddress.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kIPv4Bytes = 4;
constexpr int kIPv6Bytes = 16;
// A double colon and an embedded IPv4 address each count as one entry, just like a group.
constexpr int kMaxEntries = 8;
constexpr int kMaxGroupDigits = 4;
constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Exactly four groups of decimal digits separated by '.', each below 256,
// over [text, end).
bool parseIPv4(const char* text, const char* end, uint8_t out[kIPv4Bytes])
{
    const char* at = text;
    for (int group = 0; group < kIPv4Bytes; ++group) {
        if (group > 0) {
            if (at == end || *at != '.')
                return false;
            ++at;
        }
        if (at == end || *at < '0' || *at > '9')
            return false;
        int value = 0;
        while (at != end && *at >= '0' && *at <= '9') {
            value = value * 10 + (*at - '0');
            // Checked after each digit, so a long run of digits cannot overflow value. Leading
            // zeros are accepted and stay decimal: "010" is 10.
            if (value > 255)
                return false;
            ++at;
        }
        out[group] = static_cast<uint8_t>(value);
    }
    // Trailing characters make the parse fail, but out may already hold some groups; the caller
    // has to clear it.
    return at == end;
}

// The groups of an IPv6 text over [text, end), in one pass.
bool parseIPv6(const char* text, const char* end, uint8_t out[kIPv6Bytes])
{
    // Groups are gathered here and copied to out only on success, so a failed parse leaves out
    // untouched.
    uint8_t parsed[kIPv6Bytes] = {};
    int count = 0;          // bytes the entries count
    int entries = 0;
    int doubleColonAt = -1;  // where the expansion goes, in parsed bytes
    const char* at = text;
    while (at != end) {
        if (entries == kMaxEntries)
            return false;
        if (*at == ':') {
            // Where a group would begin: only the double colon.
            if (end - at < 2 || at[1] != ':' || doubleColonAt != -1)
                return false;
            doubleColonAt = count;
            // The double colon reserves two placeholder bytes in parsed, which the expansion at
            // the end skips. It therefore stands for at least one zero group: "1:2:3:4:5:6:7::"
            // fills exactly 16 bytes.
            count += 2;
            ++entries;
            at += 2;
            continue;
        }
        const char* groupEnd = at;
        bool dotted = false;
        while (groupEnd != end && *groupEnd != ':') {
            dotted = dotted || *groupEnd == '.';
            ++groupEnd;
        }
        if (dotted) {
            // An embedded IPv4 address runs to the end of the text.
            if (entries == 0 || entries > kMaxEntries - 1 || count + kIPv4Bytes > kIPv6Bytes)
                return false;
            if (!parseIPv4(at, end, parsed + count))
                return false;
            count += kIPv4Bytes;
            ++entries;
            at = end;
            break;
        }
        const long digits = groupEnd - at;
        if (digits < 1 || digits > kMaxGroupDigits || count + 2 > kIPv6Bytes)
            return false;
        int value = 0;
        for (const char* d = at; d != groupEnd; ++d) {
            const int v = hexDigitValue(static_cast<unsigned char>(*d));
            if (v < 0)
                return false;
            value = value * 16 + v;
        }
        parsed[count] = static_cast<uint8_t>(value >> 8);
        parsed[count + 1] = static_cast<uint8_t>(value & 0xFF);
        count += 2;
        ++entries;
        at = groupEnd;
        // A double colon is left in place for the next pass, which records it. A single one is
        // stepped over, and a text that ends with it is refused.
        if (at != end && !(end - at >= 2 && at[1] == ':')) {
            // A single ':' separates this group from the next one.
            ++at;
            if (at == end)
                return false;
        }
    }
    if (entries == 0)
        return false;
    if (doubleColonAt == -1) {
        if (count != kIPv6Bytes)
            return false;
        std::memcpy(out, parsed, kIPv6Bytes);
        return true;
    }
    if (count > kIPv6Bytes)
        return false;
    // The double colon stands for 18 - count zero bytes; what came after
    // it moves to the end.
    const int zeros = kIPv6Bytes + 2 - count;
    const int after = count - doubleColonAt - 2;
    std::memset(out, 0, kIPv6Bytes);
    std::memcpy(out, parsed, static_cast<size_t>(doubleColonAt));
    std::memcpy(out + doubleColonAt + zeros, parsed + doubleColonAt + 2, static_cast<size_t>(after));
    return true;
}

// The IPv4 address of an IPv4 record or of an IPv4-mapped IPv6 record.
NetworkAddress asIPv4(const NetworkAddress& address)
{
    if (!address.isIpv4Mapped())
        return address;
    NetworkAddress v4;
    v4.family = NetworkAddress::kFamilyIPv4;
    std::memcpy(v4.bytes, address.bytes + sizeof kMappedPrefix, kIPv4Bytes);
    return v4;
}

void appendDottedQuad(ZinthString& text, const uint8_t* bytes)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    text.append(buffer);
}

bool allZero(const uint8_t* bytes, int n)
{
    for (int i = 0; i < n; ++i) {
        if (bytes[i])
            return false;
    }
    return true;
}

}  // namespace

void clearNetworkAddress(NetworkAddress* address)
{
    *address = NetworkAddress{};
}

bool NetworkAddress::fromText(const char* text, bool brackets)
{
    clearNetworkAddress(this);
    if (!text || !*text)
        return false;
    const size_t length = std::strlen(text);
    const char* begin = text;
    const char* end = text + length;
    const bool bracketed = length >= 2 && text[0] == '[' && text[length - 1] == ']';
    if (bracketed == brackets) {
        if (bracketed) {
            ++begin;
            --end;
        }
        if (parseIPv6(begin, end, bytes)) {
            family = kFamilyIPv6;
            return true;
        }
    }
    if (parseIPv4(text, text + length, bytes)) {
        family = kFamilyIPv4;
        return true;
    }
    clearNetworkAddress(this);
    return false;
}

// Takes IPv4 socket addresses only and drops the port; any other family leaves the record cleared
// and answers false.
bool NetworkAddress::fromSocketAddress(const PlatformSocketAddress& address)
{
    clearNetworkAddress(this);
    if (!address.isValid() || address.family() != AF_INET)
        return false;
    const auto* in = reinterpret_cast<const sockaddr_in*>(address.address());
    std::memcpy(bytes, &in->sin_addr, kIPv4Bytes);
    family = kFamilyIPv4;
    return true;
}

// Replaces the text; a record of neither family gives an empty one. IPv6 is written in brackets,
// the form fromText reads with brackets true.
void NetworkAddress::toText(ZinthString& text) const
{
    text = "";
    if (family == kFamilyIPv4) {
        appendDottedQuad(text, bytes);
        return;
    }
    if (family != kFamilyIPv6)
        return;
    text.append("[");
    if (isUnspecified()) {
        text.append("::");
    } else if (isLoopback()) {
        text.append("::1");
    } else if (isIpv4Mapped()) {
        text.append("::ffff:");
        appendDottedQuad(text, bytes + 12);
    } else if (isIpv4Compatible()) {
        text.append("::");
        appendDottedQuad(text, bytes + 12);
    } else {
        // Zero groups are written out, not shortened: 2001:db8::1 becomes "2001:db8:0:0:0:0:0:1".
        for (int group = 0; group < 8; ++group) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, group ? ":%x" : "%x",
                          static_cast<unsigned>(bytes[2 * group] << 8 | bytes[2 * group + 1]));
            text.append(buffer);
        }
    }
    text.append("]");
}

bool NetworkAddress::isUnspecified() const
{
    if (family == kFamilyIPv4)
        return allZero(bytes, kIPv4Bytes);
    return family == kFamilyIPv6 && allZero(bytes, kIPv6Bytes);
}

bool NetworkAddress::isLoopback() const
{
    if (family == kFamilyIPv4)
        return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
    return family == kFamilyIPv6 && allZero(bytes, kIPv6Bytes - 1) && bytes[15] == 1;
}

bool NetworkAddress::isLinkLocal() const
{
    if (family == kFamilyIPv4)
        return bytes[0] == 169 && bytes[1] == 254;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match.
    return family == kFamilyIPv6 && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

bool NetworkAddress::isPrivate() const
{
    if (isLinkLocal())
        return true;
    // The mask on the second byte accepts 172.16 to 172.31.
    if (family == kFamilyIPv4)
        return bytes[0] == 10 || (bytes[0] == 172 && (bytes[1] & 0xF0) == 16) || (bytes[0] == 192 && bytes[1] == 168);
    // Matches fec0 to feff; link-local addresses were already accepted above.
    return family == kFamilyIPv6 && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0xC0;
}

bool NetworkAddress::isIpv4Compatible() const
{
    return family == kFamilyIPv6 && allZero(bytes, 12) && !isUnspecified() && !isLoopback();
}

bool NetworkAddress::isIpv4Mapped() const
{
    return family == kFamilyIPv6 && std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0;
}

bool parseNetworkAddress(const char* text, NetworkAddress* address)
{
    // The second attempt clears the record again and adds the bracketed form: "::1" passes the
    // first, "[::1]" the second.
    return address->fromText(text, false) || address->fromText(text, true);
}

bool isLinkLocalAddress(const NetworkAddress& address)
{
    return asIPv4(address).isLinkLocal();
}

bool isPrivateAddress(const NetworkAddress& address)
{
    return asIPv4(address).isPrivate();
}

// Uses the system's formatting, so IPv6 comes without brackets and with zero runs shortened,
// unlike toText. On failure text is left as it was.
bool writeCanonicalAddress(const NetworkAddress& address, ZinthString& text)
{
    char buffer[INET6_ADDRSTRLEN];
    int family;
    if (address.family == NetworkAddress::kFamilyIPv4)
        family = AF_INET;
    else if (address.family == NetworkAddress::kFamilyIPv6)
        family = AF_INET6;
    else
        return false;
    if (!inet_ntop(family, address.bytes, buffer, sizeof buffer))
        return false;
    text = buffer;
    return true;
}

void toSocketAddress(const NetworkAddress& address, int port, PlatformSocketAddress& socketAddress)
{
    if (address.family == NetworkAddress::kFamilyIPv4) {
        // Zero-initialised so that the fields not set below, such as the padding, hold no stray
        // stack bytes.
        sockaddr_in in{};
        in.sin_family = AF_INET;
        std::memcpy(&in.sin_addr, address.bytes, kIPv4Bytes);
        // The port is cut to 16 bits before the byte swap, so callers must pass 0 to 65535; 65616
        // would become 80.
        in.sin_port = htons(static_cast<uint16_t>(port));
        socketAddress.set(reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } else if (address.family == NetworkAddress::kFamilyIPv6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        std::memcpy(&in6.sin6_addr, address.bytes, kIPv6Bytes);
        in6.sin6_port = htons(static_cast<uint16_t>(port));
        socketAddress.set(reinterpret_cast<const sockaddr*>(&in6), sizeof in6);
    } else {
        // With no usable family the target is cleared, so it does not keep an earlier address.
        socketAddress.clear();
    }
}
