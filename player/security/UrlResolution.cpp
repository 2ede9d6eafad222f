/*
 * Splits a URL text into protocol, host, port and path, and answers questions about origin and
 * domain from those parts. The setters first reset the record, store the text and then run
 * parse(), which picks a branch by scheme and finally looks for network shares among the non-web
 * results. Web and FTP texts are parsed twice, so the record holds two readings of the host, and
 * effectiveHost() chooses between them. The conversion methods rewrite the stored texts in place
 * without parsing again.
 */
#include "player/security/UrlResolution.h"

#include "player/foundation/numeric/HexDigits.h"
#include "player/foundation/platform/NetworkAddress.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf8.h"
#include "player/security/ScratchBuffer.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/UrlText.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/regexp/PcreAdapter.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using OwnedText = Krgc::SystemText;

// Every sequence decodes to a character in its shortest form.
bool isValidUtf8(const char* text)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + std::strlen(text);
    while (p < end) {
        // Refuses a stray continuation byte (0x80 to 0xBF) at the start of a sequence and the old
        // five- and six-byte forms before decoding.
        if (*p >= 0x80 && (*p < 0xC0 || multiByteCharLength(*p) > 4))
            return false;
        const Utf8Sequence sequence = decodeUtf8Sequence(p, end);
        if (sequence.kind != Utf8Sequence::Kind::Decoded || sequence.value > 0x10FFFF)
            return false;
        p += sequence.length;
    }
    return true;
}

}  // namespace

UrlResolution& UrlResolution::operator=(const UrlResolution& other)
{
    if (&other == this)
        return *this;
    m_url = other.m_url;
    m_host = other.m_host;
    m_correctHost = other.m_correctHost;
    m_path = other.m_path;
    m_port = other.m_port;
    m_correctPort = other.m_correctPort;
    m_protocol = other.m_protocol;
    m_formatConversionDone = other.m_formatConversionDone;
    return *this;
}

void UrlResolution::clear()
{
    m_url.clear();
    m_host.clear();
    m_correctHost.clear();
    m_path.clear();
    m_port = kDefaultPort;
    m_correctPort = kDefaultPort;
    m_protocol = kProtocolFile;
    m_formatConversionDone = false;
}

// The base must be another record, because clear() runs before it is read. Its protocol is only a
// starting value: parse() replaces it when the text has a known scheme. With a web base and
// resolve off, "img/a.png" stays a web record with an empty host and the whole text as path.
void UrlResolution::set(const char* text, const UrlResolution* base, bool resolve)
{
    clear();
    if (base) {
        m_protocol = base->m_protocol;
        if (resolve) {
            OwnedText resolved(resolveUrlText(base->m_url.buffer(), text, base->isHierarchical()));
            m_url = resolved.get();
        } else {
            m_url = text;
        }
    } else {
        m_url = text;
    }
    parse();
}

void UrlResolution::setFromPath(const char* text, int encoding, bool keepQueryCharacters)
{
    clear();
    pathToUrlText(text, m_url, encoding, keepQueryCharacters);
    parse();
}

void UrlResolution::parse()
{
    m_host.clear();
    m_path.clear();
    m_port = kDefaultPort;
    m_correctPort = kDefaultPort;

    while (const char* rest = matchPrefixNoCase(url(), "jar:")) {
        ZinthString stripped(rest);
        m_url = stripped;
    }
    const char* text = url();

    if (const char* p = matchPrefixNoCase(text, "file://")) {
        m_protocol = kProtocolFile;
        parseFilePath(p);
    } else if (const char* http = matchPrefixNoCase(text, "http://")) {
        m_protocol = kProtocolWeb;
        parseAuthority(http, m_correctHost, m_correctPort);
        parseGenericHost(http);
    } else if (const char* https = matchPrefixNoCase(text, "https://")) {
        m_protocol = kProtocolWeb;
        // Set before parsing, since parseGenericHost() changes m_port only when the text names a
        // port.
        m_port = kHttpsPort;
        m_correctPort = kHttpsPort;
        parseAuthority(https, m_correctHost, m_correctPort);
        parseGenericHost(https);
    } else {
        const char* rtmp = nullptr;
        for (const char* scheme : {"rtmp://", "rtmpt://", "rtmps://", "rtmfp://"}) {
            if ((rtmp = matchPrefixNoCase(text, scheme)))
                break;
        }
        const char* app = matchPrefixNoCase(text, "app:/");
        const char* storage = app ? nullptr : matchPrefixNoCase(text, "app-storage:/");
        if (rtmp) {
            m_protocol = kProtocolRtmp;
            m_port = kNoPort;
            m_correctPort = kNoPort;
            parseGenericHost(rtmp);
        } else if (app || storage) {
            m_protocol = app ? kProtocolApp : kProtocolAppStorage;
            m_port = kNoPort;
            const char* after = app ? app : storage;
            if (*after == '/') {
                parseGenericHost(after + 1);
            } else {
                m_host.clear();
                m_path = after;
            }
        } else if (const char* ftp = matchPrefixNoCase(text, "ftp://")) {
            m_protocol = kProtocolFtp;
            parseAuthority(ftp, m_correctHost, m_correctPort);
            parseGenericHost(ftp);
        } else {
            m_host.clear();
            // No known scheme: the whole text is the path, and the protocol stays as set before
            // the parse, either the base's or the file default.
            m_path = text;
        }
    }
    if (m_protocol != kProtocolWeb)
        applyShareRule();
}

