// Real use: a classic XML socket connects to a python3 chat server after the
// host's socket policy (served on loopback) allowed it, and exchanges 1,000
// messages with it.
#include "tests/platform/sockets/PythonChatServer.h"
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/SocketPolicyResponder.h"

#include <string>

namespace xmlsockettest {
namespace {

TEST_F(XmlSocketTest, AThousandMessagesWithAPythonChatServerAfterTheSocketPolicy)
{
    ChatServerWithPolicy peers("127.0.0.1");
    ASSERT_TRUE(peers.ready()) << "python3 is needed";
    PythonChatServer& chat = peers.chat;
    SocketPolicyResponder& master = peers.master;
    security->policyFileManager().setMasterSocketPort(master.port());

    ScriptObject* object = newSocketObject();
    ASSERT_TRUE(connect(object, "127.0.0.1", chat.port()));
    EXPECT_EQ(object->kind(), classicxmlsocket::kKindPending) << "waits for the policy";
    ASSERT_TRUE(pumpUntil([&] { return !connects.empty(); }));
    ASSERT_EQ(connects, (std::vector<std::string>{"true"}));
    EXPECT_EQ(master.requestCount(), 1);

    constexpr int kMessages = 1000;
    for (int i = 0; i < kMessages; ++i) {
        const std::string text = "message " + std::to_string(i) + " <b>" + std::string(i % 97, 'x') + "</b>";
        call(object, classicxmlsocket::kSend, {str(text)});
        ASSERT_TRUE(pumpUntil([&] { return data.size() == static_cast<size_t>(i + 1); })) << i;
        ASSERT_EQ(data.back(), "<echo>" + text + "</echo>");
    }
    call(object, classicxmlsocket::kClose, {});
    EXPECT_TRUE(closes.empty());
}

TEST_F(XmlSocketTest, APortThePolicyDoesNotGrantEndsInAFailedConnect)
{
    ScopedManualClock clock(1000000000);
    SocketPolicyResponder master(SocketPolicyResponder::Mode::kAnswer,
                                 SocketPolicyResponder::policyAnswer(
                                     "<cross-domain-policy><allow-access-from domain='127.0.0.1' to-ports='1'/>"
                                     "</cross-domain-policy>"));
    security->policyFileManager().setMasterSocketPort(master.port());
    ScriptObject* object = newSocketObject();
    ASSERT_TRUE(connect(object, "127.0.0.1", 8080));
    ASSERT_TRUE(pumpUntil([&] { return object->kind() == ScriptObject::kKindPlain; }));
    EXPECT_EQ(messages.firstClient(), nullptr) << "no socket was made";
    clock.advanceMilliseconds(20001);
    processSocketRecords(*services);
    EXPECT_EQ(connects, (std::vector<std::string>{"false"}));
}

}  // namespace
}  // namespace xmlsockettest
