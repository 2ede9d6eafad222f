// Releasing an XML socket from its script object: the object's native data
// and kind are cleared once, the release mark is set, and the socket is
// deleted by the message manager once its own work is done as well; the
// tie is also cut when the object dies first or the socket goes first.
#include "tests/platform/sockets/XmlSocketFixture.h"

namespace xmlsockettest {
namespace {

XMLScriptSocket* newSocket(FakeXmlSocketPlayer& services, ScriptObject* object)
{
    return new XMLScriptSocket(&services, object, XMLScriptSocket::kModeFirst, PlatformSocketAddress());
}

TEST_F(XmlSocketTest, AReleaseDetachesTheScriptObjectOnce)
{
    ScriptObject* object = newSocketObject();
    XMLScriptSocket* socket = newSocket(*services, object);
    EXPECT_EQ(socket->scriptObject(), object);
    EXPECT_EQ(object->kind(), classicxmlsocket::kKindSocket);
    EXPECT_EQ(object->info()->nativeData, reinterpret_cast<uintptr_t>(socket));
    EXPECT_FALSE(socket->isClosed());
    socket->releaseFromScript();
    EXPECT_EQ(socket->scriptObject(), nullptr);
    EXPECT_EQ(object->kind(), ScriptObject::kKindPlain);
    EXPECT_EQ(object->info()->nativeData, 0u);
    EXPECT_TRUE(socket->isClosed()) << "the release mark";
    // A later native record of the object is not the socket's to clear.
    object->setNativeData(42);
    socket->releaseFromScript();
    EXPECT_EQ(object->info()->nativeData, 42u) << "a second release only sets the mark again";
    EXPECT_TRUE(socket->isClosed());
    object->setNativeData(0);
}

TEST_F(XmlSocketTest, BothMarksSetDeleteTheSocketAtTheNextPass)
{
    XMLScriptSocket* busy = newSocket(*services, newSocketObject());
    XMLScriptSocket* idle = newSocket(*services, nullptr);
    busy->setCanDelete(false);  // its own work is still going on
    XMLScriptSocket::closeAndRelease(busy);
    XMLScriptSocket::closeAndRelease(idle);
    XMLScriptSocket::closeAndRelease(nullptr);
    EXPECT_FALSE(busy->stream().isOpen());
    EXPECT_FALSE(busy->isDeletable());
    EXPECT_TRUE(idle->isDeletable());
    messages.deleteFinishedClients(security.get());
    EXPECT_EQ(messages.firstClient(), busy) << "the idle socket went, the busy one stays";
    EXPECT_EQ(busy->next(), nullptr);
    busy->setCanDelete(true);
    messages.deleteFinishedClients(security.get());
    EXPECT_EQ(messages.firstClient(), nullptr);
}

TEST_F(XmlSocketTest, BytesWithoutAScriptObjectAreDropped)
{
    XMLScriptSocket* socket = newSocket(*services, nullptr);
    const uint8_t bytes[] = {'<', 'a', '/', '>', 0};
    socket->onData(false, bytes, sizeof bytes);
    socket->onData(true, nullptr, 0);
    EXPECT_EQ(socket->droppedBytes(), static_cast<int>(sizeof bytes));
    EXPECT_TRUE(data.empty());
}

TEST_F(XmlSocketTest, TheTieIsCutFromEitherSide)
{
    // The object's death: its native-data destructor detaches the socket.
    ScriptObject* dying = newSocketObject();
    XMLScriptSocket* orphaned = newSocket(*services, dying);
    xmlSocketDataDestructor(dying, dying->info()->nativeData);
    EXPECT_EQ(orphaned->scriptObject(), nullptr);
    EXPECT_TRUE(orphaned->isClosed());
    EXPECT_FALSE(orphaned->stream().isOpen());
    // (The object lives on in this test: it forgets the socket too.)
    dying->setKind(ScriptObject::kKindPlain);
    dying->setNativeData(0);

    // The socket's deletion first: the object keeps no pointer to it.
    ScriptObject* kept = newSocketObject();
    XMLScriptSocket* socket = newSocket(*services, kept);
    socket->setClosed(true);
    messages.deleteFinishedClients(nullptr);
    EXPECT_EQ(messages.firstClient(), nullptr);
    EXPECT_EQ(kept->kind(), ScriptObject::kKindPlain);
    EXPECT_EQ(kept->info()->nativeData, 0u);
}

}  // namespace
}  // namespace xmlsockettest
