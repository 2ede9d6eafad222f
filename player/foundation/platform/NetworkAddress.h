// A host address as a value: 16 bytes in network order (an IPv4 address
// uses the first four) and its family, parsed from literal text and written
// back, with the tests of the special addresses.
//
// The family codes are the record's own (1 IPv4, 2 IPv6, 3 none), not the
// host's socket families. The functions after the record are the forms the
// sandbox and the socket layer compare: the literal with or without
// brackets, IPv4 addresses in IPv6 form tested as IPv4, and the compressed
// canonical text.
#pragma once

#include <cstdint>

class PlatformSocketAddress;
class ZinthString;

struct NetworkAddress {
    enum Family : int32_t {
        kFamilyIPv4 = 1,
        kFamilyIPv6 = 2,
        kFamilyNone = 3,
    };

    // Network order; IPv4 uses the first four bytes.
    uint8_t bytes[16] = {};
    int32_t family = kFamilyNone;

    // IPv6 first, then IPv4. With brackets set an IPv6 text must be in
    // brackets; without, brackets refuse it. False (and the record empty)
    // for anything else.
    bool fromText(const char* text, bool brackets);
    // The four bytes of an IPv4 socket address; anything else fails.
    bool fromSocketAddress(const PlatformSocketAddress& address);
    // IPv4 dotted; IPv6 in brackets without zero compression ("[::]",
    // "[::1]", "[::ffff:a.b.c.d]" and "[::a.b.c.d]" for the special forms);
    // the empty text for no address.
    void toText(ZinthString& text) const;

    bool isUnspecified() const;
    // 127.0.0.1 and ::1.
    bool isLoopback() const;
    // 169.254/16 and fe80::/10.
    bool isLinkLocal() const;
    // Link-local, 10/8, 172.16/12, 192.168/16 and fec0::/10.
    bool isPrivate() const;
    // The first 12 bytes zero, neither :: nor ::1.
    bool isIpv4Compatible() const;
    // The first 10 bytes zero, then 0xFF 0xFF.
    bool isIpv4Mapped() const;
};

// Empties the record (family none, all bytes zero).
void clearNetworkAddress(NetworkAddress* address);

// A literal with or without brackets: fromText without them, then with.
bool parseNetworkAddress(const char* text, NetworkAddress* address);

// The tests of the record, an IPv4 address in IPv6 form (::ffff:a.b.c.d)
// taken as the IPv4 address.
bool isLinkLocalAddress(const NetworkAddress& address);
bool isPrivateAddress(const NetworkAddress& address);

// The compressed canonical literal ("10.0.0.1", "::1", "2001:db8::1"; no
// brackets). False for an empty record.
bool writeCanonicalAddress(const NetworkAddress& address, ZinthString& text);

// The socket address of the host address at the port (host order); an
// empty record gives an invalid socket address.
void toSocketAddress(const NetworkAddress& address, int port, PlatformSocketAddress& socketAddress);
