// Meta-policies and the policy-file access decision, with HTTP responses
// answered by hand: which files are accepted under a host's meta-policy,
// how requests wait for them, and how they end.
#include "player/foundation/platform/NetworkAddress.h"
#include "player/security/LocalEnforcement.h"
#include "player/security/PolicyFileMessages.h"
#include "player/security/SecurityDomain.h"
#include "tests/player/security/PolicyTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The tests create requests with check() or request(), let fetches start with servicePass(), and
// hand in the responses with answer() or policyFileLoaded(). Results are read from decisions, from
// the state of the policy files and from the player's log keys, so the exact keys and the order of
// the steps are part of what is tested.
class PolicyDecisionTest : public PolicyTest {};

// Grants access to everyone but has no site-control element, so it says nothing about the host's
// meta-policy. A file with this body can still be rejected when the meta-policy does not permit
// it.
constexpr const char* kGrantAll = "<cross-domain-policy><allow-access-from domain='*'/></cross-domain-policy>";

// Follows one request from start to end: it creates the master entry, waits while that is fetched,
// and is completed by the response.
TEST_F(PolicyDecisionTest, ARequestFetchesTheMasterAndIsAllowedByIt)
{
    check("http://app.com/m.swf", "http://data.com/x/data.xml");
    ASSERT_TRUE(decisions.empty()) << "the request waits for the master";
    PolicyFile* master = file("http://data.com/crossdomain.xml");
    ASSERT_NE(master, nullptr);
    // The master was created by the request itself and not by loadPolicyFile(), so it does not
    // count as explicit.
    EXPECT_FALSE(master->isExplicit());
    // check() only enters the file; no fetch has begun. The service pass moves it to
    // POLICY_LOADING and issues the request, so without that pass there would be nothing to take
    // below.
    EXPECT_EQ(master->state(), POLICY_NEW);
    servicePass();
    EXPECT_EQ(master->state(), POLICY_LOADING);
    auto requests = player->takeRequests(SecurityPlayerServices::kRequestKindPolicyFile);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://data.com/crossdomain.xml");
    EXPECT_TRUE(requests[0].context->isPlayerInterface()) << "fetched as the player's own content";
    EXPECT_EQ(requests[0].flags, 1);

    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           kGrantAll);
    // No further service pass is needed: handing in the response settles the master and completes
    // the waiting request in the same call.
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(master->state(), POLICY_ACTIVE);
    // The whole list of keys is compared, so an additional message or a changed order fails here.
    EXPECT_EQ(player->logKeys(), (std::vector<std::string>{
                                     "IDS_CONSOLE_POLICY_REASON_DATA", "IDS_CONSOLE_META_POLICY_IMPLICIT",
                                     "IDS_CONSOLE_GOOD_POLICY_FILE", "IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY"}));
    const auto* allowed = player->findLog("IDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY");
    // The arguments are the target, the requester and the policy file that granted the request, in
    // that order.
    EXPECT_EQ(allowed->args, (std::vector<std::string>{"http://data.com/x/data.xml", "http://app.com/m.swf",
                                                       "http://data.com/crossdomain.xml"}));
    EXPECT_EQ(allowed->level, 0);

    // A second request is decided at once by the active master.
    check("http://app.com/m.swf", "http://data.com/y");
    // Neither a service pass nor a response came in between, so the decision was made inside
    // check().
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionAllowed);
}

