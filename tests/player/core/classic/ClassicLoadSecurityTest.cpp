// Classic loads on the core player over loopback HTTP, checked at the URL
// that answers them. A movie loaded into _level1 by a MovieClipLoader
// records its final URL (and whether a redirect moved it, also to another
// domain) with the content that asked for it, and the loader hears its
// notifications in order. A data load that was decided before it started is
// decided again when a redirect lands it on another domain: the movie keeps
// the body it received until the policy file of that domain answers (held
// there by a gate on the server), then takes it (allowed) or its owner
// hears "onData" with undefined once (refused); a load that fails meanwhile
// ends at once.
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/classic/ClassicLoopbackLoads.h"

#include "player/core/classic/ClassicUrlVariables.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "tests/support/classic/ClassicNativeCall.h"
#include "tests/support/foundation/ThreadGate.h"
#include "tests/support/net/LoopbackHttpServer.h"

#include <memory>
#include <string>
#include <vector>

namespace classic_load_security_test {

constexpr int32_t kLoaderClass = 112;
constexpr int32_t kLoadClip = 100;

// The content plays from the loopback server's own origin (127.0.0.1 and
// its port); "localhost" on the same port is another domain.
class ClassicLoadSecurityTest : public ClassicLoopbackLoads<ClassicNativesMovieTest> {
protected:
    int version() const override { return 9; }
    std::string movieUrl() const override { return server.url("/natives.swf"); }
    // The player's frames run too: its tick services the policy files.
    bool drive(const std::function<bool()>& done) { return ClassicLoopbackLoads::drive(done, true); }
    void TearDown() override
    {
        openGate();
        ClassicLoopbackLoads::TearDown();
    }
    std::string elsewhere(const std::string& path) const
    {
        return "http://localhost:" + std::to_string(server.port()) + path;
    }
    CorePlayer& core() { return static_cast<CorePlayer&>(*player); }

    // "/crossdomain.xml" waits on the server's thread until the gate opens
    // (a new gate for each call), then answers with the given file (404 when
    // empty).
    void gatePolicyFile(LoopbackHttpServer& on, const std::string& policy)
    {
        auto gate = std::make_shared<testsupport::ThreadGate>();
        m_gate = gate;
        on.setHandler([gate, policy](const LoopbackHttpServer::Received& r, LoopbackHttpServer::Response* out) {
            if (r.path != "/crossdomain.xml")
                return false;
            gate->waitOpen();
            if (policy.empty()) {
                out->status = 404;
            } else {
                out->headers = {"Content-Type: text/x-cross-domain-policy"};
                out->body = policy;
            }
            return true;
        });
    }
    void openGate()
    {
        if (m_gate)
            m_gate->open();
    }
    static size_t requestsFor(const LoopbackHttpServer& on, const std::string& path)
    {
        size_t n = 0;
        for (const std::string& p : on.requests())
            n += p == path;
        return n;
    }

    // LoadVars.load into a data owner whose "onData" calls are recorded.
    ScriptObject* loadData(const std::string& url, std::vector<std::string>& heard)
    {
        ScriptObject* target = newObject();
        target->setSecurityContext(own);
        set(target, "onData", ScriptAtom::object(function([&heard, this](NativeCallInfo& c) {
                heard.push_back(c.argc > 0 && !c.argv[0].isUndefined() ? text(c.argv[0]) : "<undefined>");
                return ScriptAtom::undefined();
            })));
        ClassicNativeCall call;
        call.thisValue = ScriptAtom::object(target);
        call.arguments = {str(url.c_str())};
        call.timeline = movie;
        ScriptAtom made;
        callClassicNativeHandler(player.get(), urlVariablesNative, 0, call, &made);
        EXPECT_EQ(made.word(), ScriptAtom::kTrueWord);
        return target;
    }

