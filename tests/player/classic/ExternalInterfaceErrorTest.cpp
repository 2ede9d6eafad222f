// A refused callback replacement raises SecurityError #2059 with both
// movies' URLs when the caller passes a toplevel (the ActionScript 3
// natives do); the classic player shares the core's collector.
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterface.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include <memory>
#include <string>

namespace tolvane {
namespace {

// Lets two movies from different domains register the same callback name and checks which record
// survives. The fixture builds a new player for each test, and callback() makes records that are
// all named "f", so the security context decides whether a later registration may replace an
// earlier one. The order matters: mine registers first and becomes the holder that the message
// names last, while theirs is the caller that the message names first.
class ExternalInterfaceErrorTest : public ToplevelTest {
protected:
    void SetUp() override {
        ToplevelTest::SetUp();
        player = std::make_unique<TestClassicPlayer>(gc);
        mine.domain = 1;
        mine.url = "http://a.example/first.swf";
        theirs.domain = 2;
        theirs.url = "http://b.example/second.swf";
    }
    void TearDown() override {
        // The player was built on the inherited gc, so it is destroyed before the base class tears
        // down.
        player.reset();
        ToplevelTest::TearDown();
    }
    ExternalCallback* callback(FakeSecurityContext& context) {
        ::ScriptObject* function = player->keep(player->newScriptObject(0));
        return new ExternalCallbackAS2(player.get(), "f", context.opaque(), function, nullptr);
    }

    std::unique_ptr<TestClassicPlayer> player;
    FakeSecurityContext mine;
    FakeSecurityContext theirs;
};

TEST_F(ExternalInterfaceErrorTest, ARefusedReplacementRaisesSecurityError2059) {
    ASSERT_TRUE(ExternalInterface::addCallback(player.get(), callback(mine), toplevel));
    const std::string message = expectError(
        [&] { ExternalInterface::addCallback(player.get(), callback(theirs), toplevel); }, "SecurityError", 2059);
    EXPECT_EQ(message,
              "Error #2059: Security sandbox violation: http://b.example/second.swf cannot overwrite an "
              "ExternalInterface callback added by http://a.example/first.swf.");
    // Without a debugger the same refusal carries only its number, with neither URL in the text.
    const auto quiet = catchErrorWithoutDebugger(
        [&] { ExternalInterface::addCallback(player.get(), callback(theirs), toplevel); });
    ASSERT_TRUE(quiet.has_value());
    EXPECT_EQ(quiet->message, "Error #2059");
    ExternalInterfaceGlobalData* registry = player->getExternalInterfaceData();
    ASSERT_NE(registry->callbacks, nullptr);
    EXPECT_EQ(registry->callbacks->securityContext, mine.opaque()) << "the first registration stays";
    EXPECT_EQ(registry->callbacks->next, nullptr);

    // The same movie may replace its own callback, which leaves one record.
    ExternalCallback* before = registry->callbacks;
    EXPECT_TRUE(ExternalInterface::addCallback(player.get(), callback(mine), toplevel));
    ASSERT_NE(registry->callbacks, nullptr);
    // Only the address of before may be used here, since the replaced record is gone. The
    // comparison is still sound: the new record was allocated while the old one was alive, so it
    // cannot have the same address.
    EXPECT_NE(registry->callbacks, before);
    EXPECT_EQ(registry->callbacks->next, nullptr);
}

}  // namespace
}  // namespace tolvane
