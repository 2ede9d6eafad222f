// Shared helpers of the primitive sockets: descriptor creation, host-name
// resolution and the text form of a connected socket's ends.
//
// Every descriptor is created close-on-exec. Nothing here changes the
// process's SIGPIPE disposition: senders pass MSG_NOSIGNAL instead.
#pragma once

#include <netdb.h>

class ZinthString;

// A socket of the family (0 stands for IPv4), type and protocol; -1 on
// failure.
int createSocketDescriptor(int family, int type, int protocol);

// Resolves a host (an IPv6 literal may be bracketed: "[::1]") for a port,
// any family, stream/TCP or datagram/UDP, with getaddrinfo's flags. Answers
// getaddrinfo's code; EAI_FAIL without a lookup for a null result pointer or
// an opening bracket without its closing one. The result list is released
// with releaseHostAddresses.
int resolveHostAddresses(const char* host, int port, int flags, addrinfo** result, bool stream);
void releaseHostAddresses(addrinfo* result);

// The numeric host text and port of the remote (getpeername) or local
// (getsockname) end; an empty text and port 0 when the name cannot be read.
void getRemoteHostAndPort(int descriptor, ZinthString& host, int& port);
void getLocalHostAndPort(int descriptor, ZinthString& host, int& port);

// Switches a descriptor's O_NONBLOCK flag; false when fcntl fails.
bool setDescriptorNonBlocking(int descriptor, bool nonBlocking);
