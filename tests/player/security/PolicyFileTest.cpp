// Cross-domain policy files: the grammar, the grant builder, the grant test,
// the scope of a file, where master files lie, and the text tests used on
// socket data and socket URLs.
#include "player/foundation/platform/NetworkAddress.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "tests/player/security/SecurityTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Files are built directly and given their text through parse(), so nothing is fetched and no
// service pass runs. The player's manager and the domain table are still needed, because a file is
// tied to both and its messages end up in the player's log.
class PolicyFileTest : public SecurityTest {
protected:
    // An HTTP policy file of the URL, not listed with the manager.
    std::unique_ptr<PolicyFile> httpFile(const char* url)
    {
        return std::make_unique<PolicyFile>(&player->policyFileManager(), table().domainForUrl(url), url, true);
    }

    // A socket policy file of the host served from the port.
    std::unique_ptr<PolicyFile> socketFile(const char* host, int port)
    {
        // The port goes into the URL and into the constructor and has to agree in both. It also
        // decides which ports the file may grant, so tests choose it on purpose. The address stays
        // empty because nothing connects.
        const std::string url = std::string("xmlsocket://") + host + ":" + std::to_string(port);
        return std::make_unique<PolicyFile>(&player->policyFileManager(), table().domainForUrl(host), url.c_str(),
                                            host, PlatformSocketAddress(), port, true);
    }

    static std::string policy(const std::string& body)
    {
        return "<cross-domain-policy>" + body + "</cross-domain-policy>";
    }

    // The defaults describe a requester that did not come over a secure connection and names no
    // port, as for HTTP data. Pass false for a secure requester and a port for a socket request.
    bool grantsAccess(const PolicyFile& file, const char* requester, bool insecure = true, int port = 0)
    {
        return file.grants(kGrantAccess, requester, insecure, nullptr, port);
    }

    // The names are copied into the string type that grants() takes. The requester counts as
    // insecure here, so a grant marked secure would not be found through this helper.
    bool grantsHeaders(const PolicyFile& file, const char* requester, std::vector<std::string> names)
    {
        std::vector<ZinthString> list;
        for (const std::string& name : names)
            list.emplace_back(name.c_str());
        return file.grants(kGrantHeaders, requester, true, &list, 0);
    }

    // Counts exact key matches, each comparison adding 0 or 1. Tests use it where the number of
    // messages matters and not just their presence.
    int count(const std::string& key) const
    {
        int n = 0;
        for (const auto& entry : player->log)
            n += entry.key == key;
        return n;
    }
};

TEST_F(PolicyFileTest, TheGrammarAcceptsAndRejectsWholeFiles)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // Around the root, a byte order mark, white space and comments may stand, and a declaration
    // and a DOCTYPE before it. Text, CDATA or a second element there makes the file invalid.
    // Inside the root, unknown elements pass with their content as long as they nest properly,
    // while policy elements inside one another are refused.
    const Case cases[] = {
        {"<cross-domain-policy/>", true},
        {"<cross-domain-policy></cross-domain-policy>", true},
        {"<cross-domain-policy/>\n  \t", true},
        {"<cross-domain-policy/>trailing", false},
        {"<?xml version='1.0'?><!DOCTYPE cross-domain-policy SYSTEM 'x.dtd'><cross-domain-policy/>", true},
        {"<!-- a --><cross-domain-policy><!-- b --></cross-domain-policy><!-- c -->", true},
        {"\xEF\xBB\xBF\n<cross-domain-policy/>", true},
        {"text<cross-domain-policy/>", false},
        {"<![CDATA[x]]><cross-domain-policy/>", false},
        {"<cross-domain-policy/><?xml version='1.0'?>", false},
        {"<cross-domain-policy/><!DOCTYPE x>", false},
        {"<cross-domain-policy/><a/>", false},
        {"<policy/>", false},
        {"", false},
        {"<cross-domain-policy>", false},
        {policy("<cross-domain-policy/>"), false},
        {policy("<site-control permitted-cross-domain-policies='all'></site-control>"), false},
        {policy("<site-control/><site-control/>"), false},
        {policy("<allow-access-from domain='*'><site-control/></allow-access-from>"), false},
        {policy("<allow-access-from domain='*'><allow-access-from domain='*'/></allow-access-from>"), false},
        {policy("<allow-access-from domain='*'>"), false},
        {policy("</allow-access-from>"), false},
        {policy("</other>"), false},
        {policy("<unknown a='1'><inner>text<![CDATA[c]]><deeper/></inner></unknown>"), true},
        {policy("<allow-access-from domain='*'><note>x</note></allow-access-from>"), true},
        {policy("<unknown><inner></unknown></inner>"), false},
        {policy("<unknown><?xml version='1.0'?></unknown>"), false},
        {policy("<unknown>"), false},
        {policy("stray text"), false},
        {policy("<allow-access-from domain='*'/>") + "<a b=c>", false},
    };
    for (const Case& c : cases) {
        // A new file for each case keeps the result of one text from reaching the next.
        auto file = httpFile("http://h/crossdomain.xml");
        EXPECT_EQ(file->parse(c.text.c_str()), c.valid) << c.text;
    }
}