// A master served as plain text and without site-control leaves its host with the default
// meta-policy, master-only. The master itself still decides requests, but no other file on the
// host is accepted.
TEST_F(PolicyDecisionTest, APlainTextMasterMakesTheHostMasterOnly)
{
    // The target is the master file's own URL. Even this request has to wait for the policy and is
    // refused when the policy does not grant the requester.
    check("http://app.com/m.swf", "http://data.com/crossdomain.xml");
    servicePass();
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/plain",
           "<cross-domain-policy><allow-access-from domain='other.com'/></cross-domain-policy>");
    EXPECT_TRUE(player->logged("IDS_CONSOLE_META_POLICY_DEFAULT"));
    EXPECT_EQ(player->findLog("IDS_CONSOLE_META_POLICY_DEFAULT")->args, (std::vector<std::string>{"data.com"}));
    SecurityDomain* domain = table().domainForUrl("data.com");
    EXPECT_EQ(domain->httpMetaPolicy().value, kMetaPolicyMasterOnly);
    // The source tells a default apart from a value that was implied by the content type or stated
    // by a header or a site-control element.
    EXPECT_EQ(domain->httpMetaPolicy().source, META_SOURCE_DEFAULT);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionDenied) << "the master does not grant app.com";
    EXPECT_TRUE(player->logged("IDS_CONSOLE_REQUEST_DENIED_NO_POLICY"));

    player->active = context("http://app.com/m.swf");
    manager().loadPolicyFile("http://data.com/sub/policy.xml", player->active);
    PolicyFile* sub = file("http://data.com/sub/policy.xml");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isExplicit());
    // The content type is right and the body grants everyone, yet the file is rejected: under
    // master-only its location is what counts. The log names the rejected file and the meta-policy
    // in force.
    answer("http://data.com/sub/policy.xml", "http://data.com/sub/policy.xml", "text/x-cross-domain-policy", kGrantAll);
    EXPECT_EQ(sub->state(), POLICY_REJECTED);
    const auto* rejected = player->findLog("IDS_CONSOLE_META_POLICY_REJECT");
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->args, (std::vector<std::string>{"http://data.com/sub/policy.xml", "master-only"}));
}

// The master is empty and has the policy content type, which implies by-content-type for the host.
// It grants nothing itself, so the decisions below depend on the two other files alone.
TEST_F(PolicyDecisionTest, APolicyTypedMasterAcceptsPolicyTypedFilesOnly)
{
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           "<cross-domain-policy/>");
    SecurityDomain* domain = table().domainForUrl("data.com");
    EXPECT_EQ(domain->httpMetaPolicy().value, kMetaPolicyByContentType);
    EXPECT_EQ(domain->httpMetaPolicy().source, META_SOURCE_IMPLIED);

    // The two files lie in separate directories, get the same body and differ only in content
    // type. The one served as text/xml is rejected.
    manager().loadPolicyFile("http://data.com/a/p.xml", nullptr);
    manager().loadPolicyFile("http://data.com/b/p.xml", nullptr);
    answer("http://data.com/a/p.xml", "http://data.com/a/p.xml", "text/x-cross-domain-policy", kGrantAll);
    answer("http://data.com/b/p.xml", "http://data.com/b/p.xml", "text/xml", kGrantAll);
    EXPECT_EQ(file("http://data.com/a/p.xml")->state(), POLICY_ACTIVE);
    EXPECT_EQ(file("http://data.com/b/p.xml")->state(), POLICY_REJECTED);

    check("http://app.com/m.swf", "http://data.com/a/x");
    // Refused although /a/p.xml is active and grants everyone: that file does not cover /b/, and
    // the file in /b/ was rejected.
    check("http://app.com/m.swf", "http://data.com/b/x");
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionDenied);
}

