// The package-level functions: trace output, the timer and its wrap, the
// multi-byte escapes, class aliases, the compatibility answer of watson, the
// authoring commands, and navigateToURL / sendToURL, whose requests a
// recording sink takes (nothing is opened).
#include "api/net/PackageFunctions.h"
#include "tests/api/net/NetFixture.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/core/Debugger.h"

#include "player/classic/model/ScriptObject.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityDomain.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SandboxType.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "vm/core/PlatformHelpers.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Each request is copied into a vector before the answer is given, so a request refused through
// `accept` is recorded as well. Tests that count entries must do so before they turn `accept` off,
// or count the refused one too.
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
    // Constant, so tests that go through this sink see script calls allowed throughout. The
    // refused case is tested in PackageDecisionsTest, which has no sink and sets the player's own
    // flag.
    bool scriptCallFlag() const override { return true; }

    std::vector<PackageUrlRequest> navigations;
    std::vector<PackageUrlRequest> sends;
    // One switch for both kinds of request; false stands for a player that cannot queue them.
    bool accept = true;
};

// An escape without two hex digits yields nothing, but what follows it is kept: in "%%41" the
// first escape fails at the second percent sign and "41" stays as plain text. Zero bytes fit a
// rule by runs: "%00x" is an empty run followed by a plain x, while "%41%00%42" is one run that
// ends at its zero byte, leaving "A".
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

// The reading is the 64-bit difference cut to its low 32 bits and taken as signed. A difference of
// 0x7FFFFFFF is still positive, one more gives INT32_MIN, and 0x100000005 loses its top bit and
// reads 5.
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
    // The failure text prints the difference, not the two times, since the difference is what
    // tells the rows apart.
    for (const Row& row : rows)
        EXPECT_EQ(timerReading(row.now, row.start), row.expected) << row.now - row.start;
}

// Fixture for calls made straight into the package functions. It puts a recording sink in place of
// the player's own queue and keeps the security contexts made by codeOfSandbox alive under a GC
// root. Derived fixtures and single tests may take the sink out again after this SetUp.
class PackageFunctionsTest : public NetFixture {
protected:
    void SetUp() override
    {
        NetFixture::SetUp();
        // The base SetUp has to come first, because the root is registered with the collector it
        // provides. The root covers the bytes of the `held` array itself, so contexts stored there
        // later are covered without further registration.
        m_heldRoot = std::make_unique<Krgc::GCRoot>(gc, held, sizeof held);
        setPackageUrlRequestSink(&sink);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture goes. The root is then released while the collector of the base fixture still
        // exists.
        setPackageUrlRequestSink(nullptr);
        m_heldRoot.reset();
        NetFixture::TearDown();
    }
    // Each call makes a new object. A test that registers something through one global() and finds
    // it through another therefore shows that the state is not kept on that object.
    ScriptObject* global() { return toplevel->objectClass->newScriptObjectInstance(); }

    // Running code of a context in the sandbox, from a web URL; unless
    // forced, its access is decided by the security rules.
    PlayerCodeContext* codeOfSandbox(int32_t sandbox, bool forced = true)
    {
        SecurityContextTable& table = player->securityContextTable();
        UrlResolution url;
        url.set("http://www.example.com/movie.swf", nullptr, false);
        auto* context = new (gc) SecurityContext(nullptr, nullptr, url, 10, true, false, nullptr, nullptr);
        if (forced)
            context->setForcedDecision(SecurityContext::kForceAllow);
        // The context is stored under the root before the next allocation, which could start a
        // collection. Four slots are reused in turn: the fifth context of a test would replace the
        // first, which then loses this root. The longest use here is the four-row table of
        // PackageDecisionsTest, which fills slots 0 to 3.
        held[heldCount++ % 4] = context;
        auto* domain = new (gc) SecurityDomain(&table, sandbox, context->url(), true);
        // The domain is entered in the player's table as well as set on the context, so both know
        // the same object.
        table.appendDomain(domain);
        context->setDomains(domain, nullptr);
        return codeContextFor(context);
    }

    RecordingRequestSink sink;
    // The contexts made here, under a root of their own.
    SecurityContext* held[4] = {};
    // Counts up without being reset; the slot is this value modulo 4.
    int heldCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_heldRoot;
};

