// The address utilities of the connection, URL and security code: a host
// text as an HTTP URL, the text form of a socket address and of a socket's
// peer and local address, and SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>

class ZinthString;
struct sockaddr;

// A host text containing a ':' with no '[' before it stays as it is;
// otherwise it becomes "http://" followed by its canonical address text
// when it is an address literal, else by the text as it was.
void hostToHttpUrl(ZinthString& host);

// The text, the port (host order) and the family of an IPv4 or IPv6 socket
// address; another family gives the empty text, port and family 0, and is
// no failure.
bool socketAddressToText(const sockaddr* address, ZinthString& text, int& port, int& family);
// The same for the peer or the local end of a socket; false (with empty
// outputs) for descriptor -1 or when the system cannot say.
bool peerAddressText(int descriptor, ZinthString& text, int& port, int& family);
bool localAddressText(int descriptor, ZinthString& text, int& port, int& family);

inline constexpr size_t kSha256Bytes = 32;
// The SHA-256 digest of the bytes.
bool computeSha256(const void* bytes, size_t length, uint8_t digest[kSha256Bytes]);
