// NetConnection as content makes it, over the recording core: the classic
// core object made at construction, connect's checks of its command (null,
// "asfunction:", what the core's URI parser answers, "rtmfp:") and what it
// does with the core's answer, the status the core plays back, the compiled
// close/call/addHeader reaching the core as numbered commands, the getters
// that need a connection, the object encoding that is read-only while
// connected, the client that receives server calls ("close" falling back to
// the connection), proxyType and maxPeerConnections kept on the core object.
#include "api/net/NetConnectionObject.h"
#include "api/net/ResponderObject.h"
#include "tests/api/net/BridgeFixture.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/security/UrlResolution.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace net_connection_natives_test {

using testsupport::RecordingNetCore;

// The selector comes from the class under test, so the replies queued here and the command connect
// sends use one number; the other commands are matched by literal selectors.
constexpr int32_t kConnect = NetConnectionObject::kConnectFromScript;
constexpr int32_t kClassicNetConnectionKind = 15;

// The stand-in of the core's URI parser: a URI is usable when it has a
// scheme followed by "//" and a host.
bool parseForTest(UrlResolution* uri, const UrlResolution*)
{
    const char* text = uri->url();
    // strstr stops at the first "://", and the null test has to come before scheme is compared or
    // indexed.
    const char* scheme = std::strstr(text, "://");
    return scheme && scheme != text && scheme[3] != '\0' && scheme[3] != '/';
}

// Runs each test with parseForTest installed as the URI parser, and adds two helpers: one switches
// the connected state on the core object directly, the other recovers the front end from a
// recorded call's first argument.
class NetConnectionNativesTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        NetConnectionObject::installUriParser(parseForTest);
    }
    void TearDown() override
    {
        // The parser is installed through a static function and so isn't tied to one connection.
        // Passing null takes it out again, so that parseForTest doesn't stay installed after the
        // test.
        NetConnectionObject::installUriParser(nullptr);
        BridgeFixture::TearDown();
    }

    // Marks the core object connected, as the core does.
    void markConnected(NetConnectionObject* c, bool on)
    {
        // The natives take their connected state from this member of the core object: setting it
        // is enough to open the guarded getters and lock objectEncoding, with no connect command
        // recorded.
        classicCoreObject(c)->setVariableByCString("isConnected", ::ScriptAtom::boolean(on), 7 | 0x40);
    }
    // The front end a call's first argument stands for.
    static AvmBridgeObject* frontEndOf(NativeCallInfo* call)
    {
        ::ScriptObject* backed = call->argc ? call->argv[0].toScriptObject() : nullptr;
        // A call without arguments or with a non-object first argument gives a null backed. The
        // kind has to be checked before the cast below, which reads nativeData as an Atom and
        // would misread another kind's data.
        if (!backed || backed->kind() != 39)
            return nullptr;
        return dynamic_cast<AvmBridgeObject*>(atomToObject(static_cast<Atom>(backed->info()->nativeData)));
    }
};

TEST_F(NetConnectionNativesTest, ConstructionMakesTheClassicConnectionAndTakesTheClassDefaults)
{
    NetConnectionObject* first = connection();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(classicCoreObject(first), nullptr);
    EXPECT_EQ(classicCoreObject(first)->kind(), kClassicNetConnectionKind);
    EXPECT_EQ(first->nativeClassId(), AvmBridgeObject::kNetConnectionNatives);
    EXPECT_EQ(first->get_objectEncoding(), 3u);
    EXPECT_EQ(first->get_httpIdleTimeout(), 0.0);
    EXPECT_EQ(first->get_client(), first->toAtom()) << "its own client";
    EXPECT_EQ(first->connection(), nullptr);
    run([&] {
        EXPECT_FALSE(first->get_connected());
        EXPECT_EQ(text(first->get_uri()), "null");
    });

    auto* cls = static_cast<NetConnectionClass*>(toplevel->resolveClassById(NetConnectionObject::kNetConnectionClassIndex));
    // The default sits on the class object and is read when a connection is constructed: second
    // starts with 0, while first, made earlier, keeps its 3.
    cls->set_defaultObjectEncoding(0);
    NetConnectionObject* second = connection();
    EXPECT_EQ(second->get_objectEncoding(), 0u) << "the default when the object was made";
    EXPECT_EQ(first->get_objectEncoding(), 3u);
    // Puts back the value that the first connection was made with.
    cls->set_defaultObjectEncoding(3);
}