TEST_F(PackageFunctionsTest, TraceJoinsArgumentsWithSpaces)
{
    CapturedStream captured;
    // The stream in use is remembered and put back before the comparison, since `captured` is a
    // local and the console must not keep a pointer to it.
    OutputStream* before = core->console.stream();
    core->console.setStream(&captured);
    ZinthUtilScript::trace(global(), nullptr, 0);
    // Four values serve two calls: the first three go out as one line, and `args + 3` passes the
    // undefined value alone. The call before them has no arguments and still ends its line, hence
    // the leading newline in the expected text.
    const Atom args[] = {core->intToAtom(1), kNullObjectAtom, str("a")->toAtom(), kUndefinedAtom};
    ZinthUtilScript::trace(global(), args, 3);
    ZinthUtilScript::trace(global(), args + 3, 1);
    core->console.setStream(before);
    EXPECT_EQ(captured.text, "\n1 null a\nundefined\n");
}

// The upper bound is wide so that a slow run does not fail, and the second reading may equal the
// first because no time need pass between the calls.
TEST_F(PackageFunctionsTest, TimerStartsNearZero)
{
    const int32_t first = ZinthUtilScript::getTimer(global());
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60000);
    EXPECT_GE(ZinthUtilScript::getTimer(global()), first);
}

// Escaping works on UTF-8 bytes, not characters: the two bytes C3 A9 of one letter become two
// escapes. A plus sign and a slash are escaped like a space.
TEST_F(PackageFunctionsTest, EscapeMultiByteKeepsOnlyLettersAndDigits)
{
    const struct Row {
        const char* in;
        const char* out;
    } rows[] = {{"a b", "a%20b"}, {"\xC3\xA9", "%C3%A9"}, {"Az09", "Az09"}, {"a+b/c", "a%2Bb%2Fc"}};
    for (const Row& row : rows)
        EXPECT_EQ(text(ZinthUtilScript::escapeMultiByte(global(), str(row.in))), row.out) << row.in;
    // A null string is escaped as the word "null"; it neither raises an error nor gives an empty
    // result.
    EXPECT_EQ(text(ZinthUtilScript::escapeMultiByte(global(), nullptr)), "null");
    EXPECT_EQ(text(ZinthUtilScript::unescapeMultiByte(global(), str("%41%4"))), "A");
}

TEST_F(PackageFunctionsTest, WatsonAnswersTheCompatibilityBit)
{
    // The expected answer is read from the flags in force, bit 0 of byte 2, so the test holds
    // whether that bit is set or not. It reads the record as raw bytes and so depends on its
    // layout.
    const auto* record = reinterpret_cast<const uint8_t*>(core->currentCompatibilityFlags());
    EXPECT_EQ(ZinthUtilScript::watson(global(), 2272123), (record[2] & 1) != 0);
    // Numbers other than the known one answer false, including its direct neighbour.
    EXPECT_FALSE(ZinthUtilScript::watson(global(), 0));
    EXPECT_FALSE(ZinthUtilScript::watson(global(), 2272124));
}

// The first row passes null for both arguments, and the error names classObject; that is what
// proves the order of the checks. A null alias and an empty alias give different errors, 2007 and
// 2085.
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
        // Only failing rows have a message to search; the last row registers the alias that the
        // lookups after the loop need.
        if (row.error) {
            EXPECT_NE(thrown.message.find(row.named), std::string::npos) << row.what << ": " << thrown.message;
        }
    }
    EXPECT_EQ(ZinthNetScript::getClassByAlias(global(), str("ev.alias")), eventClass);
    // An alias nobody registered raises 1014, while an empty one is refused with 2085, the same
    // error as at registration.
    EXPECT_EQ(run([&] { ZinthNetScript::getClassByAlias(global(), str("no.such")); }).id, 1014);
    EXPECT_EQ(run([&] { ZinthNetScript::getClassByAlias(global(), str("")); }).id, 2085);
}

