// The script Socket on a headless player against loopback servers: the
// errors of a socket without a connection (one table), the byte order and
// encoding rules, the time-out's floor, the connect checks (networking off
// before the port), and through a real connection the "connect" event, typed
// writes read back as they were echoed after the host's socket policy
// allowed them, a megabyte of bytes, a quiet close, and "ioError" when the
// port refuses; 256 sockets at random while collections run; typed reads
// and the XML framing over random server bytes. Compiled script (socketapp/)
// drives a Socket against python3 echo and policy servers. Each pump is one
// service pass of the player's sockets on the test's thread.
#include "tests/library/api/DesktopClassesFixture.h"
#include "tests/library/api/PlayerApplicationBlock.h"

#include "socketapp.ids.h"

#include "api/events/EventObject.h"
#include "api/net/SocketObject.h"
#include "api/net/XMLSocketObject.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "tests/support/net/FullBacklogListener.h"
#include "tests/support/net/LoopbackEchoServer.h"
#include "tests/support/net/LoopbackListener.h"
#include "tests/support/net/PythonSocketServer.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "player/security/PolicyFileManager.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/support/vmcore/RootedAtoms.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <cstring>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using testsupport::kSanitizerSlowdown;
using testsupport::threadCpuSeconds;

class SocketClassTest : public DesktopClassesFixture {
protected:
    void SetUp() override
    {
        DesktopClassesFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The host's socket policy: every port of the loopback servers.
        ASSERT_TRUE(policy.isListening());
        player->policyFileManager().setMasterSocketPort(policy.port());
    }
    void TearDown() override
    {
        // The sockets' platform halves go before the objects they report to.
        ::ASyncManager* manager = player->asyncManager();
        for (NetworkASync* client = manager->firstClient(); client; client = client->next())
            client->setClosed(true);
        manager->deleteFinishedClients(nullptr);
        DesktopClassesFixture::TearDown();
    }

    SocketObject* newSocket()
    {
        ScriptObject* made = nullptr;
        const Raised r = asApplication([&] { made = constructNamed("zinth.net.Socket", {}); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return dynamic_cast<SocketObject*>(made);
    }
    // socket.name(args...) as application content: what it raises.
    Raised call(SocketObject* socket, const char* name, const std::vector<Atom>& args = {}, Atom* result = nullptr)
    {
        return asApplication([&] {
            const Atom answer = invoke(socket, name, args);
            if (result)
                *result = answer;
        });
    }
    Raised read(SocketObject* socket, const char* name, Atom* result = nullptr)
    {
        return asApplication([&] {
            const Atom answer = toplevel->getPublicProperty(socket, name);
            if (result)
                *result = answer;
        });
    }
    Raised write(SocketObject* socket, const char* name, Atom value)
    {
        return asApplication([&] { toplevel->setPublicProperty(socket, name, value); });
    }
    // Records the type (and the error id of an error event) of every event
    // of the socket's five kinds.
    void listen(SocketObject* socket)
    {
        TestListener* listener = scriptListener([this](EventObject* event) {
            std::string line = printed(toplevel->getPublicProperty(event, "type"));
            // Only the error events have an errorID.
            if (line == "ioError" || line == "securityError")
                line += " " + printed(toplevel->getPublicProperty(event, "errorID"));
            if (line == "data")
                line += " " + utf8(toplevel->getPublicProperty(event, "data"));
            events.push_back(line);
        });
        for (const char* type : {"connect", "socketData", "close", "ioError", "securityError", "data"}) {
            const Raised r = call(socket, "addEventListener", {str(type), listener->toAtom()});
            ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        }
    }
    void pumpOnce()
    {
        PlatformSocket::serviceAll(*player->asyncManager());
        player->policyFileManager().service();
        player->asyncManager()->deleteFinishedClients(nullptr);
    }
    template <class Condition>
    bool pumpUntil(Condition condition, int seconds = 10)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 * kSanitizerSlowdown));
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            pumpOnce();
        }
        return true;
    }
    bool hasEvent(const std::string& line) const
    {
        for (const std::string& event : events)
            if (event == line)
                return true;
        return false;
    }
    // A new Socket made by the code, its events recorded.
    SocketObject* listenedSocketAs(CodeContext* code)
    {
        ScriptObject* made = nullptr;
        const Raised r = runAs(code, [&] { made = constructNamed("zinth.net.Socket", {}); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        auto* socket = dynamic_cast<SocketObject*>(made);
        if (socket)
            listen(socket);
        return socket;
    }
    // socket.connect("127.0.0.1", port) run by the code.
    Raised connectAs(CodeContext* code, SocketObject* socket, int32_t port)
    {
        return runAs(code, [&] { invoke(socket, "connect", {str("127.0.0.1"), integer(port)}); });
    }
    // Connects to the echo server and pumps until "connect".
    void connectTo(SocketObject* socket, int port)
    {
        listen(socket);
        const Raised r = call(socket, "connect", {str("127.0.0.1"), integer(port)});
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
        ASSERT_EQ(events, (std::vector<std::string>{"connect"}));
    }
    // A new socket connected to the echo server ("connect" arrived), or null.
    SocketObject* connectedSocket(const LoopbackEchoServer& server)
    {
        SocketObject* socket = server.isListening() ? newSocket() : nullptr;
        if (socket)
            connectTo(socket, server.port());
        return socket && !HasFailure() ? socket : nullptr;
    }
    // Connects to a loopback port nobody listens on (its listener was
    // closed): one "ioError" with error 2031.
    void connectToRefusedPort(SocketObject* socket)
    {
        int port = 0;
        const int listener = listenOnLoopback(false, 1, &port);
        ASSERT_NE(listener, -1);
        ::close(listener);
        listen(socket);
        ASSERT_FALSE(call(socket, "connect", {str("127.0.0.1"), integer(port)}).raised);
        ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
        EXPECT_EQ(events, (std::vector<std::string>{"ioError 2031"}));
    }
    uint32_t available(SocketObject* socket)
    {
        Atom value = kUndefinedAtom;
        EXPECT_FALSE(read(socket, "bytesAvailable", &value).raised);
        return isUndefinedAtom(value) ? 0 : static_cast<uint32_t>(core->atomToInt32(value));
    }
    bool waitForBytes(SocketObject* socket, uint32_t count)
    {
        return pumpUntil([&] { return available(socket) >= count; });
    }
public:
    // What a listener sees of an event it receives on the dispatcher: the
    // named properties, the class, target and currentTarget (the dispatcher
    // or not), the printed form, a clone's printed form and the default flag.
    std::vector<std::string> viewOf(EventObject* event, ScriptObject* dispatcher,
                                    std::initializer_list<const char*> names)
    {
        std::vector<std::string> view;
        for (const char* name : names)
            view.push_back(std::string(name) + "=" + printed(toplevel->getPublicProperty(event, name)));
        view.push_back("class=" + EventClassesFixture::text(event->traits()->name()));
        const auto same = [&](const char* name) {
            return toplevel->getPublicProperty(event, name) == dispatcher->toAtom() ? "true" : "false";
        };
        view.push_back(std::string("target is the dispatcher=") + same("target"));
        view.push_back(std::string("currentTarget is the dispatcher=") + same("currentTarget"));
        view.push_back("toString=" + printed(invoke(event, "toString")));
        const Atom copy = invoke(event, "clone");
        view.push_back("clone=" + (isNonNullObject(copy) ? printed(invoke(atomToObject(copy), "toString")) : "null"));
        view.push_back("isDefaultPrevented=" + printed(invoke(event, "isDefaultPrevented")));
        return view;
    }

protected:
    ByteArrayObject* newBytes()
    {
        return keep(static_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), "")));
    }

    SocketPolicyResponder policy{SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='*' to-ports='*'/>"
                                     "</cross-domain-policy>")};
    std::vector<std::string> events;
};