TEST_F(PolicyFileTest, AnInvalidFileGrantsNothingAndAnEmptyRootGrantsNothing)
{
    auto file = httpFile("http://h/crossdomain.xml");
    ASSERT_TRUE(file->parse(policy("<allow-access-from domain='*'/>").c_str()));
    EXPECT_TRUE(grantsAccess(*file, "a.com"));
    // The single "x" behind the root is found after the grant has been read, so the parser has to
    // take back what it built. The grant of the earlier successful parse is gone as well.
    EXPECT_FALSE(file->parse((policy("<allow-access-from domain='*'/>") + "x").c_str()));
    EXPECT_FALSE(grantsAccess(*file, "a.com")) << "the grants built before the error are released";
    // The same object can be parsed again after an error. An empty root is a valid file that
    // simply has no grants, so parse() returns true.
    ASSERT_TRUE(file->parse("<cross-domain-policy/>"));
    EXPECT_FALSE(file->hasGrants());
}

TEST_F(PolicyFileTest, DomainPatterns)
{
    auto file = httpFile("http://h/crossdomain.xml");
    // A bad domain costs only its own element: parse() still succeeds and the good grants around
    // it work. Refused are "*.*", "bad..name" and the element without a domain, which gives the
    // three messages counted below.
    ASSERT_TRUE(file->parse(policy("<allow-access-from domain='*.example.com'/>"
                                   "<allow-access-from domain='1.2.3.4'/>"
                                   "<allow-access-from domain='*.*'/>"
                                   "<allow-access-from domain='exact.org'/>"
                                   "<allow-access-from domain='bad..name'/>"
                                   "<allow-access-from/>")
                                .c_str()));
    EXPECT_EQ(count("IDS_CONSOLE_POLICY_FILE_BAD_ALLOW"), 3);
    const auto* badAllow = player->findLog("IDS_CONSOLE_POLICY_FILE_BAD_ALLOW");
    ASSERT_NE(badAllow, nullptr);
    EXPECT_EQ(badAllow->args, (std::vector<std::string>{"allow-access-from", "*.*", ""}))
        << "the element, the domain and the final URL (none yet)";
    struct Case {
        const char* requester;
        bool granted;
    };
    // "*.example.com" admits example.com itself and every name that ends in ".example.com", in
    // upper or lower case. badexample.com merely ends in the same letters without the dot and is
    // refused. A name without a star, such as exact.org, does not extend to its subdomains.
    const Case cases[] = {
        {"example.com", true},  {"a.example.com", true}, {"A.B.EXAMPLE.COM", true}, {"badexample.com", false},
        {"1.2.3.4", true},      {"1.2.3.5", false},      {"exact.org", true},       {"sub.exact.org", false},
        {"*", false},           {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grantsAccess(*file, c.requester), c.granted) << c.requester;

    // The first file refused the requester "*" although it had a pattern with a star in it, so the
    // plain "*" grant needs a file of its own.
    auto wildcard = httpFile("http://h/crossdomain.xml");
    ASSERT_TRUE(wildcard->parse(policy("<allow-access-from domain='*'/>").c_str()));
    EXPECT_TRUE(grantsAccess(*wildcard, "*")) << "only a '*' grant admits the requester '*'";
    EXPECT_TRUE(grantsAccess(*wildcard, "any.host"));
}

TEST_F(PolicyFileTest, HeaderListsAndHeaderNames)
{
    auto file = httpFile("http://h/crossdomain.xml");
    // Like a bad domain, a bad header list costs only its own element. Four are refused: b.com has
    // a space after the comma, d.com a doubled star, e.com an empty first item and f.com no list,
    // so a.com and c.com remain.
    ASSERT_TRUE(file->parse(policy("<allow-http-request-headers-from domain='a.com' headers='X-Foo*,Authorization'/>"
                                   "<allow-http-request-headers-from domain='b.com' headers='X-Foo*, Authorization'/>"
                                   "<allow-http-request-headers-from domain='c.com' headers='*'/>"
                                   "<allow-http-request-headers-from domain='d.com' headers='X-A**'/>"
                                   "<allow-http-request-headers-from domain='e.com' headers=',X'/>"
                                   "<allow-http-request-headers-from domain='f.com'/>")
                                .c_str()));
    EXPECT_EQ(count("IDS_CONSOLE_POLICY_FILE_BAD_ALLOW"), 4);
    EXPECT_TRUE(grantsHeaders(*file, "a.com", {"x-foo-bar", "AUTHORIZATION"}));
    // The star after a prefix may stand for nothing: "X-Foo*" admits X-Foo and x-foo-bar but not
    // the shorter X-Fo. Case is ignored, also for names without a star.
    EXPECT_TRUE(grantsHeaders(*file, "a.com", {"X-Foo"}));
    EXPECT_FALSE(grantsHeaders(*file, "a.com", {"X-Fo"}));
    EXPECT_FALSE(grantsHeaders(*file, "a.com", {"X-Other"}));
    EXPECT_FALSE(grantsHeaders(*file, "b.com", {"Authorization"})) << "a space discards the list";
    EXPECT_TRUE(grantsHeaders(*file, "c.com", {"Anything", "X-A"}));
    // A "*" grant never admits a name that would add a header line of its own.
    EXPECT_FALSE(grantsHeaders(*file, "c.com", {"X-A\r\nHost: b"}));
    EXPECT_FALSE(grantsHeaders(*file, "c.com", {"X-A:b"}));
    EXPECT_FALSE(grantsHeaders(*file, "c.com", {"X A"}));
    // The two bytes after "X-" lie outside ASCII, and header names are made of ASCII characters.
    EXPECT_FALSE(grantsHeaders(*file, "c.com", {"X-\xC3\xA9"}));
    EXPECT_TRUE(grantsHeaders(*file, "c.com", {"X-A"}));
    EXPECT_FALSE(grantsAccess(*file, "c.com")) << "header grants give no data access";
}

TEST_F(PolicyFileTest, PortListsFromLowAndHighPolicyPorts)
{
    auto low = socketFile("h", 843);
    // Two kinds of error are treated differently. A malformed list, such as a star beside a number
    // or a space before a comma, discards the whole grant. A range with impossible values loses
    // just that range: e.com drops 2000-1000, 0 and 70000 and keeps 443.
    ASSERT_TRUE(low->parse(policy("<allow-access-from domain='a.com' to-ports='80,1000-2000'/>"
                                  "<allow-access-from domain='b.com' to-ports='*,80'/>"
                                  "<allow-access-from domain='c.com' to-ports='*'/>"
                                  "<allow-access-from domain='d.com' to-ports='80 ,90'/>"
                                  "<allow-access-from domain='e.com' to-ports='2000-1000,0,70000,443'/>")
                               .c_str()));
    EXPECT_TRUE(grantsAccess(*low, "a.com", true, 80));
    // Port 1500 appears nowhere in the list as a number of its own; it is admitted because it lies
    // within 1000-2000.
    EXPECT_TRUE(grantsAccess(*low, "a.com", true, 1500));
    EXPECT_FALSE(grantsAccess(*low, "a.com", true, 81));
    EXPECT_FALSE(grantsAccess(*low, "b.com", true, 80)) << "a star beside other items discards the list";
    EXPECT_TRUE(grantsAccess(*low, "c.com", true, 22));
    EXPECT_FALSE(grantsAccess(*low, "d.com", true, 80));
    EXPECT_TRUE(grantsAccess(*low, "e.com", true, 443));
    EXPECT_EQ(count("IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC"), 3) << "three ranges of e.com dropped";

    player->log.clear();
    auto high = socketFile("h", 8080);
    // Served from port 8080, the file may grant ports from 1024 up. For a.com the single port 80
    // is dropped and 80-2000 is cut to 1024-2000. 4294967739 is 2 to the power of 32 plus 443, so
    // a reader that kept just 32 bits would see port 443.
    ASSERT_TRUE(high->parse(policy("<allow-access-from domain='a.com' to-ports='80,80-2000'/>"
                                   "<allow-access-from domain='b.com' to-ports='99999999999'/>"
                                   "<allow-access-from domain='c.com' to-ports='4294967739'/>")
                                .c_str()));
    const auto* dropped = player->findLog("IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC");
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->args, (std::vector<std::string>{"80", "xmlsocket://h:8080"}));
    // One message each for the 80 of a.com and the numbers of b.com and c.com. The range 80-2000
    // is shortened without a message, or the count would be 4.
    EXPECT_EQ(count("IDS_CONSOLE_POLICY_FILE_BAD_PORT_SPEC"), 3);
    EXPECT_EQ(count("IDS_CONSOLE_POLICY_FILE_BAD_ALLOW"), 2) << "b.com and c.com lost their only range";
    EXPECT_TRUE(grantsAccess(*high, "a.com", true, 1024));
    EXPECT_TRUE(grantsAccess(*high, "a.com", true, 2000));
    EXPECT_FALSE(grantsAccess(*high, "a.com", true, 1023));
    EXPECT_FALSE(grantsAccess(*high, "a.com", true, 80)) << "a policy served above 1023 grants no low port";
    EXPECT_FALSE(grantsAccess(*high, "c.com", true, 443)) << "no 32-bit wrap to 443";

    auto http = httpFile("http://h/crossdomain.xml");
    ASSERT_TRUE(http->parse(policy("<allow-access-from domain='*' to-ports='80'/>"
                                   "<allow-http-request-headers-from domain='*' headers='X'/>")
                                .c_str()));
    EXPECT_TRUE(grantsAccess(*http, "a.com")) << "HTTP policies ignore to-ports";
    EXPECT_FALSE(grantsAccess(*http, "a.com", true, 8080)) << "only socket policies grant ports";
    // Holds whether the whole file is refused or just the grant dropped. A new parse replaces the
    // earlier grants of this file, so hasGrants() speaks of the new text alone.
    EXPECT_FALSE(low->parse(policy("<allow-http-request-headers-from domain='*' headers='X'/>").c_str())
                 && low->hasGrants())
        << "a header grant in a socket policy is refused";
}