TEST_F(PackageFunctionsTest, AliasNameOfClassButNotOfSubclass)
{
    ClassClosure* eventClass = toplevel->resolveClassById(kEventClassId);
    // The class under this id serves as the subclass of the event class.
    ClassClosure* progressClass = toplevel->resolveClassById(280);
    ASSERT_NE(eventClass, nullptr);
    ASSERT_NE(progressClass, nullptr);
    ASSERT_FALSE(run([&] { ZinthNetScript::registerClassAlias(global(), str("ev.alias"), eventClass); }).raised);
    EXPECT_EQ(text(ZinthUtilScript::getAliasName(global(), eventClass->toAtom())), "ev.alias");
    // Only the event class has an alias at this point, so null here shows that an alias is not
    // inherited. This check must stay ahead of the second registration, which gives the subclass a
    // name of its own.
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

// The steps share one request object and one sink, so their order matters: the single accepted
// navigation is counted before the sink is told to refuse, and each change to the request stays in
// force until it is undone.
TEST_F(PackageFunctionsTest, NavigationIsRecordedNeverOpened)
{
    // Access is forced to be allowed, so the errors expected below come from the checks on the
    // request and from the sink, not from a sandbox decision.
    PlayerCodeContext* code = codeOfSandbox(kSandboxRuntime);
    URLRequestObject* r = request(true, "http://www.example.com/page.html");
    const Thrown thrown = run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code);
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    ASSERT_EQ(sink.navigations.size(), 1u);
    EXPECT_EQ(sink.navigations[0].url, "http://www.example.com/page.html");
    // No window was given, and the request arrives with "_blank" filled in.
    EXPECT_EQ(sink.navigations[0].target, "_blank");
    // Navigations carry flag value 1; the sends further down carry 2.
    EXPECT_EQ(sink.navigations[0].flags, 1u);
    EXPECT_TRUE(sink.navigations[0].allowScriptCalls);

    const struct Row {
        const char* url;
        // The two spellings show that the scheme is matched without regard to case.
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
    // The digest has to go before the next step, which would otherwise stop at 2042 and not reach
    // the sink.
    r->set_digest(nullptr);
    // A player that cannot queue it raises 2026.
    sink.accept = false;
    EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code).id, 2026);
    // The sink still refuses here, yet a null request gives 2007: the argument is checked before
    // anything is handed over.
    EXPECT_EQ(run([&] { ZinthNetScript::navigateToURL(global(), nullptr, nullptr); }, code).id, 2007);
}

// With no sink installed, a navigation becomes a request on the player's own
// queue, which records it when the queue runs and opens nothing.
TEST_F(PackageFunctionsTest, WithoutASinkANavigationGoesThroughThePlayersQueue)
{
    // Takes out the sink that SetUp installed. The sink object still exists, so the last check can
    // show that nothing reached it.
    setPackageUrlRequestSink(nullptr);
    PlayerCodeContext* code = codeOfSandbox(kSandboxRuntime);
    URLRequestObject* r = request(true, "http://www.example.com/next.html");
    const Thrown thrown = run([&] { ZinthNetScript::navigateToURL(global(), r, str("_blank")); }, code);
    ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
    // The core player's own pump (the headless player's frame step skips it).
    player->CorePlayer::processLoadResults(false);
    // Asserted rather than expected, because the next lines index the first entry.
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
    // The content type comes first as a bare value without a header name, followed by the
    // request's own headers, each as "name: value" after a line break. The script set no content
    // type, so this is the default one.
    EXPECT_EQ(sink.sends[0].headers, "application/x-www-form-urlencoded\r\nX-Token: t");
    EXPECT_TRUE(sink.navigations.empty());
}

// Navigations and sends with headers of their own wait for a security
// decision. Content of www.example.com asks for a loopback server (another
// site), so the decision waits for the server's policy file; the transfers
// are held by the transport until the test lets them go.
// The text of a classic value ("<undefined>" for undefined).
std::string classicValueText(ScriptAtom atom)
{
    // Handled apart so that a variable that was not set cannot be mistaken for one holding an
    // empty string.
    if (atom.isUndefined())
        return "<undefined>";
    // The returned buffer belongs to the caller. Its text is copied into a std::string before the
    // buffer is freed, and a null buffer gives an empty string.
    char* t = atom.toNewCString();
    std::string s = t ? t : "";
    Krgc::systemFreeIfSet(t);
    return s;
}

