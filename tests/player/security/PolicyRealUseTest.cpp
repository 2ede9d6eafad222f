// Policy files in use, end to end over real loopback servers: content of one
// host asks for data and headers of another served over HTTP, and opens
// sockets after loading a socket policy file. Every answer comes from the
// files the servers hold.
#include "player/security/PolicyFileMessages.h"
#include "player/security/SystemSecurityOperations.h"
#include "tests/player/security/PolicyTestSupport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/net/SocketPolicyResponder.h"

#include <gtest/gtest.h>

namespace {

class PolicyRealUseTest : public PolicyTest {
protected:
    void SetUp() override
    {
        PolicyTest::SetUp();
        ASSERT_TRUE(data.isListening());
        content = "http://localhost:" + std::to_string(contentPort) + "/m.swf";
        player->active = context(content);
    }

    // Asks for the target on behalf of the content and runs the network
    // until the request is decided.
    int32_t ask(const std::string& target, std::vector<std::string> headers = {}, bool wantsData = true)
    {
        const size_t before = decisions.size();
        check(content, target, std::move(headers), wantsData);
        if (!pumpUntil([&] { return decisions.size() > before; }))
            return -1;
        return decisions.back().decision;
    }

    std::vector<std::string> keysSince(size_t first) const
    {
        std::vector<std::string> keys;
        for (size_t i = first; i < player->log.size(); ++i)
            keys.push_back(player->log[i].key);
        return keys;
    }

    static constexpr int contentPort = 8123;  // only named, never served
    std::string content;
    LoopbackHttpServer data;
};

constexpr int32_t kAllowed = SecurityCallbackData::kDecisionAllowed;
constexpr int32_t kDenied = SecurityCallbackData::kDecisionDenied;

TEST_F(PolicyRealUseTest, DataAndHeadersOverHttp)
{
    data.serve("/crossdomain.xml", "text/x-cross-domain-policy",
               "<?xml version='1.0'?><cross-domain-policy>"
               "<allow-access-from domain='other.org'/>"
               "<allow-http-request-headers-from domain='localhost' headers='X-Token'/>"
               "</cross-domain-policy>",
               {"X-Permitted-Cross-Domain-Policies: all"});
    data.serve("/data/crossdomain.xml", "text/xml",
               "<cross-domain-policy><allow-access-from domain='localhost'/></cross-domain-policy>");
    data.redirect("/moved/policy.xml", data.url("/data2/policy.xml"));
    data.serve("/data2/policy.xml", "text/xml",
               "<cross-domain-policy><allow-access-from domain='*.localhost'/></cross-domain-policy>");

    // The master grants another domain only: the data request is denied by it.
    size_t mark = player->log.size();
    EXPECT_EQ(ask(data.url("/data/x")), kDenied);
    EXPECT_EQ(data.requests(), (std::vector<std::string>{"/crossdomain.xml"}));
    EXPECT_EQ(keysSince(mark), (std::vector<std::string>{"IDS_CONSOLE_POLICY_REASON_DATA",
                                                         "IDS_CONSOLE_GOOD_POLICY_FILE",
                                                         "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY"}))
        << "the header set the meta-policy, so no default is logged";
    EXPECT_EQ(table().domainForUrl("127.0.0.1")->httpMetaPolicy().source, META_SOURCE_HEADER);

    // The content loads the subdirectory file; now the same request passes.
    SystemSecurityOperations::loadPolicyFile(*player, data.url("/data/crossdomain.xml").c_str());
    mark = player->log.size();
    EXPECT_EQ(ask(data.url("/data/x")), kAllowed);
    EXPECT_EQ(keysSince(mark), (std::vector<std::string>{"IDS_CONSOLE_POLICY_REASON_DATA",
                                                         "IDS_CONSOLE_GOOD_POLICY_FILE",
                                                         "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY"}));
    EXPECT_EQ(player->log.back().args[2], data.url("/data/crossdomain.xml"));
    EXPECT_EQ(ask(data.url("/elsewhere/x")), kDenied) << "the subdirectory file covers its directory only";

    // Headers: the master's header grant.
    EXPECT_EQ(ask(data.url("/api"), {"X-Token"}, false), kAllowed);
    EXPECT_EQ(ask(data.url("/api"), {"X-Secret"}, false), kDenied);
    EXPECT_EQ(ask(data.url("/data/y"), {"X-Token"}, true), kAllowed) << "data and headers from two files";

    // A redirected file covers the directory it came from at last; before
    // its fetch ends it covers the directory it was asked for.
    SystemSecurityOperations::loadPolicyFile(*player, data.url("/moved/policy.xml").c_str());
    mark = player->log.size();
    ASSERT_TRUE(pumpUntil([&] { return !file(data.url("/moved/policy.xml"))->isPending(); }));
    EXPECT_EQ(keysSince(mark), (std::vector<std::string>{"IDS_CONSOLE_POLICY_FILE_REDIRECT",
                                                         "IDS_CONSOLE_GOOD_POLICY_FILE"}));
    EXPECT_EQ(ask(data.url("/data2/z")), kAllowed) << "'*.localhost' admits localhost";
    EXPECT_EQ(player->log.back().args[2], data.url("/data2/policy.xml"));
    EXPECT_EQ(ask(data.url("/moved/z")), kDenied);
}

TEST_F(PolicyRealUseTest, AHostWithoutPolicyTypesIsMasterOnly)
{
    data.serve("/crossdomain.xml", "text/plain",
               "<cross-domain-policy><allow-access-from domain='nobody.example'/></cross-domain-policy>");
    data.serve("/open/crossdomain.xml", "text/x-cross-domain-policy",
               "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>");
    SystemSecurityOperations::loadPolicyFile(*player, data.url("/open/crossdomain.xml").c_str());
    const size_t mark = player->log.size();
    EXPECT_EQ(ask(data.url("/open/x")), kDenied);
    const std::vector<std::string> keys = keysSince(mark);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "IDS_CONSOLE_META_POLICY_DEFAULT"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "IDS_CONSOLE_META_POLICY_REJECT"), keys.end())
        << "the subdirectory file waited for the master and was then rejected";
    EXPECT_EQ(file(data.url("/open/crossdomain.xml"))->state(), POLICY_REJECTED);
}

