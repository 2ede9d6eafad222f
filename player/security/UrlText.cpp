#include "player/security/UrlText.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/numeric/SaturatedDecimal.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/CStringSearch.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf8.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/ScratchBuffer.h"
#include "player/security/UrlResolution.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUrlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

char* resolveUrlText(const char* base, const char* relative, bool hierarchical)
{
    if (!base)
        base = "";
    if (!relative)
        relative = "";
    const size_t baseLength = std::strlen(base);
    const size_t relativeLength = std::strlen(relative);
    ScratchBuffer out(baseLength + relativeLength + 2);

    // A scheme or a drive letter (':' before any '/', '?' or the end) or a
    // UNC path makes the relative text absolute.
    bool absolute = relative[0] == '\\' && relative[1] == '\\';
    for (const char* p = relative; !absolute && *p && *p != '/' && *p != '?'; ++p) {
        if (*p == ':')
            absolute = true;
    }
    if (absolute) {
        out.put(relative, relativeLength);
        return out.release();
    }

    out.put(base, baseLength);
    // The root ends after the first '/' that follows the first "//".
    size_t root = 0;
    if (const char* pair = std::strstr(out.text(), "//")) {
        const char* slash = std::strchr(pair + 2, '/');
        if (slash) {
            root = static_cast<size_t>(slash - out.text()) + 1;
        } else {
            out.put('/');
            root = out.length();
        }
    }

    if (relative[0] == '/') {
        out.cut(root);
        if (root != 0)
            ++relative;
    } else if (const char* query = std::strchr(out.text(), '?')) {
        out.cut(static_cast<size_t>(query - out.text()));
    }

    if (hierarchical) {
        size_t length = out.length();
        auto dropSegment = [&] {
            while (length > root && out.at(length - 1) != '/')
                --length;
        };
        dropSegment();
        while (std::strncmp(relative, "../", 3) == 0) {
            relative += 3;
            if (length > root)
                --length;
            dropSegment();
        }
        out.cut(length);
    } else if (out.length() != 0 && *relative && out.last() != '/' && relative[std::strlen(relative) - 1] != '/') {
        out.put('/');
    }
    out.put(relative);
    return out.release();
}

void pathToUrlText(const char* text, ZinthString& out, int encoding, bool keepQueryCharacters)
{
    static const char* const kUrlPrefixes[] = {
        "app:/",     "http://", "https://", "ftp://",         "file://", "mk:@MSITStore:", "Ms-its:",
        "mhtml:",    "wmhtml:", "vnd.ms.wmhtml:", "etc:",     "ms-help:", "hcp:",          "msencdata:",
    };
    if (!text)
        text = "";
    for (const char* prefix : kUrlPrefixes) {
        if (matchPrefixNoCase(text, prefix)) {
            out = text;
            return;
        }
    }
    if (!std::strchr(text, ':') && text[0] != '\\') {
        out = "file://";
        out.append(text);
        return;
    }

    out = "file:///";
    const char* p = text;
    if (p[0] == '\\' && p[1] == '\\')
        ++p;  // two leading backslashes count as one
    while (*p) {
        const auto byte = static_cast<uint8_t>(*p);
        const char c = *p;
        if (c == ':') {
            out.appendChar('/');
            ++p;
        } else if (isAsciiLetter(c) || isAsciiDigit(c) || c == '.'
                   || (keepQueryCharacters && (c == '=' || c == '?' || c == '&'))) {
            out.appendChar(c);
            ++p;
        } else if (byte >= 0x80) {
            int length = 1;
            if (encoding == UrlResolution::kPathEncodingUtf8)
                length = multiByteCharLength(byte);
            else if (isLeadByte(byte) && static_cast<uint8_t>(p[1]) >= 0x40)
                length = 2;
            for (int i = 0; i < length && *p; ++i)
                out.appendChar(*p++);
        } else {
            out.appendChar('%');
            out.appendChar(hexDigitChar(byte >> 4));
            out.appendChar(hexDigitChar(byte));
            ++p;
        }
    }
}