// Fixture for the path without a sink: requests go through the player's own queue, and streams go
// through a loopback transport that can hold them back. Nothing moves by itself; a test calls
// frames() or ticks the movie to advance the queues.
class PackageDecisionsTest : public PackageFunctionsTest {
protected:
    void SetUp() override
    {
        PackageFunctionsTest::SetUp();
        // The base SetUp has just installed the sink, so it can only be taken out after that call.
        // With it in place, requests would not reach the player's queue.
        setPackageUrlRequestSink(nullptr);
        player->setStreamTransport(&transport);
        // The scripts here run as a click's handlers do: remote content may
        // navigate.
        player->m_scriptCallFlag = true;
    }
    void TearDown() override
    {
        // The transport is a member of this fixture, so the player must let go of it first, while
        // the base fixture still has the player.
        player->setStreamTransport(nullptr);
        PackageFunctionsTest::TearDown();
    }
    // The request pump and the policy files' step, as a frame runs them
    // (the headless player's own frame step records only).
    void frames(int count)
    {
        // The pump runs before the policy step, so what the policy step settles in one pass is
        // there for the pump in the next. A test therefore needs more than one pass between
        // releasing a policy file and looking for its effect.
        for (int i = 0; i < count; ++i) {
            player->CorePlayer::processLoadResults(false);
            player->policyFileManager().service();
        }
    }
    // The X-Token header is what makes the request wait for a decision; the method and body are
    // there so that a test can check they survive the wait.
    URLRequestObject* requestWithHeader(const std::string& url)
    {
        URLRequestObject* r = request(true, url.c_str());
        r->setMethod(str("POST"));
        r->set_data(str("a=1")->toAtom());
        r->setRequestHeaders(array({header("X-Token", "t")}));
        return r;
    }
    static std::string policyFile()
    {
        // Open to all domains on both counts: reading from the server, and sending it request
        // headers of any name. The last element is the one that covers X-Token.
        return "<?xml version=\"1.0\"?><cross-domain-policy>"
               "<site-control permitted-cross-domain-policies=\"all\"/>"
               "<allow-access-from domain=\"*\"/>"
               "<allow-http-request-headers-from domain=\"*\" headers=\"*\"/></cross-domain-policy>";
    }
    // Matches the whole path, so the request for the policy file does not count among the
    // submissions. The results are copies and do not change when the server receives more.
    std::vector<LoopbackHttpServer::Received> sentTo(const LoopbackHttpServer& server, const std::string& path)
    {
        std::vector<LoopbackHttpServer::Received> found;
        for (const LoopbackHttpServer::Received& r : server.received()) {
            if (r.path == path)
                found.push_back(r);
        }
        return found;
    }

    LoopbackStreamTransport transport;
};