// The responses arrive in the awkward order, the dependent file before its master. The first
// response has to be kept until the meta-policy is known, because the file is never answered a
// second time.
TEST_F(PolicyDecisionTest, ANonMasterFileWaitsForItsMaster)
{
    manager().loadPolicyFile("http://data.com/a/p.xml", nullptr);
    check("http://app.com/m.swf", "http://data.com/a/x");
    servicePass();
    answer("http://data.com/a/p.xml", "http://data.com/a/p.xml", "text/x-cross-domain-policy", kGrantAll);
    PolicyFile* sub = file("http://data.com/a/p.xml");
    PolicyFile* master = file("http://data.com/crossdomain.xml");
    ASSERT_NE(master, nullptr) << "the master is fetched for the meta-policy";
    // The response is already in, but the state stays at loading and no "good file" message
    // appears, since the file can be neither accepted nor rejected yet.
    EXPECT_EQ(sub->state(), POLICY_LOADING) << "deferred";
    EXPECT_TRUE(decisions.empty());
    EXPECT_FALSE(player->logged("IDS_CONSOLE_GOOD_POLICY_FILE"));

    servicePass();
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           "<cross-domain-policy><site-control permitted-cross-domain-policies='all'/></cross-domain-policy>");
    EXPECT_EQ(master->state(), POLICY_ACTIVE);
    // One response settles a chain of three: the master becomes active and sets the meta-policy to
    // all, the deferred file is then accepted under it, and the waiting request is allowed by that
    // file.
    EXPECT_EQ(sub->state(), POLICY_ACTIVE) << "judged after the master";
    EXPECT_EQ(table().domainForUrl("data.com")->httpMetaPolicy().source, META_SOURCE_MASTER);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed);
}

// The site-control value none covers the master too, so its own grant to everyone has no effect
// and the request is denied.
TEST_F(PolicyDecisionTest, AMasterThatSaysNoneRejectsItself)
{
    check("http://app.com/m.swf", "http://data.com/x");
    servicePass();
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           "<cross-domain-policy><site-control permitted-cross-domain-policies='none'/>"
           "<allow-access-from domain='*'/></cross-domain-policy>");
    EXPECT_EQ(file("http://data.com/crossdomain.xml")->state(), POLICY_REJECTED);
    // This case has a message of its own. The general rejection message, used when a host's
    // meta-policy turns down another file, must not appear as well.
    EXPECT_TRUE(player->logged("IDS_CONSOLE_MASTER_SELF_INVALIDATED"));
    EXPECT_FALSE(player->logged("IDS_CONSOLE_META_POLICY_REJECT"));
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionDenied);

    // The settled master governs later requests: nothing more is fetched.
    player->takeRequests(SecurityPlayerServices::kRequestKindPolicyFile);
    check("http://app.com/m.swf", "http://data.com/y");
    servicePass();
    EXPECT_EQ(decisions.size(), 2u);
    EXPECT_TRUE(player->takeRequests(SecurityPlayerServices::kRequestKindPolicyFile).empty());
}

TEST_F(PolicyDecisionTest, MetaPolicyHeaders)
{
    struct Case {
        std::string header;
        int32_t value;
        std::vector<std::string> errors;
    };
    // In "master-only, all" the first value stands and the second is logged as a conflict, while
    // "all,all" is no conflict. Unknown words are skipped and logged once, however many there are,
    // so "bogus, all, bogus2" gives all with one message. Empty items are ignored silently, and
    // the upper-case NONE is understood.
    const Case cases[] = {
        {"master-only, all", kMetaPolicyMasterOnly, {"IDS_CONSOLE_META_POLICY_HDR_CONFLICT"}},
        {"by-ftp-filename,by-ftp-filename", kMetaPolicyUnknown, {"IDS_CONSOLE_META_POLICY_HDR_FTP"}},
        {"bogus, all, bogus2", kMetaPolicyAll, {"IDS_CONSOLE_META_POLICY_HDR_UNKNOWN"}},
        {",, NONE", kMetaPolicyNone, {}},
        {"all,all", kMetaPolicyAll, {}},
    };
    int host = 0;
    for (const Case& c : cases) {
        player->log.clear();
        // Each case gets a new host, h0.com, h1.com and so on. A meta-policy belongs to the
        // domain, so a shared host would carry the value of one case into the next.
        const std::string name = "h" + std::to_string(host++) + ".com";
        const std::string url = "http://" + name + "/crossdomain.xml";
        manager().loadPolicyFile(url.c_str(), nullptr);
        bool noneThisResponse = false;
        // The header is applied directly to a file that has had no response, so only the parsing
        // of the value is tested. The flag must stay false because no case contains
        // none-this-response.
        file(url)->applyMetaPolicyHeader(c.header.c_str(), noneThisResponse);
        EXPECT_FALSE(noneThisResponse);
        EXPECT_EQ(table().domainForUrl(name.c_str())->httpMetaPolicy().value, c.value) << c.header;
        EXPECT_EQ(player->logKeys(), c.errors) << c.header;
    }
}

