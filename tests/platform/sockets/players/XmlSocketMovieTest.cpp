// A core player with a SWF 8 movie as its root: an XMLSocket object gets
// the natives of class 400 as a movie's prelude installs them, connects to
// a python3 chat server once the host's socket policy (served on loopback)
// allowed it, and exchanges 1,000 messages with it. The player's frames run
// the connect attempts' time-out check and the policy service; the socket
// passes are the network timer's. The movie's byte code is not
// interpreted: the test makes the calls the byte code would.
#include "tests/platform/sockets/PythonChatServer.h"

#include "platform/sockets/ClassicXmlSocket.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/SocketPolicyResponder.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xml_socket_movie_test {

std::vector<uint8_t> stoppedMovie()
{
    static constexpr uint8_t kActions[] = {0x07, 0x00};
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.frameRect({0, 200 * 20, 0, 100 * 20, {}});
    b.add(swftest::doAction(kActions));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class XmlSocketMovieTest : public tolvane::CollectorTest {
protected:
    static constexpr uint64_t kNanosPerMs = 1000000;

    void SetUp() override
    {
        CollectorTest::SetUp();
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
        player = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/chat.swf", 8);
        player->setActiveSecurityContext(own);
        file = stoppedMovie();
        movie = coreplayer_test::loadRootMovie(player.get(), file);
        global = player->getGlobalObject(true);
    }
    void TearDown() override
    {
        held.clear();
        player->setActiveSecurityContext(nullptr);
        player.reset();
        CollectorTest::TearDown();
    }

    ScriptAtom keep(ScriptAtom value)
    {
        held.push_back(std::make_unique<RCScriptAtom>());
        *held.back() = value;
        return value;
    }
    ScriptAtom str(const std::string& text)
    {
        ScriptAtom a;
        a.setCString(player.get(), text.c_str(), 8);
        return keep(a);
    }
    std::string text(ScriptAtom value)
    {
        char* t = player->atomToNewCString(value);
        std::string out = t ? t : "";
        Krgc::systemFreeIfSet(t);
        return out;
    }
    ScriptAtom get(ScriptObject* object, const char* name)
    {
        ScriptVariable* record = object ? object->findVariableByCString(name) : nullptr;
        return record ? record->m_value.atom() : ScriptAtom::undefined();
    }
    ScriptAtom call(ScriptAtom fn, ScriptObject* thisObject, std::vector<ScriptAtom> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, thisObject, player->emptyName(), fn.toScriptObject(),
                                         static_cast<int>(args.size()), false);
        return keep(player->popResult());
    }
    ScriptAtom invoke(ScriptObject* object, const char* method, std::vector<ScriptAtom> args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            player->pushArgument(*it);
        player->callFunctionFromTimeline(movie, object, player->internName(method), nullptr,
                                         static_cast<int>(args.size()), false);
        return keep(player->popResult());
    }
    // An XMLSocket object with the natives of class 400, as the prelude
    // installs them on the class's prototype.
    ScriptObject* newXmlSocket()
    {
        ScriptObject* object = player->newScriptObject(0);
        keep(ScriptAtom::object(object));
        object->setSecurityContext(own);
        call(call(get(global, "ASnative"), nullptr, {ScriptAtom::integer(4), ScriptAtom::integer(0)}), nullptr,
             {ScriptAtom::object(object), ScriptAtom::integer(classicxmlsocket::kClassId), str("connect,send,close"),
              ScriptAtom::integer(0)});
        return object;
    }
    void recordCalls(ScriptObject* object, const char* name, std::vector<std::string>* calls)
    {
        bodies.push_back(std::make_unique<std::function<void(NativeCallInfo&)>>([this, calls](NativeCallInfo& c) {
            calls->push_back(c.argc ? text(c.argv[0]) : "");
        }));
        ScriptObject* f = player->newScriptObject(0);
        keep(ScriptAtom::object(f));
        f->setNativeFunction([](NativeCallInfo* c) {
            (*reinterpret_cast<std::function<void(NativeCallInfo&)>*>(c->methodIndex))(*c);
        });
        f->setNativeData(reinterpret_cast<uintptr_t>(bodies.back().get()));
        object->setVariableByCString(name, ScriptAtom::object(f), 0);
    }
    // The network timer's socket passes, and a frame on the frame clock
    // when 5 ms have passed, until the condition holds (ten seconds at
    // most). The frame clock then runs at most about eight times faster than
    // real time, so that no time-out of the policy fetch or of the connect
    // attempt passes while the loopback peers answer.
    template <class Condition>
    bool runUntil(Condition condition)
    {
        const auto start = std::chrono::steady_clock::now();
        auto lastFrame = start;
        while (!condition()) {
            const auto now = std::chrono::steady_clock::now();
            if (now - start > std::chrono::seconds(10))
                return false;
            PlatformSocket::serviceAll(*player->asyncManager());
            if (now - lastFrame >= std::chrono::milliseconds(5)) {
                coreplayer_test::tickOneFrame(player.get(), clock);
                lastFrame = now;
            }
        }
        return true;
    }

    CoreGlobals globals;
    ScopedManualClock clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
    SecurityContext* own = nullptr;
    std::vector<uint8_t> file;
    ScriptPlayer* movie = nullptr;
    ScriptObject* global = nullptr;
    std::vector<std::unique_ptr<RCScriptAtom>> held;
    std::vector<std::unique_ptr<std::function<void(NativeCallInfo&)>>> bodies;
};

