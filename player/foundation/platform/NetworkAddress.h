// A host address as a value: an IPv4 or IPv6 address parsed from its literal
// text, with the range tests the security checks use and the canonical text.
#pragma once

#include <cstdint>

class PlatformSocketAddress;
class ZinthString;

struct NetworkAddress {
    // 0 when empty, else AF_INET or AF_INET6.
    int family = 0;
    // Network order; IPv4 uses the first four bytes.
    uint8_t bytes[16] = {};
};

// Empties the record.
void clearNetworkAddress(NetworkAddress* address);

// Parses an IPv4 dotted quad or an IPv6 literal (with or without brackets).
// False, and the record emptied, when the text is no literal.
bool parseNetworkAddress(const char* text, NetworkAddress* address);

// 169.254/16 and fe80::/10. An IPv4 address written in IPv6 form
// (::ffff:a.b.c.d) is tested as the IPv4 address.
bool isLinkLocalAddress(const NetworkAddress& address);
// Link-local, 10/8, 172.16/12, 192.168/16 and fec0::/10 (IPv4 in IPv6 form as
// above).
bool isPrivateAddress(const NetworkAddress& address);

// The canonical literal ("10.0.0.1", "::1", "2001:db8::1"; no brackets).
// False for an empty record.
bool writeCanonicalAddress(const NetworkAddress& address, ZinthString& text);

// The socket address of the host address at the port (host order); an
// empty record gives an invalid socket address.
void toSocketAddress(const NetworkAddress& address, int port, PlatformSocketAddress& socketAddress);
