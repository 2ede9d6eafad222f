/*
 * Turns a stream's failure reason into a short fixed text; the strings are literals, so callers
 * need not free them.
 */
#include "host/net/StreamStatus.h"

namespace host {

const char* streamErrorName(StreamError error)
{
    switch (error) {
    case StreamError::kNone: return "none";
    case StreamError::kInvalidRequest: return "invalid request";
    case StreamError::kCannotResolve: return "cannot resolve";
    case StreamError::kCannotConnect: return "cannot connect";
    case StreamError::kTimedOut: return "timed out";
    case StreamError::kSecurity: return "security";
    case StreamError::kTransfer: return "transfer";
    case StreamError::kHeadTooLarge: return "head too large";
    case StreamError::kBodySource: return "body source";
    case StreamError::kTooManyRedirects: return "too many redirects";
    case StreamError::kCancelled: return "cancelled";
    }
    // Reached only by a number outside the enumerators, such as one cast from an int, so the
    // answer is never null.
    return "unknown";
}

}  // namespace host