TEST_F(PolicyRealUseTest, SocketConnectionsAfterASocketPolicyFile)
{
    // The host's master socket policy (on a port of the test's own, for 843)
    // permits every policy file of the host and grants nothing itself.
    SocketPolicyResponder master(SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/>"
                                     "</cross-domain-policy>"));
    SocketPolicyResponder policyServer(SocketPolicyResponder::Mode::kAnswer,
                                       SocketPolicyResponder::policyAnswer(
                                           "<cross-domain-policy><allow-access-from domain='localhost' "
                                           "to-ports='6000-6010,7000'/></cross-domain-policy>"));
    ASSERT_TRUE(master.isListening() && policyServer.isListening());
    manager().setMasterSocketPort(master.port());
    const std::string policyUrl = "xmlsocket://127.0.0.1:" + std::to_string(policyServer.port());
    SystemSecurityOperations::loadPolicyFile(*player, policyUrl.c_str());

    EXPECT_EQ(ask("xmlsocket://127.0.0.1:6005"), kAllowed);
    EXPECT_EQ(master.requestCount(), 1);
    EXPECT_EQ(policyServer.requestCount(), 1);
    EXPECT_EQ(player->log.back().args[2], policyUrl);
    EXPECT_EQ(ask("xmlsocket://127.0.0.1:7000"), kAllowed);
    EXPECT_EQ(policyServer.requestCount(), 1) << "the file is fetched once";

    const size_t mark = player->log.size();
    EXPECT_EQ(ask("xmlsocket://127.0.0.1:6011"), kDenied);
    const std::vector<std::string> keys = keysSince(mark);
    EXPECT_EQ(keys.back(), "IDS_CONSOLE_REQUEST_DENIED_NO_POLICY");
    EXPECT_EQ(policyServer.requestCount(), 1);
}

}  // namespace
