// Shared objects on a headless core player: classic getLocal through the
// native of class 2106 in the player's running context, data flushed by the
// player's shut-down, and a new player reading it back from the documents
// folder (a temporary folder here).
#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/tick/CoreSharedObjects.h"
#include "player/security/SecurityContextTable.h"
#include "storage/sharedobjects/SharedDataLinks.h"
#include "storage/sharedobjects/SharedObject.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "tests/player/core/CoreTest.h"
#include "tests/storage/sharedobjects/SharedObjectNativeCall.h"
#include "tests/support/foundation/TestPhaseProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sharedobjectnative;

// Runs each test on a real headless player whose files land in a temporary folder. newPlayer can
// be called again within a test, and the folder stays, so a later player finds what an earlier one
// wrote.
class CoreSharedObjectsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // A phase run in a child process works in its parent's folder.
        if (const char* given = std::getenv(kFolderVariable)) {
            temp = given;
            // The parent removes the folder. If the child of the write phase did so, the read
            // phase would find nothing.
            ownsFolder = false;
        } else {
            char pattern[] = "/tmp/zinth-coreso-XXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            temp = pattern;
        }
        // Set before the player is made, because the shared objects' files are expected below
        // Documents in this folder.
        globals.setResourceFolder(temp.c_str());
        newPlayer();
    }
    void TearDown() override
    {
        // The base goes first, while the folder still exists, since a player that shuts down may
        // write its shared objects there.
        CoreTest::TearDown();
        std::error_code ignored;
        if (ownsFolder)
            std::filesystem::remove_all(temp, ignored);
    }
    void newPlayer()
    {
        // Objects held for the test belong to the player about to be replaced, so they are
        // released first. Pointers a test kept from before this call must not be used afterwards.
        releaseHeld();
        // The argument of reset is evaluated first: the new player is constructed on the same
        // globals and gc while the old one still exists, and only then is the old one destroyed.
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
        // The context's address decides where the objects are kept: the key and the file path both
        // contain one.test and game.swf. Every player made here uses the same address, so a later
        // one looks in the same place.
        SecurityContext* own = player->securityContextTable().contextForUrl("http://one.test/game.swf", 8);
        player->setActiveSecurityContext(own);
        ASSERT_NE(player->getGlobalObject(true), nullptr);
    }
    ScriptAtom callNative(uint32_t method, ScriptAtom self, std::vector<ScriptAtom> args)
    {
        // Calls the native's handler directly with this player, without running any script. self
        // is the object a method works on; the two getLocal methods take undefined there.
        return callSharedObjectHandler(coreSharedObjectNative, player.get(), method, self, std::move(args));
    }
    ScriptAtom text(const char* s)
    {
        ScriptAtom a;
        a.setCString(player.get(), s, 8);
        // Held for the test, so that the collector can't take the string while only a local atom
        // refers to it.
        return holdAtom(a);
    }
    ScriptObject* getLocal(const char* name)
    {
        // The two steps of getLocal: ask for an object already open under the name, and bind a new
        // one only if there is none. Two calls with one name on the same player thus give the same
        // object.
        const ScriptAtom found = callNative(kGetLocalFind, ScriptAtom::undefined(), {text(name)});
        if (found.isObject())
            return found.objectValue();
        // Held by the test and not by the registry. Releasing it is what lets a test watch the
        // last reference go.
        ScriptObject* object = newHeldObject();
        EXPECT_EQ(callNative(kGetLocalCreate, ScriptAtom::undefined(),
                             {ScriptAtom::ofPointer(object, ScriptAtom::kObject), text(name)}),
                  ScriptAtom::boolean(true));
        return object;
    }
    ScriptObject* dataOf(ScriptObject* so)
    {
        ScriptVariable* data = so->findVariableByCString("data");
        // Null when the object has no data property, so tests assert on the result before they use
        // it.
        return data ? data->m_value.atom().toScriptObject() : nullptr;
    }

    static ScriptAtom objectAtom(ScriptObject* o) { return ScriptAtom::ofPointer(o, ScriptAtom::kObject); }
    ScriptAtom number(double x)
    {
        ScriptAtom a;
        a.setDouble(x, player.get());
        return holdAtom(a);
    }
    ScriptObject* newPlainObject()
    {
        ScriptObject* o = newHeldObject();
        // Given the class Object as a script's literal would be. The object is held, so it stays
        // alive for a test to change even after it has left the data.
        player->setObjectClassByCString(o, "Object", false);
        return o;
    }
    ScriptObject* newHeldArray()
    {
        ScriptObject* a = player->newArrayObject(0);
        // Nothing else refers to a new array yet, so it is held before it is handed out.
        holdAtom(objectAtom(a));
        return a;
    }
    // The record is clean and no property of its data is marked changed.
    static void settle(SharedObject* record, ScriptObject* data)
    {
        // Both levels are cleared, the record's flag and the mark on each property. Building the
        // data sets them too, so a test settles first and whatever it finds afterwards comes from
        // the change it made.
        record->m_dirty = false;
        for (uint32_t i = 0; i < data->recordCount(); ++i) {
            // The table can contain entries that are not live, so they are skipped.
            if (data->records()[i].isLive()) {
                data->records()[i].setStateByte(nullptr, 0);
            }
        }
    }
    static bool markedChanged(ScriptObject* data, const char* name)
    {
        ScriptVariable* v = data->findVariableByCString(name);
        // A property that is missing counts as not marked, which lets a test ask about a name it
        // has deleted.
        return v && v->stateBit0();
    }

    // The environment variables through which a parent process tells its child which folder to use
    // and which phase to run.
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
    // The order matters, as the second child reads the file of the first. Both get the same
    // folder, and no object or static state can pass between them, only the file.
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
    // Without the variable the test was not started by its parent, and it fails at once instead of
    // picking a phase.
    const char* phase = std::getenv(kPhaseVariable);
    ASSERT_NE(phase, nullptr);
    constexpr int kCount = 25000;
    // Used by both phases: in the first it opens an empty object, in the second the data is
    // already filled from the file when create returns.
    ScriptObject* so = getLocal("game");
    ASSERT_NE(dataOf(so), nullptr);
    if (std::string(phase) == "write") {
        ScriptAtom level;
        level.setDouble(3, player.get());
        dataOf(so)->setVariableByCString("level", level, 0);
        ScriptObject* list = player->newArrayObject(0);
        // The list is not in the data until it is complete, so it must be held while 25,000
        // elements are appended.
        holdAtom(ScriptAtom::ofPointer(list, ScriptAtom::kObject));
        for (int i = 0; i < kCount; ++i) {
            ScriptAtom value;
            // Multiples of 37.5 in this range are exact in a double, up to 24999 * 37.5 =
            // 937462.5, so the reading phase may compare with != and no tolerance.
            value.setDouble(i * 37.5, player.get());
            list->appendElement(value, 0);
        }
        dataOf(so)->setVariableByCString("list", ScriptAtom::ofPointer(list, ScriptAtom::kObject), 0);
        // Copied before the shut-down, because afterwards the script object no longer has a record
        // to ask.
        const std::string file = sharedObjectOf(so)->m_file;
        player->shutdown();
        ASSERT_TRUE(std::filesystem::exists(file));
        // 25,000 doubles of 8 bytes are 200,000 bytes before names and headers; the bound of
        // 102,400 leaves room while still catching a file that was cut off.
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
        // Elements are looked up by their index written as a name, "0" to "24999".
        ScriptVariable* element = list->findVariableByCString(std::to_string(i).c_str());
        // A missing element counts as wrong, and the short circuit keeps it from being read.
        // Counting gives one message at the end instead of up to 25,000.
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
    // While the object is open, a second find answers the same script object and not a copy.
    EXPECT_EQ(callNative(kGetLocalFind, ScriptAtom::undefined(), {text("game")}),
              ScriptAtom::ofPointer(so, ScriptAtom::kObject));
    // The file lives in the player's documents folder, below one random folder.
    SharedObject* record = sharedObjectOf(so);
    ASSERT_NE(record, nullptr);
    // In the key the object's name stands before the movie's file name; in the file path below it
    // comes last, with .sol added.
    EXPECT_EQ(record->m_key, "/one.test/game/game.swf");
    const std::string below = temp + "/Documents/#SharedObjects/";
    // Asserted, because the substr that follows relies on the path being longer than this prefix.
    ASSERT_EQ(record->m_file.compare(0, below.size(), below), 0) << record->m_file;
    // Skips the eight characters of the random folder's name, which can't be predicted, and
    // compares the rest.
    EXPECT_EQ(record->m_file.substr(below.size() + 8), "/one.test/game.swf/game.sol");
    // A tick services the registry without flushing.
    player->sharedObjects()->service(SharedObjectRegistry::kServiceFrame);
    // The data has been changed but not written, so the file seen after the shut-down must come
    // from the shut-down.
    EXPECT_FALSE(std::filesystem::exists(record->m_file));
    // A copy of the path, as record must not be used once the player has shut down.
    const std::string file = record->m_file;
    player->shutdown();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The registry can still be asked after the shut-down, but it is empty.
    EXPECT_EQ(player->sharedObjects()->size(), 0u);
    EXPECT_EQ(sharedObjectOf(so), nullptr) << "the classic object lets go of its record";

    // Reading succeeds only if this player finds the random folder the first one made. With a
    // fresh folder name the lookup would miss the file and level would be absent.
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
    // Writes while the player and the object stay open, unlike the shut-down in the test above.
    player->flushSharedObjects();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The size the script sees is that of the whole file, headers included, not just of the
    // values.
    EXPECT_EQ(callNative(kGetSize, ScriptAtom::ofPointer(so, ScriptAtom::kObject), {}).numberValue(),
              static_cast<double>(std::filesystem::file_size(file)));
    // The script object goes: its record leaves the registry (flushing).
    ASSERT_EQ(player->sharedObjects()->size(), 1u);
    // The test's hold was the last reference, so the object becomes collectable. The reap then
    // frees it, and its record leaves with it: being listed in the registry does not keep an
    // object alive.
    releaseHeld();
    player->m_gc->reapZCT(false);
    EXPECT_EQ(player->sharedObjects()->size(), 0u);
}

