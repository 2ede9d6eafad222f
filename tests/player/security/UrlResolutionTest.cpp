// URL records and the URL text rules, as tables of URLs and what each rule
// makes of them.
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "player/security/UrlResolution.h"
#include "player/security/UrlText.h"
#include "tests/player/security/SecurityTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null buffer means the string was never assigned; "<null>" keeps that apart from an assigned
// empty string.
std::string text(const ZinthString& s)
{
    return s.buffer() ? s.buffer() : "<null>";
}

std::string text(const char* s)
{
    return s ? s : "<null>";
}

struct ParseCase {
    const char* url;
    int protocol;
    const char* host;  // "<null>" when never assigned
    const char* path;
    int port;
    int correctPort;
    const char* correctHost;
};

TEST(UrlResolutionTest, ParsesEverySchemeIntoHostPathPortsAndProtocol)
{
    const ParseCase cases[] = {
        // Leading jar: prefixes go, in any number and case.
        {"JAR:jar:http://h/x", 0, "h", "/x", 80, -1, "h"},
        {"https://h/", 0, "h", "/", 443, -1, "h"},
        {"http://h:8080/a", 0, "h", "/a", 8080, 8080, "h"},
        // The user information is taken for the host by the plain host step.
        {"http://user:pass@h:81/x", 0, "user", "pass@h:81/x", 0, 81, "h"},
        {"file:///D|/dir/a%20b.swf", 2, "<null>", "D::dir:a b.swf", 80, 80, "<null>"},
        {"file://server/dir/x", 2, "<null>", "dir:x", 80, 80, "<null>"},
        {"file:///a%zzb", 2, "<null>", "a", 80, 80, "<null>"},
        {"file:///a%", 2, "<null>", "a", 80, 80, "<null>"},
        {"file:///a%4", 2, "<null>", "a", 80, 80, "<null>"},
        {"file:///D:/x", 2, "<null>", "D::x", 80, 80, "<null>"},
        {"file:////srv/x", 2, "<null>", "::srv:x", 80, 80, "<null>"},
        {"app:/main.swf", 5, "<null>", "main.swf", -1, 80, "<null>"},
        {"app://localhost/a.swf", 5, "<null>", "a.swf", -1, 80, "<null>"},
        {"app://other/a.swf", 5, "<null>", "other/a.swf", -1, 80, "<null>"},
        {"app-storage:/s/t.txt", 6, "<null>", "s/t.txt", -1, 80, "<null>"},
        {"rtmp://h:1935/app", 3, "h", "/app", 1935, -1, "<null>"},
        {"rtmfp://h/app", 3, "h", "/app", -1, -1, "<null>"},
        {"ftp://u@h:21/f", 1, "u@h", "/f", 21, 21, "h"},
        {"mailto:x", 2, "<null>", "mailto:x", 80, 80, "<null>"},
        {"\\\\files.lan\\share", 4, "files.lan", "\\share", 80, 80, "<null>"},
        {"\\\\server\\share", 2, "<null>", "\\\\server\\share", 80, 80, "<null>"},
        {"\\\\192.168.1.2\\share", 2, "<null>", "\\\\192.168.1.2\\share", 80, 80, "<null>"},
        {"\\\\8.8.8.8\\share", 4, "8.8.8.8", "\\share", 80, 80, "<null>"},
        {"\\\\169.254.1.1\\x", 2, "<null>", "\\\\169.254.1.1\\x", 80, 80, "<null>"},
    };
    for (const ParseCase& c : cases) {
        UrlResolution url;
        url.set(c.url, nullptr, false);
        EXPECT_EQ(url.m_protocol, c.protocol) << c.url;
        EXPECT_EQ(text(url.m_host), c.host) << c.url;
        EXPECT_EQ(text(url.m_path), c.path) << c.url;
        EXPECT_EQ(url.m_port, c.port) << c.url;
        EXPECT_EQ(url.m_correctPort, c.correctPort) << c.url;
        EXPECT_EQ(text(url.m_correctHost), c.correctHost) << c.url;
    }
}