void UrlResolution::parseFilePath(const char* p)
{
    if (p[0] == '/') {
        if (p[1] != '/')
            ++p;
    } else if (p[0] != '\0' && p[0] != '\\' && p[0] != ':' && p[0] != '|') {
        // A host before the first '/' is dropped, unless a '\', ':' or '|'
        // shows that the text is a native path.
        for (const char* q = p; *q; ++q) {
            if (*q == '\\' || *q == ':' || *q == '|')
                break;
            if (*q == '/') {
                p = q[1] == '/' ? q : q + 1;
                break;
            }
        }
    }

    // Large enough for every path, because no step below writes more bytes than it reads.
    ScratchBuffer path(std::strlen(p) + 1);
    bool firstBar = true;
    while (*p) {
        const auto byte = static_cast<uint8_t>(*p);
        if (*p == '/') {
            path.put(':');
            ++p;
        } else if (*p == '|') {
            path.put(firstBar ? ':' : '|');
            firstBar = false;
            ++p;
        } else if (*p == '%') {
            uint8_t decoded = 0;
            // The test of p[1] comes first so that p[2] is not read beyond the terminator.
            if (p[1] == '\0' || decodeHexPair(p[1], p[2], &decoded) != 2)
                break;  // a broken escape ends the path
            if (decoded == 0)
                break;
            // A decoded byte is not examined again, so "%2F" yields '/' and not ':'.
            path.put(static_cast<char>(decoded));
            p += 3;
        } else if (isLeadByte(byte) && static_cast<uint8_t>(p[1]) >= 0x40) {
            // Both bytes are copied together because the second may have the value of '|' and must
            // not be taken for a bar.
            path.put(p, 2);
            p += 2;
        } else {
            path.put(*p++);
        }
    }
    m_path = path.text();
}

void UrlResolution::parseGenericHost(const char* text)
{
    int32_t port = kNoPort;
    const char* rest = parseHostAndPort(text, m_host, port);
    if (port != kNoPort)
        m_port = port;
    if (m_protocol == kProtocolApp || m_protocol == kProtocolAppStorage) {
        if (*rest == '/')
            ++rest;
        if (m_host.length() != 0 && !m_host.equalsCString("localhost"))
            rest = text;  // the host is the first path segment
        m_host.clear();
    }
    m_path = rest;
}

// Recognizes a path that starts with two slashes or backslashes and names a server by a dotted or
// all-digit name. "//files.example.com/x" becomes a share record with host "files.example.com" and
// path "/x"; "//server/x" is left as it was.
void UrlResolution::applyShareRule()
{
    const char* path = m_path.buffer();
    if (!path || m_path.length() <= 2 || !(path[0] == '/' || path[0] == '\\') || !(path[1] == '/' || path[1] == '\\'))
        return;
    const char* p = path;
    while (*p == '/' || *p == '\\')
        ++p;
    if (*p == '\0')
        return;
    const char* name = p;
    bool hasDot = false;
    bool allDigits = true;
    while (*p && *p != '/' && *p != '\\') {
        // The second byte of a pair can equal '\' and would otherwise end the server name too
        // early.
        if (isLeadByte(static_cast<uint8_t>(*p)) && static_cast<uint8_t>(p[1]) >= 0x40) {
            allDigits = false;
            p += 2;
            continue;
        }
        if (*p == '.')
            hasDot = true;
        if (*p < '0' || *p > '9')
            allDigits = false;
        ++p;
    }
    if (!hasDot && !allDigits)
        return;  // an ordinary share path
    ZinthString server;
    server.assign(name, static_cast<int>(p - name));
    NetworkAddress address;
    if (parseNetworkAddress(server.buffer(), &address) && (isLinkLocalAddress(address) || isPrivateAddress(address)))
        return;
    // Copied before m_path is assigned, because p points into its buffer.
    ZinthString rest(p);
    m_protocol = kProtocolShare;
    m_host = server;
    m_path = rest;
}