    LoopbackHttpServer server;

private:
    std::shared_ptr<testsupport::ThreadGate> m_gate;
};

struct LevelLoadCase {
    const char* what;
    // The path the loader asks for ("/away.swf" redirects to the other
    // domain).
    const char* requested;
    bool differs;
};

TEST_F(ClassicLoadSecurityTest, AMovieInLevelOneKnowsItsFinalUrlAndItsLoaderHearsEachEventInOrder)
{
    ASSERT_TRUE(server.isListening());
    const std::vector<uint8_t> swf = classicNativesMovie(9);
    server.serve("/loaded.swf", "application/x-shockwave-flash", std::string(swf.begin(), swf.end()));
    server.redirect("/moved.swf", server.url("/loaded.swf"));
    server.redirect("/away.swf", elsewhere("/loaded.swf"));
    const LevelLoadCase cases[] = {
        {"asked for where it is", "/loaded.swf", false},
        {"redirected on its own domain", "/moved.swf", true},
        {"redirected to another domain (a movie needs no policy file)", "/away.swf", true},
    };
    for (const LevelLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> heard;
        const ScriptAtom made = construct(asConstructor(kLoaderClass, 0), {});
        ScriptObject* l = made.toScriptObject();
        ASSERT_NE(l, nullptr);
        // Each event as "name" (with the status for completion and error),
        // whether it comes by the loader's own method or through its
        // broadcastMessage.
        const auto record = [&heard, this](const std::string& event, const NativeCallInfo& call) {
            std::string line = event;
            if ((event == "onLoadComplete" || event == "onLoadError") && call.argc > 0)
                line += " " + text(call.argv[call.argc - 1]);
            heard.push_back(line);
        };
        set(l, "broadcastMessage", ScriptAtom::object(function([record, this](NativeCallInfo& call) {
                record(call.argc > 0 ? text(call.argv[0]) : "?", call);
                return ScriptAtom::undefined();
            })));
        for (const char* name : {"onLoadStart", "onLoadProgress", "onLoadComplete", "onLoadInit", "onLoadError"}) {
            const std::string event = name;
            set(l, name, ScriptAtom::object(function([record, event](NativeCallInfo& call) {
                    record(event, call);
                    return ScriptAtom::undefined();
                })));
        }
        const ScriptAtom started =
            native(kLoaderClass, kLoadClip, l, {str(server.url(c.requested).c_str()), i(1)});
        ASSERT_EQ(started.word(), ScriptAtom::kTrueWord);
        ASSERT_TRUE(drive([&] { return !heard.empty() && (heard.back() == "onLoadInit" || heard.back().rfind("onLoadError", 0) == 0); }))
            << testing::PrintToString(heard);
        // Start, at least one progress, complete, init: nothing else.
        ASSERT_GE(heard.size(), 4u) << testing::PrintToString(heard);
        EXPECT_EQ(heard.front(), "onLoadStart");
        for (size_t k = 1; k + 2 < heard.size(); ++k)
            EXPECT_EQ(heard[k], "onLoadProgress") << k;
        EXPECT_EQ(heard[heard.size() - 2], "onLoadComplete 200");
        EXPECT_EQ(heard.back(), "onLoadInit");
        ScriptPlayer* level = player->findMovieByLevel(1);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->m_finalUrlKnown, 1);
        EXPECT_EQ(level->m_finalUrlDiffers, c.differs ? 1 : 0);
        const std::string landed = std::string(c.requested) == "/away.swf" ? elsewhere("/loaded.swf")
                                                                            : server.url("/loaded.swf");
        EXPECT_STREQ(level->m_url.url(), landed.c_str());
        // The content that asked is the movie's origin.
        ASSERT_NE(level->m_originTimeline, nullptr);
        EXPECT_EQ(level->m_originTimeline->movie, movie);
        EXPECT_EQ(core().securityHolds().size(), 0u);
        player->unloadLevel(level);
    }
}

struct DataLoadCase {
    const char* what;
    // The policy file of the other domain ("" answers 404).
    std::string policy;
    std::vector<std::string> heard;
};

