// HttpHeaders: an owned text of HTTP header lines (every line ended by
// CR LF, CR or LF, the last one too), with the case-blind value search and
// the list of header names that the loaders and the policy-file reader use
// on response headers and request header blocks.
#pragma once

#include "player/foundation/text/ZinthString.h"

// One name of the list parseToList makes; a node owns the rest of the list.
struct HttpHeaderName {
    explicit HttpHeaderName(ZinthString name) : m_name(static_cast<ZinthString&&>(name)) {}
    ~HttpHeaderName();
    HttpHeaderName(const HttpHeaderName&) = delete;
    HttpHeaderName& operator=(const HttpHeaderName&) = delete;

    ZinthString m_name;
    HttpHeaderName* m_next = nullptr;
};

class HttpHeaders {
public:
    // How the source text becomes the header lines.
    enum Mode : int {
        // The source as it stands.
        kPlain = 0,
        // "Content-Type: " and the source.
        kContentType = 1,
        // A request header block: the lines after its first (content-type)
        // line; nothing when there are none.
        kRequestBlock = 2,
    };

    // A null or empty source, or an unknown mode, gives no text. The text
    // made always ends its last line (CR LF is appended when it does not).
    HttpHeaders(const char* source, int mode);
    HttpHeaders(const HttpHeaders& other);
    HttpHeaders& operator=(const HttpHeaders&) = delete;
    virtual ~HttpHeaders();

    bool hasText() const { return m_text != nullptr; }
    const char* text() const { return m_text; }

    // Appends the value of every header of that name (ASCII case ignored,
    // matched at every position, so a name ending another header's name
    // matches too) to values, ", " between values. Blanks, tabs and line ends
    // after the ":" are skipped; a value counts only when a line end follows
    // it. True when values is non-empty afterwards.
    bool findHeaderValue(const char* name, ZinthString& values) const;
    // The same search over any text (null finds nothing).
    static bool findValueIn(const char* text, const char* name, ZinthString& values);
    // The names of the lines, in order; null without text, or when a line
    // has no ":" left after it. The caller owns the list.
    HttpHeaderName* parseToList() const;

private:
    char* m_text = nullptr;
};