// Without a connection: which operations raise, and what, in the order the
// checks run (a null argument checked before the stream where it is so).
TEST_F(SocketClassTest, OperationsWithoutAConnectionRaiseInTheirOrder)
{
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    ByteArrayObject* bytes = newBytes();
    struct Case {
        const char* member;
        std::vector<Atom> args;
        const char* errorClass;
        int32_t id;
    };
    const Case cases[] = {
        {"readInt", {}, "IOError", 2002},
        {"readUTF", {}, "IOError", 2002},
        {"readObject", {}, "IOError", 2002},
        {"readBytes", {bytes->toAtom()}, "IOError", 2002},
        {"readBytes", {kNullObjectAtom}, "IOError", 2002},
        {"writeInt", {integer(1)}, "IOError", 2002},
        {"writeBytes", {kNullObjectAtom}, "IOError", 2002},
        {"writeObject", {integer(1)}, "IOError", 2002},
        {"flush", {}, "IOError", 2002},
        {"writeUTF", {kNullStringAtom}, "TypeError", 2007},
        {"writeUTFBytes", {kNullStringAtom}, "TypeError", 2007},
        {"writeMultiByte", {kNullStringAtom, str("utf-8")}, "TypeError", 2007},
        {"writeMultiByte", {str("a"), kNullStringAtom}, "TypeError", 2007},
        {"writeUTF", {str("a")}, "IOError", 2002},
        {"readMultiByte", {integer(1), kNullStringAtom}, "TypeError", 2007},
        {"readMultiByte", {integer(1), str("utf-8")}, "IOError", 2002},
        {"close", {}, "IOError", 2002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const Raised r = call(socket, c.member, c.args);
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.className, c.errorClass);
        EXPECT_EQ(r.id, c.id);
    }
    const Raised available = read(socket, "bytesAvailable");
    EXPECT_EQ(available.className, "IOError");
    EXPECT_EQ(available.id, 2002);
    Atom connected = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kFalseAtom);
}

// The properties: defaults, the accepted values, and the refused ones with
// the name the error gives.
TEST_F(SocketClassTest, PropertyRulesAndTheirErrors)
{
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    struct Case {
        const char* property;
        Atom value;  // undefined: only read
        const char* errorClass;
        int32_t id;
        const char* readsBack;
    };
    const Case cases[] = {
        {"endian", kUndefinedAtom, "", 0, "bigEndian"},
        {"endian", str("littleEndian"), "", 0, "littleEndian"},
        {"endian", str("LittleEndian"), "ArgumentError", 2008, "littleEndian"},
        {"endian", kNullStringAtom, "TypeError", 2007, "littleEndian"},
        {"endian", str("bigEndian"), "", 0, "bigEndian"},
        {"objectEncoding", kUndefinedAtom, "", 0, "3"},
        {"objectEncoding", integer(0), "", 0, "0"},
        {"objectEncoding", integer(1), "ArgumentError", 2008, "0"},
        {"objectEncoding", integer(3), "", 0, "3"},
        {"timeout", kUndefinedAtom, "", 0, "20000"},
        {"timeout", integer(100), "", 0, "250"},
        {"timeout", integer(250), "", 0, "250"},
        {"timeout", integer(251), "", 0, "251"},
        {"localAddress", kUndefinedAtom, "", 0, "null"},
        {"remoteAddress", kUndefinedAtom, "", 0, "null"},
        {"localPort", kUndefinedAtom, "", 0, "0"},
        {"remotePort", kUndefinedAtom, "", 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.readsBack);
        if (!isUndefinedAtom(c.value)) {
            const Raised r = write(socket, c.property, c.value);
            EXPECT_EQ(r.className, c.errorClass);
            EXPECT_EQ(r.id, c.id);
        }
        Atom value = kUndefinedAtom;
        EXPECT_FALSE(read(socket, c.property, &value).raised);
        EXPECT_EQ(printed(value), c.readsBack);
    }
    // The English text names the refused parameter.
    EXPECT_NE(messageOf(applicationCode, [&] { toplevel->setPublicProperty(socket, "endian", str("LE")); })
                  .find("type"),
              std::string::npos);
}

// Ports outside 0..65535 are refused before anything connects; the error
// leaves the object without a connection.
TEST_F(SocketClassTest, PortsOutOfRangeAreSecurityErrors)
{
    for (const int32_t port : {65536, -1, 70000}) {
        SCOPED_TRACE(port);
        SocketObject* socket = newSocket();
        ASSERT_NE(socket, nullptr);
        const Raised r = call(socket, "connect", {str("127.0.0.1"), integer(port)});
        EXPECT_EQ(r.className, "SecurityError");
        EXPECT_EQ(r.id, 2003);
        EXPECT_EQ(read(socket, "bytesAvailable").id, 2002);
    }
}

// With the player's networking permission "none", connect raises
// SecurityError 2146 before the port is looked at, and nothing connects;
// the text names the call and the permission.
TEST_F(SocketClassTest, NetworkingNoneRefusesConnectBeforeThePort)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    player->m_allowNetworking = CorePlayer::kNetworkingNone;
    for (const int32_t port : {server.port(), 70000, -1}) {
        SCOPED_TRACE(port);
        SocketObject* socket = newSocket();
        ASSERT_NE(socket, nullptr);
        listen(socket);
        const Raised r = call(socket, "connect", {str("127.0.0.1"), integer(port)});
        EXPECT_EQ(r.className, "SecurityError");
        EXPECT_EQ(r.id, 2146);
        EXPECT_EQ(read(socket, "bytesAvailable").id, 2002) << "no stream was attached";
    }
    const std::string message = messageOf(applicationCode, [&] {
        invoke(newSocket(), "connect", {str("127.0.0.1"), integer(server.port())});
    });
    EXPECT_NE(message.find("Socket.connect"), std::string::npos) << message;
    EXPECT_NE(message.find("allowNetworking has the value none"), std::string::npos) << message;
    for (int i = 0; i < 5; ++i)
        pumpOnce();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.acceptedCount(), 0);
    EXPECT_EQ(policy.requestCount(), 0);

    SCOPED_TRACE("networking back on: the same call connects");
    player->m_allowNetworking = CorePlayer::kNetworkingAll;
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    connectTo(socket, server.port());
}

// Typed writes come back through the echo server as they were written, in
// either byte order; a read that needs more than is buffered raises EOFError
// and leaves the bytes; close ends the connection without a "close" event.
TEST_F(SocketClassTest, TypedWritesReadBackThroughAnEchoServer)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    connectTo(socket, server.port());
    Atom connected = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kTrueAtom);

    ASSERT_FALSE(call(socket, "writeInt", {integer(-123456)}).raised);
    ASSERT_FALSE(call(socket, "writeUTF", {text("h\xC3\xA9llo")}).raised);
    ASSERT_FALSE(call(socket, "writeDouble", {num(2.5)}).raised);
    ASSERT_FALSE(write(socket, "endian", str("littleEndian")).raised);
    ASSERT_FALSE(call(socket, "writeShort", {integer(0x1234)}).raised);
    ASSERT_FALSE(call(socket, "writeUnsignedInt", {num(4000000000.0)}).raised);
    ASSERT_FALSE(call(socket, "writeBoolean", {kTrueAtom}).raised);
    ASSERT_FALSE(call(socket, "writeObject", {str("an object")}).raised);
    ASSERT_FALSE(call(socket, "flush").raised);
    // 4 + (2 + 6) + 8 + 2 + 4 + 1 + the AMF 3 string (marker, length, 9)
    const uint32_t total = 4 + 8 + 8 + 2 + 4 + 1 + 11;
    ASSERT_TRUE(waitForBytes(socket, total));
    EXPECT_TRUE(hasEvent("socketData"));
    EXPECT_EQ(available(socket), total);

    ASSERT_FALSE(write(socket, "endian", str("bigEndian")).raised);
    struct Read {
        const char* member;
        const char* endian;
        const char* expected;
    };
    const Read reads[] = {
        {"readInt", "bigEndian", "-123456"},    {"readUTF", "bigEndian", "h\xC3\xA9llo"},
        {"readDouble", "bigEndian", "2.5"},     {"readShort", "littleEndian", "4660"},
        {"readUnsignedInt", "littleEndian", "4000000000"}, {"readBoolean", "littleEndian", "true"},
        {"readObject", "littleEndian", "an object"},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.member);
        ASSERT_FALSE(write(socket, "endian", str(r.endian)).raised);
        Atom value = kUndefinedAtom;
        const Raised raised = call(socket, r.member, {}, &value);
        ASSERT_FALSE(raised.raised) << raised.className << " " << raised.id;
        EXPECT_EQ(isStringAtom(value) ? utf8(value) : printed(value), r.expected);
    }
    EXPECT_EQ(available(socket), 0u);

    // Three bytes buffered: readInt raises EOFError and keeps them.
    ASSERT_FALSE(call(socket, "writeByte", {integer(1)}).raised);
    ASSERT_FALSE(call(socket, "writeShort", {integer(2)}).raised);
    ASSERT_FALSE(call(socket, "flush").raised);
    ASSERT_TRUE(waitForBytes(socket, 3));
    const Raised eof = call(socket, "readInt");
    EXPECT_EQ(eof.className, "EOFError");
    EXPECT_EQ(eof.id, 2030);
    EXPECT_EQ(available(socket), 3u);

    events.clear();
    ASSERT_FALSE(call(socket, "close").raised);
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kFalseAtom);
    EXPECT_EQ(call(socket, "readByte").id, 2002);
    pumpOnce();
    EXPECT_TRUE(events.empty()) << "close reports nothing";
}

