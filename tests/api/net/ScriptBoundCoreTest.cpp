// The core connection bound to a script front end: the binding both ways,
// the packet encoding that follows the front end's object encoding (and
// keeps the value it had after detaching), status that reaches nothing once
// detached, and server calls with a path left to the classic code.
#include "api/net/NetConnectionObject.h"
#include "api/net/ScriptBoundCore.h"
#include "tests/api/net/BridgeFixture.h"

#include "player/core/CorePlayer.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace script_bound_core_test {

class ScriptBoundCoreTest : public BridgeFixture {};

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
        EXPECT_EQ(bound->savedObjectEncoding(), -1);
        EXPECT_EQ(bound->objectEncoding(), static_cast<int32_t>(c.encoding));
        EXPECT_EQ(bound->encodingForPackets(), c.packets);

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
    for (const char* name : {"a/b", "/onResult", "1/onStatus"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(bound->invokeClientMethod(classic, name, nullptr, 0));
    }
    EXPECT_FALSE(bound->invokeClientMethod(nullptr, "onBWDone", nullptr, 0));
    EXPECT_FALSE(bound->callMethod(nullptr, "onStatus", nullptr, 0));
    EXPECT_EQ(frontEndOfClassicObject(nullptr), nullptr);
    delete bound;
    EXPECT_EQ(frontEnd->connection(), nullptr);
}

}  // namespace script_bound_core_test
}  // namespace tolvane