TEST_F(ClassicLoadSecurityTest, ADataLoadRedirectedToAnotherDomainWaitsForThatDomainsPolicy)
{
    ASSERT_TRUE(server.isListening());
    const DataLoadCase cases[] = {
        {"a policy file that lets every domain read", "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>",
         {"score=42"}},
        {"a policy file for another domain only",
         "<cross-domain-policy><allow-access-from domain=\"far.test\"/></cross-domain-policy>", {"<undefined>"}},
        {"no policy file", "", {"<undefined>"}},
    };
    for (const DataLoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's other domain is a server of its own (a policy file is
        // read once per domain and port).
        LoopbackHttpServer other;
        ASSERT_TRUE(other.isListening());
        other.serve("/landed.txt", "text/plain", "score=42");
        gatePolicyFile(other, c.policy);
        const std::string landed = "http://localhost:" + std::to_string(other.port()) + "/landed.txt";
        server.redirect("/data.txt", landed);
        std::vector<std::string> heard;
        loadData(server.url("/data.txt"), heard);
        // The body has come and the load has ended; the movie holds both
        // while the policy file waits at the gate.
        ASSERT_TRUE(drive([&] { return requestsFor(other, "/crossdomain.xml") == 1 && core().securityHolds().endedCount() == 1; }))
            << testing::PrintToString(server.requests()) << testing::PrintToString(other.requests()) << " holds "
            << core().securityHolds().size() << testing::PrintToString(heard);
        EXPECT_EQ(requestsFor(other, "/landed.txt"), 1u);
        EXPECT_EQ(core().securityHolds().size(), 1u);
        EXPECT_TRUE(heard.empty()) << testing::PrintToString(heard);
        openGate();
        ASSERT_TRUE(drive([&] { return !heard.empty(); })) << testing::PrintToString(heard);
        // Nothing more arrives afterwards.
        drive([n = 0]() mutable { return ++n > 20; });
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(core().securityHolds().size(), 0u);
        // No load is left running on the server that goes now.
        core().processLoadResults(true);
    }
}

TEST_F(ClassicLoadSecurityTest, ADataLoadThatFailsWhileItWaitsEndsAtOnce)
{
    ASSERT_TRUE(server.isListening());
    // The other domain answers 404 for the data itself.
    server.redirect("/data.txt", elsewhere("/missing.txt"));
    gatePolicyFile(server, "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>");
    std::vector<std::string> heard;
    loadData(server.url("/data.txt"), heard);
    ASSERT_TRUE(drive([&] { return !heard.empty(); })) << testing::PrintToString(heard);
    EXPECT_EQ(heard, (std::vector<std::string>{"<undefined>"}));
    EXPECT_EQ(core().securityHolds().size(), 0u);
    // The decision that comes later finds nothing to hand over.
    openGate();
    drive([n = 0]() mutable { return ++n > 50; });
    EXPECT_EQ(heard, (std::vector<std::string>{"<undefined>"}));
}

