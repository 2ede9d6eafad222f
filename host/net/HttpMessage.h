// HTTP request and response heads as the host's HTTP streams take and give
// them.
//
// A request keeps its header fields in the caller's order and spelling: the
// stream sends them as they are (see HttpStream.h for what the transport
// adds). Its body is either bytes held by the request or a body source that
// is read as the upload proceeds, so that a large upload is never held in
// memory. Lengths and counts are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct HttpHeaderField {
    std::string name;
    std::string value;

    bool operator==(const HttpHeaderField&) const = default;
};

using HttpHeaderList = std::vector<HttpHeaderField>;

// The first field of the name (compared without regard to ASCII case), or
// null.
const HttpHeaderField* findHeaderField(const HttpHeaderList& fields, std::string_view name);

// ASCII case-insensitive equality of two header names.
bool headerNamesEqual(std::string_view a, std::string_view b);

// The bytes of a request body, pulled while the request is sent. Called on
// the thread that drives the stream; it must not close or destroy the
// stream it feeds.
class HttpBodySource {
public:
    virtual ~HttpBodySource() = default;
    // The number of bytes the source gives in all, or -1 when it is not known
    // beforehand (the body is then sent in chunked transfer coding).
    virtual int64_t length() const = 0;
    // Copies up to `size` bytes to `buffer`: the count, 0 at the end, -1 on
    // failure (the transfer then fails with StreamError::kBodySource).
    virtual int64_t read(void* buffer, size_t size) = 0;
    // Starts again from the first byte (an authentication round may send the
    // body twice). False when the source cannot.
    virtual bool rewind() { return false; }
};

struct HttpRequest {
    std::string method = "GET";
    // An absolute http or https URL.
    std::string url;
    HttpHeaderList headers;
    // The body, when no body source is set.
    std::string body;
    std::shared_ptr<HttpBodySource> bodySource;

    bool hasBody() const { return bodySource != nullptr || !body.empty(); }
    // The body's length: the source's (maybe -1, unknown) or the bytes'.
    int64_t bodyLength() const;
};

// Why a request cannot be sent as it is; empty when it can. The method must
// be a token; the URL http or https; header names tokens; names and values
// free of CR, LF and NUL (no header can smuggle another); a Content-Length
// field, when given, must be a decimal number equal to the body's length.
std::string checkHttpRequest(const HttpRequest& request);

struct HttpResponseHead {
    // The status code of the status line ("HTTP/1.1 404 Not Found" → 404).
    int status = 0;
    // "HTTP/1.1", "HTTP/1.0".
    std::string version;
    std::string reason;
    // The header fields in the order they arrived; a continuation line is
    // joined to its field with one blank.
    HttpHeaderList fields;

    const HttpHeaderField* field(std::string_view name) const { return findHeaderField(fields, name); }
    // The value of the "Location" field, empty without one.
    std::string location() const;
    // Every field as name, ": ", value and CR LF, in order.
    std::string fieldsText() const;
};

}  // namespace host