// effectiveHost() has to choose between two fields: with user information m_host holds "user" and
// m_correctHost "h", while an rtmp URL leaves m_correctHost null and only m_host has "media".
TEST(UrlResolutionTest, EffectiveHostAndHierarchy)
{
    UrlResolution userInfo;
    userInfo.set("http://user:pass@h:81/x", nullptr, false);
    EXPECT_STREQ(userInfo.effectiveHost(), "h");

    UrlResolution rtmp;
    rtmp.set("rtmp://media/x", nullptr, false);
    EXPECT_STREQ(rtmp.effectiveHost(), "media");
    EXPECT_TRUE(rtmp.isHierarchical());

    struct Case {
        const char* url;
        bool hierarchical;
    };
    const Case cases[] = {
        {"file:///a/b", true}, {"C:\\x", true},   {"c|/x", true},    {"\\\\s\\x", true},
        {"mailto:x", false},   {"app:/x", false}, {"app://h/x", false}, {"http:///x", true},
    };
    for (const Case& c : cases) {
        UrlResolution url;
        url.set(c.url, nullptr, false);
        EXPECT_EQ(url.isHierarchical(), c.hierarchical) << c.url;
    }
}

TEST(UrlResolutionTest, ABaseGivesItsProtocolAndResolvesRelativeText)
{
    UrlResolution base;
    base.set("http://h/a/b.swf", nullptr, false);
    UrlResolution url;
    url.set("../k.swf", &base, true);
    EXPECT_EQ(text(url.m_url), "http://h/k.swf");
    EXPECT_EQ(url.m_protocol, 0);

    UrlResolution unknown;
    unknown.set("mailto:x", &base, false);
    EXPECT_EQ(unknown.m_protocol, 0) << "an unknown scheme keeps the base's code";
    EXPECT_EQ(text(unknown.m_path), "mailto:x");

    UrlResolution copy = url;
    EXPECT_EQ(text(copy.m_url), "http://h/k.swf");
    // Self-assignment must leave the strings intact; releasing the target's text before reading
    // the source would lose both.
    copy = copy;
    EXPECT_EQ(text(copy.m_host), "h");
}

// The base's query goes along with its last segment, so b.swf?q and k.swf?x give /a/k.swf?x. A
// relative text with its own scheme, or a share name, replaces the base altogether.
TEST(UrlResolutionTest, ResolvesRelativeTexts)
{
    struct Case {
        const char* base;
        const char* relative;
        bool hierarchical;
        const char* result;
    };
    const Case cases[] = {
        {"http://h/a/b.swf", "../k.swf", true, "http://h/k.swf"},
        {"http://h/a/b.swf", "/k.swf", true, "http://h/k.swf"},
        {"http://h/a/b.swf?q", "k.swf?x", true, "http://h/a/k.swf?x"},
        {"http://h/a/b.swf", "x:y", true, "x:y"},
        {"http://h", "a", true, "http://h/a"},
        {"http://h/a/b.swf", "\\\\s\\x", true, "\\\\s\\x"},
        // ".." never climbs above the root.
        {"http://h/a/b.swf", "../../../k", true, "http://h/k"},
        // Without hierarchy the texts are joined with one '/'.
        {"base", "rel", false, "base/rel"},
        {"base/", "rel", false, "base/rel"},
        {"base", "rel/", false, "baserel/"},
        {nullptr, "rel", false, "rel"},
    };
    for (const Case& c : cases) {
        char* resolved = resolveUrlText(c.base, c.relative, c.hierarchical);
        EXPECT_STREQ(resolved, c.result) << text(c.base) << " + " << c.relative;
        // The caller owns the returned text and must release it through the system allocator, also
        // when the base was null.
        Krgc::systemFree(resolved);
    }
}

// A drive's ':' becomes '/', a backslash %5C and a space %20, while text that starts with a scheme
// such as http: or Ms-its: passes unchanged. Without keepQuery a '?' is escaped to %3F and so
// stays part of the path.
TEST(UrlResolutionTest, NativePathsBecomeFileUrls)
{
    struct Case {
        const char* path;
        int encoding;
        bool keepQuery;
        const char* url;
    };
    const Case cases[] = {
        {"http://h/x", 1, false, "http://h/x"},
        {"Ms-its:x", 1, false, "Ms-its:x"},
        {"C:\\dir\\a b.swf", 1, false, "file:///C/%5Cdir%5Ca%20b.swf"},
        {"\\\\srv\\x", 1, false, "file:///%5Csrv%5Cx"},
        {"C:a?b=c&d", 1, true, "file:///C/a?b=c&d"},
        {"C:a?b", 1, false, "file:///C/a%3Fb"},
        {"C:\xc3\xa9", 1, false, "file:///C/\xc3\xa9"},
        {"/usr/x", 1, false, "file:///usr/x"},
    };
    for (const Case& c : cases) {
        ZinthString out;
        pathToUrlText(c.path, out, c.encoding, c.keepQuery);
        EXPECT_EQ(text(out), c.url) << c.path;
    }
    UrlResolution url;
    url.setFromPath("C:\\dir\\a.swf", UrlResolution::kPathEncodingUtf8, false);
    EXPECT_EQ(url.m_protocol, 2);
    EXPECT_EQ(text(url.m_path), "C:\\dir\\a.swf") << "the escapes of the path are decoded back";
}