// A megabyte written at once comes back whole through the echo server,
// within a time bound.
TEST_F(SocketClassTest, AMegabyteComesBackWhole)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    connectTo(socket, server.port());
    constexpr uint32_t kSize = 1u << 20;
    ByteArrayObject* out = newBytes();
    out->byteArray().setLength(kSize);
    uint8_t* sent = out->byteArray().writableBuffer();
    for (uint32_t i = 0; i < kSize; ++i)
        sent[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    const double start = threadCpuSeconds();
    ASSERT_FALSE(call(socket, "writeBytes", {out->toAtom()}).raised);
    ASSERT_FALSE(call(socket, "flush").raised);
    ASSERT_TRUE(waitForBytes(socket, kSize));
    ByteArrayObject* in = newBytes();
    ASSERT_FALSE(call(socket, "readBytes", {in->toAtom()}).raised);
    EXPECT_LT(threadCpuSeconds() - start, 2.0 * kSanitizerSlowdown);
    ASSERT_EQ(in->byteArray().length(), kSize);
    EXPECT_EQ(std::memcmp(in->byteArray().buffer(), out->byteArray().buffer(), kSize), 0);
}

// A port nobody listens on: "ioError" with error 2031, and the connection
// is gone afterwards.
TEST_F(SocketClassTest, ARefusedPortIsAnIoErrorEvent)
{
    SocketObject* socket = newSocket();
    ASSERT_NE(socket, nullptr);
    connectToRefusedPort(socket);
    EXPECT_EQ(read(socket, "bytesAvailable").id, 2002);
}

// The connection time-out, on the player's manual clock: a connection
// still pending when it ends is reported by content kind (application
// content of namespace 2.0 an "ioError", other content a "securityError"
// with errorID 0), and the connection that completes later is discarded
// without "connect".
TEST_F(SocketClassTest, ThePendingConnectionTimesOutByContentKind)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    struct Case {
        const char* name;
        CodeContext* code;
        const char* expected;
    };
    const Case cases[] = {
        {"application content", applicationCode, "ioError 2031"},
        {"remote content", remoteCode, "securityError 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        SocketObject* socket = listenedSocketAs(c.code);
        ASSERT_NE(socket, nullptr);
        const Raised r = connectAs(c.code, socket, server.port());
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        runTimersAfter(20000);
        EXPECT_EQ(events, (std::vector<std::string>{c.expected}));
        // Whatever completes afterwards reports nothing more.
        for (int i = 0; i < 20; ++i)
            pumpOnce();
        EXPECT_EQ(events, (std::vector<std::string>{c.expected}));
        Atom connected = kUndefinedAtom;
        EXPECT_FALSE(read(socket, "connected", &connected).raised);
        EXPECT_EQ(connected, kFalseAtom);
    }
}

// A port whose accept queue is full never answers: with timeout 300 the
// attempt ends after 300 ms on the player's clock, once, by content kind;
// a connect refused for its port is ended by the time-out as well.
TEST_F(SocketClassTest, TheTimeOutEndsAnUnansweredConnectOnce)
{
    FullBacklogListener silent;
    if (!silent.isFull())
        GTEST_SKIP() << "the accept queue could not be filled";
    struct Case {
        const char* name;
        CodeContext* code;
        int32_t port;
        const char* raised;
        const char* expected;
    };
    const Case cases[] = {
        {"remote content", remoteCode, silent.port(), "", "securityError 0"},
        {"application content", applicationCode, silent.port(), "", "ioError 2031"},
        {"remote content, port 70000", remoteCode, 70000, "SecurityError", "securityError 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        SocketObject* socket = listenedSocketAs(c.code);
        ASSERT_NE(socket, nullptr);
        ASSERT_FALSE(runAs(c.code, [&] { toplevel->setPublicProperty(socket, "timeout", integer(300)); }).raised);
        const Raised r = connectAs(c.code, socket, c.port);
        EXPECT_EQ(r.className, c.raised);
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        runTimersAfter(299);
        EXPECT_TRUE(events.empty()) << "before 300 ms";
        runTimersAfter(1);
        EXPECT_EQ(events, (std::vector<std::string>{c.expected}));
        runTimersAfter(1000);
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        EXPECT_EQ(events, (std::vector<std::string>{c.expected})) << "one event only";
    }
}

// A Socket constructed with a host and a port connects at once; close right
// after a connect stops the time-out, so nothing follows it.
TEST_F(SocketClassTest, ConstructingWithAHostConnectsAndCloseStopsTheTimeOut)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    ScriptObject* made = nullptr;
    ASSERT_FALSE(
        asApplication([&] { made = constructNamed("zinth.net.Socket", {str("127.0.0.1"), integer(server.port())}); })
            .raised);
    auto* socket = dynamic_cast<SocketObject*>(made);
    ASSERT_NE(socket, nullptr);
    listen(socket);
    ASSERT_TRUE(pumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"connect"}));
    runTimersAfter(20000);
    EXPECT_EQ(events, (std::vector<std::string>{"connect"})) << "a connected socket does not time out";

    events.clear();
    SocketObject* other = newSocket();
    ASSERT_NE(other, nullptr);
    listen(other);
    ASSERT_FALSE(call(other, "connect", {str("127.0.0.1"), integer(server.port())}).raised);
    ASSERT_FALSE(call(other, "close").raised);
    // The policy is known by now, so the decision came at once and close
    // found the platform socket connecting: that reports a failed connect.
    EXPECT_EQ(events, (std::vector<std::string>{"ioError 2031"}));
    runTimersAfter(20000);
    for (int i = 0; i < 10; ++i)
        pumpOnce();
    EXPECT_EQ(events, (std::vector<std::string>{"ioError 2031"})) << "no time-out event follows close";
}

// SecureSocket: not supported; connect refuses before anything connects
// or is armed, the inherited members behave as without a connection.
TEST_F(SocketClassTest, SecureSocketRefusesToConnect)
{
    ClassClosure* cls = apiClassNamed("zinth.net.SecureSocket");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(toplevel->getPublicProperty(cls, "isSupported"), kFalseAtom);
    ScriptObject* made = nullptr;
    ASSERT_FALSE(asApplication([&] { made = constructNamed("zinth.net.SecureSocket", {}); }).raised);
    auto* socket = dynamic_cast<SocketObject*>(made);
    ASSERT_NE(socket, nullptr);
    listen(socket);
    const Raised refused = call(socket, "connect", {str("127.0.0.1"), integer(443)});
    EXPECT_EQ(refused.className, "IOError");
    EXPECT_EQ(refused.id, 2002);
    Atom status = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "serverCertificateStatus", &status).raised);
    EXPECT_EQ(printed(status), "null");
    EXPECT_EQ(call(socket, "writeInt", {integer(1)}).id, 2002);
    runTimersAfter(20000);
    EXPECT_TRUE(events.empty()) << "nothing was armed";
}