bool UrlResolution::isHierarchical() const
{
    if (m_protocol != kProtocolFile)
        return m_host.hasBuffer();
    const char* text = url();
    if (matchPrefixNoCase(text, "file://"))
        return true;
    const char c = text[0];
    if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && (text[1] == ':' || text[1] == '|'))
        return true;
    return text[0] == '\\' && text[1] == '\\';
}

const char* UrlResolution::effectiveHost() const
{
    if (m_protocol == kProtocolWeb || m_protocol == kProtocolFtp)
        return m_correctHost.buffer();
    return m_host.buffer();
}

bool UrlResolution::getSchemeAndHost(UrlResolution& out) const
{
    if (m_protocol != kProtocolWeb)
        return false;
    // In extended mode the blanks in the pattern are ignored, and the '#' inside the brackets is
    // an ordinary character.
    std::unique_ptr<tolvane::PcrePattern> pattern(
        tolvane::PcrePattern::compile(" ^ [A-Za-z0-9]+ :// [^/?#]+ ", tolvane::PcrePattern::kExtended));
    if (!pattern)
        return false;
    std::vector<int> offsets;
    const char* text = url();
    if (pattern->exec(text, std::strlen(text), 0, offsets) < 1)
        return false;
    ZinthString schemeAndHost;
    schemeAndHost.assign(text, offsets[1]);
    schemeAndHost.appendChar('/');
    out.set(schemeAndHost.buffer(), nullptr, false);
    return true;
}

// The context may be null only for file records, which return before it is used.
void UrlResolution::getDomainText(ZinthString& out, SecurityContext* context, bool exact) const
{
    if (m_protocol == kProtocolFile) {
        out = "local";
        return;
    }
    assert(context && "the domain text is asked for on behalf of some content");
    bool exactMatch = exact;
    if (!exactMatch) {
        // The content's own setting matters only if the caller did not ask for an exact match and
        // the domain is missing or not privileged. Once read here it is locked, so later answers
        // for the same content cannot rest on a different setting.
        SecurityDomain* domain = context->securityDomain(0);
        if (!domain || !domain->privilegedFlag()) {
            exactMatch = context->exactSettings();
            context->lockExactSettings();
        }
    }
    ZinthString text(m_url);
    context->table()->services().reduceToDomainText(text, exactMatch);
    out = text;
}

// Each text is judged by itself. One that is already valid UTF-8, plain ASCII included, is
// skipped, and one that fails to convert keeps its old bytes. The done flag is set only if some
// text was replaced and mark is true.
void UrlResolution::convertNativeToUtf8(bool mark)
{
    for (ZinthString* text : {&m_url, &m_host, &m_path}) {
        if (!text->buffer() || isValidUtf8(text->buffer()))
            continue;
        OwnedText converted(newUtf8FromNativeText(text->buffer(), kEncodingSystemCodePage, false));
        if (!converted)
            continue;
        *text = converted.get();
        if (mark)
            m_formatConversionDone = true;
    }
}

// Unlike convertNativeToUtf8(), this does not test for UTF-8 first, so the caller must know that
// the texts are in the system code page.
void UrlResolution::convertMultiByteToUtf8(bool mark)
{
    for (ZinthString* text : {&m_url, &m_host, &m_path}) {
        if (!text->buffer())
            continue;
        OwnedText converted(codePageTextToNewUtf8(text->buffer(), kEncodingSystemCodePage, false));
        if (!converted)
            continue;
        *text = converted.get();
        if (mark)
            m_formatConversionDone = true;
    }
}

std::string UrlResolution::requestText() const
{
    const char* text = url();
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t begin = 0;
    size_t end = std::strlen(text);
    while (begin < end && trimmed(text[begin]))
        ++begin;
    while (end > begin && trimmed(text[end - 1]))
        --end;
    std::string out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == ' ')
            out += "%20";
        else
            out += text[i];
    }
    return out;
}