// A port of -1 means that no ':' follows the host, while "h:" without digits gives 0. Large
// numbers are clamped: 4294967739 is 2^32 + 443 and would wrap to 443 in 32 bits, but reads as
// 2147483647.
TEST(UrlResolutionTest, HostAndPortReading)
{
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* rest;
    };
    const Case cases[] = {
        {"h:81/x", "h", 81, "/x"},        {"h/x", "h", -1, "/x"},       {"/x", "", -1, "/x"},
        {"", "", -1, ""},                 {"h:-5/x", "h", -5, "/x"},    {"h:/x", "h", 0, "/x"},
        {"h:4294967739/x", "h", 2147483647, "/x"},
    };
    for (const Case& c : cases) {
        ZinthString host;
        int32_t port = 0;
        const char* rest = parseHostAndPort(c.text, host, port);
        EXPECT_EQ(text(host), c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    ZinthString host;
    int32_t port = 0;
    // Everything up to the '@' is skipped before the host is read, so the ':' in u:p does not
    // start a port.
    EXPECT_STREQ(parseAuthority("u:p@h:8/x", host, port), "/x");
    EXPECT_EQ(text(host), "h");
    EXPECT_EQ(port, 8);
    parseAuthority("h/x@y", host, port);
    EXPECT_EQ(text(host), "h") << "an '@' after the path is no user information";
    parseAuthority("h@", host, port);
    EXPECT_EQ(text(host), "h@") << "an '@' with nothing after it is no user information";
}

// Escaped dots count as dots, so /a/%2e%2E/b becomes /b. A single "." and a name such as "..x" are
// ordinary segments and stay. A text without a scheme and a climb past the host are refused.
TEST(UrlResolutionTest, DotDotSegmentsClimbsAndDefaultPorts)
{
    struct NormalizeCase {
        const char* url;
        bool ok;
        const char* result;
    };
    const NormalizeCase normalized[] = {
        {"http://h/a/%2e%2E/b?q", true, "http://h/b?q"},
        {"http://h/../b", false, ""},
        {"http://h/a/./b", true, "http://h/a/./b"},
        {"http://h/a/..x/b", true, "http://h/a/..x/b"},
        {"http://h/a/b/../../c", true, "http://h/c"},
        {"http://h/a/..?x=/../..", true, "http://h/a/..?x=/../.."},
        {"no-scheme/../x", false, ""},
    };
    for (const NormalizeCase& c : normalized) {
        ZinthString out;
        EXPECT_EQ(normalizeDotDotSegments(c.url, out), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(text(out), c.result) << c.url;
        }
    }
    // The host counts as a segment: h and 99 times /s make 100, which is refused although no ".."
    // occurs.
    std::string many = "http://h";
    for (int i = 0; i < 99; ++i)
        many += "/s";
    ZinthString out;
    EXPECT_FALSE(normalizeDotDotSegments(many.c_str(), out)) << "100 segments with the host";
    EXPECT_FALSE(normalizeDotDotSegments(nullptr, out));

    struct ClimbCase {
        const char* path;
        bool strict;
        bool climbs;
    };
    // One name before ".." is not enough in a relative path: a/../b climbs, a/b/.. does not. Dots
    // may also be written %2E, %u002E or in the overlong UTF-8 form %c0%ae, and slashes as %2f or
    // a backslash. In strict mode the scan ends at '?', so a?/../.. climbs only without it.
    const ClimbCase climbs[] = {
        {"a/../b", false, true},        {"/d/a/../b", false, false},     {"a/..%2fb", true, true},
        {"a/..%2fb", false, true},      {"a/b/..", false, false},        {"..\\x", false, true},
        {"a/%2E%2e/..", false, true},   {"a/%u002E%U002e/..", false, true}, {"a/%c0%ae%C0%AE/..", false, true},
        {"a/.../..", false, false},     {"a?/../..", true, false},       {"a?/../..", false, true},
        {"", false, false},             {nullptr, true, false},          {"a/./../..", false, true},
    };
    for (const ClimbCase& c : climbs)
        EXPECT_EQ(urlPathClimbsAboveRoot(c.path, c.strict), c.climbs) << text(c.path) << " strict " << c.strict;

    struct PortCase {
        const char* url;
        const char* result;
    };
    // The port must be the default of the URL's own scheme: 80 goes under http but stays under
    // https. An ftp URL keeps its 21.
    const PortCase ports[] = {
        {"http://h:80/x", "http://h/x"},
        {"http://h:8080/x", "http://h:8080/x"},
        {"https://h:443/x", "https://h/x"},
        {"https://h:80/x", "https://h:80/x"},
        {"ftp://h:21/x", "ftp://h:21/x"},
    };
    for (const PortCase& c : ports) {
        ZinthString out;
        stripDefaultPort(c.url, out);
        EXPECT_EQ(text(out), c.result) << c.url;
    }
}

TEST(UrlResolutionTest, CanonicalTextsOfDrivesSharesAndFileUrls)
{
    struct Case {
        const char* url;
        const char* key;
    };
    const Case cases[] = {
        {"C:\\dir\\\\a.swf?q#f", "C:\\dir\\a.swf"},
        {"\\\\Srv\\\\share\\x", "\\\\Srv\\share\\x"},
        {"FILE:///C:/a//b", "file:///C:/a/b"},
        {"file:////srv/x", "file:////srv/x"},
        {"file://\\\\srv\\x", "file:////srv/x"},
        {"HTTP://Host//a\\\\b#f", "http://Host/a/b"},
        {"relative//x", "relative/x"},
    };
    for (const Case& c : cases) {
        ZinthString out;
        EXPECT_TRUE(canonicalUrlText(c.url, out)) << c.url;
        EXPECT_EQ(text(out), c.key) << c.url;
    }
    ZinthString out;
    EXPECT_FALSE(canonicalUrlText(nullptr, out));
}

TEST(UrlResolutionTest, SmallTextRules)
{
    // The ends are trimmed rather than escaped, or the leading blank would turn into %20. Blanks
    // alone give an empty string that still has to be released; null gives null.
    char* trimmed = trimUrlAndEscapeSpaces(" \t a b c \r\n");
    EXPECT_STREQ(trimmed, "a%20b%20c");
    Krgc::systemFree(trimmed);
    trimmed = trimUrlAndEscapeSpaces(" \n ");
    EXPECT_STREQ(trimmed, "");
    Krgc::systemFree(trimmed);
    EXPECT_EQ(trimUrlAndEscapeSpaces(nullptr), nullptr);

    EXPECT_TRUE(hasNonAsciiBeforeQuery("http://h/\xc3\xa9?x"));
    EXPECT_FALSE(hasNonAsciiBeforeQuery("http://h/x?\xc3\xa9"));
    ZinthString decoded;
    // %2e and %2f are decoded in either case, while %41 stays escaped.
    decodeDotAndSlashEscapes("/a%2e%2F%2Eb%41", decoded);
    EXPECT_EQ(text(decoded), "/a./.b%41");
}

TEST(UrlResolutionTest, FileUrlsToNativePaths)
{
    // Cuts the five characters of app:/ off and puts the rest into a fixed folder, so
    // app:/Main.swf becomes /Apps/Bundle/Main.swf. For other URLs it returns false, and
    // urlToPath() goes on with the URL's own text.
    class AppFiles : public OSXFileManager {
    protected:
        bool resolveUrl(const char* url, ZinthString& path) override
        {
            if (std::string(url).rfind("app:/", 0) != 0)
                return false;
            path = (std::string("/Apps/Bundle/") + (url + 5)).c_str();
            return true;
        }
    };
    AppFiles files;
    struct Case {
        const char* url;
        bool lower;
        bool decode;
        const char* path;
    };
    // Lower-casing also covers what resolveUrl() returned, hence /apps/bundle/main.swf. A file
    // URL's host and a trailing slash are dropped, and an incomplete escape at the end stays as
    // text even when decoding.
    const Case cases[] = {
        {"file:///Users/A%20B/x.swf", false, true, "/Users/A B/x.swf"},
        {"file:///Users/A%20B/x.swf", false, false, "/Users/A%20B/x.swf"},
        {"FILE://host/Dir/", true, false, "/dir"},
        {"app:/Main.swf", true, false, "/apps/bundle/main.swf"},
        {"other:/x/", false, false, "other:/x"},
        {"file:///a%", false, true, "/a%"},
    };
    for (const Case& c : cases) {
        ZinthString out;
        EXPECT_TRUE(files.urlToPath(c.url, out, c.lower, c.decode)) << c.url;
        EXPECT_EQ(text(out), c.path) << c.url;
    }
    // Filled beforehand, so the zero length shows that a refusal clears the output.
    ZinthString out("x");
    EXPECT_FALSE(files.urlToPath("", out, false, false));
    EXPECT_EQ(out.length(), 0);
}

// The explicit port is kept, while path and query shrink to a single '/'. A file URL is refused.
TEST(UrlResolutionTest, SchemeAndHostOfWebUrls)
{
    UrlResolution url;
    url.set("http://h:8080/a/b?c", nullptr, false);
    UrlResolution schemeAndHost;
    ASSERT_TRUE(url.getSchemeAndHost(schemeAndHost));
    EXPECT_EQ(text(schemeAndHost.m_url), "http://h:8080/");
    EXPECT_EQ(schemeAndHost.m_port, 8080);

    UrlResolution local;
    local.set("file:///x", nullptr, false);
    EXPECT_FALSE(local.getSchemeAndHost(schemeAndHost));
}

// A lone 8E is not valid UTF-8, so it is read as Mac Roman and becomes C3 A9 in the URL and the
// parsed path alike. Text that is already UTF-8 must not be converted again, as that would turn
// its one letter into two.
TEST(UrlResolutionTest, ConversionsToUtf8MarkWhatTheyChanged)
{
    UrlResolution url;
    url.set("http://h/caf\x8e", nullptr, false);  // Mac Roman e acute
    url.convertNativeToUtf8(true);
    EXPECT_EQ(text(url.m_url), "http://h/caf\xc3\xa9");
    EXPECT_EQ(text(url.m_path), "/caf\xc3\xa9");
    EXPECT_TRUE(url.m_formatConversionDone);

    UrlResolution utf8;
    utf8.set("http://h/caf\xc3\xa9", nullptr, false);
    utf8.convertNativeToUtf8(true);
    EXPECT_EQ(text(utf8.m_url), "http://h/caf\xc3\xa9") << "valid UTF-8 stays";
    EXPECT_FALSE(utf8.m_formatConversionDone);
    utf8.convertMultiByteToUtf8(false);
    EXPECT_FALSE(utf8.m_formatConversionDone) << "without the mark";
}

class DomainTextTest : public SecurityTest {};

// The order of the steps matters, because the first use of the context's exact settings locks
// them. The call with the exact flag set does not use them, so setExactSettings(false) still works
// afterwards; the next call reads and locks them and shortens a.b.example.com to example.com.
TEST_F(DomainTextTest, LocalFilesAreLocalAndWebUrlsAskTheCorePlayer)
{
    SecurityContext* owner = context("http://a.b.example.com/m.swf");
    UrlResolution file;
    file.set("file:///x.swf", nullptr, false);
    ZinthString out;
    file.getDomainText(out, owner, false);
    EXPECT_EQ(text(out), "local");

    UrlResolution web;
    web.set("http://a.b.example.com/x", nullptr, false);
    web.getDomainText(out, owner, true);
    EXPECT_EQ(text(out), "a.b.example.com");
    EXPECT_FALSE(owner->isExactSettingsLocked()) << "the exact flag does not read the settings";

    owner->setExactSettings(false);
    web.getDomainText(out, owner, false);
    EXPECT_EQ(text(out), "example.com") << "the context's exact settings decide";
    EXPECT_TRUE(owner->isExactSettingsLocked());
    owner->setExactSettings(true);
    EXPECT_FALSE(owner->exactSettings()) << "locked by the use";
}

}  // namespace