// 256 script Sockets connect, write, read, close, connect again and are
// dropped at random against an echo server while collections run: what
// comes back is a prefix of what the stream sent, no event follows a close,
// a dropped socket (still alive until a collection finds it) reports only
// the events of its kinds, and once every socket is dropped and collected
// no platform socket is left. The other threads (connect
// work, the server) are waited for, never caught midway.
TEST_F(SocketClassTest, ManyScriptSocketsAtRandomWhileCollectionsRun)
{
    LoopbackEchoServer echo;
    ASSERT_TRUE(echo.isListening());
    ClassClosure* socketClass = apiClassNamed("zinth.net.Socket");
    ASSERT_NE(socketClass, nullptr);
    constexpr size_t kSockets = 256;
    constexpr int kRounds = 40;
    struct Peer {
        std::string sent;
        std::string got;
        std::vector<std::string> events;
        size_t eventsAtClose = 0;
        bool closed = false;
    };
    std::vector<Peer> peers(kSockets);
    // The sockets live only here (and in what the collector finds).
    RootedAtoms sockets(gc, kSockets, kNullObjectAtom);
    std::unordered_map<Atom, size_t> peerOf;
    std::vector<std::string> droppedEvents;
    TestListener* listener = scriptListener([&](EventObject* event) {
        std::string line = printed(toplevel->getPublicProperty(event, "type"));
        if (line == "ioError" || line == "securityError")
            line += " " + printed(toplevel->getPublicProperty(event, "errorID"));
        const auto found = peerOf.find(toplevel->getPublicProperty(event, "target"));
        if (found == peerOf.end())
            droppedEvents.push_back(line);
        else
            peers[found->second].events.push_back(line);
    });
    auto at = [&](size_t i) { return static_cast<SocketObject*>(atomToObject(sockets[i])); };
    auto connect = [&](size_t i) {
        ASSERT_FALSE(call(at(i), "connect", {str("127.0.0.1"), integer(echo.port())}).raised);
        peers[i].sent.clear();
        peers[i].got.clear();
        peers[i].closed = false;
    };
    // A new socket in slot i, listened to and connecting.
    auto open = [&](size_t i) {
        Atom made = kNullObjectAtom;
        ASSERT_FALSE(asApplication([&] {
            Atom argv[1] = {socketClass->toAtom()};
            made = socketClass->construct(0, argv);
        }).raised);
        sockets.set(i, made);
        peerOf[made] = i;
        peers[i] = Peer();
        for (const char* type : {"connect", "socketData", "close", "ioError", "securityError"})
            ASSERT_FALSE(call(at(i), "addEventListener", {str(type), listener->toAtom()}).raised);
        connect(i);
    };
    for (size_t i = 0; i < kSockets; ++i)
        open(i);
    std::mt19937 random(2562);
    size_t dropped = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < kSockets; ++i) {
            Peer& peer = peers[i];
            Atom connected = kFalseAtom;
            ASSERT_FALSE(read(at(i), "connected", &connected).raised);
            switch (random() % 7) {
            case 0:
            case 1:
                if (connected == kTrueAtom) {
                    const std::string bytes(1 + random() % 300, static_cast<char>('a' + random() % 26));
                    ASSERT_FALSE(call(at(i), "writeUTFBytes", {text(bytes)}).raised);
                    ASSERT_FALSE(call(at(i), "flush").raised);
                    peer.sent += bytes;
                }
                break;
            case 2:
                if (connected == kTrueAtom) {
                    Atom value = kUndefinedAtom;
                    ASSERT_FALSE(call(at(i), "readUTFBytes", {integer(static_cast<int32_t>(available(at(i))))}, &value)
                                     .raised);
                    peer.got += utf8(value);
                }
                break;
            case 3:
                if (random() % 4 == 0 && connected == kTrueAtom) {
                    ASSERT_FALSE(call(at(i), "close").raised);
                    peer.closed = true;
                    peer.eventsAtClose = peer.events.size();
                }
                break;
            case 4:
                if (random() % 8 == 0)
                    connect(i);
                break;
            case 5:
                if (random() % 6 == 0) {
                    // Dropped while it may be connected or connecting; a
                    // new socket takes the slot.
                    peerOf.erase(sockets[i]);
                    sockets.set(i, kNullObjectAtom);
                    ++dropped;
                    open(i);
                }
                break;
            default: break;
            }
            ASSERT_EQ(peer.got, peer.sent.substr(0, peer.got.size())) << i;
            if (peer.closed) {
                ASSERT_EQ(peer.events.size(), peer.eventsAtClose) << i << ": no event after a close";
            }
        }
        if (round % 5 == 0)
            collect();
        pumpOnce();
    }
    auto expected = [](const std::string& event) {
        return event == "connect" || event == "socketData" || event == "ioError 2031";
    };
    auto connectsSoFar = [&] {
        size_t count = 0;
        for (const Peer& peer : peers)
            count += static_cast<size_t>(std::count(peer.events.begin(), peer.events.end(), "connect"));
        return count;
    };
    // The rounds pump once each, so on a loaded machine the connect work may
    // still be behind: wait (bounded) for it rather than for the clock.
    EXPECT_TRUE(pumpUntil([&] { return connectsSoFar() >= kSockets / 2; }));
    size_t connects = 0;
    size_t echoed = 0;
    for (const Peer& peer : peers) {
        echoed += peer.got.size();
        for (const std::string& event : peer.events) {
            connects += event == "connect";
            EXPECT_TRUE(expected(event)) << event;
        }
    }
    for (const std::string& event : droppedEvents)
        EXPECT_TRUE(expected(event)) << "dropped: " << event;
    EXPECT_GE(connects, kSockets / 2);
    EXPECT_GT(echoed, 0u);
    EXPECT_GT(dropped, 0u);

    // Every socket dropped: collections free them and their platform sockets.
    peerOf.clear();
    for (size_t i = 0; i < kSockets; ++i)
        sockets.set(i, kNullObjectAtom);
    ASSERT_TRUE(pumpUntil([&] {
        collectIgnoringStack();
        return player->asyncManager()->firstClient() == nullptr;
    }));
}