// Changes below a shared object's data, made through the object model's own
// set and delete paths: the data's property above the change is marked
// changed and the object becomes dirty; objects no longer under the data
// mark nothing.
TEST_F(CoreSharedObjectsTest, ChangesBelowTheDataMarkItThroughTheParentLinks)
{
    // data.inner = {deep: [5, up: inner]}, data.a = data.b = twice.
    struct Tree {
        // Plain pointers. inner, deep and twice are held by the fixture, so they can still be
        // changed after a row has taken them out of the data.
        SharedObject* record;
        ScriptObject* data;
        ScriptObject* inner;
        ScriptObject* deep;
        ScriptObject* twice;
    };
    struct Row {
        const char* what;
        std::function<void(Tree&)> change;
        // The data property that must be marked, or null for none.
        const char* marks;
    };
    // The rows share one player, but each works on a shared object of its own, so marks and links
    // of one row can't reach the next.
    const Row rows[] = {
        {"a property of an object in data", [&](Tree& t) { t.inner->setVariableByCString("x", number(1), 0); },
         "inner"},
        {"an element of an array two levels down",
         [&](Tree& t) { t.deep->setVariable(player->internIndexName(0), number(9), 0); }, "inner"},
        {"an array about to change as a whole", [&](Tree& t) { player->noteSharedObjectChanging(t.deep); },
         "inner"},
        {"an element deleted two levels down",
         [&](Tree& t) { EXPECT_TRUE(player->deleteSharedObjectProperty(t.deep, player->internIndexName(0))); },
         "inner"},
        {"an object stored later, then changed",
         [&](Tree& t) {
             ScriptObject* later = newPlainObject();
             t.deep->setVariableByCString("later", objectAtom(later), 0);
             // Storing the object has already marked "inner". Settling here leaves only the later
             // change to be seen, which proves that the new object was tied when it was stored.
             settle(t.record, t.data);
             later->setVariableByCString("y", number(2), 0);
         },
         "inner"},
        {"a change inside the cycle inner -> deep -> inner",
         [&](Tree& t) { t.deep->setVariableByCString("z", number(3), 0); }, "inner"},
        {"an object held under two names, one deleted",
         [&](Tree& t) {
             EXPECT_TRUE(player->deleteSharedObjectProperty(t.data, player->internName("a")));
             // The object was reachable as a and as b. Deleting one name must leave the other link
             // in place, so the change below marks b alone.
             settle(t.record, t.data);
             t.twice->setVariableByCString("w", number(4), 0);
         },
         "b"},
        {"an object replaced in data, then changed",
         [&](Tree& t) {
             t.data->setVariableByCString("inner", number(0), 0);
             // Replacing a value does not untie the old object at once, as a delete does. The link
             // from the data to inner is stale here, and the changes below must notice that it no
             // longer holds instead of following it up to the data.
             settle(t.record, t.data);
             t.inner->setVariableByCString("x", number(1), 0);
             t.deep->setVariableByCString("x", number(1), 0);
             EXPECT_EQ(shareddatalinks::parentCount(t.deep), 0u) << "the stale link went with its island";
         },
         nullptr},
        {"an object deleted from data, then changed",
         [&](Tree& t) {
             EXPECT_TRUE(player->deleteSharedObjectProperty(t.data, player->internName("inner")));
             // The cycle inner -> deep -> inner no longer leads to the data.
             EXPECT_EQ(shareddatalinks::parentCount(t.inner), 0u);
             EXPECT_EQ(shareddatalinks::parentCount(t.deep), 0u);
             settle(t.record, t.data);
             t.deep->setVariableByCString("x", number(1), 0);
         },
         nullptr},
        {"an object that was never in data", [&](Tree&) { newPlainObject()->setVariableByCString("x", number(1), 0); },
         nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Tree t{};
        // The counter gives every row a new name, tree0, tree1 and so on; with one name getLocal
        // would return the object of the previous row.
        ScriptObject* so = getLocal(("tree" + std::to_string(n++)).c_str());
        t.record = sharedObjectOf(so);
        t.data = dataOf(so);
        ASSERT_NE(t.data, nullptr);
        t.inner = newPlainObject();
        t.deep = newHeldArray();
        t.twice = newPlainObject();
        t.deep->setVariable(player->internIndexName(0), number(5), 0);
        // The cycle is closed before inner is put into the data, so a single store has to tie a
        // subtree that leads back to itself, and must end.
        t.deep->setVariableByCString("up", objectAtom(t.inner), 0);
        t.inner->setVariableByCString("deep", objectAtom(t.deep), 0);
        t.data->setVariableByCString("inner", objectAtom(t.inner), 0);
        t.data->setVariableByCString("a", objectAtom(t.twice), 0);
        t.data->setVariableByCString("b", objectAtom(t.twice), 0);
        EXPECT_EQ(shareddatalinks::parentCount(t.deep), 1u);
        EXPECT_EQ(shareddatalinks::parentCount(t.inner), 2u) << "data and the cycle through deep";
        // Building the tree has marked all three properties and the record, which would hide
        // whatever the row does.
        settle(t.record, t.data);
        row.change(t);
        // Checked in both directions: a row with a name must make the record dirty, and a row with
        // null must leave it as it was settled.
        EXPECT_EQ(t.record->m_dirty, row.marks != nullptr);
        for (const char* name : {"inner", "a", "b"}) {
            // All three names are checked for every row, so a change that also marked a sibling
            // would fail. With null in marks the expected value is false for each of them.
            EXPECT_EQ(markedChanged(t.data, name), row.marks && std::string(row.marks) == name) << name;
        }
    }
}

// Nested data read back by a new player is watched at once: a change two
// levels down makes the object dirty, and the next player reads it.
TEST_F(CoreSharedObjectsTest, LoadedNestedDataIsWatched)
{
    {
        ScriptObject* so = getLocal("nested");
        ScriptObject* inner = newPlainObject();
        ScriptObject* list = newHeldArray();
        for (int i = 0; i < 3; ++i) {
            list->appendElement(number(i + 1), 0);
        }
        inner->setVariableByCString("list", objectAtom(list), 0);
        dataOf(so)->setVariableByCString("inner", objectAtom(inner), 0);
        // Writes the data and ends the use of this player's objects; the block keeps so, inner and
        // list from being used with the next player.
        player->shutdown();
    }
    // Walks data.inner.list. A lambda that returns a value can't use ASSERT, so each missing step
    // is reported and null is handed back for the caller to assert on.
    const auto listOf = [this](ScriptObject* so) {
        ScriptVariable* inner = dataOf(so)->findVariableByCString("inner");
        EXPECT_NE(inner, nullptr);
        ScriptVariable* list = inner ? inner->m_value.atom().toScriptObject()->findVariableByCString("list") : nullptr;
        EXPECT_NE(list, nullptr);
        return list ? list->m_value.atom().toScriptObject() : nullptr;
    };
    newPlayer();
    ScriptObject* so = getLocal("nested");
    SharedObject* record = sharedObjectOf(so);
    ScriptObject* list = listOf(so);
    ASSERT_NE(list, nullptr);
    // Checked before the test changes anything, so the link must have been made while the file was
    // loaded and not by a later store.
    EXPECT_EQ(shareddatalinks::parentCount(list), 1u);
    // Start from a clean record, so that the dirty flag below can only come from the element.
    settle(record, dataOf(so));
    list->setVariable(player->internIndexName(1), number(20), 0);
    EXPECT_TRUE(record->m_dirty);
    // The list lies two levels down, yet the mark belongs on the data's own property above it.
    EXPECT_TRUE(markedChanged(dataOf(so), "inner"));
    player->shutdown();

    // A third player shows that the mark had an effect: the file holds the changed 20, not the 2
    // that was first stored.
    newPlayer();
    list = listOf(getLocal("nested"));
    ASSERT_NE(list, nullptr);
    ScriptVariable* element = list->findVariable(player->internIndexName(1));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_value.atom().numberValue(), 20);
}

