// The package-level functions: trace output, the timer and its wrap, the
// multi-byte escapes, class aliases, the compatibility answer of watson, the
// authoring commands, and navigateToURL / sendToURL, whose requests a
// recording sink takes (nothing is opened).
#include "api/net/PackageFunctions.h"
#include "tests/api/net/NetFixture.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "player/security/SecurityDomain.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SandboxType.h"
#include "vm/core/PlatformHelpers.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

class RecordingRequestSink final : public PackageUrlRequestSink {
public:
    bool navigateToURL(const PackageUrlRequest& request) override
    {
        navigations.push_back(request);
        return accept;
    }
    bool sendToURL(const PackageUrlRequest& request) override
    {
        sends.push_back(request);
        return accept;
    }
    bool scriptCallFlag() const override { return true; }

    std::vector<PackageUrlRequest> navigations;
    std::vector<PackageUrlRequest> sends;
    bool accept = true;
};

TEST(PackageEscapes, UnescapeMultiByteRuns)
{
    const struct Row {
        const char* in;
        std::string out;
    } rows[] = {
        {"%41%4", "A"}, {"%%41", "41"}, {"%G1", "1"}, {"a%", "a"},    {"%41%42c", "ABc"},
        {"%4", ""},     {"%00x", "x"},  {"a%20b", "a b"}, {"%C3%A9", "\xC3\xA9"}, {"%41%00%42", "A"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(unescapeMultiByteText(row.in), row.out) << row.in;
}

TEST(PackageEscapes, TimerWrapsAsA32BitInteger)
{
    const struct Row {
        int64_t now;
        int64_t start;
        int32_t expected;
    } rows[] = {
        {1000, 1000, 0},
        {1005, 1000, 5},
        {1000 + 0x7FFFFFFFll, 1000, 0x7FFFFFFF},
        {1000 + 0x80000000ll, 1000, INT32_MIN},
        {1000 + 0x100000005ll, 1000, 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(timerReading(row.now, row.start), row.expected) << row.now - row.start;
}

class PackageFunctionsTest : public NetFixture {
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, held, sizeof held);
        setPackageUrlRequestSink(&sink);
    }
    void TearDown() override
    {
        setPackageUrlRequestSink(nullptr);
        m_heldRoot.reset();
        NetFixture::TearDown();
    }
    ScriptObject* global() { return toplevel->objectClass->newScriptObjectInstance(); }

    // Running code of a context in the sandbox, from a web URL.
    PlayerCodeContext* codeOfSandbox(int32_t sandbox)
    {
        SecurityContextTable& table = player->securityContextTable();
        UrlResolution url;
        url.set("http://www.example.com/movie.swf", nullptr, false);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        context->setForcedDecision(SecurityContext::kForceAllow);
        held[heldCount++ % 4] = context;
        auto* domain = new (gc) SecurityDomain(&table, sandbox, context->url(), true);
        table.appendDomain(domain);
        context->setDomains(domain, nullptr);
        return codeContextFor(context);
    }

    RecordingRequestSink sink;
    // The contexts made here, under a root of their own.
    SecurityContext* held[4] = {};
    int heldCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

TEST_F(PackageFunctionsTest, TraceJoinsArgumentsWithSpaces)
{
    CapturedStream captured;
    OutputStream* before = core->console.stream();
    core->console.setStream(&captured);
    ZinthUtilScript::trace(global(), nullptr, 0);
    const Atom args[] = {core->intToAtom(1), kNullObjectAtom, str("a")->toAtom(), kUndefinedAtom};
    ZinthUtilScript::trace(global(), args, 3);
    ZinthUtilScript::trace(global(), args + 3, 1);
    core->console.setStream(before);
    EXPECT_EQ(captured.text, "\n1 null a\nundefined\n");
}

TEST_F(PackageFunctionsTest, TimerStartsNearZero)
{
    const int32_t first = ZinthUtilScript::getTimer(global());
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60000);
    EXPECT_GE(ZinthUtilScript::getTimer(global()), first);
}

TEST_F(PackageFunctionsTest, EscapeMultiByteKeepsOnlyLettersAndDigits)
{
    const struct Row {
        const char* in;
        const char* out;
    } rows[] = {{"a b", "a%20b"}, {"\xC3\xA9", "%C3%A9"}, {"Az09", "Az09"}, {"a+b/c", "a%2Bb%2Fc"}};
    for (const Row& row : rows)
        EXPECT_EQ(text(ZinthUtilScript::escapeMultiByte(global(), str(row.in))), row.out) << row.in;
    EXPECT_EQ(text(ZinthUtilScript::escapeMultiByte(global(), nullptr)), "null");
    EXPECT_EQ(text(ZinthUtilScript::unescapeMultiByte(global(), str("%41%4"))), "A");
}

TEST_F(PackageFunctionsTest, WatsonAnswersTheCompatibilityBit)
{
    const auto* record = reinterpret_cast<const uint8_t*>(core->currentCompatibilityFlags());
    EXPECT_EQ(ZinthUtilScript::watson(global(), 2272123), (record[2] & 1) != 0);
    EXPECT_FALSE(ZinthUtilScript::watson(global(), 0));
    EXPECT_FALSE(ZinthUtilScript::watson(global(), 2272124));
}

TEST_F(PackageFunctionsTest, RegisterClassAliasChecksClassFirst)
{
    ClassClosure* eventClass = toplevel->resolveClassById(kEventClassId);
    ASSERT_NE(eventClass, nullptr);
    const struct Row {
        const char* what;
        const char* alias;
        bool withClass;
        int32_t error;
        const char* named;
    } rows[] = {
        {"null class before null alias", nullptr, false, 2007, "classObject"},
        {"null alias", nullptr, true, 2007, "aliasName"},
        {"empty alias", "", true, 2085, "aliasName"},
        {"registered", "ev.alias", true, 0, ""},
    };
    for (const Row& row : rows) {
        const Thrown thrown = run([&] {
            ZinthNetScript::registerClassAlias(global(), row.alias ? str(row.alias) : nullptr,
                                               row.withClass ? eventClass : nullptr);
        });
        EXPECT_EQ(thrown.id, row.error) << row.what;
        if (row.error) {
            EXPECT_NE(thrown.message.find(row.named), std::string::npos) << row.what << ": " << thrown.message;
        }
    }
    EXPECT_EQ(ZinthNetScript::getClassByAlias(global(), str("ev.alias")), eventClass);
    EXPECT_EQ(run([&] { ZinthNetScript::getClassByAlias(global(), str("no.such")); }).id, 1014);
    EXPECT_EQ(run([&] { ZinthNetScript::getClassByAlias(global(), str("")); }).id, 2085);
}

TEST_F(PackageFunctionsTest, AliasNameOfClassButNotOfSubclass)
{
    ClassClosure* eventClass = toplevel->resolveClassById(kEventClassId);
    ClassClosure* progressClass = toplevel->resolveClassById(280);
    ASSERT_NE(eventClass, nullptr);
    ASSERT_NE(progressClass, nullptr);
    ASSERT_FALSE(run([&] { ZinthNetScript::registerClassAlias(global(), str("ev.alias"), eventClass); }).raised);
    EXPECT_EQ(text(ZinthUtilScript::getAliasName(global(), eventClass->toAtom())), "ev.alias");
    EXPECT_EQ(ZinthUtilScript::getAliasName(global(), progressClass->toAtom()), nullptr);
    EXPECT_EQ(ZinthUtilScript::getAliasName(global(), kNullObjectAtom), nullptr);
    ASSERT_FALSE(run([&] { ZinthNetScript::registerClassAlias(global(), str("pr.alias"), progressClass); }).raised);
    EXPECT_EQ(text(ZinthUtilScript::getAliasName(global(), progressClass->toAtom())), "pr.alias");
}

TEST_F(PackageFunctionsTest, AuthoringCommandsRaise2013)
{
    EXPECT_EQ(run([&] { QuillanovaUtilScript::KrExecute(global(), str("x")); }).id, 2013);
    EXPECT_EQ(run([&] { QuillanovaUtilScript::KrEndCommand(global(), nullptr, 0); }).id, 2013);
}

TEST_F(PackageFunctionsTest, NavigationIsRecordedNeverOpened)
{
    PlayerCodeContext* code = codeOfSandbox(kSandboxRuntime);
    URLRequestObject* r = request(true, "http://www.example.com/page.html");
    const Thrown thrown = run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code);
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    ASSERT_EQ(sink.navigations.size(), 1u);
    EXPECT_EQ(sink.navigations[0].url, "http://www.example.com/page.html");
    EXPECT_EQ(sink.navigations[0].target, "_blank");
    EXPECT_EQ(sink.navigations[0].flags, 1u);
    EXPECT_TRUE(sink.navigations[0].allowScriptCalls);

    const struct Row {
        const char* url;
        int32_t error;
    } rows[] = {{"ASFUNCTION:f,x", 2157}, {"asfunction:f", 2157}};
    for (const Row& row : rows) {
        r->set_url(str(row.url));
        EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), r, str("w")); }, code).id, row.error) << row.url;
    }
    EXPECT_EQ(sink.navigations.size(), 1u) << "a refused navigation is not queued";
    // A digest is refused before the URL is checked.
    r->set_url(str("http://www.example.com/"));
    r->set_digest(str(std::string(64, 'a')));
    EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code).id, 2042);
    EXPECT_EQ(run([&] { ZinthNetScript::sendToURL(global(), r); }, code).id, 2042);
    r->set_digest(nullptr);
    // A player that cannot queue it raises 2026.
    sink.accept = false;
    EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code).id, 2026);
    EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), nullptr, nullptr); }, code).id, 2007);
}