// Random server bytes (random blocks echoed back) read through the script
// Socket's typed reads in random order and sizes, in a random byte order,
// against a model of the buffer: every read that succeeds gives the model's
// value and consumes exactly its bytes; one that needs more raises EOFError
// 2030 and consumes nothing; readObject over garbage either reads or raises,
// never consuming more than was there. Then a megabyte of AMF arrays nested
// in one another: refused or read, within the time bound.
TEST_F(SocketClassTest, TypedReadsOverRandomServerBytes)
{
    LoopbackEchoServer server;
    SocketObject* socket = connectedSocket(server);
    ASSERT_NE(socket, nullptr);
    ByteArrayObject* out = newBytes();
    ByteArrayObject* in = newBytes();
    // Sends the bytes through the echo server and waits until they are back.
    auto serve = [&](const std::string& bytes) {
        out->byteArray().setLength(static_cast<uint32_t>(bytes.size()));
        std::memcpy(out->byteArray().writableBuffer(), bytes.data(), bytes.size());
        ASSERT_FALSE(call(socket, "writeBytes", {out->toAtom()}).raised);
        ASSERT_FALSE(call(socket, "flush").raised);
        ASSERT_TRUE(waitForBytes(socket, static_cast<uint32_t>(bytes.size())));
    };
    struct Read {
        const char* member;
        uint32_t size;  // 0: sized by the call or by the bytes
        bool isSigned;
        bool isFloat;
    };
    const Read reads[] = {
        {"readBoolean", 1, false, false},      {"readByte", 1, true, false},
        {"readUnsignedByte", 1, false, false}, {"readShort", 2, true, false},
        {"readUnsignedShort", 2, false, false}, {"readInt", 4, true, false},
        {"readUnsignedInt", 4, false, false},  {"readFloat", 4, true, true},
        {"readDouble", 8, true, true},         {"readUTF", 0, false, false},
        {"readUTFBytes", 0, false, false},     {"readMultiByte", 0, false, false},
        {"readBytes", 0, false, false},        {"readObject", 0, false, false},
    };
    const char* env = std::getenv("ZINTH_SOCKET_FUZZ_ITERATIONS");
    const int iterations = env ? std::atoi(env) : 8;
    std::mt19937 random(31208);
    size_t objectsRead = 0;
    size_t refusals = 0;
    const double start = threadCpuSeconds();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        SCOPED_TRACE(iteration);
        std::string bytes(1 + random() % 20000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        serve(bytes);
        const bool little = random() % 2;
        ASSERT_FALSE(write(socket, "endian", str(little ? "littleEndian" : "bigEndian")).raised);
        size_t position = 0;
        // The model's unsigned value of size bytes at the position.
        auto valueAt = [&](uint32_t size) {
            uint64_t value = 0;
            for (uint32_t k = 0; k < size; ++k) {
                const auto byte = static_cast<uint8_t>(bytes[position + (little ? size - 1 - k : k)]);
                value = (value << 8) | byte;
            }
            return value;
        };
        for (int step = 0; position < bytes.size(); ++step) {
            const uint32_t left = static_cast<uint32_t>(bytes.size() - position);
            ASSERT_EQ(available(socket), left);
            // Every 64th step reads what is left, so that the loop ends.
            const Read& r = step % 64 == 63 ? reads[12] : reads[random() % std::size(reads)];
            SCOPED_TRACE(r.member);
            const uint32_t asked = left < 8 || random() % 4 ? random() % (left + 4) : left + 1 + random() % 8;
            std::vector<Atom> args;
            if (!std::strcmp(r.member, "readUTFBytes"))
                args = {integer(static_cast<int32_t>(asked))};
            else if (!std::strcmp(r.member, "readMultiByte"))
                args = {integer(static_cast<int32_t>(asked)), str("iso-8859-1")};
            else if (!std::strcmp(r.member, "readBytes"))
                args = {in->toAtom(), integer(0), integer(step % 64 == 63 ? 0 : static_cast<int32_t>(asked))};
            Atom value = kUndefinedAtom;
            const Raised raised = call(socket, r.member, args, &value);
            const uint32_t consumed = left - available(socket);
            if (!std::strcmp(r.member, "readObject")) {
                EXPECT_LE(consumed, left);
                objectsRead += !raised.raised;
                refusals += raised.raised;
                position += consumed;
                continue;
            }
            uint32_t needed = r.size;
            if (!std::strcmp(r.member, "readUTF"))
                needed = left < 2 ? 2 : 2 + static_cast<uint32_t>(valueAt(2));
            else if (!std::strcmp(r.member, "readBytes"))
                needed = step % 64 == 63 || asked == 0 ? left : asked;  // a length of 0 reads everything
            else if (!r.size)
                needed = asked;
            if (needed > left) {
                EXPECT_EQ(raised.className, "EOFError");
                EXPECT_EQ(raised.id, 2030);
                EXPECT_EQ(consumed, 0u) << "a short read consumes nothing";
                continue;
            }
            ASSERT_FALSE(raised.raised) << raised.className << " " << raised.id;
            EXPECT_EQ(consumed, needed);
            if (r.size && !r.isFloat) {
                uint64_t expected = valueAt(r.size);
                if (r.member == std::string("readBoolean"))
                    EXPECT_EQ(value, boolean(expected != 0));
                else if (r.isSigned)
                    EXPECT_EQ(core->atomToNumber(value),
                              static_cast<double>(static_cast<int64_t>(expected << (64 - 8 * r.size)) >>
                                                  (64 - 8 * r.size)));
                else
                    EXPECT_EQ(core->atomToNumber(value), static_cast<double>(expected));
            } else if (r.isFloat) {
                const uint64_t bits = valueAt(r.size);
                double expected = 0;
                if (r.size == 4) {
                    float f;
                    const auto word = static_cast<uint32_t>(bits);
                    std::memcpy(&f, &word, 4);
                    expected = f;
                } else {
                    std::memcpy(&expected, &bits, 8);
                }
                const double got = core->atomToNumber(value);
                EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected))) << got << " " << expected;
            } else if (!std::strcmp(r.member, "readBytes")) {
                ASSERT_GE(in->byteArray().length(), needed);
                EXPECT_EQ(std::memcmp(in->byteArray().buffer(), bytes.data() + position, needed), 0);
            }
            position += consumed;
        }
        EXPECT_EQ(available(socket), 0u);
    }
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
    EXPECT_GT(objectsRead + refusals, 0u);

    SCOPED_TRACE("a megabyte of nested arrays");
    std::string nested;
    while (nested.size() < (1u << 20))
        nested += std::string("\x09\x03\x01", 3);
    nested += '\x01';
    serve(nested);
    const double nestedStart = threadCpuSeconds();
    Atom value = kUndefinedAtom;
    const Raised deep = call(socket, "readObject", {}, &value);
    EXPECT_LT(threadCpuSeconds() - nestedStart, 1.0 * kSanitizerSlowdown);
    EXPECT_TRUE(deep.raised) << "nesting past the limit is refused";
    EXPECT_LE(available(socket), nested.size());
}

// ---- Through script

// Compiled ActionScript (socketapp/) that makes a Socket as remote content,
// listens, connects and exchanges a run of values.
class SocketApplicationTest : public SocketClassTest {
protected:
    void TearDown() override
    {
        ApplicationDescriptors::install(nullptr, 0);
        SocketClassTest::TearDown();
    }
    // Loads the block and runs its entry script: the script's global object.
    ScriptObject* loadScript(CodeContext* code)
    {
        const AotAbcInfo* const table[] = {&aot::socketapp::kAbcInfo};
        ApplicationDescriptors::install(table, 1);
        std::vector<uint8_t> bytes = readApplicationStub(ZINTH_SOCKETAPP_STUB);
        ScriptObject* global = nullptr;
        const Raised r = raised([&] {
            ScriptEnv* entry = loadPlayerApplicationBlock(core, toplevel, bytes,
                                                          static_cast<PlayerCodeContext*>(code)->securityContext());
            global = entry->initializedGlobal();
        });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return keep(global);
    }
    std::string printedGlobal(ScriptObject* global, const char* name)
    {
        return printed(toplevel->getPublicProperty(global, name));
    }
    // start(host, port, bytes) as remote content.
    void start(ScriptObject* global, int port, int32_t bytes)
    {
        const Raised r = runAs(remoteCode, [&] {
            invoke(global, "start", {str("127.0.0.1"), integer(port), integer(bytes)});
        });
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        EXPECT_EQ(printedGlobal(global, "status"), "connecting");
    }
    SocketObject* socketOf(ScriptObject* global)
    {
        const Atom socket = toplevel->getPublicProperty(global, "socket");
        return isNonNullObject(socket) ? dynamic_cast<SocketObject*>(atomToObject(socket)) : nullptr;
    }
    static std::string grantingPolicy(int port)
    {
        return "<cross-domain-policy><allow-access-from domain='*' to-ports='" + std::to_string(port)
               + "'/></cross-domain-policy>";
    }
};

// Real use: the script connects to a python3 echo server after the host's
// socket policy (from a python3 policy server) granted its port, writes a
// megabyte of mixed writeInt, writeUTF and writeObject values, and once
// every byte is back reads the run again: no value differs and nothing is
// left over.
TEST_F(SocketApplicationTest, AScriptEchoesAMegabyteOfMixedValuesThroughAPythonServer)
{
    PythonSocketServer echo(PythonSocketServer::kEchoHandler);
    PythonSocketServer master(PythonSocketServer::policyHandler(grantingPolicy(echo.port())));
    ASSERT_TRUE(echo.started() && master.started()) << "python3 is needed";
    player->policyFileManager().setMasterSocketPort(master.port());
    ScriptObject* global = loadScript(remoteCode);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(printedGlobal(global, "status"), "loaded");
    constexpr int32_t kBytes = 1 << 20;
    start(global, echo.port(), kBytes);
    const double started = threadCpuSeconds();
    ASSERT_TRUE(pumpUntil([&] {
        const std::string status = printedGlobal(global, "status");
        return status != "connecting" && status != "written";
    }, 30)) << printedGlobal(global, "status");
    EXPECT_LT(threadCpuSeconds() - started, 10.0 * kSanitizerSlowdown);
    ASSERT_EQ(printedGlobal(global, "status"), "echoed");
    EXPECT_EQ(printedGlobal(global, "wrong"), "0");
    EXPECT_GE(std::stoll(printedGlobal(global, "bytesWritten")), kBytes);
    EXPECT_GT(std::stoi(printedGlobal(global, "values")), 10000);
    EXPECT_EQ(available(socketOf(global)), 0u) << "nothing came back that was not written";
}