// A data load with a header of its own whose answer redirects: on its own
// domain the redirect is followed without asking; to another domain the
// header goes only when that domain's policy file grants it, else the load
// fails and its owner hears "onData" with undefined once.
TEST_F(ClassicLoadSecurityTest, ARedirectCarriesTheContentsHeadersOnlyWhereTheyAreGranted)
{
    ASSERT_TRUE(server.isListening());
    const std::string access = "<allow-access-from domain=\"*\"/>";
    struct Row {
        const char* what;
        bool elsewhere;
        std::string policy;
        std::vector<std::string> heard;
        bool headerArrives;
    };
    const Row rows[] = {
        {"the same domain", false, "", {"score=42"}, true},
        {"another domain that grants the header", true,
         "<cross-domain-policy>" + access + "<allow-http-request-headers-from domain=\"*\" headers=\"X-One\"/>"
         "</cross-domain-policy>",
         {"score=42"}, true},
        {"another domain that grants only reading", true, "<cross-domain-policy>" + access + "</cross-domain-policy>",
         {"<undefined>"}, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LoopbackHttpServer other;
        ASSERT_TRUE(other.isListening());
        other.serve("/landed.txt", "text/plain", "score=42");
        other.serve("/crossdomain.xml", "text/x-cross-domain-policy", row.policy);
        server.serve("/landed.txt", "text/plain", "score=42");
        const std::string from = "/from" + std::to_string(++n) + ".txt";
        server.redirect(from, row.elsewhere ? "http://localhost:" + std::to_string(other.port()) + "/landed.txt"
                                            : server.url("/landed.txt"));
        const auto landedOn = [](const LoopbackHttpServer& on) {
            std::vector<LoopbackHttpServer::Received> out;
            for (const LoopbackHttpServer::Received& r : on.received()) {
                if (r.path == "/landed.txt")
                    out.push_back(r);
            }
            return out;
        };
        const size_t landedBefore = landedOn(server).size();
        ScriptObject* sender = newObject();
        sender->setSecurityContext(own);
        set(sender, "_customHeaders", ScriptAtom::object(arrayOf({str("X-One"), str("1")})));
        set(sender, "toString", ScriptAtom::object(function([this](NativeCallInfo&) { return str("a=1"); })));
        ScriptObject* target = newObject();
        target->setSecurityContext(own);
        std::vector<std::string> heard;
        set(target, "onData", ScriptAtom::object(function([&heard, this](NativeCallInfo& c) {
                heard.push_back(c.argc > 0 && !c.argv[0].isUndefined() ? text(c.argv[0]) : "<undefined>");
                return ScriptAtom::undefined();
            })));
        ClassicNativeCall call;
        call.thisValue = ScriptAtom::object(sender);
        call.arguments = {str(server.url(from).c_str()), ScriptAtom::object(target), str("POST")};
        call.timeline = movie;
        ScriptAtom made;
        callClassicNativeHandler(player.get(), urlVariablesNative, 2, call, &made);
        ASSERT_EQ(made.word(), ScriptAtom::kTrueWord);
        ASSERT_TRUE(drive([&] { return !heard.empty(); })) << testing::PrintToString(heard);
        drive([k = 0]() mutable { return ++k > 20; });
        EXPECT_EQ(heard, row.heard);
        // Where the redirect landed, and whether the header came with it.
        std::vector<LoopbackHttpServer::Received> landed = landedOn(row.elsewhere ? other : server);
        if (!row.elsewhere)
            landed.erase(landed.begin(), landed.begin() + static_cast<std::ptrdiff_t>(landedBefore));
        EXPECT_EQ(!landed.empty(), row.headerArrives);
        for (const LoopbackHttpServer::Received& r : landed)
            EXPECT_EQ(r.header("X-One"), "1");
        EXPECT_EQ(requestsFor(other, "/crossdomain.xml") > 0, row.elsewhere);
        core().processLoadResults(true);
    }
}

// The player cancels its loads while a movie waits with its whole body:
// the load fails once, and the decision that comes later hands nothing over.
TEST_F(ClassicLoadSecurityTest, CancelledLoadsEndAWaitingMovieOnce)
{
    ASSERT_TRUE(server.isListening());
    LoopbackHttpServer other;
    ASSERT_TRUE(other.isListening());
    other.serve("/landed.txt", "text/plain", "score=42");
    gatePolicyFile(other, "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>");
    server.redirect("/data.txt", "http://localhost:" + std::to_string(other.port()) + "/landed.txt");
    std::vector<std::string> heard;
    loadData(server.url("/data.txt"), heard);
    ASSERT_TRUE(drive([&] { return core().securityHolds().endedCount() == 1; }));
    core().processLoadResults(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"<undefined>"}));
    EXPECT_EQ(core().securityHolds().size(), 0u);
    openGate();
    drive([n = 0]() mutable { return ++n > 50; });
    EXPECT_EQ(heard, (std::vector<std::string>{"<undefined>"}));
    core().processLoadResults(true);
}

}  // namespace classic_load_security_test