// With no sink installed, a navigation becomes a request on the player's own
// queue, which records it when the queue runs and opens nothing.
TEST_F(PackageFunctionsTest, WithoutASinkANavigationGoesThroughThePlayersQueue)
{
    setPackageUrlRequestSink(nullptr);
    PlayerCodeContext* code = codeOfSandbox(kSandboxRuntime);
    URLRequestObject* r = request(true, "http://www.example.com/next.html");
    const Thrown thrown = run([&] { ZinthNetScript::navigateToURL(global(), r, str("_blank")); }, code);
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    // The core player's own pump (the headless player's frame step skips it).
    player->CorePlayer::processLoadResults(false);
    ASSERT_EQ(player->recordedNavigations().size(), 1u);
    EXPECT_EQ(player->recordedNavigations()[0].url, "http://www.example.com/next.html");
    EXPECT_EQ(player->recordedNavigations()[0].window, "_blank");
    EXPECT_TRUE(sink.navigations.empty());
}

TEST_F(PackageFunctionsTest, SendCarriesMethodBodyAndHeaders)
{
    PlayerCodeContext* code = codeOfSandbox(kSandboxRuntime);
    URLRequestObject* r = request(true, "http://www.example.com/submit");
    r->setMethod(str("POST"));
    r->set_data(str("a=1")->toAtom());
    r->setRequestHeaders(array({header("X-Token", "t")}));
    ASSERT_FALSE(run([&] { ZinthNetScript::sendToURL(global(), r); }, code).raised);
    ASSERT_EQ(sink.sends.size(), 1u);
    EXPECT_EQ(sink.sends[0].url, "http://www.example.com/submit");
    EXPECT_EQ(sink.sends[0].method, "POST");
    EXPECT_EQ(std::string(sink.sends[0].data.begin(), sink.sends[0].data.end()), "a=1");
    EXPECT_EQ(sink.sends[0].flags, 2u);
    EXPECT_EQ(sink.sends[0].headers, "application/x-www-form-urlencoded\r\nX-Token: t");
    EXPECT_TRUE(sink.navigations.empty());
}

}  // namespace
}  // namespace tolvane