// Each row runs in two phases. While the transport holds, the request must stay undecided; once
// released, the presence of a policy file alone decides whether it goes out.
TEST_F(PackageDecisionsTest, RequestsWithHeadersWaitForTheirDecision)
{
    const struct Row {
        const char* what;
        bool send;
        bool policy;
    } rows[] = {
        {"send allowed by the policy file", true, true},
        {"send without a policy file", true, false},
        {"navigation allowed by the policy file", false, true},
        {"navigation without a policy file", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A server of its own: the policy file of an earlier row is not
        // cached for this one.
        LoopbackHttpServer server;
        ASSERT_TRUE(server.isListening());
        if (row.policy)
            server.serve("/crossdomain.xml", "text/x-cross-domain-policy", policyFile());
        server.serve("/submit", "text/plain", "ignored answer");
        // Not forced, so the security rules really decide. With a forced context the request would
        // have no decision to wait for.
        PlayerCodeContext* code = codeOfSandbox(kSandboxRemote, false);
        URLRequestObject* r = requestWithHeader(server.url("/submit"));
        // All rows share one player and its list of navigations grows, so each row compares with
        // the count it started from. The third row adds one entry and the fourth adds none.
        const size_t navigationsBefore = player->recordedNavigations().size();
        // Set before the call, so that a transfer started by the call itself is held too.
        transport.hold = true;
        const Thrown thrown = run([&] {
            if (row.send)
                ZinthNetScript::sendToURL(global(), r);
            else
                ZinthNetScript::navigateToURL(global(), r, nullptr);
        }, code);
        ASSERT_FALSE(thrown.raised) << thrown.id << " " << thrown.message;
        // Only a waiting send is counted as a pending stream; a waiting navigation leaves the
        // count at 0 and shows itself only through the policy file it asks for.
        EXPECT_EQ(player->pendingStreamCount(), row.send ? 1u : 0u);
        // Held: the policy file is asked for but never arrives.
        frames(3);
        EXPECT_TRUE(server.received().empty());
        EXPECT_EQ(player->pendingStreamCount(), row.send ? 1u : 0u) << "still undecided";
        EXPECT_EQ(player->recordedNavigations().size(), navigationsBefore);
        ASSERT_FALSE(transport.started.empty());
        // The list of started transfers is kept across rows, so the last entry is the one that
        // belongs to this row.
        EXPECT_EQ(transport.started.back(), "GET " + server.url("/crossdomain.xml"));
        // Let go: the policy file is read, the decision made, and what it
        // allows goes out on the next frames.
        transport.hold = false;
        frames(4);
        // One request for the policy file is seen in all four rows, including those where the
        // server has none to give.
        EXPECT_EQ(sentTo(server, "/crossdomain.xml").size(), 1u);
        EXPECT_EQ(player->pendingStreamCount(), 0u);
        const std::vector<LoopbackHttpServer::Received> sent = sentTo(server, "/submit");
        if (row.send) {
            // The size is asserted because the first element is read next. Without a policy file
            // the send is dropped, and the pending count above is back at 0 all the same.
            ASSERT_EQ(sent.size(), row.policy ? 1u : 0u);
            if (row.policy) {
                EXPECT_EQ(sent[0].method, "POST");
                EXPECT_EQ(sent[0].header("X-Token"), "t");
                EXPECT_EQ(sent[0].header("Content-Type"), "application/x-www-form-urlencoded");
                EXPECT_EQ(sent[0].body, "a=1");
            }
        } else {
            // A navigation is recorded, never sent.
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(player->recordedNavigations().size(), navigationsBefore + (row.policy ? 1u : 0u));
            if (row.policy) {
                EXPECT_EQ(player->recordedNavigations().back().url, server.url("/submit"));
                EXPECT_EQ(player->recordedNavigations().back().window, "_blank");
            }
        }
    }
}

// The player's script-call flag decides whether remote content may
// navigate: outside the handlers of the user's input it may not.
TEST_F(PackageDecisionsTest, RemoteContentNavigatesOnlyWhileScriptCallsAreAllowed)
{
    PlayerCodeContext* code = codeOfSandbox(kSandboxRemote, false);
    URLRequestObject* r = request(true, "http://www.example.com/next.html");
    // The refused attempt comes first and raises 2193. The single navigation found after the loop
    // is therefore the second one, and the refused one left nothing in the queue.
    for (bool flag : {false, true}) {
        player->m_scriptCallFlag = flag;
        const Thrown thrown = run([&] { ZinthNetScript::navigateToURL(global(), r, nullptr); }, code);
        EXPECT_EQ(thrown.id, flag ? 0 : 2193) << flag;
    }
    player->CorePlayer::processLoadResults(false);
    ASSERT_EQ(player->recordedNavigations().size(), 1u);
    EXPECT_EQ(player->recordedNavigations()[0].url, "http://www.example.com/next.html");
}

// A send without headers goes out through its own stream at once (on the
// next pass of the stream queue); the answer is dropped.
TEST_F(PackageDecisionsTest, PlainSendGoesThroughARealStream)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/ping", "text/plain", "pong");
    PlayerCodeContext* code = codeOfSandbox(kSandboxRemote, false);
    URLRequestObject* r = request(true, server.url("/ping?x=1").c_str());
    ASSERT_FALSE(run([&] { ZinthNetScript::sendToURL(global(), r); }, code).raised);
    // With no header of its own the send waits for no decision, so it is not pending; it already
    // has its stream in the queue, although the target is another site and serves no policy file.
    EXPECT_EQ(player->pendingStreamCount(), 0u);
    ASSERT_NE(player->urlStreamQueue(), nullptr);
    EXPECT_EQ(player->urlStreamQueue()->size(), 1u);
    frames(1);
    const std::vector<LoopbackHttpServer::Received> sent = server.received();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    // The query is part of the path the server reports.
    EXPECT_EQ(sent[0].path, "/ping?x=1");
    EXPECT_TRUE(sent[0].body.empty());
    EXPECT_EQ(sent[0].header("User-Agent"), CorePlayer::kUserAgent);
    EXPECT_EQ(player->urlStreamQueue()->size(), 0u) << "the transfer ended";
}

