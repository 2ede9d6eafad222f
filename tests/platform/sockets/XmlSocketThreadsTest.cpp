// 256 XML sockets connect, send, close and connect again at random against
// an echo server while collections run; objects that content dropped are
// collected with their sockets still open. Everything that comes back was
// sent, and every socket is deleted in the end. The only other threads are
// the sockets' own connect work and the server: the test waits for
// results, it never catches them midway.
#include "tests/platform/sockets/XmlSocketFixture.h"
#include "tests/support/net/LoopbackEchoServer.h"

#include <random>
#include <set>
#include <string>

namespace xmlsockettest {
namespace {

TEST_F(XmlSocketTest, ManySocketsAtRandomWhileCollectionsRun)
{
    LoopbackEchoServer echo;
    ASSERT_TRUE(echo.isListening());
    services->decide = [](SecurityCallbackData* request) { request->complete(SecurityCallbackData::kDecisionAllowed); };
    constexpr int kSockets = 256;
    constexpr int kRounds = 60;
    std::mt19937 random(256);
    std::vector<ScriptObject*> objects;
    std::set<std::string> sent;
    for (int i = 0; i < kSockets; ++i) {
        // A quarter of them content drops: only the collector ends them.
        ScriptObject* object = i % 4 == 0 ? classic->newScriptObject(0) : newSocketObject();
        if (i % 4 == 0) {
            object->setSecurityContext(context());
            record(object, "onData", &data);
        }
        ASSERT_TRUE(connect(object, "127.0.0.1", echo.port()));
        objects.push_back(i % 4 == 0 ? nullptr : object);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (ScriptObject* object : objects) {
            if (!object)
                continue;
            switch (random() % 8) {
            case 0:
                call(object, classicxmlsocket::kClose, {});
                break;
            case 1:
                connect(object, "127.0.0.1", echo.port());
                break;
            default: {
                const std::string text = "m" + std::to_string(random() % 100000);
                sent.insert(text);
                call(object, classicxmlsocket::kSend, {str(text)});
                break;
            }
            }
        }
        pumpOnce();
        if (round % 10 == 0)
            collect();
    }
    for (ScriptObject* object : objects) {
        if (object)
            call(object, classicxmlsocket::kClose, {});
    }
    collect();
    ASSERT_TRUE(pumpUntil([&] { return messages.firstClient() == nullptr; }, 30)) << "every socket is deleted";
    EXPECT_FALSE(data.empty());
    for (const std::string& text : data)
        EXPECT_TRUE(sent.count(text)) << text;
}

}  // namespace
}  // namespace xmlsockettest
