// UrlResolution: the player's parsed URL. The security checks, loaders, URL
// streams, the RTMP client and local storage read the host, path, ports and
// protocol code from it. Scheme prefixes are matched with ASCII case ignored.
//
// A new or cleared record holds four strings without buffers, 80 in both
// ports, protocol code 2 and a clear conversion mark. m_host stays without a
// buffer when the URL has no host part; a host part that is empty is an
// assigned empty text (isHierarchical tells the two apart).
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstdint>
#include <string>

class SecurityContext;

class UrlResolution {
public:
    enum Protocol : int32_t {
        kProtocolWeb = 0,
        kProtocolFtp = 1,
        // Also the code of a cleared record, left for schemes the parser
        // does not know.
        kProtocolFile = 2,
        kProtocolRtmp = 3,
        // A path of the form //server/... naming a server that looks like a
        // domain name or a public address.
        kProtocolShare = 4,
        kProtocolApp = 5,
        kProtocolAppStorage = 6,
    };
    static constexpr int32_t kDefaultPort = 80;
    static constexpr int32_t kHttpsPort = 443;
    static constexpr int32_t kNoPort = -1;
    // setFromPath's encodings.
    static constexpr int kPathEncodingUtf8 = 1;
    static constexpr int kPathEncodingSystem = 0;

    UrlResolution() { clear(); }
    UrlResolution(const UrlResolution& other) = default;
    UrlResolution& operator=(const UrlResolution& other);
    ~UrlResolution() = default;

    void clear();
    // Clears; with a base, starts from the base's protocol code and, with
    // resolve, resolves text against the base's URL; then parses.
    void set(const char* text, const UrlResolution* base, bool resolve);
    // Clears, turns a native path (or a URL) into URL text and parses it.
    // Encoding kPathEncodingUtf8: the text is UTF-8; anything else: the
    // system code page.
    void setFromPath(const char* text, int encoding, bool keepQueryCharacters);
    // Fills host, path, ports and protocol code from m_url. Runs right after
    // a clear (it leaves m_correctHost from earlier use).
    void parse();

    bool isHierarchical() const;
    // m_correctHost for web and ftp URLs, m_host for the others (may be null).
    const char* effectiveHost() const;
    // Web URLs only: the record of the scheme and host followed by "/".
    bool getSchemeAndHost(UrlResolution& out) const;
    // The text that names this URL's origin in shared-object paths and
    // similar keys; "local" for file URLs. Reading the context's exact
    // settings locks them.
    void getDomainText(ZinthString& out, SecurityContext* context, bool exact) const;
    // Convert m_url, m_host and m_path in place: from the system code page
    // unless the text already is valid UTF-8, or always from the system
    // multi-byte code page. With mark, a conversion sets the mark.
    void convertNativeToUtf8(bool mark);
    void convertMultiByteToUtf8(bool mark);

    const char* url() const { return m_url.buffer() ? m_url.buffer() : ""; }
    // The text a request is made from: the URL text without leading and
    // trailing blanks, tabs, CR and LF, each inner space written "%20".
    std::string requestText() const;

    ZinthString m_url;
    ZinthString m_host;
    ZinthString m_correctHost;
    ZinthString m_path;
    int32_t m_port;
    int32_t m_correctPort;
    int32_t m_protocol;
    bool m_formatConversionDone;

private:
    void parseFilePath(const char* p);
    // The host and port after the scheme, then the path.
    void parseGenericHost(const char* text);
    void applyShareRule();
};