// The same script when the python3 policy server grants another port: the
// decision is a refusal, nothing connects, and the time-out reports it to
// the script as a "securityError".
TEST_F(SocketApplicationTest, APolicyForAnotherPortEndsInTheScriptsSecurityError)
{
    PythonSocketServer echo(PythonSocketServer::kEchoHandler);
    PythonSocketServer master(PythonSocketServer::policyHandler(grantingPolicy(echo.port() == 1 ? 2 : 1)));
    ASSERT_TRUE(echo.started() && master.started()) << "python3 is needed";
    player->policyFileManager().setMasterSocketPort(master.port());
    ScriptObject* global = loadScript(remoteCode);
    ASSERT_NE(global, nullptr);
    start(global, echo.port(), 64);
    SocketObject* socket = socketOf(global);
    ASSERT_TRUE(pumpUntil([&] { return socket->didFailureOccur(); }, 30)) << "the policy's refusal";
    EXPECT_EQ(printedGlobal(global, "status"), "connecting");
    runTimersAfter(20000);
    EXPECT_EQ(printedGlobal(global, "status"), "securityError 0");
}

// A "socketData" event reaches a listener exactly as a ProgressEvent built by
// its constructor with the same values and dispatched on the same Socket
// does.
TEST_F(SocketClassTest, AListenerSeesTheSocketDataEventItsConstructorWouldMake)
{
    LoopbackEchoServer server;
    SocketObject* socket = connectedSocket(server);
    ASSERT_NE(socket, nullptr);
    constexpr int32_t kProgressEventClassId = 280;
    const std::initializer_list<const char*> names = {"type", "bubbles", "cancelable", "eventPhase", "bytesLoaded",
                                                      "bytesTotal"};
    std::vector<std::vector<std::string>> seen;
    // The bytes buffered when the first event came: its block.
    uint32_t firstBlock = 0;
    TestListener* recorder = scriptListener([&](EventObject* event) {
        if (seen.empty())
            firstBlock = available(socket);
        seen.push_back(viewOf(event, socket, names));
    });
    ASSERT_FALSE(call(socket, "addEventListener", {str("socketData"), recorder->toAtom()}).raised);
    ASSERT_FALSE(call(socket, "writeUTFBytes", {str("abc")}).raised);
    ASSERT_FALSE(call(socket, "flush").raised);
    ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    ASSERT_GE(firstBlock, 1u);
    ASSERT_LE(firstBlock, 3u);
    ScriptObject* made = construct(kProgressEventClassId, {str("socketData"), kFalseAtom, kFalseAtom,
                                                           integer(static_cast<int32_t>(firstBlock)), integer(0)});
    ASSERT_NE(made, nullptr);
    seen.resize(1);
    ASSERT_FALSE(call(socket, "dispatchEvent", {made->toAtom()}).raised);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(std::vector<std::string>(seen[0].begin(), seen[0].begin() + 8),
              (std::vector<std::string>{"type=socketData", "bubbles=false", "cancelable=false", "eventPhase=2",
                                        "bytesLoaded=" + std::to_string(firstBlock), "bytesTotal=0",
                                        "class=ProgressEvent", "target is the dispatcher=true"}));
}

// ---- XMLSocket

class XMLSocketClassTest : public SocketClassTest {
protected:
    XMLSocketObject* newXmlSocket()
    {
        ScriptObject* made = nullptr;
        const Raised r = asApplication([&] { made = constructNamed("zinth.net.XMLSocket", {}); });
        EXPECT_FALSE(r.raised) << r.className << " " << r.id;
        return dynamic_cast<XMLSocketObject*>(made);
    }
    // Connects the XMLSocket to the echo server and pumps until "connect"
    // reached it.
    void connectXml(XMLSocketObject* socket, int port)
    {
        listen(socket);
        const Raised r = call(socket, "connect", {str("127.0.0.1"), integer(port)});
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        ASSERT_TRUE(pumpUntil([&] { return hasEvent("connect"); }));
    }
    // Raw bytes through the internal socket, which the echo server returns.
    void sendRaw(XMLSocketObject* socket, const std::string& bytes)
    {
        SocketObject* internal = socket->xmlSlots._internalSocket;
        ASSERT_NE(internal, nullptr);
        if (!m_raw)
            m_raw = newBytes();
        ByteArrayObject* array = m_raw;
        array->byteArray().setLength(static_cast<uint32_t>(bytes.size()));
        std::memcpy(array->byteArray().writableBuffer(), bytes.data(), bytes.size());
        const Raised r = asApplication([&] {
            internal->writeBytes(array, 0, 0);
            internal->flush();
        });
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
    }
    std::vector<std::string> dataEvents() const
    {
        std::vector<std::string> data;
        for (const std::string& event : events)
            if (event.rfind("data", 0) == 0)
                data.push_back(event.substr(5));
        return data;
    }
    // The bytes sendRaw writes from (held by the fixture).
    ByteArrayObject* m_raw = nullptr;
};

// The framing of received bytes: every zero byte ends a message, whatever
// blocks the bytes came in; the incomplete message is kept until its zero
// byte arrives; a leading UTF-8 mark is dropped.
TEST_F(XMLSocketClassTest, AReceivedMessageIsRaisedAsADataEvent)
{
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    // No listener yet: nothing is raised.
    EXPECT_FALSE(socket->dispatchReceivedText("unheard"));
    listen(socket);
    events.clear();
    socket->dispatchReceivedText("<hello/>");
    socket->dispatchReceivedText("");
    EXPECT_EQ(events, (std::vector<std::string>{"data <hello/>", "data "}));
}

TEST_F(XMLSocketClassTest, ReceivedBytesAreCutAtEveryZeroByte)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    struct Case {
        const char* name;
        std::string first;
        std::vector<std::string> afterFirst;
        uint32_t keptAfterFirst;
        std::string second;
        std::vector<std::string> afterSecond;
    };
    const Case cases[] = {
        {"two messages and a kept one", std::string("a\0b\0c", 5), {"a", "b"}, 1, std::string("\0", 1),
         {"a", "b", "c"}},
        {"a zero byte alone", std::string("\0", 1), {""}, 0, "", {""}},
        {"a mark is dropped", std::string("\xEF\xBB\xBFhi\0", 6), {"hi"}, 0, "", {"hi"}},
        {"a message split over sends", "hel", {}, 3, std::string("lo\0", 3), {"hello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        XMLSocketObject* socket = newXmlSocket();
        ASSERT_NE(socket, nullptr);
        connectXml(socket, server.port());
        sendRaw(socket, c.first);
        ASSERT_TRUE(pumpUntil([&] {
            return dataEvents().size() == c.afterFirst.size() && socket->xmlSlots._bytesInPacket == c.keptAfterFirst &&
                   socket->xmlSlots._internalSocket->get_bytesAvailable() == 0 &&
                   socket->xmlSlots._rcvBuffer->byteArray().length() == c.keptAfterFirst;
        }));
        EXPECT_EQ(dataEvents(), c.afterFirst);
        if (!c.second.empty()) {
            sendRaw(socket, c.second);
            ASSERT_TRUE(pumpUntil([&] { return dataEvents().size() == c.afterSecond.size(); }));
        }
        EXPECT_EQ(dataEvents(), c.afterSecond);
        ASSERT_FALSE(call(socket, "close").raised);
    }
}

// A "data" event made by the framing reaches a listener exactly as a
// DataEvent built by its constructor with the same values and dispatched on
// the same XMLSocket does; with another class in the class table for
// DataEvent (a host's), that class is constructed instead.
TEST_F(XMLSocketClassTest, AListenerSeesTheDataEventItsConstructorWouldMake)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    constexpr int32_t kDataEventClassId = 399;
    constexpr int32_t kDatagramSocketDataEventClassId = 300;
    const std::initializer_list<const char*> names = {"type", "bubbles", "cancelable", "eventPhase", "data", "text"};
    struct Case {
        const char* name;
        std::string sent;
        std::string text;
    };
    const Case cases[] = {
        {"seven-bit text", std::string("<hello/>\0", 9), "<hello/>"},
        {"two-byte text after a mark", std::string("\xEF\xBB\xBFh\xC3\xA9\0", 7), "h\xC3\xA9"},
        {"the empty text", std::string("\0", 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XMLSocketObject* socket = newXmlSocket();
        ASSERT_NE(socket, nullptr);
        std::vector<std::vector<std::string>> seen;
        TestListener* recorder = scriptListener(
            [&](EventObject* event) { seen.push_back(viewOf(event, socket, names)); });
        ASSERT_FALSE(call(socket, "addEventListener", {str("data"), recorder->toAtom()}).raised);
        connectXml(socket, server.port());
        sendRaw(socket, c.sent);
        ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
        const Atom text = core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(c.text.data()),
                                                  static_cast<int32_t>(c.text.size()), false)
                              ->toAtom();
        ScriptObject* made = construct(kDataEventClassId, {str("data"), kFalseAtom, kFalseAtom, text});
        ASSERT_NE(made, nullptr);
        ASSERT_FALSE(call(socket, "dispatchEvent", {made->toAtom()}).raised);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], seen[1]);
        const std::vector<std::string> basics = {"type=data", "bubbles=false", "cancelable=false", "eventPhase=2",
                                                 "data=" + printed(text), "text=" + printed(text), "class=DataEvent",
                                                 "target is the dispatcher=true"};
        EXPECT_EQ(std::vector<std::string>(seen[0].begin(), seen[0].begin() + 8), basics);
        ASSERT_FALSE(call(socket, "close").raised);
    }

    // Another class with a DATA constant in the table for DataEvent, as a
    // host may put there: the framing constructs that class with its
    // arguments (the text lands in the fourth parameter, srcAddress).
    ClassClosure* datagramEvents = toplevel->resolveClassById(kDatagramSocketDataEventClassId);
    ASSERT_NE(datagramEvents, nullptr);
    toplevel->setApiClass(kDataEventClassId, datagramEvents);
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    std::vector<std::vector<std::string>> seen;
    TestListener* recorder = scriptListener(
        [&](EventObject* event) { seen.push_back(viewOf(event, socket, {"type", "srcAddress"})); });
    ASSERT_FALSE(call(socket, "addEventListener", {str("data"), recorder->toAtom()}).raised);
    connectXml(socket, server.port());
    sendRaw(socket, std::string("hi\0", 3));
    const bool heard = pumpUntil([&] { return seen.size() == 1; });
    toplevel->resolveClassById(kDataEventClassId);
    ASSERT_TRUE(heard);
    EXPECT_EQ(std::vector<std::string>(seen[0].begin(), seen[0].begin() + 3),
              (std::vector<std::string>{"type=data", "srcAddress=hi", "class=DatagramSocketDataEvent"}));
    ASSERT_FALSE(call(socket, "close").raised);
}