TEST_F(NetConnectionNativesTest, ConnectChecksTheCommandThenActsOnTheCoresAnswer)
{
    struct Case {
        const char* command;  // null: connect(null)
        // No answer and a false answer are different failures: for a null command, false raises
        // IOError 2129 and no answer raises IOError 2132.
        std::optional<::ScriptAtom> answer;  // nullopt: the core gives none
        // Rows with false here still queue a yes, so their error can only come from connect's own
        // checks, before the core is asked.
        bool reachesCore;
        const char* errorClass;  // null: connect returns
        int32_t errorId;
        // Null leaves the message text unchecked; otherwise it is a substring the message must
        // contain, here the command as it was given.
        const char* messagePart;
    };
    const ::ScriptAtom yes = ::ScriptAtom::boolean(true);
    const ::ScriptAtom no = ::ScriptAtom::boolean(false);
    // The rows also fix the order of the checks. "ASFunction:f" has no "://" and would fail the
    // parser with 2004, yet it raises 2157, so the "asfunction:" test comes first and ignores
    // letter case. "rtmfp:" alone passes in either case, but "rtmfp:x" gets no such exemption and
    // ends as 2004.
    const Case cases[] = {
        {nullptr, yes, true, nullptr, 0, nullptr},
        {nullptr, no, true, "IOError", 2129, "null"},
        {nullptr, std::nullopt, true, "IOError", 2132, nullptr},
        {"rtmp://media.example/app", yes, true, nullptr, 0, nullptr},
        {"rtmpt://media.example:8080/app/instance", yes, true, nullptr, 0, nullptr},
        {"rtmps://media.example:443/app", yes, true, nullptr, 0, nullptr},
        {"http://gateway.example/amf", yes, true, nullptr, 0, nullptr},
        // The core refuses the schemes it does not serve.
        {"rtmpe://media.example/app", no, true, "IOError", 2129, "rtmpe://media.example/app"},
        {"rtmfp:", yes, true, nullptr, 0, nullptr},
        {"RTMFP:", yes, true, nullptr, 0, nullptr},
        {"rtmfp:x", yes, false, "ArgumentError", 2004, nullptr},
        {"not a uri", yes, false, "ArgumentError", 2004, nullptr},
        {"", yes, false, "ArgumentError", 2004, nullptr},
        {"asfunction://x.example/f", yes, false, "SecurityError", 2157, "asfunction://x.example/f"},
        {"ASFunction:f", yes, false, "SecurityError", 2157, "ASFunction:f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command ? c.command : "null");
        NetConnectionObject* made = connection();
        // Clearing after construction and before connect lets calls()[0] below be this row's
        // connect.
        recording->clear();
        if (c.answer)
            recording->reply(RecordingNetCore::kConnectionGroup, kConnect, *c.answer);
        const Thrown thrown = run([&] {
            Atom rest[] = {core->intToAtom(5), s("guest")};
            made->connect(c.command ? str(c.command) : nullptr, rest, 2);
        });
        EXPECT_EQ(thrown.raised, c.errorClass != nullptr) << thrown.className << " " << thrown.message;
        if (c.errorClass) {
            EXPECT_EQ(thrown.className, c.errorClass);
            EXPECT_EQ(thrown.id, c.errorId);
            if (c.messagePart) {
                EXPECT_NE(thrown.message.find(c.messagePart), std::string::npos) << thrown.message;
            }
        }
        const std::vector<int32_t> called = recording->selectors(RecordingNetCore::kConnectionGroup);
        ASSERT_EQ(called.size(), c.reachesCore ? 1u : 0u);
        // A refused command left no call behind, so indexing called and calls() below would be out
        // of range.
        if (!c.reachesCore)
            continue;
        EXPECT_EQ(called[0], kConnect);
        const RecordingNetCore::Call& call = recording->calls()[0];
        EXPECT_EQ(call.receiver, classicCoreObject(made));
        ASSERT_EQ(call.texts.size(), 4u) << "the front end, the command, the rest";
        // A null command still takes its place in the argument list, recorded as "null", so the
        // rest always starts at index 2.
        EXPECT_EQ(call.texts[1], c.command ? c.command : "null");
        EXPECT_EQ(call.texts[2], "5");
        EXPECT_EQ(call.texts[3], "guest");
    }
}

TEST_F(NetConnectionNativesTest, ANullConnectionHearsTheSuccessTheCorePlaysBack)
{
    NetConnectionObject* made = connection();
    std::vector<std::string> codes;
    std::vector<std::string> levels;
    listen(made, "netStatus", listener([&](EventObject* event) {
               ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
               codes.push_back(valueText(toplevel->getPublicProperty(info, "code")));
               levels.push_back(valueText(toplevel->getPublicProperty(info, "level")));
           }));
    AvmBridgeObject* seenFrontEnd = nullptr;
    // This handler runs inside connect's own call to the core, so the object is marked connected
    // and the status dispatched before connect receives its answer.
    recording->script(RecordingNetCore::kConnectionGroup, kConnect, [&](NativeCallInfo* call) {
        seenFrontEnd = frontEndOf(call);
        call->thisAtom.toScriptObject()->setVariableByCString("isConnected", ::ScriptAtom::boolean(true), 7 | 0x40);
        // A front end that wasn't found skips the dispatch instead of being dereferenced; the
        // comparison with made after the run then reports it.
        if (seenFrontEnd)
            seenFrontEnd->dispatchNetStatus("NetConnection.Connect.Success", "status", nullptr, nullptr, nullptr,
                                            nullptr, nullptr, false);
        // True lets connect return normally; the table in the test above shows that false would
        // raise IOError 2129.
        call->result = ::ScriptAtom::boolean(true);
    });
    const Thrown thrown = run([&] { made->connect(nullptr, nullptr, 0); });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(seenFrontEnd, made) << "the first argument is backed by the front end";
    EXPECT_EQ(codes, std::vector<std::string>{"NetConnection.Connect.Success"});
    EXPECT_EQ(levels, std::vector<std::string>{"status"});
    run([&] { EXPECT_TRUE(made->get_connected()); });
}

TEST_F(NetConnectionNativesTest, TheCompiledMembersHandTheirCommandsToTheCore)
{
    NetConnectionObject* made = connection();
    ScriptObject* responder = nullptr;
    const Thrown thrown = run([&] {
        ClassClosure* responderClass = toplevel->getClassByNameInToplevel(str("zinth.net.Responder"));
        // Slot 0 holds the receiver, here the class itself, and the count passed to construct
        // covers only the arguments after it: two slots, count 1.
        Atom argv[] = {responderClass->toAtom(), kNullObjectAtom};
        responder = atomToObject(responderClass->construct(1, argv));
        toplevel->callMethodWithSignature(made, "close", "");
        // Each signature letter types one argument: s a C string, o an object, i an int, a an
        // atom. Below, S takes a String pointer, which may be null, and b a boolean passed as an
        // int.
        toplevel->callMethodWithSignature(made, "call", "soia", "echo", responder, 1, s("two"));
        toplevel->callMethodWithSignature(made, "call", "Sa", nullptr, kNullObjectAtom);
        toplevel->callMethodWithSignature(made, "addHeader", "s", "Credentials");
        toplevel->callMethodWithSignature(made, "addHeader", "sbi", "Version", 1, 3);
    });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    // Close is command 1, call is 2 and addHeader is 3, recorded in the order the members were
    // called.
    EXPECT_EQ(recording->selectors(RecordingNetCore::kConnectionGroup), (std::vector<int32_t>{1, 2, 2, 3, 3}));
    const auto& calls = recording->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_TRUE(calls[0].texts.empty());
    // The method name and the responder travel as ordinary leading arguments, followed by the
    // caller's own values.
    EXPECT_EQ(calls[1].texts, (std::vector<std::string>{"echo", "[type Object]", "1", "two"}));
    EXPECT_EQ(calls[2].texts, (std::vector<std::string>{"null", "null"})) << "nothing is checked";
    EXPECT_EQ(calls[3].texts, (std::vector<std::string>{"Credentials", "false", "null"})) << "the defaults";
    EXPECT_EQ(calls[4].texts, (std::vector<std::string>{"Version", "true", "3"}));
    for (const auto& call : calls)
        EXPECT_EQ(call.receiver, classicCoreObject(made));
}

TEST_F(NetConnectionNativesTest, PeerAndProtocolGettersNeedAConnection)
{
    NetConnectionObject* made = connection();
    struct Getter {
        const char* name;
        int32_t selector;
        String* (NetConnectionObject::*read)();
    };
    const Getter getters[] = {
        {"connectedProxyType", 4, &NetConnectionObject::get_connectedProxyType},
        {"protocol", 6, &NetConnectionObject::get_protocol},
        {"nearID", 7, &NetConnectionObject::get_nearID},
        {"farID", 8, &NetConnectionObject::get_farID},
        {"nearNonce", 9, &NetConnectionObject::get_nearNonce},
        {"farNonce", 10, &NetConnectionObject::get_farNonce},
    };
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        // The row before left the object connected, so the state is reset before the refusal is
        // tried.
        markConnected(made, false);
        recording->clear();
        Thrown thrown = run([&] { (made->*g.read)(); });
        EXPECT_EQ(thrown.className, "ArgumentError");
        EXPECT_EQ(thrown.id, 2126);
        // The refusal happens before the core is asked: a disconnected getter records no command.
        EXPECT_TRUE(recording->calls().empty());

        markConnected(made, true);
        ::ScriptAtom answer;
        // The getter's own name serves as the answer, so each row expects a different text and a
        // getter that sent another row's selector would not pass.
        answer.setCString(player.get(), g.name, player->currentVersion());
        recording->reply(RecordingNetCore::kConnectionGroup, g.selector, answer);
        String* got = nullptr;
        String* none = nullptr;
        thrown = run([&] {
            got = (made->*g.read)();
            // The single queued reply was used up by the first read. The second gets null and
            // doesn't raise.
            none = (made->*g.read)();  // the core gives no text now
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        EXPECT_EQ(text(got), g.name);
        EXPECT_EQ(none, nullptr);
        // Two reads give two commands, so the first answer isn't cached.
        EXPECT_EQ(recording->selectors(RecordingNetCore::kConnectionGroup),
                  (std::vector<int32_t>{g.selector, g.selector}));
    }

    // usingTLS reads the answer as a classic boolean.
    markConnected(made, false);
    Thrown thrown = run([&] { made->get_usingTLS(); });
    EXPECT_EQ(thrown.id, 2126);
    markConnected(made, true);
    // The answer is the integer 1, not a boolean, so the expected true depends on the conversion.
    recording->reply(RecordingNetCore::kConnectionGroup, 5, ::ScriptAtom::integer(1));
    bool tls = false;
    run([&] { tls = made->get_usingTLS(); });
    EXPECT_TRUE(tls);

    // unconnectedPeerStreams: a fresh array each time, only while connected.
    ArrayObject* first = nullptr;
    ArrayObject* second = nullptr;
    run([&] {
        first = made->get_unconnectedPeerStreams();
        second = made->get_unconnectedPeerStreams();
    });
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "the stored list is never handed out";
    EXPECT_EQ(first->getLength(), 0u);
    markConnected(made, false);
    thrown = run([&] { made->get_unconnectedPeerStreams(); });
    EXPECT_EQ(thrown.id, 2126);
}

TEST_F(NetConnectionNativesTest, ObjectEncodingTakesZeroOrThreeAndIsReadOnlyWhileConnected)
{
    NetConnectionObject* made = connection();
    struct Case {
        uint32_t value;
        bool connected;
        const char* errorClass;
        int32_t errorId;
        uint32_t after;
    };
    // All rows run in order on one connection, so each after value builds on the row before: 0 is
    // stored, then 3, and the refused rows leave 3 in place. Value 1 while connected raises 2008
    // and not 1074, which shows that the value is checked before the connected state.
    const Case cases[] = {
        {0, false, nullptr, 0, 0},        {3, false, nullptr, 0, 3},
        {1, false, "ArgumentError", 2008, 3}, {1, true, "ArgumentError", 2008, 3},
        {3, true, "ReferenceError", 1074, 3}, {0, true, "ReferenceError", 1074, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.connected ? " connected" : ""));
        markConnected(made, c.connected);
        const Thrown thrown = run([&] { made->set_objectEncoding(c.value); });
        EXPECT_EQ(thrown.raised, c.errorClass != nullptr);
        if (c.errorClass) {
            EXPECT_EQ(thrown.className, c.errorClass);
            EXPECT_EQ(thrown.id, c.errorId);
        }
        if (c.errorId == 1074) {
            // The read-only error has to name the property that was written.
            EXPECT_NE(thrown.message.find("objectEncoding"), std::string::npos) << thrown.message;
        }
        EXPECT_EQ(made->get_objectEncoding(), c.after);
    }
}

TEST_F(NetConnectionNativesTest, PropertiesKeptOnTheCoreObject)
{
    NetConnectionObject* made = connection();
    String* proxy = nullptr;
    uint32_t peers = 0;
    run([&] {
        proxy = made->get_proxyType();
        peers = made->get_maxPeerConnections();
    });
    EXPECT_EQ(text(proxy), "none") << "until a string is set";
    EXPECT_EQ(peers, 8u);
    Thrown thrown = run([&] {
        made->set_proxyType(str("HTTP"));
        made->set_maxPeerConnections(20);
        proxy = made->get_proxyType();
        peers = made->get_maxPeerConnections();
    });
    EXPECT_FALSE(thrown.raised) << thrown.message;
    EXPECT_EQ(text(proxy), "HTTP");
    // Reads the classic member directly, to show that the setter wrote to the core object and not
    // just to the front end.
    EXPECT_EQ(classicText(classicMember(classicCoreObject(made), "proxyType")), "HTTP");
    EXPECT_EQ(peers, 20u);
    // A count beyond the classic integers' 29 bits is kept as the largest.
    run([&] {
        made->set_maxPeerConnections(0xFFFFFFFFu);
        peers = made->get_maxPeerConnections();
    });
    EXPECT_EQ(peers, static_cast<uint32_t>(::ScriptAtom::kMaxInteger));
    // A stored value that is no integer reads as the default.
    classicCoreObject(made)->setVariableByCString("maxPeerConnections", ::ScriptAtom::boolean(true), 0);
    // The boolean true isn't converted to 1; the getter falls back to 8, the same value as before
    // anything was set.
    run([&] { peers = made->get_maxPeerConnections(); });
    EXPECT_EQ(peers, 8u);

    thrown = run([&] { made->set_proxyType(nullptr); });
    EXPECT_EQ(thrown.className, "TypeError");
    EXPECT_EQ(thrown.id, 2007);
    EXPECT_NE(thrown.message.find("proxyType"), std::string::npos) << thrown.message;
}

TEST_F(NetConnectionNativesTest, ServerCallsGoToTheClientAndAMissingCloseToTheConnection)
{
    NetConnectionObject* made = connection();
    std::vector<std::string> heard;
    ScriptObject* client = plainObject();
    AnswerFunction* onGreeting = function([&](Atom receiver, const std::vector<Atom>& arguments) {
        // Records which object was the receiver as well as the argument, so a callback run on the
        // connection instead of the client would show up as "other 1".
        heard.push_back(std::string(atomToObject(receiver) == client ? "client " : "other ") +
                        valueText(arguments.at(0)));
        return kUndefinedAtom;
    });
    run([&] { toplevel->setPublicProperty(client, "greeting", onGreeting->toAtom()); });

    // Setting a non-object or null refuses; the connection itself stores null.
    for (Atom bad : {kNullObjectAtom, core->intToAtom(4), s("text")}) {
        // Null, a number and a string are refused alike, with the same TypeError 2004.
        const Thrown thrown = run([&] { made->set_client(bad); });
        EXPECT_EQ(thrown.className, "TypeError");
        EXPECT_EQ(thrown.id, 2004);
    }
    run([&] { made->set_client(made->toAtom()); });
    EXPECT_EQ(made->get_client(), made->toAtom());
    run([&] { made->set_client(client->toAtom()); });
    EXPECT_EQ(made->get_client(), client->toAtom());

    ::ScriptAtom args[] = {::ScriptAtom::integer(1)};
    bool greeted = false;
    bool missing = true;
    run([&] {
        // The classic integer 1 is converted for the client's function, which is why heard ends up
        // holding "client 1".
        greeted = made->callClientMethod("greeting", args, 1, made, nullptr);
        missing = made->callClientMethod("farewell", args, 1, made, nullptr);
    });
    EXPECT_TRUE(greeted);
    EXPECT_FALSE(missing) << "a callback the client lacks is dropped";
    EXPECT_EQ(heard, std::vector<std::string>{"client 1"});

    // A "close" the client lacks is delivered to the connection itself,
    // whose compiled close hands the core its close command; the name is
    // matched in any letter case, but the connection only has "close".
    bool closed = false;
    run([&] { closed = made->callClientMethod("Close", nullptr, 0, made, nullptr); });
    EXPECT_FALSE(closed) << "the sealed connection has no Close: nothing runs, nothing raises";
    // The result alone wouldn't rule out that close ran, so the empty record confirms that no
    // command reached the core.
    EXPECT_TRUE(recording->calls().empty());
    run([&] { closed = made->callClientMethod("close", nullptr, 0, made, nullptr); });
    EXPECT_TRUE(closed);
    // Selector 1 is the same command that a direct close sends, so the fallback ran the
    // connection's own method.
    EXPECT_EQ(recording->selectors(RecordingNetCore::kConnectionGroup), std::vector<int32_t>{1});
}

}  // namespace net_connection_natives_test
}  // namespace tolvane