TEST_F(PolicyDecisionTest, AHeaderAfterASiteControlWinsAndNoneThisResponseRejectsOneResponse)
{
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    // The two sources disagree on purpose: the header says all and the body says master-only. The
    // header's value is kept, and a message names the ignored value, the file and the value in
    // force.
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           "<cross-domain-policy><site-control permitted-cross-domain-policies='master-only'/></cross-domain-policy>",
           "X-Permitted-Cross-Domain-Policies: all\r\n");
    SecurityDomain* domain = table().domainForUrl("data.com");
    EXPECT_EQ(domain->httpMetaPolicy().value, kMetaPolicyAll) << "the header, read before the body, wins";
    EXPECT_EQ(domain->httpMetaPolicy().source, META_SOURCE_HEADER);
    const auto* previous = player->findLog("IDS_CONSOLE_META_POLICY_FILE_PREV");
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->args,
              (std::vector<std::string>{"master-only", "http://data.com/crossdomain.xml", "all"}));

    manager().loadPolicyFile("http://data.com/a/p.xml", nullptr);
    // The header name is accepted without the X- prefix too. Its value rejects this one response
    // and leaves the host's meta-policy at all, so other files of the host are not affected.
    answer("http://data.com/a/p.xml", "http://data.com/a/p.xml", "text/xml", kGrantAll,
           "Permitted-Cross-Domain-Policies: none-this-response\r\n");
    EXPECT_EQ(file("http://data.com/a/p.xml")->state(), POLICY_REJECTED);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_FILE_NONE_THIS_RSP"));
    EXPECT_EQ(domain->httpMetaPolicy().value, kMetaPolicyAll);
}