// A megabyte message that arrives in many blocks before its zero byte is
// delivered whole, within a time bound: the kept bytes are not moved again
// for every block.
TEST_F(XMLSocketClassTest, AMegabyteMessageInManyBlocksArrivesWhole)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    constexpr size_t kSize = 1u << 20;
    constexpr size_t kPiece = 4096;
    const std::string piece(kPiece, 'm');
    const double start = threadCpuSeconds();
    for (size_t sent = 0; sent < kSize; sent += kPiece) {
        sendRaw(socket, piece);
        pumpOnce();
    }
    sendRaw(socket, std::string("\0", 1));
    ASSERT_TRUE(pumpUntil([&] { return dataEvents().size() == 1; }, 30));
    EXPECT_LT(threadCpuSeconds() - start, 5.0 * kSanitizerSlowdown);
    const std::vector<std::string> data = dataEvents();
    ASSERT_EQ(data[0].size(), kSize);
    EXPECT_EQ(data[0], std::string(kSize, 'm'));
    EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
}

// Random server text (letters, markup, two- and three-byte characters and
// zero bytes) in random blocks, cut anywhere, even inside a character:
// every zero byte ends one message, each message arrives whole and in
// order, and nothing is kept once the last zero byte is in; within the time
// bound.
TEST_F(XMLSocketClassTest, RandomTextInRandomBlocksIsCutAtEveryZeroByte)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    const char* const tokens[] = {"a", "Z", "7", " ", "<", ">", "/", "=", "\xC3\xA9", "\xE2\x82\xAC"};
    const char* env = std::getenv("ZINTH_SOCKET_FUZZ_ITERATIONS");
    const int iterations = env ? std::atoi(env) : 8;
    std::mt19937 random(31154);
    const double start = threadCpuSeconds();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        SCOPED_TRACE(iteration);
        events.clear();
        std::string bytes;
        std::vector<std::string> expected(1);
        const size_t size = 1 + random() % 20000;
        while (bytes.size() < size) {
            if (random() % 40 == 0) {
                bytes += '\0';
                expected.emplace_back();
            } else {
                const char* token = tokens[random() % std::size(tokens)];
                bytes += token;
                expected.back() += token;
            }
        }
        bytes += '\0';
        for (size_t sent = 0; sent < bytes.size();) {
            const size_t block = std::min<size_t>(bytes.size() - sent, 1 + random() % 3000);
            sendRaw(socket, bytes.substr(sent, block));
            sent += block;
            if (random() % 2)
                pumpOnce();
        }
        ASSERT_TRUE(pumpUntil([&] { return dataEvents().size() >= expected.size(); }));
        EXPECT_EQ(dataEvents(), expected);
        EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u);
        EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
    }
    EXPECT_LT(threadCpuSeconds() - start, 1.0 * kSanitizerSlowdown);
}

// send writes the value's text and a zero byte: a number's decimal text, an
// XML value's toXMLString; what comes back is one message each.
TEST_F(XMLSocketClassTest, SendWritesTheTextAndAZeroByte)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    ScriptObject* xml = keep(toplevel->constructWithSignature(toplevel->xmlClass(), "a", str("<m a=\"1\">x</m>")));
    ASSERT_NE(xml, nullptr);
    ASSERT_FALSE(call(socket, "send", {num(42.5)}).raised);
    ASSERT_FALSE(call(socket, "send", {xml->toAtom()}).raised);
    ASSERT_FALSE(call(socket, "send", {text("h\xC3\xA9")}).raised);
    ASSERT_TRUE(pumpUntil([&] { return dataEvents().size() == 3; }));
    EXPECT_EQ(dataEvents(), (std::vector<std::string>{"42.5", "<m a=\"1\">x</m>", "h\xC3\xA9"}));
    Atom connected = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kTrueAtom);
}

// Without a connection: close and send raise IOError 2002, connected is
// false; the time-out passes through the internal socket's floor, and a
// negative one round-trips through its unsigned setter.
TEST_F(XMLSocketClassTest, TheInternalSocketsRulesShowThrough)
{
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(call(socket, "close").id, 2002);
    EXPECT_EQ(call(socket, "send", {str("x")}).id, 2002);
    EXPECT_EQ(call(socket, "send", {kNullObjectAtom}).id, 1009);
    Atom connected = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kFalseAtom);
    struct Case {
        int32_t value;
        const char* readsBack;
    };
    const Case cases[] = {{100, "250"}, {250, "250"}, {5000, "5000"}, {-1, "-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_FALSE(write(socket, "timeout", integer(c.value)).raised);
        Atom value = kUndefinedAtom;
        EXPECT_FALSE(read(socket, "timeout", &value).raised);
        EXPECT_EQ(printed(value), c.readsBack);
    }
}

// A refused port reaches the XMLSocket as the internal socket's "ioError".
TEST_F(XMLSocketClassTest, TheInternalSocketsErrorsAreForwarded)
{
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectToRefusedPort(socket);
}

