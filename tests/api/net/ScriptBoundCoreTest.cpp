// The core connection bound to a script front end: the binding both ways,
// the packet encoding that follows the front end's object encoding (and
// keeps the value it had after detaching), status that reaches nothing once
// detached, and server calls with a path left to the classic code.
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundCore.h"
#include "tests/api/net/AnswerFunction.h"
#include "tests/api/net/BridgeFixture.h"

#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityScopes.h"
#include "vm/objects/Multiname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace script_bound_core_test {

// Tests on this fixture call createBoundConnection themselves and delete the result. Those on the
// derived fixtures let connect make the core connection.
class ScriptBoundCoreTest : public BridgeFixture {
protected:
    // Listens for "netStatus" on the object, recording "code/level" of
    // each event's info.
    std::vector<std::string>& statusOf(AvmBridgeObject* object)
    {
        // The listener runs at dispatch time, after statusOf has returned, so it captures the
        // fixture through this rather than any local. Calling statusOf twice on one object would
        // record each event twice.
        listen(object, "netStatus", listener([this](EventObject* event) {
                   ScriptObject* info = atomToObject(toplevel->getPublicProperty(event, "info"));
                   std::string line = valueText(toplevel->getPublicProperty(info, "code")) + "/" +
                                      valueText(toplevel->getPublicProperty(info, "level"));
                   // The third part is added when info has a "stream" property. A status with
                   // stream "live" is recorded as "NetStream.Play.Start/status/live", one without
                   // it as plain "code/level".
                   const Multiname extra = toplevel->publicNameOn(info, "stream");
                   if (toplevel->hasProperty(info->toAtom(), &extra, info->vtable))
                       line += "/" + valueText(toplevel->getPublicProperty(info, "stream"));
                   m_heard.push_back(line);
               }));
        // The reference stays live: a test takes it before causing the status and sees the vector
        // grow. A copy would stay empty.
        return m_heard;
    }

private:
    // One list per fixture, shared by every object statusOf listens on, so events from several
    // objects would mix in order of arrival.
    std::vector<std::string> m_heard;
};

// The real core connection dispatcher with the script binding installed.
class RealCoreBindingTest : public ScriptBoundCoreTest {
protected:
    void SetUp() override
    {
        ScriptBoundCoreTest::SetUp();
        useRealConnectionCore();
    }
};

TEST_F(RealCoreBindingTest, ANullConnectBindsTheCoreConnectionAndItsSuccessReachesScript)
{
    NetConnectionObject* made = connection();
    std::vector<std::string>& heard = statusOf(made);
    const Thrown thrown = run([&] { made->connect(nullptr, nullptr, 0); });
    EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    // The cast tells the script-bound subclass from the plain core class of the same name in the
    // global namespace. It gives null when the core made a plain connection.
    auto* bound = dynamic_cast<tolvane::NetConnection*>(made->connection());
    ASSERT_NE(bound, nullptr) << "the core made its connection through the binding";
    // The link is checked from both ends: from the core connection to its script object, then from
    // the classic object to that same script object.
    EXPECT_EQ(bound->scriptInstance(), made);
    EXPECT_EQ(frontEndOfClassicObject(classicCoreObject(made)), made);
    // Comparing the whole vector also proves that exactly one status arrived.
    EXPECT_EQ(heard, std::vector<std::string>{"NetConnection.Connect.Success/status"});
}

TEST_F(RealCoreBindingTest, AServerCallReachesTheClientAndItsValueIsLeftForTheReply)
{
    NetConnectionObject* made = connection();
    // The connection has to be made first, as the server call below is invoked on the core object
    // that connect creates.
    run([&] { made->connect(nullptr, nullptr, 0); });
    auto* bound = dynamic_cast<tolvane::NetConnection*>(made->connection());
    ASSERT_NE(bound, nullptr);
    ScriptObject* client = plainObject();
    std::vector<std::string> heard;
    AnswerFunction* onBandwidth = function([&](Atom receiver, const std::vector<Atom>& arguments) {
        // The receiver is compared as well as the argument, so the method must run with the client
        // object as its this, not the connection.
        heard.push_back(std::string(atomToObject(receiver) == client ? "client " : "other ") +
                        valueText(arguments.at(0)));
        // The return value travels back as a classic value: the integer 42 here is read as the
        // text "42" below.
        return core->intToAtom(42);
    });
    run([&] {
        toplevel->setPublicProperty(client, "onBandwidth", onBandwidth->toAtom());
        made->set_client(client->toAtom());
    });
    ::ScriptObject* classic = classicCoreObject(made);
    const ::ScriptAtom args[] = {::ScriptAtom::integer(7)};
    struct Case {
        const char* name;
        bool ran;
        std::string left;
    };
    for (const Case& c : {Case{"onBandwidth", true, "42"}, Case{"onMissing", false, ""}}) {
        SCOPED_TRACE(c.name);
        // Starting from the opposite of the expected answer makes the check fail if the call
        // throws before assigning ran.
        bool ran = !c.ran;
        ::ScriptAtom left;
        run([&] {
            ran = bound->invokeClientMethod(classic, c.name, args, 1);
            // The method's value is not returned by invokeClientMethod but left on the player, so
            // it is popped straight after the call, before anything else can leave a result.
            left = player->popResult();
        });
        EXPECT_EQ(ran, c.ran);
        // The missing method leaves undefined (its slot's first value).
        EXPECT_EQ(left.isUndefined(), !c.ran);
        if (c.ran) {
            EXPECT_EQ(classicText(left), c.left);
        }
    }
    // Checked after both cases: the single entry comes from onBandwidth with argument 7, and the
    // missing method added none.
    EXPECT_EQ(heard, std::vector<std::string>{"client 7"});
}