// The player goes while a decision is pending: the held stream and the
// decision go with it, and nothing is sent or navigated afterwards.
TEST_F(PackageDecisionsTest, PlayerShutDownWhileDecisionIsPending)
{
    // The server offers a policy file that would allow both requests, so their absence at the end
    // is due to the shutdown and not to a refusal.
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/crossdomain.xml", "text/x-cross-domain-policy", policyFile());
    PlayerCodeContext* code = codeOfSandbox(kSandboxRemote, false);
    URLRequestObject* send = requestWithHeader(server.url("/submit"));
    URLRequestObject* navigate = requestWithHeader(server.url("/page"));
    transport.hold = true;
    ASSERT_FALSE(run([&] { ZinthNetScript::sendToURL(global(), send); }, code).raised);
    ASSERT_FALSE(run([&] { ZinthNetScript::navigateToURL(global(), navigate, nullptr); }, code).raised);
    frames(2);
    // Two requests are waiting, but only the send is counted.
    EXPECT_EQ(player->pendingStreamCount(), 1u);
    player->shutdown();
    EXPECT_EQ(player->pendingStreamCount(), 0u);
    // The transport is released after the shutdown and more frames are run, so a transfer or
    // decision that had survived would show up at the server or among the navigations.
    transport.hold = false;
    frames(3);
    EXPECT_TRUE(sentTo(server, "/submit").empty());
    EXPECT_TRUE(player->recordedNavigations().empty());
}

