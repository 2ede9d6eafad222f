// A core player with a SWF 8 movie as its root: an XMLSocket object gets
// the natives of class 400 as a movie's prelude installs them, connects to
// a python3 chat server once the host's socket policy (served on loopback)
// allowed it, and exchanges 1,000 messages with it. The player's frames run
// the connect attempts' time-out check and the policy service; the socket
// passes are the network timer's. The movie's byte code is not
// interpreted: the test makes the calls the byte code would.
#include "tests/platform/sockets/PythonChatServer.h"

#include "platform/sockets/ClassicXmlSocket.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/PolicyFileManager.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/support/net/SocketPolicyResponder.h"

#include <chrono>
#include <string>
#include <vector>

namespace xml_socket_movie_test {

class XmlSocketMovieTest : public ClassicNativesMovieTest {
protected:
    // An XMLSocket object with the natives of class 400, as the prelude
    // installs them on the class's prototype.
    ScriptObject* newXmlSocket()
    {
        ScriptObject* object = newObject();
        object->setSecurityContext(own);
        call(asNative(4, 0), nullptr,
             {ScriptAtom::object(object), i(classicxmlsocket::kClassId), str("connect,send,close"), i(0)});
        return object;
    }
    // Records the first argument of each call of the method.
    void recordCalls(ScriptObject* object, const char* name, std::vector<std::string>* calls)
    {
        set(object, name, ScriptAtom::object(function([this, calls](NativeCallInfo& c) {
                calls->push_back(c.argc ? text(c.argv[0]) : "");
                return ScriptAtom::undefined();
            })));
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
};

TEST_F(XmlSocketMovieTest, AThousandMessagesWithAPythonChatServer)
{
    ChatServerWithPolicy peers("one.test");
    ASSERT_TRUE(peers.ready()) << "python3 is needed";
    PythonChatServer& chat = peers.chat;
    SocketPolicyResponder& master = peers.master;
    player->policyFileManager().setMasterSocketPort(master.port());

    ScriptObject* socket = newXmlSocket();
    std::vector<std::string> connects;
    std::vector<std::string> data;
    recordCalls(socket, "onConnect", &connects);
    recordCalls(socket, "onData", &data);
    ASSERT_EQ(invoke(socket, "connect", {str("127.0.0.1"), i(chat.port())}),
              ScriptAtom::boolean(true));
    ASSERT_TRUE(runUntil([&] { return !connects.empty(); }));
    ASSERT_EQ(connects, (std::vector<std::string>{"true"}));
    EXPECT_EQ(master.requestCount(), 1);

    constexpr int kMessages = 1000;
    for (int n = 0; n < kMessages; ++n) {
        const std::string message = "<m n='" + std::to_string(n) + "'>" + std::string(n % 53, 'x') + "</m>";
        invoke(socket, "send", {str(message.c_str())});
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
    set(socket, "timeout", i(1000));
    ASSERT_EQ(invoke(socket, "connect", {str("127.0.0.1"), i(8080)}), ScriptAtom::boolean(true));
    ASSERT_TRUE(runUntil([&] { return master.acceptedCount() == 1; }));
    EXPECT_TRUE(connects.empty());
    clock.advanceMilliseconds(1001);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));
}

}  // namespace xml_socket_movie_test