TEST_F(ScriptBoundCoreTest, CoreStatusReachesTheFrontEndAsNetStatusWithItsExtraPairs)
{
    NetConnectionObject* frontEnd = connection();
    std::vector<std::string>& heard = statusOf(frontEnd);
    // The test owns this connection and deletes it at the end, while the front end is still alive.
    auto* bound = static_cast<tolvane::NetConnection*>(createBoundConnection(frontEnd->corePlayer(), frontEnd));
    ::ScriptAtom streamName;
    run([&] {
        streamName.setCString(player.get(), "live", player->currentVersion());
        // No count is passed, so the null entry ends the names. The values run parallel to them
        // and need no closing entry.
        const char* const names[] = {"stream", nullptr};
        const ::ScriptAtom values[] = {streamName};
        bound->dispatchStatus("NetStream.Play.Start", "status", nullptr, nullptr, nullptr, names, values, false);
        // Without extra pairs the recorded line has two parts. The description "no such method"
        // does not show up because the listener reads code, level and stream.
        bound->dispatchStatus("NetConnection.Call.Failed", "error", "no such method", nullptr, nullptr, nullptr,
                              nullptr, false);
    });
    EXPECT_EQ(heard, (std::vector<std::string>{"NetStream.Play.Start/status/live", "NetConnection.Call.Failed/error"}));
    delete bound;
}

TEST_F(ScriptBoundCoreTest, TheBoundConnectionFollowsItsFrontEndThenKeepsItsEncodingAfterDetaching)
{
    struct Case {
        uint32_t encoding;
        int32_t packets;
    };
    for (const Case& c : {Case{0, 0}, Case{3, 3}}) {
        SCOPED_TRACE(c.encoding);
        NetConnectionObject* frontEnd = connection();
        frontEnd->set_objectEncoding(c.encoding);
        ::NetConnection* made = createBoundConnection(frontEnd->corePlayer(), frontEnd);
        auto* bound = dynamic_cast<tolvane::NetConnection*>(made);
        ASSERT_NE(bound, nullptr);
        EXPECT_EQ(frontEnd->connection(), bound);
        EXPECT_EQ(bound->scriptInstance(), frontEnd);
        // While the front end is attached nothing is saved, shown by -1, and the encoding read
        // next is the front end's own.
        EXPECT_EQ(bound->savedObjectEncoding(), -1);
        EXPECT_EQ(bound->objectEncoding(), static_cast<int32_t>(c.encoding));
        EXPECT_EQ(bound->encodingForPackets(), c.packets);

        // Detaching clears the pointers on both sides. The same two encoding queries must then
        // give the same numbers with no front end to ask, for example 3 and 3 in the second case.
        bound->detachScriptObject();
        EXPECT_EQ(frontEnd->connection(), nullptr);
        EXPECT_EQ(bound->scriptInstance(), nullptr);
        EXPECT_EQ(bound->objectEncoding(), static_cast<int32_t>(c.encoding));
        EXPECT_EQ(bound->encodingForPackets(), c.packets);
        // Status to a detached connection reaches nobody.
        EXPECT_FALSE(bound->dispatchStatus("NetConnection.Connect.Closed", "status", nullptr, nullptr, nullptr,
                                           nullptr, nullptr, true));
        delete made;
    }
}

TEST_F(ScriptBoundCoreTest, WithoutFrontEndThePlainConnectionIsMade)
{
    NetConnectionObject* frontEnd = connection();
    ::NetConnection* made = createBoundConnection(frontEnd->corePlayer(), nullptr);
    ASSERT_NE(made, nullptr);
    // The front end serves here just to supply the core player. With null passed as the script
    // object, the plain class is made and the front end's own connection stays null.
    EXPECT_EQ(dynamic_cast<tolvane::NetConnection*>(made), nullptr);
    EXPECT_EQ(made->scriptInstance(), nullptr);
    EXPECT_EQ(frontEnd->connection(), nullptr);
    delete made;
}

