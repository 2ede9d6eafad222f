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
#include "tests/support/foundation/TestPhaseProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
        // A phase run in a child process works in its parent's folder.
        if (const char* given = std::getenv(kFolderVariable)) {
            temp = given;
            ownsFolder = false;
        } else {
            char pattern[] = "/tmp/zinth-coreso-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            temp = pattern;
        }
        globals.setResourceFolder(temp.c_str());
        newPlayer();
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        std::error_code ignored;
        if (ownsFolder)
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

    static constexpr const char* kFolderVariable = "ZINTH_TEST_CLASSIC_SO_FOLDER";
    static constexpr const char* kPhaseVariable = "ZINTH_TEST_CLASSIC_SO_PHASE";
    std::string temp;
    bool ownsFolder = true;
};

// Real use over two processes: classic content of a first run of this
// program keeps "level" and an array of 25,000 numbers in getLocal("game");
// the player's shut-down writes them; a second process reads them back.
TEST_F(CoreSharedObjectsTest, ASecondProcessReadsWhatTheFirstPlayerWrote)
{
    for (const char* phase : {"write", "read"}) {
        EXPECT_EQ(testsupport::runTestPhaseInChild("CoreSharedObjectsTest.DISABLED_PhaseOfTwoProcesses",
                                                   {{kFolderVariable, temp}, {kPhaseVariable, phase}}),
                  0)
                << "the " << phase << " phase failed (its output is above)";
    }
}

// One phase of the case above, run only as its child.
TEST_F(CoreSharedObjectsTest, DISABLED_PhaseOfTwoProcesses)
{
    const char* phase = std::getenv(kPhaseVariable);
    ASSERT_NE(phase, nullptr);
    constexpr int kCount = 25000;
    ScriptObject* so = getLocal("game");
    ASSERT_NE(dataOf(so), nullptr);
    if (std::string(phase) == "write") {
        ScriptAtom level;
        level.setDouble(3, player.get());
        dataOf(so)->setVariableByCString("level", level, 0);
        ScriptObject* list = player->newArrayObject(0);
        holdAtom(ScriptAtom::ofPointer(list, ScriptAtom::kObject));
        for (int i = 0; i < kCount; ++i) {
            ScriptAtom value;
            value.setDouble(i * 37.5, player.get());
            list->appendElement(value, 0);
        }
        dataOf(so)->setVariableByCString("list", ScriptAtom::ofPointer(list, ScriptAtom::kObject), 0);
        const std::string file = sharedObjectOf(so)->m_file;
        player->shutdown();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_GT(std::filesystem::file_size(file), 100u * 1024) << "about 200 KB of numbers";
        return;
    }
    ScriptVariable* level = dataOf(so)->findVariableByCString("level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->m_value.atom().numberValue(), 3);
    ScriptVariable* listVariable = dataOf(so)->findVariableByCString("list");
    ASSERT_NE(listVariable, nullptr);
    ScriptObject* list = listVariable->m_value.atom().toScriptObject();
    ASSERT_NE(list, nullptr);
    int wrong = 0;
    for (int i = 0; i < kCount; ++i) {
        ScriptVariable* element = list->findVariableByCString(std::to_string(i).c_str());
        wrong += !element || element->m_value.atom().numberValue() != i * 37.5;
    }
    EXPECT_EQ(wrong, 0);
}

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
