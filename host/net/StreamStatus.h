// The numbers a stream reports, shared by the HTTP streams and the socket
// stream pairs: the status of a stream and the events its client asks for.
// The values are the ones the shell's callers test for (1 opening, 2 open,
// 5 at end, 7 error; event mask 27 is open, bytes, error and end).
#pragma once

namespace host {

enum class StreamStatus : int {
    kNotOpen = 0,
    kOpening = 1,
    kOpen = 2,
    kReading = 3,
    kWriting = 4,
    kAtEnd = 5,
    kClosed = 6,
    kError = 7,
};

// Event bits of a stream client.
namespace StreamEvent {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kOpenCompleted = 1;
inline constexpr unsigned kHasBytesAvailable = 2;
inline constexpr unsigned kCanAcceptBytes = 4;
inline constexpr unsigned kErrorOccurred = 8;
inline constexpr unsigned kEndEncountered = 16;
}  // namespace StreamEvent

// Why a stream failed.
enum class StreamError : int {
    kNone = 0,
    // The request or the address cannot be used (bad URL, scheme other
    // than http and https, header text with line breaks, a Content-Length
    // that contradicts the body).
    kInvalidRequest,
    kCannotResolve,
    kCannotConnect,
    kTimedOut,
    // TLS could not be negotiated: the peer failed verification against the
    // trusted certificates or the host name, or offered no acceptable
    // protocol version.
    kSecurity,
    // The peer broke the protocol or the connection: a malformed response,
    // a body cut short, a reset.
    kTransfer,
    // The response head exceeded the bound on header text.
    kHeadTooLarge,
    // The request's body source failed.
    kBodySource,
    kTooManyRedirects,
    // Closed or cancelled by its owner before it ended.
    kCancelled,
};

const char* streamErrorName(StreamError error);

}  // namespace host
