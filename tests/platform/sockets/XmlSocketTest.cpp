// The classic XML socket: connect's checks, the policy request it makes,
// the time-outs of the frame's check, the zero-byte framing both ways with
// the UTF-16 mark rule, close, and the administrator's host list.
#include "tests/platform/sockets/ScriptedByteServer.h"
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/foundation/ScopedTestClock.h"

#include <string>
#include <vector>

namespace xmlsockettest {
namespace {

TEST_F(XmlSocketTest, TheTimeoutPropertyIsBounded)
{
    struct Case {
        const char* name;
        std::function<void(ScriptObject*)> set;
        uint32_t expected;
    };
    const Case cases[] = {
        {"none", [](ScriptObject*) {}, 20000},
        {"100", [&](ScriptObject* o) { o->setVariableByCString("timeout", num(100), 0); }, 250},
        {"700000", [&](ScriptObject* o) { o->setVariableByCString("timeout", num(700000), 0); }, 600000},
        {"-5", [&](ScriptObject* o) { o->setVariableByCString("timeout", num(-5), 0); }, 600000},
        {"1000.9", [&](ScriptObject* o) { o->setVariableByCString("timeout", num(1000.9), 0); }, 1000},
        {"text 3000", [&](ScriptObject* o) { o->setVariableByCString("timeout", str("3000"), 0); }, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptObject* object = newSocketObject();
        c.set(object);
        EXPECT_EQ(xmlSocketTimeout(*services, object), c.expected);
    }
}

TEST_F(XmlSocketTest, ConnectChecksItsArgumentsAndTheRequest)
{
    holdRequests();
    ScriptObject* object = newSocketObject();
    EXPECT_TRUE(call(object, classicxmlsocket::kConnect, {str("127.0.0.1")}).isUndefined())
        << "one argument does nothing";
    EXPECT_EQ(recordCount(), 0);
    EXPECT_FALSE(connect(object, "127.0.0.1", 65536));
    EXPECT_FALSE(connect(object, "127.0.0.1", 70000));

    ScriptObject* orphan = classic->keep(classic->newScriptObject(0));
    EXPECT_FALSE(connect(orphan, "127.0.0.1", 8080)) << "no security context";

    security->urlRequestAnswer = 0;
    EXPECT_FALSE(connect(object, "127.0.0.1", 8080)) << "the URL request check refused";
    EXPECT_EQ(recordCount(), 0);
    EXPECT_TRUE(services->requests.empty());

    security->urlRequestAnswer = SecurityPlayerServices::kUrlRequestAllowed;
    EXPECT_TRUE(connect(object, "", 8080)) << "an empty host is the content's own";
    ASSERT_EQ(services->requests.size(), 1u);
    EXPECT_STREQ(services->requests[0]->targetUrl().buffer(), "xmlsocket://127.0.0.1:8080");
    EXPECT_STREQ(services->requests[0]->fourthText().buffer(), "127.0.0.1:8080");
    EXPECT_EQ(object->kind(), classicxmlsocket::kKindPending);
    EXPECT_EQ(recordCount(), 1);
}

TEST_F(XmlSocketTest, ThePolicyKindFollowsThePortAndStrictDomains)
{
    holdRequests();
    struct Case {
        int contentVersion;
        int port;
        int32_t kind;
    };
    // Content of SWF 6 matches domains loosely; SWF 7 and later strictly.
    const Case cases[] = {
        {6, 443, classicxmlsocket::kPolicyStrict},   {6, 1023, classicxmlsocket::kPolicyStrict},
        {6, 1024, classicxmlsocket::kPolicyRelaxed}, {6, 8080, classicxmlsocket::kPolicyRelaxed},
        {8, 8080, classicxmlsocket::kPolicyStrict},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.contentVersion) + " " + std::to_string(c.port));
        const std::string url = "http://127.0.0.1/v" + std::to_string(c.contentVersion) + ".swf";
        ScriptObject* object = newSocketObject(url.c_str(), c.contentVersion);
        ASSERT_EQ(object->getPlayerSecurityContext()->usesStrictDomains(), c.contentVersion > 6);
        ASSERT_TRUE(connect(object, "127.0.0.1", c.port));
        EXPECT_EQ(services->requests.back()->kind(), c.kind);
    }
}

TEST_F(XmlSocketTest, ASecondConnectForgetsTheFirstRequest)
{
    holdRequests();
    ScriptObject* object = newSocketObject();
    ASSERT_TRUE(connect(object, "127.0.0.1", 8080));
    ASSERT_TRUE(connect(object, "127.0.0.1", 8081));
    ASSERT_EQ(services->requests.size(), 2u);
    EXPECT_EQ(recordCount(), 1) << "one record per object";
    EXPECT_EQ(object->info()->nativeData, reinterpret_cast<uintptr_t>(services->requests[1]));
    // The first decision finds its request detached.
    decideHeld(0, SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(object->kind(), classicxmlsocket::kKindPending);
    EXPECT_TRUE(connects.empty());
    decideHeld(1, SecurityCallbackData::kDecisionDenied);
    EXPECT_EQ(object->kind(), ScriptObject::kKindPlain);
    EXPECT_TRUE(connects.empty()) << "a first failure only marks the record";
    EXPECT_TRUE(services->records->failed());
}

TEST_F(XmlSocketTest, TheDeadlineReportsAFailureAndCancelsThePendingRequest)
{
    ScopedManualClock clock(1000000000);
    holdRequests();
    ScriptObject* object = newSocketObject();
    object->setVariableByCString("timeout", num(100), 0);
    ASSERT_TRUE(connect(object, "127.0.0.1", 8080));
    processSocketRecords(*services);
    clock.advanceMilliseconds(250);
    processSocketRecords(*services);
    EXPECT_TRUE(connects.empty()) << "not below the deadline yet";
    clock.advanceMilliseconds(1);
    processSocketRecords(*services);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));
    EXPECT_EQ(recordCount(), 0);
    // The decision that comes later is dropped.
    decideHeld(0, SecurityCallbackData::kDecisionAllowed);
    EXPECT_EQ(object->kind(), ScriptObject::kKindPlain);
    EXPECT_EQ(messages.firstClient(), nullptr) << "no socket was made";
    EXPECT_EQ(connects.size(), 1u);
}