TEST_F(PolicyDecisionTest, SiteControlValues)
{
    struct Case {
        const char* url;
        const char* value;
        int32_t meta;
        const char* error;
    };
    // A null error means that the value is accepted and nothing is logged. by-content-type is
    // valid for http only and by-ftp-filename for ftp only, and none-this-response is not allowed
    // in a file. Unlike the header, site-control is case-sensitive, so "All" is unknown. In a file
    // that is not the master even a valid value is refused and the host stays at unknown.
    const Case cases[] = {
        {"http://a.com/crossdomain.xml", "by-content-type", kMetaPolicyByContentType, nullptr},
        {"ftp://b.com/crossdomain.xml", "by-content-type", kMetaPolicyUnknown, "IDS_CONSOLE_META_POLICY_BAD_BY_TYPE"},
        {"ftp://c.com/crossdomain.xml", "by-ftp-filename", kMetaPolicyByFtpFilename, nullptr},
        {"http://d.com/crossdomain.xml", "by-ftp-filename", kMetaPolicyUnknown, "IDS_CONSOLE_META_POLICY_BAD_BY_FTP"},
        {"http://e.com/crossdomain.xml", "none-this-response", kMetaPolicyUnknown,
         "IDS_CONSOLE_META_POLICY_BAD_THIS_RESPONSE"},
        {"http://f.com/crossdomain.xml", "All", kMetaPolicyUnknown, "IDS_CONSOLE_META_POLICY_FILE_UNKNOWN"},
        {"http://g.com/sub/p.xml", "all", kMetaPolicyUnknown, "IDS_CONSOLE_POLICY_FILE_SITE_NONMASTER"},
    };
    for (const Case& c : cases) {
        player->log.clear();
        manager().loadPolicyFile(c.url, nullptr);
        PolicyFile* f = file(c.url);
        ASSERT_NE(f, nullptr) << c.url;
        // Called without any response, so the message and the resulting meta-policy come from this
        // call alone.
        f->applySiteControl(c.value);
        EXPECT_EQ(f->domain()->httpMetaPolicy().value, c.meta) << c.url;
        // An accepted value is compared with an empty list, which makes any stray message a
        // failure.
        EXPECT_EQ(player->logKeys(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << c.url;
    }
}

TEST_F(PolicyDecisionTest, AnFtpHostByFileName)
{
    manager().loadPolicyFile("ftp://f.com/crossdomain.xml", nullptr);
    // The response is handed in directly and with null as the last argument, since an ftp transfer
    // brings no HTTP headers and hence no content type to judge by.
    manager().policyFileLoaded("ftp://f.com/crossdomain.xml", "ftp://f.com/crossdomain.xml", true,
                               "<cross-domain-policy><site-control permitted-cross-domain-policies='by-ftp-filename'/>"
                               "</cross-domain-policy>",
                               nullptr);
    EXPECT_EQ(file("ftp://f.com/crossdomain.xml")->state(), POLICY_ACTIVE);
    manager().loadPolicyFile("ftp://f.com/a/crossdomain.xml", nullptr);
    manager().loadPolicyFile("ftp://f.com/b/other.xml", nullptr);
    manager().policyFileLoaded("ftp://f.com/a/crossdomain.xml", "ftp://f.com/a/crossdomain.xml", true, kGrantAll,
                               nullptr);
    manager().policyFileLoaded("ftp://f.com/b/other.xml", "ftp://f.com/b/other.xml", true, kGrantAll, nullptr);
    // Under by-ftp-filename the name decides and not the directory: /a/crossdomain.xml is accepted
    // without being the master, while /b/other.xml is rejected with the same body.
    EXPECT_EQ(file("ftp://f.com/a/crossdomain.xml")->state(), POLICY_ACTIVE);
    EXPECT_EQ(file("ftp://f.com/b/other.xml")->state(), POLICY_REJECTED);
}

TEST_F(PolicyDecisionTest, RequestsDeniedWithoutAFetch)
{
    // A header request that names no headers.
    check("http://app.com/m.swf", "http://data.com/x", {""}, false);
    // The decision is there as soon as check() returns, without a service pass or a response.
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(manager().firstPolicy(), nullptr) << "nothing fetched";

    // A target with bytes above 0x7F before its query.
    check("http://app.com/m.swf", "http://data.com/caf\xc3\xa9");
    // The two bytes \xc3\xa9 stand in the path itself. The refusal comes before any policy file is
    // looked for, so the list of files is still empty.
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionDenied);
    EXPECT_TRUE(player->logged("message 104"));
    EXPECT_EQ(manager().firstPolicy(), nullptr);
    // These refusals are final: the settling step, which could still allow a request, is not
    // consulted.
    EXPECT_EQ(player->settled.size(), 0u);
}

TEST_F(PolicyDecisionTest, HeaderRequestsNeedAHeaderGrant)
{
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    // Access and headers are granted separately. The access grant to everyone does not cover
    // request headers; only X-Token from app.com is granted.
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           policy("<allow-access-from domain='*'/>"
                  "<allow-http-request-headers-from domain='app.com' headers='X-Token'/>"));
    check("http://app.com/m.swf", "http://data.com/x", {"X-Token"});
    check("http://app.com/m.swf", "http://data.com/x", {"X-Other"});
    // The text begins with the granted name but goes on after a line break. It must not pass as
    // X-Token, because the rest would add a header line of its own to the request.
    check("http://app.com/m.swf", "http://data.com/x", {"X-Token\r\nHost: evil"});
    ASSERT_EQ(decisions.size(), 3u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(decisions[2].decision, SecurityCallbackData::kDecisionDenied);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_POLICY_REASON_HEADERS"));
    EXPECT_EQ(player->settled.size(), 0u) << "an active file refused: no settling step";
}

// A no-wait request is never left waiting. While there is no answer it gets kUndecided through the
// result pointer, its callback does not run, and the same record can be checked again later.
TEST_F(PolicyDecisionTest, ANoWaitRequestGetsTheUndecidedCode)
{
    SecurityCallbackData* waiting = request("http://app.com/m.swf", "http://data.com/x");
    int32_t result = 0;
    // The record keeps the address of this local variable, so the variable must live as long as
    // the record may be checked.
    waiting->setNoWait(true, &result);
    manager().checkRequest(waiting);
    EXPECT_EQ(result, SecurityCallbackData::kUndecided);
    EXPECT_EQ(manager().firstPolicy(), nullptr) << "a no-wait request fetches nothing";
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    // Cleared so that the next check proves a fresh write and does not just see the value of the
    // previous call.
    result = 0;
    manager().checkRequest(waiting);
    EXPECT_EQ(result, SecurityCallbackData::kUndecided) << "the master is still loading";
    EXPECT_TRUE(decisions.empty());
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           "<cross-domain-policy/>");
    // The master has now been answered and grants nothing, so this check ends in a real decision.
    // It arrives through the normal callback, and the record is not used afterwards.
    manager().checkRequest(waiting);
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionDenied);
}

