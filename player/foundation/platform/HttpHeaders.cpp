/*
 * Turns a source string into one owned block of header lines and answers queries on it. The
 * constructors pass their text through buildLines, so a non-null m_text is never empty and its
 * last line is ended; the scans in findValueIn and parseToList work on that form. Null m_text is
 * the single empty state, reached from empty input or a failed allocation, and the queries accept
 * it.
 */
#include "player/foundation/platform/HttpHeaders.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A plain-memory copy of prefix + body (either may be null), with CR LF
// appended when the result does not end a line; null for an empty result or
// when memory cannot be had.
char* buildLines(const char* prefix, const char* body, size_t bodyLength) {
    const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    const size_t length = prefixLength + bodyLength;
    if (length == 0) {
        return nullptr;
    }
    // The length is not zero here, so with an empty body the prefix has at least one character and
    // the index cannot wrap.
    const char last = bodyLength ? body[bodyLength - 1] : prefix[prefixLength - 1];
    // "A: b" has length 4 and takes 7 bytes: the text, CR LF and the zero. "A: b\n" keeps its lone
    // LF and takes 6.
    const size_t ending = isLineEnd(last) ? 0 : 2;
    auto* text = static_cast<char*>(Krgc::systemAlloc(length + ending + 1, Krgc::kSystemAllocCanFail));
    if (!text) {
        return nullptr;
    }
    if (prefixLength) {
        std::memcpy(text, prefix, prefixLength);
    }
    if (bodyLength) {
        std::memcpy(text + prefixLength, body, bodyLength);
    }
    if (ending) {
        text[length] = '\r';
        text[length + 1] = '\n';
    }
    text[length + ending] = '\0';
    return text;
}

}  // namespace

HttpHeaderName::~HttpHeaderName() {
    // The rest of the list goes first, without recursion (lists come from
    // outside text and may be long).
    HttpHeaderName* next = m_next;
    m_next = nullptr;
    while (next) {
        HttpHeaderName* after = next->m_next;
        // Cut off before the delete, so the node's own destructor finds no list to walk.
        next->m_next = nullptr;
        delete next;
        next = after;
    }
}

HttpHeaders::HttpHeaders(const char* source, int mode) {
    if (!source || !*source) {
        return;
    }
    switch (mode) {
    case kPlain:
        m_text = buildLines(nullptr, source, std::strlen(source));
        break;
    case kContentType:
        m_text = buildLines("Content-Type: ", source, std::strlen(source));
        break;
    case kRequestBlock: {
        const char* p = source;
        while (*p && !isLineEnd(*p)) {
            ++p;
        }
        if (!*p) {
            return;
        }
        // Takes the whole run of line ends, blank lines included. If nothing follows, buildLines
        // gets length 0 and m_text stays null.
        while (isLineEnd(*p)) {
            ++p;
        }
        m_text = buildLines(nullptr, p, std::strlen(p));
        break;
    }
    default:
        break;
    }
}

// The source text already ends its last line, so the copy comes out identical. If memory cannot be
// had, the copy has no text.
HttpHeaders::HttpHeaders(const HttpHeaders& other) {
    if (other.m_text) {
        m_text = buildLines(nullptr, other.m_text, std::strlen(other.m_text));
    }
}

HttpHeaders::~HttpHeaders() {
    Krgc::systemFreeIfSet(m_text);
    m_text = nullptr;
}

bool HttpHeaders::findHeaderValue(const char* name, ZinthString& values) const {
    return findValueIn(m_text, name, values);
}

bool HttpHeaders::findValueIn(const char* text, const char* name, ZinthString& values) {
    if (!text || !name) {
        return false;
    }
    const size_t nameLength = std::strlen(name);
    for (const char* start = text; *start; ++start) {
        // The pattern is the name and ":", compared without ASCII case.
        size_t i = 0;
        while (i < nameLength && start[i] && lowerAscii(start[i]) == lowerAscii(name[i])) {
            ++i;
        }
        // The comparison also stops at the text's final zero, so start[i] is never read beyond it.
        if (i < nameLength || start[i] != ':') {
            continue;
        }
        const char* value = start + nameLength + 1;
        while (*value == ' ' || *value == '\t' || isLineEnd(*value)) {
            ++value;
        }
        const char* end = value;
        while (*end && !isLineEnd(*end)) {
            ++end;
        }
        // Only a value that a line end closes is taken.
        if (end == value || !*end) {
            continue;
        }
        // Tests what values already holds, so text the caller left there is joined with ", " as
        // well. Two headers with values a and b give "a, b".
        if (values.length() > 0) {
            values.append(", ");
        }
        values.appendN(value, static_cast<int>(end - value));
    }
    return values.length() > 0;
}

HttpHeaderName* HttpHeaders::parseToList() const {
    if (!m_text) {
        return nullptr;
    }
    HttpHeaderName* first = nullptr;
    HttpHeaderName* last = nullptr;
    const char* line = m_text;
    while (*line) {
        const char* colon = std::strchr(line, ':');
        // One such failure discards the names gathered so far; deleting the first node frees them
        // all, and first may still be null.
        if (!colon) {
            delete first;
            return nullptr;
        }
        auto* node = new HttpHeaderName(ZinthString());
        node->m_name.assign(line, static_cast<int>(colon - line));
        (last ? last->m_next : first) = node;
        last = node;
        const char* p = colon;
        while (*p && !isLineEnd(*p)) {
            ++p;
        }
        while (isLineEnd(*p)) {
            ++p;
        }
        line = p;
    }
    return first;
}