TEST_F(PolicyFileTest, TheSecureAttribute)
{
    auto https = httpFile("https://h/crossdomain.xml");
    // The value is read without regard to case, and one that is neither true nor false discards
    // the grant: d.com is refused even when it comes over a secure connection.
    ASSERT_TRUE(https->parse(policy("<allow-access-from domain='a.com' secure='TRUE'/>"
                                    "<allow-access-from domain='b.com'/>"
                                    "<allow-access-from domain='c.com' secure='false'/>"
                                    "<allow-access-from domain='d.com' secure='yes'/>")
                                 .c_str()));
    EXPECT_FALSE(grantsAccess(*https, "a.com", true));
    EXPECT_TRUE(grantsAccess(*https, "a.com", false));
    EXPECT_FALSE(grantsAccess(*https, "b.com", true)) << "https policies default to secure";
    EXPECT_TRUE(grantsAccess(*https, "c.com", true));
    EXPECT_FALSE(grantsAccess(*https, "d.com", false));
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_FILE_BAD_ALLOW"));

    auto http = httpFile("http://h/crossdomain.xml");
    // A file fetched over plain HTTP cannot demand a secure requester, so the attribute brings a
    // message and the grant works as if it were absent.
    ASSERT_TRUE(http->parse(policy("<allow-access-from domain='a.com' secure='true'/>").c_str()));
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_BAD_SECURE_ATTR"));
    EXPECT_TRUE(grantsAccess(*http, "a.com", true)) << "ignored in an http policy";

    auto socket = socketFile("remote.example", 843);
    // For a socket policy of a remote host the attribute brings a warning but keeps its force, so
    // the insecure requester is refused despite to-ports='*'.
    ASSERT_TRUE(socket->parse(policy("<allow-access-from domain='a.com' to-ports='*' secure='true'/>").c_str()));
    const auto* warning = player->findLog("IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->args, (std::vector<std::string>{"xmlsocket://remote.example:843", "remote.example"}));
    EXPECT_FALSE(grantsAccess(*socket, "a.com", true, 80)) << "the attribute still applies";
    // Cleared because the same key was logged for the remote host just before; otherwise the check
    // that loopback brings no warning would find the old entry.
    player->log.clear();
    auto loopback = socketFile("127.0.0.1", 843);
    ASSERT_TRUE(loopback->parse(policy("<allow-access-from domain='a.com' to-ports='*' secure='true'/>").c_str()));
    EXPECT_FALSE(player->logged("IDS_CONSOLE_POLICY_SOCK_SECURE_ATTR"));
}

TEST_F(PolicyFileTest, MasterLocationDirectoryAndScope)
{
    // The query contains a slash on purpose: it must not be taken for part of the path when the
    // directory is cut off.
    const char* url = "http://h:8080/x/y?z=/q";
    // With 0 the path and query give way to the master location at the root of the same host and
    // port; with 2 the URL comes back unchanged. Text without a scheme, such as "h", is also
    // returned as it is.
    EXPECT_STREQ(policyFileLocation(url, 0).buffer(), "http://h:8080/crossdomain.xml");
    EXPECT_STREQ(policyFileLocation(url, 2).buffer(), url);
    EXPECT_STREQ(policyFileLocation("h", 0).buffer(), "h");
    EXPECT_STREQ(policyFileLocation("http://h", 0).buffer(), "http://h/crossdomain.xml");
    EXPECT_STREQ(urlDirectory(url).buffer(), "http://h:8080/x/");
    EXPECT_STREQ(urlDirectory("http://h?x=/y").buffer(), "http://h/");
    // Escapes are decoded before the cut: a%2Fb%2e/c becomes a/b./c, and everything after the last
    // slash goes. The fragment is removed first, so the slash in it does not count.
    EXPECT_STREQ(urlDirectory("http://h/a%2Fb%2e/c#f/g").buffer(), "http://h/a/b./");

    auto master = httpFile("http://h/crossdomain.xml");
    EXPECT_TRUE(master->isMaster());
    // The constructor links a file at the master location to its domain. The link does not own the
    // file: the test's unique_ptr does, so the destructor has to clear it or the domain would keep
    // a dangling pointer.
    EXPECT_EQ(master->domain()->masterPolicyFile(), master.get());
    auto sub = httpFile("http://h/a/policy.xml");
    EXPECT_FALSE(sub->isMaster());
    EXPECT_STREQ(sub->directory().buffer(), "http://h/a/");
    master.reset();
    EXPECT_EQ(sub->domain()->masterPolicyFile(), nullptr) << "the master's destructor clears the link";

    struct Case {
        const char* target;
        bool covered;
    };
    // Dot segments are resolved before the comparison: /a/b/../c becomes /a/c and stays inside,
    // /a/../b becomes /b and leaves. A path that climbs above the root is refused even if it comes
    // back to /a/. The directory matches whole segments, so /ab is outside, while /a without its
    // slash counts as the directory itself. Dots in a query have no effect.
    const Case cases[] = {
        {"http://h/a/", true},
        {"http://h/a", true},
        {"http://h/a/b/c.txt", true},
        {"HTTP://H/A/x", true},
        {"http://h:80/a/x", true},
        {"http://h/b/x", false},
        {"http://h/a/../b", false},
        {"http://h/a/%2e%2e/b", false},
        {"http://h/a/b/../c", true},
        {"http://h/ab", false},
        {"http://h/../a/x", false},
        // Forms a server may take as climbing out of the directory.
        {"http://h/a/..\\b", false},
        {"http://h/a/%5C..%5Cb", false},
        {"http://h/a/%c0%ae%c0%ae/b", false},
        {"http://h/a/%u002e%u002e/b", false},
        {"http://h/a/x?p=../../y", true},
        {"http://h/a/...x/y", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sub->covers(c.target), c.covered) << c.target;

    auto socket = socketFile("127.0.0.1", 843);
    // The port plays no part in the scope: a file from port 843 covers port 5000 of the same host.
    // Which ports are open is left to the to-ports lists and grants().
    EXPECT_TRUE(socket->covers("xmlsocket://127.0.0.1:5000"));
    EXPECT_FALSE(socket->covers("xmlsocket://127.0.0.10:5000")) << "the host ends where the directory does";
    EXPECT_FALSE(socket->covers("http://127.0.0.1/x"));
}

TEST_F(PolicyFileTest, ProtocolKinds)
{
    EXPECT_EQ(httpFile("http://h/p.xml")->protocolKind(), kPolicyKindHttp);
    // The scheme is recognized in upper case as well.
    EXPECT_EQ(httpFile("HTTPS://h/p.xml")->protocolKind(), kPolicyKindHttps);
    EXPECT_EQ(httpFile("ftp://h/p.xml")->protocolKind(), kPolicyKindFtp);
    EXPECT_EQ(socketFile("h", 843)->protocolKind(), kPolicyKindSocket);
    // The kind follows the place the file really came from, which matters for rules such as the
    // secure default of https policies.
    auto redirected = httpFile("http://h/p.xml");
    redirected->setFinalUrl("https://h/p.xml");
    EXPECT_EQ(redirected->protocolKind(), kPolicyKindHttps) << "the final URL counts once it is known";
}

// These are free functions that work on text alone, so the test needs neither a player nor the
// fixture.
TEST(PolicyTextTest, SocketUrlsHostsAndPartialSocketData)
{
    struct UrlCase {
        const char* url;
        bool ok;
        const char* host;
        int port;
    };
    // A port has to be a plain number from 1 to 65535 that runs to the end of the URL. 4294967739
    // would wrap to 443 in 32 bits, and the number of twenty nines does not fit 64 bits either.
    // The host 123 is refused because it is all digits without being an IPv4 address.
    const UrlCase urls[] = {
        {"xmlsocket://h.example:843", true, "h.example", 843},
        {"XMLSOCKET://127.0.0.1:65535", true, "127.0.0.1", 65535},
        {"xmlsocket://h:0", false, "", 0},
        {"xmlsocket://h:65536", false, "", 0},
        {"xmlsocket://h:4294967739", false, "", 0},
        {"xmlsocket://h:99999999999999999999", false, "", 0},
        {"xmlsocket://h:80x", false, "", 0},
        {"xmlsocket://h:", false, "", 0},
        {"xmlsocket://h", false, "", 0},
        {"xmlsocket://123:80", false, "", 0},
        {"http://h:80", false, "", 0},
    };
    for (const UrlCase& c : urls) {
        ZinthString host;
        int32_t port = 0;
        EXPECT_EQ(parseSocketPolicyUrl(c.url, host, port), c.ok) << c.url;
        // Host and port are compared on success alone; the test makes no promise about what a
        // failed parse leaves in them.
        if (c.ok) {
            EXPECT_STREQ(host.buffer(), c.host);
            EXPECT_EQ(port, c.port);
        }
    }

    EXPECT_TRUE(isHostName("a-b"));
    EXPECT_TRUE(isHostName("x.com"));
    EXPECT_FALSE(isHostName(".x.com"));
    EXPECT_FALSE(isHostName("x.com."));
    EXPECT_FALSE(isHostName("x..com"));
    // Digits and dots alone are not accepted as a host name, and with three groups this is no IPv4
    // address either.
    EXPECT_FALSE(isHostName("1.2.3"));
    EXPECT_FALSE(isHostName(""));
    EXPECT_TRUE(isIPv4Address("10.0.0.1"));
    EXPECT_TRUE(isIPv4Address("10.0.0.x1")) << "other characters are passed over";
    EXPECT_FALSE(isIPv4Address("10.0.0.256"));
    EXPECT_FALSE(isIPv4Address("10.0.0"));
    EXPECT_FALSE(isIPv4Address("1.2.3.4.5"));
    EXPECT_FALSE(isIPv4Address("1234.0.0.1"));
    // A byte order mark must come first and nothing but white space may follow it. The UTF-16
    // marks of both byte orders count, while a lone space has no mark and is refused.
    EXPECT_TRUE(isBomOnlyText("\xFE\xFF \r\n"));
    EXPECT_TRUE(isBomOnlyText("\xFF\xFE"));
    EXPECT_FALSE(isBomOnlyText("\xEF\xBB\xBFx"));
    EXPECT_FALSE(isBomOnlyText(" "));
    EXPECT_TRUE(isHeaderNameChar('!'));
    // The star is not a name character, which leaves it free to serve as the wildcard in a headers
    // list.
    EXPECT_FALSE(isHeaderNameChar('*'));
    EXPECT_FALSE(isHeaderNameChar(':'));
    EXPECT_FALSE(isHeaderNameChar(' '));

    struct DataCase {
        const char* text;
        bool looks;
    };
    // The answer is "could still become a policy file", so empty data and a root tag cut in the
    // middle count as true. It turns false once something stands where the root should be that can
    // no longer be one, such as another tag, plain text or CDATA.
    const DataCase data[] = {
        {"", true},
        {"<cross-domain-policy>", true},
        {"<?xml version='1.0'?><cross-dom", true},
        {"<cross-domain-pol", true},
        {"\xEF\xBB\xBF<cross-domain-policy/>", true},
        {"<?xml version='1.0'?><!DOCTYPE c><cross-domain-policy>", true},
        {"<html>", false},
        {"HTTP/1.1 400 Bad Request", false},
        {"<![CDATA[x]]>", false},
    };
    for (const DataCase& c : data)
        EXPECT_EQ(looksLikePolicyFile(c.text), c.looks) << c.text;
    EXPECT_STREQ(metaPolicyName(4), "master-only");
    // A number without a name gives an empty string and not null, so callers can use the result as
    // text without a test.
    EXPECT_STREQ(metaPolicyName(9), "");
}

}  // namespace