// The links go with what they join: an object collected while a stale link
// still names it leaves no node behind, clearing the data unties its
// children, and the shut-down lets go of every link.
TEST_F(CoreSharedObjectsTest, LinksGoWithTheirObjects)
{
    ScriptObject* so = getLocal("links");
    ScriptObject* data = dataOf(so);
    ScriptObject* kept = newPlainObject();
    data->setVariableByCString("kept", objectAtom(kept), 0);
    {
        // Stored, then overwritten: only the stale link still names it.
        ScriptObject* passing = player->newScriptObject(0);
        // Unlike kept, this object and the one below it are not held by the test, so the data's
        // property is all that keeps them alive.
        data->setVariableByCString("passing", objectAtom(passing), 0);
        ScriptObject* below = player->newScriptObject(0);
        passing->setVariableByCString("below", objectAtom(below), 0);
        // The last reference goes with this overwrite, while the link from the data remains for
        // now.
        data->setVariableByCString("passing", number(0), 0);
    }
    // kept and the overwritten object: the stale link still counts until its object is collected.
    EXPECT_EQ(shareddatalinks::childCount(data), 2u);
    // The objects have to be really gone before the count is taken again, so the reap is followed
    // by a full collection.
    player->m_gc->reapZCT(false);
    player->m_gc->collect();
    EXPECT_EQ(shareddatalinks::childCount(data), 1u) << "the collected object's node is gone";
    EXPECT_EQ(shareddatalinks::parentCount(kept), 1u);
    // clear(): a new data object; the old one's children are untied.
    callNative(kClear, objectAtom(so), {});
    // kept is still alive, since the test holds it; only its link to the old data object has gone.
    EXPECT_EQ(shareddatalinks::parentCount(kept), 0u);
    ScriptObject* again = newPlainObject();
    // The data has to be fetched again here, because clear put a new object in place and the local
    // variable data still names the old one. The new object must be watched like the first.
    dataOf(so)->setVariableByCString("again", objectAtom(again), 0);
    EXPECT_EQ(shareddatalinks::parentCount(again), 1u);
    player->shutdown();
    EXPECT_EQ(shareddatalinks::parentCount(again), 0u) << "the record let go of its data";
}