// A local file has no host to compare with the domain patterns, so local-with-network content is
// treated as the requester "*". The pattern "*.com" does not match that; only a grant to "*" does.
TEST_F(PolicyDecisionTest, LocalWithNetworkContentIsTheRequesterStar)
{
    setLocalSecurityEnforcement(player->enforcement, true);
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    answer("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", "text/x-cross-domain-policy",
           policy("<allow-access-from domain='*.com'/>"));
    // The record is built by hand because the requester must be a context in the
    // local-with-network sandbox. The user data is the test object, where the completion callback
    // files its decision.
    auto localRequest = [&] {
        SecurityContext* local = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
        auto* record = new SecurityCallbackData(player.get(), local, &PolicyTest::completed, "file:///n.swf",
                                                "http://data.com/x", "http://data.com/x", "", 1, true, false);
        record->setUserData(this);
        manager().checkRequest(record);
    };
    localRequest();
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionDenied) << "only '*' admits '*'";

    // Another host is used because the master of data.com is already active with its narrower
    // grant and would go on deciding requests there.
    manager().loadPolicyFile("http://star.com/crossdomain.xml", nullptr);
    answer("http://star.com/crossdomain.xml", "http://star.com/crossdomain.xml", "text/x-cross-domain-policy",
           kGrantAll);
    SecurityContext* local = context("file:///n.swf", 10, true, kSandboxLocalWithNetwork);
    auto* record = new SecurityCallbackData(player.get(), local, &PolicyTest::completed, "file:///n.swf",
                                            "http://star.com/x", "http://star.com/x", "", 1, true, false);
    record->setUserData(this);
    manager().checkRequest(record);
    ASSERT_EQ(decisions.size(), 2u);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionAllowed);
}