TEST_F(XmlSocketTest, TheHostListOfTheAdministratorSettings)
{
    ScopedManualClock clock(1000000000);
    holdRequests();
    services->disabled = true;
    services->allowedHosts = {"other.example", "LOCALHOST"};
    ScriptObject* refused = newSocketObject();
    ASSERT_TRUE(connect(refused, "127.0.0.1", 8080));
    EXPECT_EQ(refused->kind(), ScriptObject::kKindPlain);
    EXPECT_TRUE(services->requests.empty());
    EXPECT_TRUE(connects.empty());
    ASSERT_EQ(recordCount(), 1);
    EXPECT_TRUE(services->records->failed()) << "reported at the deadline";
    clock.advanceMilliseconds(20001);
    processSocketRecords(*services);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));

    ScriptObject* listed = newSocketObject();
    ASSERT_TRUE(connect(listed, "localhost", 8080)) << "compared with case ignored";
    EXPECT_EQ(listed->kind(), classicxmlsocket::kKindPending);
    EXPECT_EQ(services->requests.size(), 1u);
}

TEST_F(XmlSocketTest, FramingOnReceipt)
{
    const std::string le = "\xFF\xFE\x2D\x4E\x87\x65";  // U+4E2D U+6587, little-endian
    const std::string be = "\xFE\xFF\x4E\x2D\x65\x87";
    const std::string both = "\xE4\xB8\xAD\xE6\x96\x87";  // the same two in UTF-8
    struct Case {
        const char* name;
        int version;
        bool codePage;
        std::string bytes;
        std::vector<std::string> delivered;
        std::string kept;
    };
    const Case cases[] = {
        {"a zero byte ends a message", 8, false, std::string("xy\0z", 4), {"xy"}, "z"},
        {"several in one read", 8, false, std::string("a\0\0bc\0d", 7), {"a", "", "bc"}, "d"},
        {"little-endian mark", 8, false, le + std::string(1, '\0'), {both}, ""},
        {"big-endian mark", 8, false, be + std::string(1, '\0'), {both}, ""},
        {"UTF-8 as it is", 8, false, both + std::string(1, '\0'), {both}, ""},
        {"below version 6 the bytes as they are", 5, false, std::string("\xE9", 1) + std::string(1, '\0'),
         {std::string("\xE9", 1)}, ""},
        {"the code page setting", 8, true, std::string("\xE9", 1) + std::string(1, '\0'), {"\xC3\x88"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data.clear();
        connects.clear();
        classic->rootVersion = c.version;
        classic->codePage = c.codePage;
        ScriptedByteServer server(c.bytes);
        ASSERT_TRUE(server.isListening());
        ScriptObject* object = newSocketObject();
        connectAllowed(object, server.port());
        XMLScriptSocket* socket = socketOf(object);
        ASSERT_NE(socket, nullptr);
        ASSERT_TRUE(pumpUntil([&] {
            return data.size() == c.delivered.size() && socket->receiveBuffer().length() == static_cast<int>(c.kept.size());
        }));
        // Version 5 text reaches script through the 8-bit path: compare
        // what script was handed.
        EXPECT_EQ(data, c.delivered);
        EXPECT_EQ(std::string(socket->receiveBuffer().buffer() ? socket->receiveBuffer().buffer() : ""), c.kept);
        call(object, classicxmlsocket::kClose, {});
    }
}

TEST_F(XmlSocketTest, SendingWritesTheTextsAndOneZeroByte)
{
    ScriptedByteServer server;
    ASSERT_TRUE(server.isListening());
    ScriptObject* object = newSocketObject();
    connectAllowed(object, server.port());
    call(object, classicxmlsocket::kSend, {str("a"), ScriptAtom::integer(1), ScriptAtom::boolean(true)});
    call(object, classicxmlsocket::kSend, {});
    const std::string expected("a1true\0\0", 8);
    ASSERT_TRUE(pumpUntil([&] { return server.received().size() >= expected.size(); }));
    EXPECT_EQ(server.received(), expected);
}

TEST_F(XmlSocketTest, CloseIsQuietAndThePeersCloseIsReported)
{
    ScriptedByteServer server;
    ScriptObject* object = newSocketObject();
    connectAllowed(object, server.port());
    call(object, classicxmlsocket::kClose, {});
    EXPECT_EQ(object->kind(), ScriptObject::kKindPlain);
    EXPECT_TRUE(closes.empty()) << "close does not call onClose";
    ASSERT_TRUE(pumpUntil([&] { return messages.firstClient() == nullptr; }))
        << "the released socket is deleted";

    ScriptedByteServer closing("bye", 0, true);
    ScriptObject* other = newSocketObject();
    connectAllowed(other, closing.port());
    ASSERT_TRUE(pumpUntil([&] { return !closes.empty(); }));
    EXPECT_EQ(closes, (std::vector<std::string>{""}));
    EXPECT_TRUE(data.empty()) << "bytes without a zero byte are never delivered";
}

TEST_F(XmlSocketTest, ARefusedConnectionReportsAtItsSecondFailureOrDeadline)
{
    ScopedManualClock clock(1000000000);
    // A port nothing listens on: a listener closed at once.
    int port = 0;
    {
        ScriptedByteServer gone;
        port = gone.port();
    }
    ScriptObject* object = newSocketObject();
    services->decide = [](SecurityCallbackData* request) { request->complete(SecurityCallbackData::kDecisionAllowed); };
    ASSERT_TRUE(connect(object, "127.0.0.1", port));
    ASSERT_TRUE(pumpUntil([&] { return services->records && services->records->failed(); }));
    EXPECT_TRUE(connects.empty());
    clock.advanceMilliseconds(20001);
    processSocketRecords(*services);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));
}

}  // namespace
}  // namespace xmlsockettest