TEST_F(XmlSocketMovieTest, AThousandMessagesWithAPythonChatServer)
{
    PythonChatServer chat;
    ASSERT_TRUE(chat.started()) << "python3 is needed";
    SocketPolicyResponder master(SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='127.0.0.1' to-ports='"
                                     + std::to_string(chat.port()) + "'/></cross-domain-policy>"));
    ASSERT_TRUE(master.isListening());
    player->policyFileManager().setMasterSocketPort(master.port());

    ScriptObject* socket = newXmlSocket();
    std::vector<std::string> connects;
    std::vector<std::string> data;
    recordCalls(socket, "onConnect", &connects);
    recordCalls(socket, "onData", &data);
    ASSERT_EQ(invoke(socket, "connect", {str("127.0.0.1"), ScriptAtom::integer(chat.port())}),
              ScriptAtom::boolean(true));
    ASSERT_TRUE(runUntil([&] { return !connects.empty(); }));
    ASSERT_EQ(connects, (std::vector<std::string>{"true"}));
    EXPECT_EQ(master.requestCount(), 1);

    constexpr int kMessages = 1000;
    for (int n = 0; n < kMessages; ++n) {
        const std::string message = "<m n='" + std::to_string(n) + "'>" + std::string(n % 53, 'x') + "</m>";
        invoke(socket, "send", {str(message)});
        ASSERT_TRUE(runUntil([&] { return data.size() == static_cast<size_t>(n + 1); })) << n;
        ASSERT_EQ(data.back(), "<echo>" + message + "</echo>");
    }
    invoke(socket, "close", {});
    EXPECT_TRUE(runUntil([&] { return player->asyncManager()->firstClient() == nullptr; }));
}

TEST_F(XmlSocketMovieTest, AnAttemptWithoutAnAnswerTimesOutOnTheFrameClock)
{
    // The policy server accepts and never answers.
    SocketPolicyResponder master(SocketPolicyResponder::Mode::kSilent);
    player->policyFileManager().setMasterSocketPort(master.port());
    ScriptObject* socket = newXmlSocket();
    std::vector<std::string> connects;
    recordCalls(socket, "onConnect", &connects);
    socket->setVariableByCString("timeout", ScriptAtom::integer(1000), 0);
    ASSERT_EQ(invoke(socket, "connect", {str("127.0.0.1"), ScriptAtom::integer(8080)}), ScriptAtom::boolean(true));
    ASSERT_TRUE(runUntil([&] { return master.acceptedCount() == 1; }));
    EXPECT_TRUE(connects.empty());
    clock.advanceMilliseconds(1001);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));
}

}  // namespace xml_socket_movie_test
