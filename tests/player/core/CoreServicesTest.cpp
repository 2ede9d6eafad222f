// The core player's small services and platform hooks: display states,
// handler and property names, deadlines, the call depth and the rendering
// engine switch.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace core_services_test {

class DisplayStatePlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    int allowed = 0;
    int allowsDisplayState() override { return allowed; }
};

class CoreServicesTest : public CoreTest {
protected:
    std::string textOf(ScriptAtom atom)
    {
        char* text = player->atomToNewCString(atom);
        std::string out = text ? text : "";
        Krgc::systemFree(text);
        return out;
    }
};

TEST_F(CoreServicesTest, DisplayStatesNeedACommonBit)
{
    player.reset();
    auto* states = new DisplayStatePlayer(&globals, gc);
    player.reset(states);
    struct Case {
        int allowed;
        uint8_t state;
        int result;
        uint8_t stored;
    };
    const Case cases[] = {{0, 0, 1, 0}, {0, 2, 0, 0}, {6, 2, 1, 2}, {6, 1, 0, 2}, {6, 0, 1, 0}, {1, 3, 1, 3}};
    for (const Case& c : cases) {
        states->allowed = c.allowed;
        EXPECT_EQ(player->setDisplayState(c.state), c.result);
        EXPECT_EQ(player->displayState(), c.stored);
    }
    int first = -1;
    int second = -1;
    player->urlResolutionPrimary(&first, &second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(player->platformAnswerC(), 1);
}

TEST_F(CoreServicesTest, HandlerNamesIgnoreCase)
{
    int checked = 0;
    for (int i = 0; i < ClassicPlayer::kEventNameCount; ++i) {
        std::string name = textOf(player->eventName(i));
        if (name.empty())
            continue;
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(player->handlerNameIndex(player->internCString(name.c_str(), 6)), i) << name;
        ++checked;
    }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(player->handlerNameIndex(player->internName("noSuchHandler")), -1);
    EXPECT_EQ(player->handlerNameIndex(ScriptAtom::undefined()), -1);
    // Property names need their underscore.
    EXPECT_EQ(player->propertyIndexOfName(player->internName("_x")), player->propertyIndexByName(player->internName("_x")));
    EXPECT_EQ(player->propertyIndexOfName(player->internName("x")), -1);
}

TEST(CoreDeadlines, SmallerNonNegativeAndLaterTime)
{
    struct Case {
        double stored;
        double candidate;
        double kept;
    };
    for (const Case& c : {Case{-1, 5, 5}, Case{10, 5, 5}, Case{3, 5, 3}, Case{3, -1, 3}, Case{-1, -1, -1}}) {
        double deadline = c.stored;
        CorePlayer::keepSmallerDeadline(&deadline, c.candidate);
        EXPECT_EQ(deadline, c.kept);
    }
    double stored = 7;
    CorePlayer::keepLaterTime(&stored, 5);
    EXPECT_EQ(stored, 7);
    CorePlayer::keepLaterTime(&stored, 9);
    EXPECT_EQ(stored, 9);
}

TEST_F(CoreServicesTest, CallDepthAtTheLimitAbortsScripts)
{
    player->setCallDepth(3);
    EXPECT_FALSE(player->m_scriptsAborted);
    player->setCallDepth(player->m_recursionLimit - 1);
    EXPECT_FALSE(player->m_scriptsAborted);
    player->setCallDepth(player->m_recursionLimit);
    EXPECT_TRUE(player->m_scriptsAborted);
    player->setCallDepth(0);
    player->m_scriptsAborted = false;
}

TEST_F(CoreServicesTest, RenderingEngineChangeDropsTheDisplayContextOnce)
{
    const int32_t drops = player->m_displayContextDrops;
    player->setRenderingEngineType(player->getRenderingEngineType());
    EXPECT_EQ(player->m_displayContextDrops, drops);
    player->setRenderingEngineType(player->getRenderingEngineType() + 1);
    EXPECT_EQ(player->m_displayContextDrops, drops + 1);
    EXPECT_EQ(player->getActiveSecurityDomain(), nullptr);
}

TEST_F(CoreServicesTest, ObjectAccessByModeAndContext)
{
    SecurityContext* mine = player->securityContextTable().contextForUrl("http://one.test/a.swf", 9);
    SecurityContext* theirs = player->securityContextTable().contextForUrl("http://two.test/b.swf", 9);
    ASSERT_TRUE(mine && theirs);
    theirs->setOpenAccess(false);
    RCScriptAtom keep;
    ScriptObject* foreign = player->newScriptObject(0);
    keep = ScriptAtom::ofPointer(foreign, ScriptAtom::kObject);
    foreign->setSecurityContext(theirs);
    // No running content: everything is reachable.
    EXPECT_TRUE(player->canAccessObject(foreign, 1));
    player->setActiveSecurityContext(mine);
    struct Case {
        ScriptObject* object;
        int mode;
        bool allowed;
    };
    for (const Case& c : {Case{foreign, CorePlayer::kAccessAlways, true}, Case{nullptr, 1, true},
                          Case{nullptr, 0, true}, Case{foreign, 1, false}, Case{foreign, 0, false}}) {
        EXPECT_EQ(player->canAccessObject(c.object, c.mode), c.allowed) << c.mode;
    }
    theirs->setOpenAccess(true);
    EXPECT_TRUE(player->canAccessObject(foreign, 1));
    player->setActiveSecurityContext(nullptr);
}

}  // namespace core_services_test