TEST_F(ScriptBoundCoreTest, ServerCallsWithAPathOrOnNoConnectionObjectAreNotHandled)
{
    NetConnectionObject* frontEnd = connection();
    auto* bound = static_cast<tolvane::NetConnection*>(createBoundConnection(frontEnd->corePlayer(), frontEnd));
    ::ScriptObject* classic = classicCoreObject(frontEnd);
    ASSERT_NE(classic, nullptr);
    // The slash is tried in the middle, at the start and after a number. The classic object is
    // valid here, so the refusal comes from the name.
    for (const char* name : {"a/b", "/onResult", "1/onStatus"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bound->invokeClientMethod(classic, name, nullptr, 0));
    }
    // Now the reverse: a name without a slash, refused because there is no object.
    EXPECT_FALSE(bound->invokeClientMethod(nullptr, "onBWDone", nullptr, 0));
    EXPECT_FALSE(bound->callMethod(nullptr, "onStatus", nullptr, 0));
    EXPECT_EQ(frontEndOfClassicObject(nullptr), nullptr);
    delete bound;
    // Deleting without detaching first must also clear the front end's pointer, which would
    // otherwise dangle.
    EXPECT_EQ(frontEnd->connection(), nullptr);
}

}  // namespace script_bound_core_test
}  // namespace tolvane

namespace tolvane {
namespace script_bound_core_test {

constexpr int32_t kNetStreamClassIndex = 357;

// Builds on the real connection core because a stream is constructed on a connection that has
// already connected.
class RealStreamBindingTest : public RealCoreBindingTest {
protected:
    void SetUp() override
    {
        RealCoreBindingTest::SetUp();
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives, &::NetStream::nativeDispatch);
        // The classic stream object is a plain classic object here: the
        // core's selector 203 makes and attaches the stream itself.
        SecurityContextScope scope(*player);
        scope.enter(ownContext);
        ::ScriptObject* global = player->getGlobalObject(true);
        ASSERT_NE(global, nullptr);
        ::ScriptVariable* object = global->findVariableByCString("Object");
        // Checked before the next line dereferences it to copy the value of "Object" over the
        // global name "NetStream".
        ASSERT_NE(object, nullptr);
        global->setVariableByCString("NetStream", object->m_value.atom(), 0);
    }
    void TearDown() override
    {
        // The dispatcher is installed through a static call and outlives the fixture object, so it
        // is removed here before the base fixture is torn down.
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives, nullptr);
        RealCoreBindingTest::TearDown();
    }
};

TEST_F(RealStreamBindingTest, AStreamOnANullConnectionIsTheBoundStreamAndItsStatusReachesScript)
{
    NetConnectionObject* nc = connection();
    run([&] { nc->connect(nullptr, nullptr, 0); });
    ASSERT_NE(nc->connection(), nullptr);
    ClassClosure* cls = toplevel->resolveClassById(kNetStreamClassIndex);
    ASSERT_NE(cls, nullptr);
    NetStreamObject* made = nullptr;
    const Thrown thrown = run([&] {
        // The first slot holds the class itself as receiver and is not counted: two atoms, but an
        // argument count of 1.
        Atom argv[] = {cls->toAtom(), nc->toAtom()};
        made = dynamic_cast<NetStreamObject*>(atomToObject(cls->construct(1, argv)));
    });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
    ASSERT_NE(made, nullptr);
    keep(made);
    ::ScriptObject* classic = classicCoreObject(made);
    ASSERT_NE(classic, nullptr);
    // The kind is asserted before nativeData is reinterpreted, since that cast checks nothing
    // itself and would be meaningless on another kind of object.
    ASSERT_EQ(classic->kind(), ::NetStream::kKindNetStream);
    auto* stream = dynamic_cast<NetStreamPlus*>(reinterpret_cast<::NetStream*>(classic->info()->nativeData));
    ASSERT_NE(stream, nullptr) << "the stream core made the stream through the binding";
    EXPECT_EQ(stream->getScriptObject(), made);
    EXPECT_EQ(frontEndOfClassicObject(classic), made);

    std::vector<std::string>& heard = statusOf(made);
    // Starts at 0 and is set from inside the second listener, so reading 1 afterwards proves both
    // that the listener ran and that the flag was up at that moment.
    uint8_t flagDuring = 0;
    listen(made, "netStatus", listener([&](EventObject*) { flagDuring = stream->statusDispatching; }));
    run([&] { stream->postStatusEvent("NetStream.Play.StreamNotFound", "error", nullptr, nullptr); });
    EXPECT_EQ(heard, std::vector<std::string>{"NetStream.Play.StreamNotFound/error"});
    EXPECT_EQ(flagDuring, 1) << "the in-status-callback flag is set while listeners run";
    // The flag must drop again once the listeners have returned.
    EXPECT_EQ(stream->statusDispatching, 0);
}

}  // namespace script_bound_core_test
}  // namespace tolvane