const char* parseHostAndPort(const char* text, ZinthString& host, int32_t& port)
{
    port = UrlResolution::kNoPort;
    if (!text)
        text = "";
    if (*text == '\0' || *text == '/') {
        host = "";
        return text;
    }
    const char* p = text;
    while (*p && *p != ':' && *p != '/')
        ++p;
    host.assign(text, static_cast<int>(p - text));
    if (*p != ':')
        return p;
    ++p;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Saturated, so that every value above the port range stays above it.
    int32_t value = 0;
    p = readSaturatedDecimal(p, &value);
    port = negative ? -value : value;
    return p;
}

const char* parseAuthority(const char* text, ZinthString& host, int32_t& port)
{
    if (!text)
        text = "";
    const char* at = std::strchr(text, '@');
    if (at && at[1] != '\0') {
        const char* cut = at;
        for (const char* p = text; p < at; ++p) {
            if (*p == '/' || *p == '#' || *p == '?') {
                cut = nullptr;
                break;
            }
        }
        if (cut)
            return parseHostAndPort(at + 1, host, port);
    }
    return parseHostAndPort(text, host, port);
}

namespace {

// "..", each dot written as '.' or %2E, and nothing else.
bool isDotDotSegment(const char* begin, const char* end)
{
    int dots = 0;
    const char* p = begin;
    while (p < end) {
        if (*p == '.') {
            ++p;
        } else if (end - p >= 3 && p[0] == '%' && p[1] == '2' && (p[2] == 'e' || p[2] == 'E')) {
            p += 3;
        } else {
            return false;
        }
        ++dots;
    }
    return dots == 2;
}

}  // namespace

bool normalizeDotDotSegments(const char* url, ZinthString& out)
{
    constexpr size_t kMaxSegments = 99;
    out.clear();
    if (!url)
        return false;
    const char* scheme = std::strstr(url, "://");
    if (!scheme)
        return false;
    const char* rest = scheme + 3;

    struct Segment {
        const char* begin;
        const char* end;
    };
    std::vector<Segment> segments;
    const char* p = rest;
    for (;;) {
        const char* begin = p;
        if (*p == '/')
            ++p;
        while (*p && *p != '/' && *p != '?')
            ++p;
        if (*p == '?') {
            // The last segment runs to the end, query included.
            segments.push_back({begin, begin + std::strlen(begin)});
            break;
        }
        segments.push_back({begin, p});
        if (segments.size() > kMaxSegments)
            return false;
        if (*p == '\0')
            break;
    }
    if (segments.size() > kMaxSegments)
        return false;

    std::vector<Segment> kept;
    kept.reserve(segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const char* content = s.begin + (i != 0 && *s.begin == '/' ? 1 : 0);
        if (i != 0 && isDotDotSegment(content, s.end)) {
            kept.pop_back();
            if (kept.empty())
                return false;  // the host itself would go
            continue;
        }
        kept.push_back(s);
    }
    out.assign(url, static_cast<int>(rest - url));
    for (const Segment& s : kept)
        out.appendN(s.begin, static_cast<int>(s.end - s.begin));
    return true;
}

char* trimUrlAndEscapeSpaces(const char* text)
{
    if (!text)
        return nullptr;
    const char* begin = text;
    while (isUrlBlank(*begin))
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && isUrlBlank(end[-1]))
        --end;
    size_t spaces = 0;
    for (const char* p = begin; p < end; ++p)
        spaces += *p == ' ';
    ScratchBuffer out(static_cast<size_t>(end - begin) + 2 * spaces + 1);
    for (const char* p = begin; p < end; ++p) {
        if (*p == ' ')
            out.put("%20");
        else
            out.put(*p);
    }
    return out.release();
}

