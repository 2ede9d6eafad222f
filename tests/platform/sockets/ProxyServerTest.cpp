// The proxy answers: an empty cache answers no proxy and leaves the outputs
// alone; an exception matches its host with case ignored; port 0 is no
// proxy; and the cache the environment fills (unset, no_proxy naming the
// host, a suffix entry that matches only its own text).
#include "platform/sockets/ProxyServer.h"
#include "player/foundation/text/ZinthString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The platform's class: starting answers 1001, as on this device.
class TestProxy final : public OSXProxy {
public:
    // The object deletes itself, so it has to come from new, and the fixture's pointer must not be
    // used after TearDown.
    void release() override { delete this; }
    void releaseChangeSource() override { releaseProxyWatch(); }
    int createChangeSource(ProxyChangeCallback, void**, void**) override { return 1001; }
};

class ProxyServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        proxy = new TestProxy;
        // The settings are set through a free function and not through the proxy object, so a new
        // TestProxy alone would not clear what an earlier test stored.
        setProxySettings(ProxySettings{});
    }
    void TearDown() override { proxy->release(); }

    // The answer for the host, "-" for none (outputs untouched).
    std::string ask(const char* host, bool secure)
    {
        ZinthString proxyHost("untouched");
        // No real port is negative, so a lookup that answers false but still writes to its outputs
        // shows up in the checks below.
        int proxyPort = -7;
        // The port asked about is 443 for both kinds of request. The secure flag alone selects
        // between the HTTP and the HTTPS settings.
        if (!proxy->getProxyForHost(host, 443, secure, proxyHost, proxyPort)) {
            EXPECT_TRUE(proxyHost.equalsCString("untouched"));
            EXPECT_EQ(proxyPort, -7);
            return "-";
        }
        return std::string(proxyHost.buffer()) + ":" + std::to_string(proxyPort);
    }

    TestProxy* proxy = nullptr;
};

TEST_F(ProxyServerTest, TheCachedSettings)
{
    for (const char* host : {"example.com", "", "10.0.0.1"}) {
        EXPECT_EQ(ask(host, false), "-") << host;
        EXPECT_EQ(ask(host, true), "-") << host;
    }

    ProxySettings settings;
    settings.httpEnabled = true;
    settings.httpHost = "proxy.test";
    settings.httpPort = 8080;
    settings.hasExceptions = true;
    settings.exceptions = {"INTRANET.EXAMPLE"};
    setProxySettings(settings);
    EXPECT_EQ(ask("intranet.example", false), "-") << "the exception, compared with case ignored";
    EXPECT_EQ(ask("www.example", false), "proxy.test:8080");
    EXPECT_EQ(ask("www.example", true), "-") << "HTTPS is not enabled";
    ZinthString viaAlias;
    int port = 0;
    // The second entry point is asked with a different port, 1935, and must find the same proxy
    // host.
    EXPECT_TRUE(proxy->getProxyFor("www.example", 1935, false, viaAlias, port));
    EXPECT_TRUE(viaAlias.equalsCString("proxy.test"));

    // Host and enabled flag stay as they were, so the port alone turns the answer from
    // "proxy.test:8080" into none.
    settings.httpPort = 0;
    setProxySettings(settings);
    EXPECT_EQ(ask("www.example", false), "-") << "port 0 is no proxy";
    EXPECT_EQ(proxy->createChangeSource(nullptr, nullptr, nullptr), 1001);
}

TEST_F(ProxyServerTest, TheEnvironment)
{
    struct Case {
        const char* name;
        // Holds the whole environment the case sees; a name that is not in the map counts as
        // unset.
        std::map<std::string, std::string> environment;
        const char* host;
        bool secure;
        const char* answer;
    };
    // A proxy needs an explicit port in range: without one, the http scheme supplies no default,
    // and 99999 lies above 65535, so both rows answer "-". A scheme in front, a closing slash and
    // credentials are stripped, leaving host and port.
    const Case cases[] = {
        {"unset", {}, "www.example", false, "-"},
        {"http_proxy", {{"http_proxy", "http://proxy.test:3128/"}}, "www.example", false, "proxy.test:3128"},
        {"without a scheme", {{"http_proxy", "proxy.test:3128"}}, "www.example", false, "proxy.test:3128"},
        {"with credentials", {{"http_proxy", "http://u:p@proxy.test:3128"}}, "a", false, "proxy.test:3128"},
        {"no port", {{"http_proxy", "http://proxy.test"}}, "www.example", false, "-"},
        {"a bad port", {{"http_proxy", "proxy.test:99999"}}, "www.example", false, "-"},
        {"https_proxy for HTTPS", {{"https_proxy", "http://secure.test:8443"}}, "www.example", true,
         "secure.test:8443"},
        {"https_proxy is not HTTP's", {{"https_proxy", "http://secure.test:8443"}}, "www.example", false, "-"},
        {"no_proxy with the host", {{"http_proxy", "proxy.test:3128"}, {"no_proxy", "localhost, WWW.Example"}},
         "www.example", false, "-"},
        {"no_proxy with others", {{"http_proxy", "proxy.test:3128"}, {"no_proxy", "localhost,other.example"}},
         "www.example", false, "proxy.test:3128"},
        {"a suffix entry is its own text only", {{"http_proxy", "proxy.test:3128"}, {"no_proxy", ".example"}},
         "www.example", false, "proxy.test:3128"},
        {"a suffix entry matches itself", {{"http_proxy", "proxy.test:3128"}, {"no_proxy", ".example"}},
         ".example", false, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variables are read through this lookup and not from the process, so proxy settings
        // on the machine running the test have no effect. The returned text belongs to the case's
        // map, which outlives the call.
        setProxySettings(proxySettingsFromEnvironment([&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            // Null means unset, which is not the same as a variable set to an empty text.
            return found == c.environment.end() ? nullptr : found->second.c_str();
        }));
        EXPECT_EQ(ask(c.host, c.secure), c.answer);
    }
}

}  // namespace
