// The player's registry of named classic objects: rebinding a name gives its
// entry to another object and lets go of the one it held (its count comes
// back, the object stays usable for its other holders); names match exactly
// for SWF 7 root content, else without regard to case; a null object drops
// the entry; an object only the registry holds lives through collections.
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

#include <string>

namespace named_objects_test {

class NamedObjectsTest : public CoreTest {
protected:
    void rootVersion(uint8_t version)
    {
        ScriptPlayer* root = player->rootMovie();
        if (!root)
            root = rootWithPeriod(40);
        root->m_version = version;
    }
    ScriptAtom name(const char* text) { return player->internName(text); }
};

// Which spelling finds the entry stored under "Board", by version.
TEST_F(NamedObjectsTest, NamesMatchExactlyFromVersion7)
{
    struct Row {
        uint8_t version;
        const char* lookup;
        bool found;
    };
    const Row rows[] = {{5, "Board", true}, {6, "board", true}, {6, "BOARD", true}, {7, "Board", true},
                        {7, "board", false}, {8, "BOARD", false}, {10, "other", false}};
    ScriptObject* board = newHeldObject();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + " " + row.lookup);
        rootVersion(row.version);
        player->rebindNamedObject(name("Board"), board);
        EXPECT_EQ(player->namedObject(name(row.lookup)), row.found ? board : nullptr);
        player->rebindNamedObject(name("Board"), nullptr);
        EXPECT_EQ(player->namedObjectCount(), 0u);
    }
}

// Each step rebinds a name; the registry holds exactly one count of the
// object now named and none of the one it let go.
TEST_F(NamedObjectsTest, RebindingLetsGoOfThePreviousHolder)
{
    rootVersion(6);
    ScriptObject* first = newHeldObject();
    ScriptObject* second = newHeldObject();
    const uint32_t firstBase = first->refCount();
    const uint32_t secondBase = second->refCount();
    struct Step {
        const char* what;
        const char* name;
        ScriptObject* object;
        ScriptObject* named;
        uint32_t firstCount;
        uint32_t secondCount;
        size_t entries;
    };
    const Step steps[] = {
        {"first named", "clip", first, first, firstBase + 1, secondBase, 1},
        {"rebound to the second", "clip", second, second, firstBase, secondBase + 1, 1},
        {"the same object again", "clip", second, second, firstBase, secondBase + 1, 1},
        {"another spelling at 6", "CLIP", first, first, firstBase + 1, secondBase, 1},
        {"a second name", "other", second, first, firstBase + 1, secondBase + 1, 2},
        {"dropped", "Clip", nullptr, nullptr, firstBase, secondBase + 1, 1},
        {"dropping again", "clip", nullptr, nullptr, firstBase, secondBase + 1, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        player->rebindNamedObject(name(step.name), step.object);
        EXPECT_EQ(player->namedObject(name("clip")), step.named);
        EXPECT_EQ(first->refCount(), step.firstCount);
        EXPECT_EQ(second->refCount(), step.secondCount);
        EXPECT_EQ(player->namedObjectCount(), step.entries);
    }
    // The let-go object is untouched: its members are still there.
    EXPECT_EQ(player->namedObject(name("other")), second);
}

// A value that is no name atom is refused and stores nothing.
TEST_F(NamedObjectsTest, OnlyNameAtomsAreKeys)
{
    ScriptObject* object = newHeldObject();
    const uint32_t base = object->refCount();
    for (const ScriptAtom key : {ScriptAtom::integer(3), ScriptAtom::undefined(), ScriptAtom::null()}) {
        player->rebindNamedObject(key, object);
        EXPECT_EQ(player->namedObject(key), nullptr);
    }
    EXPECT_EQ(object->refCount(), base);
    EXPECT_EQ(player->namedObjectCount(), 0u);
}

// Objects only the registry holds live through collections with their
// members; many names grow the table past its first 16 slots.
TEST_F(NamedObjectsTest, RegisteredObjectsLiveThroughCollections)
{
    rootVersion(8);
    constexpr int kNames = 200;
    for (int i = 0; i < kNames; ++i) {
        const ScriptAtom key = name(("name" + std::to_string(i)).c_str());
        ScriptObject* object = player->newScriptObject(0);
        // Counted by the registry before anything can reap it.
        player->rebindNamedObject(key, object);
        object->setVariableByCString("n", ScriptAtom::integer(i), 0);
    }
    gc->collect();
    gc->collect();
    EXPECT_EQ(player->namedObjectCount(), static_cast<size_t>(kNames));
    for (int i = 0; i < kNames; i += 37) {
        SCOPED_TRACE(i);
        ScriptObject* object = player->namedObject(name(("name" + std::to_string(i)).c_str()));
        ASSERT_NE(object, nullptr);
        ScriptVariable* n = object->findVariableByCString("n");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->m_value.atom().intValue(), i);
    }
}

}  // namespace named_objects_test