bool canonicalUrlText(const char* url, ZinthString& out)
{
    out.clear();
    if (!url)
        return false;
    std::string bytes(url);
    const size_t cut = std::min(bytes.find('?'), bytes.find('#'));
    if (cut != std::string::npos)
        bytes.resize(cut);
    char* s = bytes.data();

    size_t prefix = 0;
    if (isAsciiLetter(s[0]) && (s[1] == ':' || s[1] == '|')) {
        prefix = 0;
    } else if (s[0] == '\\' && s[1] == '\\') {
        prefix = 2;
    } else {
        for (char* p = s; *p; ++p) {
            if (*p == '\\')
                *p = '/';
        }
        if (const char* after = matchPrefixNoCase(s, "file:////"))
            prefix = static_cast<size_t>(after - s);
        else if ((after = matchPrefixNoCase(s, "file:///")))
            prefix = static_cast<size_t>(after - s);
        else if ((after = matchPrefixNoCase(s, "file://")))
            prefix = static_cast<size_t>(after - s);
        else if (const char* scheme = std::strstr(s, "://"))
            prefix = static_cast<size_t>(scheme - s) + 3;
    }
    out = "";
    for (size_t i = 0; i < prefix; ++i) {
        const char c = s[i];
        out.appendChar(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    for (const char* p = s + prefix; *p; ++p) {
        if (isSeparator(*p) && p > s + prefix && isSeparator(p[-1]))
            continue;
        out.appendChar(*p);
    }
    return true;
}

void stripDefaultPort(const char* url, ZinthString& out)
{
    if (!url) {
        out.clear();
        return;
    }
    UrlResolution record;
    record.set(url, nullptr, false);
    const char* scheme = nullptr;
    if (matchPrefixNoCase(url, "http:") && record.m_port == UrlResolution::kDefaultPort && std::strstr(url, ":80"))
        scheme = "http://";
    else if (matchPrefixNoCase(url, "https:") && record.m_port == UrlResolution::kHttpsPort
             && std::strstr(url, ":443"))
        scheme = "https://";
    if (!scheme) {
        out = url;
        return;
    }
    ZinthString result(scheme);
    result.append(record.m_host.buffer());
    result.append(record.m_path.buffer());
    out = result;
}

namespace {

bool isEscape(const char* p, char a, char b)
{
    return p[0] == '%' && p[1] == a && (p[2] == b || p[2] == (b - 'A' + 'a'));
}

bool matchNoCase(const char* p, const char* pattern)
{
    return matchPrefixNoCase(p, pattern) != nullptr;
}

}  // namespace

bool urlPathClimbsAboveRoot(const char* path, bool strict)
{
    if (!path || !*path)
        return false;
    int depth = 0;
    int dots = 0;
    bool ordinary = false;
    const char* p = path;
    for (;;) {
        int separator = 0;
        if (*p == '\0' || *p == '/' || *p == '\\')
            separator = 1;
        else if (isEscape(p, '2', 'F') || isEscape(p, '5', 'C'))
            separator = 3;
        if (separator || (strict && *p == '?')) {
            if (ordinary || dots > 2) {
                ++depth;
            } else if (dots == 2) {
                if (strict)
                    return true;
                if (--depth <= 0)
                    return true;
            }
            if (*p == '\0' || *p == '?')
                return false;
            p += separator;
            dots = 0;
            ordinary = false;
            continue;
        }
        if (*p == '.') {
            ++dots;
            ++p;
        } else if (isEscape(p, '2', 'E')) {
            ++dots;
            p += 3;
        } else if (matchNoCase(p, "%u002E")) {
            ++dots;
            p += 6;
        } else if (matchNoCase(p, "%C0%AE")) {
            ++dots;
            p += 6;
        } else {
            ordinary = true;
            ++p;
        }
    }
}

bool hasNonAsciiBeforeQuery(const char* text)
{
    if (!text)
        return false;
    for (const char* p = text; *p && *p != '?'; ++p) {
        if (static_cast<uint8_t>(*p) >= 0x80)
            return true;
    }
    return false;
}

void decodeDotAndSlashEscapes(const char* text, ZinthString& out)
{
    if (!text) {
        out.clear();
        return;
    }
    ZinthString result("");
    for (const char* p = text; *p;) {
        if (isEscape(p, '2', 'E')) {
            result.appendChar('.');
            p += 3;
        } else if (isEscape(p, '2', 'F')) {
            result.appendChar('/');
            p += 3;
        } else {
            result.appendChar(*p++);
        }
    }
    out = result;
}

namespace {

// The byte of a "%" escape at text, or -1 when it has fewer than two valid
// hexadecimal digits.
int urlEscapeByte(const char* text)
{
    uint8_t byte = 0;
    if (text[0] != '%' || !text[1] || !text[2])
        return -1;
    return decodeHexPair(text[1], text[2], &byte) == 2 ? byte : -1;
}

// The length of the UTF-8 sequence a lead byte starts (1 for a byte that
// starts none), cut short at the end of the text.
int urlUtf8SequenceLength(const char* text)
{
    const auto lead = static_cast<uint8_t>(text[0]);
    int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (int i = 1; i < length; ++i) {
        if (!text[i])
            return i;
    }
    return length;
}

}  // namespace

const char* urlDecodeComponent(const char* cursor, ZinthString& out, int version, bool rawBytes, bool keepNul,
                               bool keepSpecials, bool multiByte)
{
    if (!cursor || !*cursor)
        return cursor;
    const auto first = static_cast<uint8_t>(*cursor);
    if (version >= 6 && !rawBytes && first >= 0xC0) {
        const int length = urlUtf8SequenceLength(cursor);
        out.appendN(cursor, length);
        return cursor + length;
    }
    if (*cursor == '+') {
        out.appendChar(keepSpecials ? '+' : ' ');
        return cursor + 1;
    }
    if (*cursor != '%') {
        out.appendChar(*cursor);
        return cursor + 1;
    }
    const int byte = urlEscapeByte(cursor);
    if (byte < 0) {
        // Not an escape: the '%' is passed over as a plain character.
        out.appendChar('%');
        return cursor + 1;
    }
    if (byte == 0) {
        if (keepNul || version >= 9)
            out.appendN(cursor, 3);
        else
            out.appendChar('\0');
        return cursor + 3;
    }
    if (keepSpecials && (byte == '+' || byte == '&' || byte == '=' || byte == '%')) {
        out.appendN(cursor, 3);
        return cursor + 3;
    }
    if (!multiByte) {
        out.appendChar(static_cast<char>(byte));
        return cursor + 3;
    }
    // A run of escapes is one text of the system code page.
    std::string run;
    const char* at = cursor;
    for (int value = urlEscapeByte(at); value > 0; value = urlEscapeByte(at)) {
        run += static_cast<char>(value);
        at += 3;
    }
    char* converted = textToNewUtf8(run.c_str(), kEncodingSystemCodePage);
    if (converted) {
        out.append(converted);
        Krgc::systemFree(converted);
    }
    return at;
}

void normalizeURLText(ZinthString& out, const char* text)
{
    ZinthString decoded;
    decoded.append("");
    for (const char* at = text ? text : ""; *at;)
        at = urlDecodeComponent(at, decoded, 10, false, true, false, false);
    if (decoded.length() > 0 && decoded.buffer()[decoded.length() - 1] == '/')
        decoded.truncate(decoded.length() - 1);
    out.clear();
    out.append("");
    out.appendEscaped(decoded.buffer(), 10, false, false);
}

bool urlTextsDiffer(const char* first, const char* second)
{
    ZinthString a;
    ZinthString b;
    normalizeURLText(a, first);
    normalizeURLText(b, second);
    return strcasecmp(a.buffer() ? a.buffer() : "", b.buffer() ? b.buffer() : "") != 0;
}
