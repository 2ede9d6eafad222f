// The scanning rules both XML tokenizers share, over 8-bit or 16-bit text.
// The scanner finds the token at the cursor and hands its pieces to a sink,
// which copies them (8-bit tokens) or records spans (16-bit tokens). Only the
// tokenizers include this header.
#pragma once

#include <cstdint>

namespace xmlscan {

// Status codes of nextToken.
inline constexpr int kTokenRead = 0;
inline constexpr int kEndOfText = -1;
inline constexpr int kUnterminatedCData = -2;
inline constexpr int kUnterminatedDeclaration = -3;
inline constexpr int kUnterminatedDoctype = -4;
inline constexpr int kUnterminatedComment = -5;
inline constexpr int kMalformedElement = -6;
inline constexpr int kOutOfMemory = -7;
inline constexpr int kBadAttributeValue = -8;

// Token types.
inline constexpr int32_t kTag = 1;
inline constexpr int32_t kText = 3;
inline constexpr int32_t kDeclaration = 4;
inline constexpr int32_t kDoctype = 5;
inline constexpr int32_t kCData = 6;

// Content from SWF 6 on skips the encoding of declarations and leaves a
// blank text at the end unreported; from SWF 7 on attribute values may span
// lines.
inline constexpr int32_t kFirstModernVersion = 6;
inline constexpr int32_t kFirstMultilineValueVersion = 7;

template <class Char>
bool isWhite(Char c)
{
    return c == '\t' || c == ' ' || c == '\r' || c == '\n';
}

// The position after marker when text begins with it (ASCII case ignored).
template <class Char>
const Char* matchMarker(const Char* text, const char* marker)
{
    for (; *marker; ++text, ++marker) {
        const unsigned c = static_cast<unsigned>(*text);
        const unsigned m = static_cast<unsigned char>(*marker);
        const unsigned lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        const unsigned lowerMarker = m >= 'A' && m <= 'Z' ? m - 'A' + 'a' : m;
        if (lower != lowerMarker)
            return nullptr;
    }
    return text;
}

template <class Char>
const Char* skipWhite(const Char* p)
{
    while (isWhite(*p))
        ++p;
    return p;
}

// Reads one token at cursor into the sink (see the tokenizers for the sink's
// operations) and returns a status.
template <class Char, class Sink>
int scanToken(const Char*& cursor, bool ignoreWhite, int32_t version, Sink& sink)
{
    for (;;) {
        sink.clear();
        if (!cursor || *cursor == 0)
            return kEndOfText;
        if (ignoreWhite) {
            const Char* p = skipWhite(cursor);
            if (*p == 0 || *p == '<')
                cursor = p;
            if (*cursor == 0 && version >= kFirstModernVersion)
                return kEndOfText;
        }

        if (*cursor != '<') {
            const Char* begin = cursor;
            while (*cursor && *cursor != '<')
                ++cursor;
            return sink.text(begin, cursor);
        }

        if (matchMarker(cursor, "<?xml")) {
            const Char* p = cursor + 5;
            for (;;) {
                if (*p == 0)
                    return kUnterminatedDeclaration;
                if (p[0] == '?' && p[1] == '>')
                    break;
                const Char* encoding = version >= kFirstModernVersion ? matchMarker(p, "encoding=") : nullptr;
                if (!encoding) {
                    ++p;
                    continue;
                }
                // Past the marker and the opening quote, then past a known
                // encoding name; nothing is recorded.
                p = *encoding ? encoding + 1 : encoding;
                if (const Char* after = matchMarker(p, "ISO-8859-1"))
                    p = after;
                else if (const Char* afterShiftJis = matchMarker(p, "Shift-JIS"))
                    p = afterShiftJis;
            }
            sink.markup(kDeclaration, cursor, p + 2);
            cursor = p + 2;
            return kTokenRead;
        }

        if (matchMarker(cursor, "<!DOCTYPE")) {
            int depth = 0;
            const Char* p = cursor + 9;
            for (;; ++p) {
                if (*p == 0)
                    return kUnterminatedDoctype;
                if (*p == '<') {
                    ++depth;
                } else if (*p == '>') {
                    if (depth == 0)
                        break;
                    --depth;
                }
            }
            sink.markup(kDoctype, cursor, p + 1);
            cursor = p + 1;
            return kTokenRead;
        }

        if (const Char* content = matchMarker(cursor, "<![CDATA[")) {
            const Char* p = content;
            while (*p && !(p[0] == ']' && p[1] == ']' && p[2] == '>'))
                ++p;
            if (*p == 0)
                return kUnterminatedCData;
            sink.markup(kCData, content, p);
            cursor = p + 3;
            return kTokenRead;
        }

        if (cursor[1] == '!' && cursor[2] == '-' && cursor[3] == '-') {
            const Char* p = cursor + 4;
            while (*p && !(p[0] == '-' && p[1] == '-' && p[2] == '>'))
                ++p;
            if (*p == 0)
                return kUnterminatedComment;
            cursor = p + 3;
            continue;  // comments are never returned
        }

        // A tag: its name, then attributes.
        const Char* name = cursor + 1;
        const Char* p = name;
        while (*p && !isWhite(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>'))
            ++p;
        if (*p == 0 || p == name) {
            cursor = p;
            return kMalformedElement;
        }
        if (sink.tagName(name, p) != kTokenRead)
            return kOutOfMemory;

        for (;;) {
            p = skipWhite(p);
            if (*p == 0) {
                cursor = p;
                return kMalformedElement;
            }
            if (*p == '>') {
                cursor = p + 1;
                return kTokenRead;
            }
            if (p[0] == '/' && p[1] == '>') {
                sink.emptyTag();
                cursor = p + 2;
                return kTokenRead;
            }
            if (*p == '=') {
                cursor = p;
                return kMalformedElement;
            }
            const Char* attributeName = p;
            while (*p && !isWhite(*p) && *p != '=' && *p != '>')
                ++p;
            if (*p == 0) {
                cursor = p;
                return kMalformedElement;
            }
            if (sink.attributeName(attributeName, p) != kTokenRead)
                return kOutOfMemory;
            p = skipWhite(p);
            if (*p != '=') {
                sink.dropAttributeName();
                cursor = p;
                return kMalformedElement;
            }
            p = skipWhite(p + 1);
            const Char quote = *p;
            if (quote != '"' && quote != '\'') {
                sink.dropAttributeName();
                cursor = p;
                return kMalformedElement;
            }
            const Char* value = ++p;
            for (;; ++p) {
                const bool lineBreak = *p == '\r' || *p == '\n';
                if (*p == 0 || *p == '<' || (lineBreak && version < kFirstMultilineValueVersion)) {
                    sink.dropAttributeName();
                    cursor = p;
                    return kBadAttributeValue;
                }
                if (*p == quote)
                    break;
            }
            sink.attributeValue(value, p);
            ++p;
        }
    }
}

}  // namespace xmlscan