// Hostile depth: a chain of 100,000 nested objects stored in data is tied,
// a change at its far end reaches the data, and deleting it unties it all,
// with no recursion on the depth and within a time bound.
TEST_F(CoreSharedObjectsTest, DeepNestedDataIsTiedAndUntiedWithoutRecursion)
{
    constexpr int kDepth = 100000;
    ScriptObject* so = getLocal("deep");
    SharedObject* record = sharedObjectOf(so);
    ScriptObject* data = dataOf(so);
    ScriptObject* bottom = newPlainObject();
    ScriptObject* top = bottom;
    // Built from the bottom up, one object each time, so the building itself needs no recursion.
    // The loop starts at 1 because bottom is the first of the 100,000.
    for (int i = 1; i < kDepth; ++i) {
        ScriptObject* up = newPlainObject();
        up->setVariableByCString("next", objectAtom(top), 0);
        top = up;
    }
    // The clock starts after the chain is built, so only tying, the change and untying are timed.
    const auto start = std::chrono::steady_clock::now();
    // One store that has to tie the whole chain; a function calling itself per level could exhaust
    // the stack here.
    data->setVariableByCString("chain", objectAtom(top), 0);
    // The far end has its one parent, the object above it, so the walk did not stop part of the
    // way down.
    EXPECT_EQ(shareddatalinks::parentCount(bottom), 1u);
    settle(record, data);
    // The change has to climb 99,999 links to the top of the chain and one more to the data.
    bottom->setVariableByCString("x", number(1), 0);
    EXPECT_TRUE(record->m_dirty);
    EXPECT_TRUE(markedChanged(data, "chain"));
    EXPECT_TRUE(player->deleteSharedObjectProperty(data, player->internName("chain")));
    EXPECT_EQ(shareddatalinks::parentCount(bottom), 0u);
    // A generous bound for work that grows with the depth. Work that grew with its square would
    // take 10,000,000,000 steps and miss it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The classic SharedObject class makes unbound objects: its methods answer
// nothing until getLocal's create binds the object, which then flushes.
TEST_F(CoreSharedObjectsTest, TheClassicClassMakesObjectsTheCreateBinds)
{
    ScriptObject* global = player->getGlobalObject(false);
    ASSERT_NE(global, nullptr);
    ScriptVariable* klass = global->findVariableByCString("SharedObject");
    ASSERT_NE(klass, nullptr);
    ScriptObject* constructor = klass->m_value.atom().toScriptObject();
    ASSERT_NE(constructor, nullptr);
    // The class is backed by native code; the end of this test calls that function directly.
    ASSERT_NE(constructor->info()->nativeFunction, nullptr);
    player->constructNewObject(constructor, 0);
    // The constructor leaves the new object as the player's result. It is taken from there and
    // held at once, as nothing else refers to it.
    const ScriptAtom made = holdAtom(player->popResult());
    ASSERT_TRUE(made.isObject());
    ScriptObject* object = made.objectValue();
    ScriptVariable* prototype = constructor->findVariableByCString("prototype");
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(object->getProto(), prototype->m_value.atom().toScriptObject());
    // Construction alone adds no record, so there is no name and no file behind the object yet.
    EXPECT_EQ(sharedObjectOf(object), nullptr);
    for (uint32_t method : {kFlush, kGetSize, kClose, kClear}) {
        // Without a record each of these answers undefined instead of a result such as false or 0.
        EXPECT_TRUE(callNative(method, made, {}).isUndefined()) << "method " << method;
    }
    // The create binds the object it is given, here one made by the class, and does not make one
    // of its own.
    EXPECT_EQ(callNative(kGetLocalCreate, ScriptAtom::undefined(), {made, text("bound")}), ScriptAtom::boolean(true));
    ASSERT_NE(sharedObjectOf(object), nullptr);
    dataOf(object)->setVariableByCString("level", number(2), 0);
    // The same call on the same object now answers true and writes the file, so the binding is
    // what made the difference.
    EXPECT_EQ(callNative(kFlush, made, {}), ScriptAtom::boolean(true));
    EXPECT_TRUE(std::filesystem::exists(sharedObjectOf(object)->m_file));
    // A second construction on the bound object leaves its record alone.
    SharedObject* record = sharedObjectOf(object);
    // Starts from all zero fields and sets just what the constructor call needs, with the already
    // bound object as its this.
    NativeCallInfo call{};
    call.player = player.get();
    call.thisAtom = made;
    call.isConstructor = 1;
    constructor->info()->nativeFunction(&call);
    // The same record, not an equal one: a replaced record would part the script object from the
    // data and file it was bound to.
    EXPECT_EQ(sharedObjectOf(object), record);
}

}  // namespace
