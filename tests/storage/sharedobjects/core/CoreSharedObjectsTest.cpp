// Shared objects on a headless core player: classic getLocal through the
// native of class 2106 in the player's running context, data flushed by the
// player's shut-down, and a new player reading it back from the documents
// folder (a temporary folder here).
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/security/SecurityContextTable.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "tests/player/core/CoreTest.h"
#include "tests/storage/sharedobjects/SharedObjectNativeCall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sharedobjectnative;

class CoreSharedObjectsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        char pattern[] = "/tmp/zinth-coreso-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp = pattern;
        globals.setResourceFolder(temp.c_str());
        newPlayer();
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
    }
    void newPlayer()
    {
        releaseHeld();
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
        SecurityContext* own = player->securityContextTable().contextForUrl("http://one.test/game.swf", 8);
        player->setActiveSecurityContext(own);
        ASSERT_NE(player->getGlobalObject(true), nullptr);
    }
    ScriptAtom callNative(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args)
    {
        return callSharedObjectHandler(coreSharedObjectNative, player.get(), method, self, std::move(args));
    }
    ScriptAtom text(const char* s)
    {
        ScriptAtom a;
        a.setCString(player.get(), s, 8);
        return holdAtom(a);
    }
    ScriptObject* getLocal(const char* name)
    {
        const ScriptAtom found = callNative(kGetLocalFind, ScriptAtom::undefined(), {text(name)});
        if (found.isObject())
            return found.objectValue();
        ScriptObject* object = newHeldObject();
        EXPECT_EQ(callNative(kGetLocalCreate, ScriptAtom::undefined(),
                             {ScriptAtom::ofPointer(object, ScriptAtom::kObject), text(name)}),
                  ScriptAtom::boolean(true));
        return object;
    }
    ScriptObject* dataOf(ScriptObject* so)
    {
        ScriptVariable* data = so->findVariableByCString("data");
        return data ? data->m_value.atom().toScriptObject() : nullptr;
    }

    std::string temp;
};

TEST_F(CoreSharedObjectsTest, DataWrittenAtShutDownIsReadByTheNextPlayer)
{
    ScriptObject* so = getLocal("game");
    ASSERT_NE(dataOf(so), nullptr);
    ScriptAtom level;
    level.setDouble(3, player.get());
    dataOf(so)->setVariableByCString("level", level, 0);
    dataOf(so)->setVariableByCString("name", text("hero"), 0);
    EXPECT_EQ(callNative(kGetLocalFind, ScriptAtom::undefined(), {text("game")}),
              ScriptAtom::ofPointer(so, ScriptAtom::kObject));
    // The file lives in the player's documents folder, below one random folder.
    SharedObject* record = sharedObjectOf(so);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_key, "/one.test/game/game.swf");
    const std::string below = temp + "/Documents/#SharedObjects/";
    ASSERT_EQ(record->m_file.compare(0, below.size(), below), 0) << record->m_file;
    EXPECT_EQ(record->m_file.substr(below.size() + 8), "/one.test/game.swf/game.sol");
    // A tick services the registry without flushing.
    player->sharedObjects()->service(SharedObjectRegistry::kServiceFrame);
    EXPECT_FALSE(std::filesystem::exists(record->m_file));
    const std::string file = record->m_file;
    player->shutdown();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(player->sharedObjects()->size(), 0u);
    EXPECT_EQ(sharedObjectOf(so), nullptr) << "the classic object lets go of its record";

    newPlayer();
    ScriptObject* again = getLocal("game");
    ASSERT_NE(dataOf(again), nullptr);
    ScriptVariable* read = dataOf(again)->findVariableByCString("level");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_value.atom().numberValue(), 3);
    EXPECT_NE(dataOf(again)->findVariableByCString("name"), nullptr);
}

TEST_F(CoreSharedObjectsTest, FlushOnRequestAndClosingTheLastReference)
{
    ScriptObject* so = getLocal("game");
    ScriptAtom level;
    level.setDouble(7, player.get());
    dataOf(so)->setVariableByCString("level", level, 0);
    const std::string file = sharedObjectOf(so)->m_file;
    player->flushSharedObjects();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(callNative(kGetSize, ScriptAtom::ofPointer(so, ScriptAtom::kObject), {}).numberValue(),
              static_cast<double>(std::filesystem::file_size(file)));
    // The script object goes: its record leaves the registry (flushing).
    ASSERT_EQ(player->sharedObjects()->size(), 1u);
    releaseHeld();
    player->m_gc->reapZCT(false);
    EXPECT_EQ(player->sharedObjects()->size(), 0u);
}

}  // namespace