// 1,000 messages of 1 to 64 KiB of mixed text (one led by a byte-order
// mark) echoed in random segments of 1 to 1,500 bytes: the "data" events
// come back equal and in order.
TEST_F(XMLSocketClassTest, AThousandMessagesInRandomSegmentsComeBackInOrder)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    const char* const tokens[] = {"a", "Z", " ", "<b>", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xD0\x96"};
    std::mt19937 random(1000);
    std::vector<std::string> expected;
    std::string stream;
    for (int m = 0; m < 1000; ++m) {
        const size_t size = 1 + random() % (64 * 1024);
        std::string message;
        while (message.size() < size)
            message += tokens[random() % std::size(tokens)];
        expected.push_back(message);
        if (m == 500)
            stream += "\xEF\xBB\xBF";
        stream += message;
        stream += '\0';
    }
    events.clear();
    const double start = threadCpuSeconds();
    for (size_t sent = 0; sent < stream.size();) {
        const size_t segment = std::min<size_t>(stream.size() - sent, 1 + random() % 1500);
        sendRaw(socket, stream.substr(sent, segment));
        sent += segment;
        if (random() % 8 == 0)
            pumpOnce();
    }
    // Counted, not copied: the condition runs on every pass.
    auto received = [&] {
        return static_cast<size_t>(
            std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("data", 0) == 0; }));
    };
    ASSERT_TRUE(pumpUntil([&] { return received() >= expected.size(); }, 120));
    EXPECT_LT(threadCpuSeconds() - start, 20 * kSanitizerSlowdown);
    const std::vector<std::string> data = dataEvents();
    ASSERT_EQ(data.size(), expected.size());
    for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(data[i], expected[i]) << "message " << i;
    }
    EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u);
}

// A loopback server for one connection that sends its bytes (the head,
// then fill bytes in 64 KiB blocks up to a total) and closes; the thread
// ends when the peer closes or everything went.
class OneConnectionSender {
public:
    OneConnectionSender(std::string head, uint64_t fillBytes, bool closeAfter = true)
    {
        m_listener = listenOnLoopback(false, 1, &m_port);
        if (m_listener == -1)
            return;
        m_thread = std::thread([this, head = std::move(head), fillBytes, closeAfter] {
            const int peer = ::accept(m_listener, nullptr, nullptr);
            if (peer == -1)
                return;
            bool open = sendAll(peer, head.data(), head.size());
            const std::string block(64 * 1024, 'x');
            for (uint64_t sent = 0; open && sent < fillBytes; sent += block.size())
                open = sendAll(peer, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), fillBytes - sent)));
            if (!closeAfter) {
                char ignored = 0;
                while (open && ::recv(peer, &ignored, 1, 0) > 0) {
                }
            }
            ::close(peer);
        });
    }
    ~OneConnectionSender()
    {
        if (m_listener != -1)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener != -1)
            ::close(m_listener);
    }
    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }

private:
    static bool sendAll(int fd, const char* bytes, size_t length)
    {
        while (length > 0) {
            const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The process's resident size in bytes.
uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The half message a connection leaves is not glued to the next
// connection's first message, whether the first connection closed before
// or was still open when connect was called again.
TEST_F(XMLSocketClassTest, AHalfMessageDoesNotCrossConnections)
{
    LoopbackEchoServer next;
    ASSERT_TRUE(next.isListening());
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes ? "the first server closed" : "connect again while open");
        events.clear();
        OneConnectionSender first(std::string("ab"), 0, closes);
        ASSERT_TRUE(first.isListening());
        XMLSocketObject* socket = newXmlSocket();
        ASSERT_NE(socket, nullptr);
        connectXml(socket, first.port());
        ASSERT_TRUE(pumpUntil([&] { return socket->xmlSlots._bytesInPacket == 2 || hasEvent("close"); }));
        if (closes) {
            ASSERT_TRUE(pumpUntil([&] { return hasEvent("close"); }));
            EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u) << "the forwarded close ends the half message";
            EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
        } else {
            EXPECT_EQ(socket->xmlSlots._bytesInPacket, 2u);
        }
        events.clear();
        const Raised r = call(socket, "connect", {str("127.0.0.1"), integer(next.port())});
        ASSERT_FALSE(r.raised) << r.className << " " << r.id;
        EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u);
        EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
        EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().position(), 0u);
        ASSERT_TRUE(pumpUntil([&] { return hasEvent("connect"); }));
        sendRaw(socket, std::string("c\0", 2));
        ASSERT_TRUE(pumpUntil([&] { return !dataEvents().empty(); }));
        EXPECT_EQ(dataEvents(), (std::vector<std::string>{"c"}));
        ASSERT_FALSE(call(socket, "close").raised);
    }
}

// A server that streams 300 MiB without a zero byte: the messages cut
// before arrive, then one "ioError" 2031 ends the connection; the buffer
// never holds more than the longest incomplete message, and the resident
// size stays under 600 MB.
TEST_F(XMLSocketClassTest, AMessageWithoutEndFailsTheConnection)
{
    OneConnectionSender server(std::string("one\0two\0", 8), uint64_t{300} << 20);
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    const uint64_t before = residentBytes();
    uint64_t largest = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            largest = std::max(largest, residentBytes());
            return hasEvent("ioError 2031");
        },
        120));
    for (int i = 0; i < 20; ++i)
        pumpOnce();
    EXPECT_EQ(events, (std::vector<std::string>{"connect", "data one", "data two", "ioError 2031"}));
    // The resident size stays under 600 MB; under the address sanitizer,
    // whose own start and quarantine of freed blocks (256 MiB by default)
    // come on top, what the run added does.
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(largest - before, (uint64_t{600} << 20) + (uint64_t{256} << 20)) << "resident at the start " << before;
#else
    EXPECT_LT(largest, uint64_t{600} << 20) << "resident at the start " << before;
#endif
    EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u);
    EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
    Atom connected = kUndefinedAtom;
    EXPECT_FALSE(read(socket, "connected", &connected).raised);
    EXPECT_EQ(connected, kFalseAtom);
}

// A seeded driver of server bytes: generated and mutated streams with zero
// bytes everywhere, invalid and cut UTF-8 (lone surrogates among them), byte
// order marks, and a 16 MB message without a zero byte until its end, in
// random blocks. Each stream ends in time with one "data" event per zero
// byte holding the bytes between as the core decodes them (a leading mark
// dropped), and nothing kept after the last zero byte.
TEST_F(XMLSocketClassTest, GeneratedServerBytesAreCutInTimeAtEveryZeroByte)
{
    LoopbackEchoServer server;
    ASSERT_TRUE(server.isListening());
    XMLSocketObject* socket = newXmlSocket();
    ASSERT_NE(socket, nullptr);
    connectXml(socket, server.port());
    const std::string pieces[] = {"a", "<x/>", std::string("\0", 1), "\xC3\xA9", "\xED\xA0\x80", "\xED\xBF\xBF",
                                  "\xEF\xBB\xBF", "\xC3", "\xF0\x9F\x98\x80", "\xFF", "\x80"};
    std::mt19937 random(1840);
    auto expectedOf = [&](const std::string& bytes) {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', start)) {
            std::string message = bytes.substr(start, at - start);
            if (message.rfind("\xEF\xBB\xBF", 0) == 0)
                message.erase(0, 3);
            out.push_back(utf8(core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(message.data()),
                                                        static_cast<int32_t>(message.size()), false)
                                   ->toAtom()));
            start = at + 1;
        }
        return out;
    };
    auto feed = [&](const std::string& bytes, double seconds) {
        events.clear();
        const double start = threadCpuSeconds();
        for (size_t sent = 0; sent < bytes.size();) {
            const size_t block = std::min<size_t>(bytes.size() - sent, 1 + random() % 65536);
            sendRaw(socket, bytes.substr(sent, block));
            sent += block;
            if (random() % 2)
                pumpOnce();
        }
        const std::vector<std::string> expected = expectedOf(bytes);
        ASSERT_TRUE(pumpUntil([&] { return dataEvents().size() >= expected.size(); }, 60));
        EXPECT_LT(threadCpuSeconds() - start, seconds * kSanitizerSlowdown);
        EXPECT_EQ(dataEvents(), expected);
        EXPECT_EQ(socket->xmlSlots._bytesInPacket, 0u);
        EXPECT_EQ(socket->xmlSlots._rcvBuffer->byteArray().length(), 0u);
    };
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        std::string bytes;
        const size_t size = 1 + random() % 30000;
        while (bytes.size() < size)
            bytes += pieces[random() % std::size(pieces)];
        // Mutations: bytes flipped, zero bytes dropped in.
        for (int m = random() % 20; m > 0; --m)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 3 == 0 ? 0 : random() % 256);
        bytes += '\0';
        feed(bytes, 2);
    }
    std::string large(16u << 20, 'L');
    large += '\0';
    feed(large, 20);
}

}  // namespace
}  // namespace tolvane