// The whole of it in use: a classic movie plays headless through the frame
// loop; its clip "board" loads variables from a loopback server while the
// script navigates and sends to the same server. Nothing leaves before the
// frame's pump; after one frame the server has seen the send and the
// variable load (the navigation is only recorded), and the clip holds the
// variables when the next frame runs.
TEST_F(PackageDecisionsTest, AHeadlessMovieLoadsSendsAndNavigatesOverLoopback)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.serve("/vars.txt", "text/plain", "score=42&name=zinth");
    server.serve("/submit", "text/plain", "thanks");
    // Time stands still unless the test moves it, so each tickOneFrame is one controlled step.
    ScopedManualClock clock{0};
    // The headless frame step leaves out the request pump by default; with this set, ticking a
    // frame also moves the queued requests.
    player->pumpLoadResults = true;

    const std::vector<uint8_t> bytes = coreplayer_test::movieWithNamedClip("board");
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), bytes);
    ASSERT_NE(movie, nullptr);
    // One frame is played before the clip is looked up by its path.
    coreplayer_test::tickOneFrame(player.get(), clock);
    ScriptThread* board = player->findTimelineByPath(movie, "_level0.board", nullptr);
    ASSERT_NE(board, nullptr);
    SecurityContext* own = player->securityContextTable().contextForUrl("http://127.0.0.1/movie.swf", 8);
    ASSERT_NE(own, nullptr);
    ::ScriptObject* boardObject = player->ensureTimelineScriptObject(board);
    ASSERT_NE(boardObject, nullptr);
    boardObject->setSecurityContext(own);
    player->ensureTimelineScriptObject(movie)->setSecurityContext(own);

    // board.loadVariables(url) as the classic clip queues it.
    auto* load = new coreplayer::URLRequest(player.get());
    load->setUrl(server.url("/vars.txt").c_str());
    load->flags = coreplayer::URLRequest::kTargetIsVariable;
    load->targetObject = boardObject;
    load->securityContext = own;
    ASSERT_TRUE(player->addURLRequest(load));
    // The script's navigation and send.
    PlayerCodeContext* code = codeOfSandbox(kSandboxRemote, false);
    URLRequestObject* page = request(true, server.url("/page.html").c_str());
    URLRequestObject* post = request(true, server.url("/submit").c_str());
    post->setMethod(str("POST"));
    post->set_data(str("answer=yes")->toAtom());
    const Thrown navigated = run([&] { ZinthNetScript::navigateToURL(global(), page, nullptr); }, code);
    ASSERT_FALSE(navigated.raised) << navigated.id << " " << navigated.message;
    const Thrown sent = run([&] { ZinthNetScript::sendToURL(global(), post); }, code);
    ASSERT_FALSE(sent.raised) << sent.id << " " << sent.message;
    // Three requests are queued by now, and the server must not have seen one of them.
    EXPECT_TRUE(server.received().empty()) << "nothing goes before the frame's pump";
    EXPECT_EQ(classicValueText(player->getVariableByCString(board, "score")), "<undefined>");

    coreplayer_test::tickOneFrame(player.get(), clock);
    std::vector<std::string> seen;
    for (const LoopbackHttpServer::Received& r : server.received())
        seen.push_back(r.method + " " + r.path + " " + r.body);
    // Sorted, so the order in which the two requests arrive is not part of the test. The GET entry
    // ends in a space because its body is empty.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"GET /vars.txt ", "POST /submit answer=yes"}));
    ASSERT_EQ(player->recordedNavigations().size(), 1u);
    EXPECT_EQ(player->recordedNavigations()[0].url, server.url("/page.html"));
    EXPECT_EQ(player->recordedNavigations()[0].window, "_blank");
    // The first frame fetches the variables; this second one is run before they are read from the
    // clip.
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(classicValueText(player->getVariableByCString(board, "score")), "42");
    EXPECT_EQ(classicValueText(player->getVariableByCString(board, "name")), "zinth");
    // Checked after the second frame, so it also shows that the extra frame repeated neither
    // request.
    EXPECT_EQ(server.received().size(), 2u) << "each request went once";
}


// enterDebugger reaches only an attached debugger; profile(on) reaches only
// an attached profiler that is enabled, with the switch it was given.
TEST_F(PackageFunctionsTest, DebuggerAndProfilerAreAskedOnlyWhenAttached)
{
    // Counts the calls that arrive; the exception filter has no part in this test.
    struct CountingDebugger : Debugger {
        bool filterException(Exception*, bool) override { return false; }
        void enterDebugger() override { ++entered; }
        int entered = 0;
    };
    // Keeps the switches in the order received, so that the test can compare both their values and
    // their number.
    struct RecordingProfiler : Profiler {
        bool isEnabled() const override { return enabled; }
        void notifyCatch(void*) override {}
        void notifyMethodEntry(const MethodInfoBase*, CallStackEntry*) override {}
        void notifyMethodExit(const MethodInfoBase*, CallStackEntry*) override {}
        void setProfiling(bool on) override { switches.push_back(on); }
        bool enabled = false;
        std::vector<bool> switches;
    };
    Debugger* const savedDebugger = core->debugger;
    Profiler* const savedProfiler = core->profiler;
    CountingDebugger debugger;
    RecordingProfiler profiler;

    core->debugger = nullptr;
    core->profiler = nullptr;
    // With neither attached, both calls must simply return.
    ZinthDebuggerScript::enterDebugger(global());
    ZinthProfilerScript::profile(global(), true);

    core->debugger = &debugger;
    core->profiler = &profiler;
    ZinthDebuggerScript::enterDebugger(global());
    ZinthDebuggerScript::enterDebugger(global());
    // Attached but not enabled, so this switch must not arrive. Of the three calls made with the
    // profiler attached, the two after enabling are recorded, giving true and then false.
    ZinthProfilerScript::profile(global(), true);
    profiler.enabled = true;
    ZinthProfilerScript::profile(global(), true);
    ZinthProfilerScript::profile(global(), false);

    core->debugger = savedDebugger;
    core->profiler = savedProfiler;
    EXPECT_EQ(debugger.entered, 2);
    EXPECT_EQ(profiler.switches, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tolvane