TEST_F(PolicyDecisionTest, SocketRequestsToTheRequestersOwnHost)
{
    // The host's master socket policy is active and grants nothing below
    // 1024 (it is served from a high port) and only 9000 above.
    manager().setMasterSocketPort(40000);
    SecurityDomain* domain = table().domainForUrl("127.0.0.1");
    PlatformSocketAddress address;
    NetworkAddress loopback;
    parseNetworkAddress("127.0.0.1", &loopback);
    toSocketAddress(loopback, 40000, address);
    // The master is put together by hand: parsed, set to active and only then added to the
    // manager, so it never goes through a fetch. Parsing also sets the domain's socket
    // meta-policy, which is verified below.
    auto* master = new PolicyFile(&manager(), domain, "xmlsocket://127.0.0.1:40000", "127.0.0.1", address, 40000,
                                  false);
    ASSERT_TRUE(master->parse(policy("<site-control permitted-cross-domain-policies='master-only'/>"
                                     "<allow-access-from domain='*' to-ports='9000'/>")
                                  .c_str()));
    master->setState(POLICY_ACTIVE);
    manager().addPolicyFile(master);
    ASSERT_EQ(domain->socketMetaPolicy().value, kMetaPolicyMasterOnly);

    // Copies the resolved address with the wanted port and marks it as resolved by the caller.
    // Both must happen before the check, since a socket request without an address ends
    // differently, as the last part shows.
    auto socketRequest = [&](int port) {
        SecurityCallbackData* record = request("http://127.0.0.1/m.swf", "xmlsocket://127.0.0.1:" + std::to_string(port));
        record->targetAddress() = PlatformSocketAddress::withPort(address, port);
        record->setAddressState(SecurityCallbackData::kAddressResolvedByCaller);
        manager().checkRequest(record);
    };
    socketRequest(9000);
    socketRequest(80);
    socketRequest(8080);
    ASSERT_EQ(decisions.size(), 3u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(decisions[1].decision, SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(decisions[2].decision, SecurityCallbackData::kDecisionDenied);
    // The two denials are logged differently. Port 8080 on the requester's own host gives message
    // 79 with the target, and port 80 gives the general "no policy" message, so each key appears
    // once.
    const auto* own = player->findLog("message 79");
    ASSERT_NE(own, nullptr) << "a high port of its own host";
    EXPECT_EQ(own->args, (std::vector<std::string>{"xmlsocket://127.0.0.1:8080"}));
    EXPECT_EQ(countLogged("message 79"), 1) << "port 80 is denied as refused by the active file";
    EXPECT_EQ(countLogged("IDS_CONSOLE_REQUEST_DENIED_NO_POLICY"), 1);

    // Without an address the socket is unavailable.
    SecurityCallbackData* unresolved = request("http://other.com/m.swf", "xmlsocket://10.9.9.9:7000");
    // The meta-policy is set directly because the failed master is never parsed and could not
    // supply one.
    table().domainForUrl("10.9.9.9")->socketMetaPolicy() = {kMetaPolicyMasterOnly, META_SOURCE_MASTER};
    auto* failed = new PolicyFile(&manager(), table().domainForUrl("10.9.9.9"), "xmlsocket://10.9.9.9:40000",
                                  "10.9.9.9", PlatformSocketAddress(), 40000, false);
    // A failed master is a settled one, so the check below decides at once and does not wait. With
    // no address on the record, the log reports the socket as unavailable.
    failed->setState(POLICY_FAILED);
    manager().addPolicyFile(failed);
    manager().checkRequest(unresolved);
    ASSERT_EQ(decisions.size(), 4u);
    EXPECT_TRUE(player->logged("IDS_CONSOLE_SOCKET_UNAVAILABLE"));
}

// When the master could not be fetched, the request is offered to the player's settling step
// before it is denied, and that step can still allow it. An active file that refuses does not lead
// there.
TEST_F(PolicyDecisionTest, UngrantedRequestsGoToTheSettlingStep)
{
    manager().loadPolicyFile("http://data.com/crossdomain.xml", nullptr);
    // The false argument reports a failed load, so there is no body to pass.
    manager().policyFileLoaded("http://data.com/crossdomain.xml", "http://data.com/crossdomain.xml", false, nullptr,
                               nullptr);
    EXPECT_EQ(file("http://data.com/crossdomain.xml")->state(), POLICY_FAILED);
    // The hook completes the request itself and returns 1. The manager must then leave the request
    // alone: there is exactly one decision and no denial message.
    player->settle = [](SecurityCallbackData* request) {
        request->complete(SecurityCallbackData::kDecisionAllowed);
        return 1;
    };
    check("http://app.com/m.swf", "http://data.com/x");
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].decision, SecurityCallbackData::kDecisionAllowed) << "the trust settings granted it";
    EXPECT_EQ(player->settled, (std::vector<std::string>{"http://data.com/x"}));
    EXPECT_FALSE(player->logged("IDS_CONSOLE_REQUEST_DENIED_NO_POLICY"));
}

}  // namespace
