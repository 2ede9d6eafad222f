// The player's kept object vector: filled from a given vector (emptied
// first, the elements in order), emptied by a null or empty vector, read back
// as a new copy, made on a copy request when the platform's display states
// allow it, held through collections; bit 2 of the globals' flags word
// follows whether it holds elements. On a core player whose script core is
// started on the core and API blocks.
#include "tests/player/core/ScriptCoreTest.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/core/globals/CoreGlobals.h"
#include "vm/core/Atom.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/strings/String.h"
#include "vm/values/vectors/VectorClass.h"
#include "vm/values/vectors/VectorObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace kept_object_vector_test {

using tolvane::Atom;
using tolvane::ObjectVectorObject;

class VectorStatePlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    int allowed = 0;
    int allowsDisplayState() override { return allowed; }
};

class KeptObjectVectorTest : public ScriptCoreTest {
protected:
    // Gives the test a root movie whose toplevel makes the vectors.
    void startRoot()
    {
        ScriptPlayer* root = movieAt("http://one.example/root.swf");
        player->setRootMovie(root);
        toplevel = core->toplevelForMovie(root);
        ASSERT_NE(toplevel, nullptr);
    }
    // A new vector of the element class (null: Vector.<*>) holding values,
    // counted by the test until its end.
    ObjectVectorObject* vectorOf(tolvane::ClassClosure* element, const std::vector<Atom>& values)
    {
        ObjectVectorObject* vector = tolvane::VectorClass::of(toplevel)->newVector(element, 0);
        held.emplace_back(vector);
        for (Atom value : values)
            vector->setUintProperty(vector->get_length(), value);
        return vector;
    }
    static std::vector<Atom> elements(ObjectVectorObject* vector)
    {
        std::vector<Atom> out;
        for (uint32_t i = 0; vector && i < vector->get_length(); ++i)
            out.push_back(vector->getUintProperty(i));
        return out;
    }
    bool flagSet() const { return (globals.flagsWord() & CoreGlobals::kFlagObjectVectorKept) != 0; }
    // Values of three kinds: an object, a string, an integer.
    std::vector<Atom> threeValues()
    {
        tolvane::ScriptObject* object = player->newPlainObject(toplevel);
        heldPlain.emplace_back(object);
        return {tolvane::pointerToAtom(object, tolvane::kObjectType),
                tolvane::pointerToAtom(core->newStringFromUtf8CString("two"), tolvane::kStringType),
                tolvane::integerToAtom(3)};
    }

    tolvane::Toplevel* toplevel = nullptr;
    std::vector<Krgc::RCPtr<ObjectVectorObject*>> held;
    std::vector<Krgc::RCPtr<tolvane::ScriptObject*>> heldPlain;

    void TearDown() override
    {
        held.clear();
        heldPlain.clear();
        ScriptCoreTest::TearDown();
    }
};

TEST_F(KeptObjectVectorTest, WithoutARootMovieNothingIsKept)
{
    EXPECT_EQ(player->createObjectVector(), nullptr);
    EXPECT_EQ(player->copyObjectVector(), nullptr);
    EXPECT_EQ(player->keptObjectVector(), nullptr);
    EXPECT_FALSE(flagSet());
}

// Each row gives the vector a new content: a filled source replaces the
// kept elements (never appends), an empty one or none empties them; the
// flag and the copy follow.
TEST_F(KeptObjectVectorTest, EachSourceReplacesTheKeptElementsAndTheFlagFollows)
{
    startRoot();
    const std::vector<Atom> three = threeValues();
    const std::vector<Atom> two = {tolvane::integerToAtom(7), tolvane::kNullObjectAtom};
    struct Row {
        const char* what;
        ObjectVectorObject* source;
        std::vector<Atom> expected;
    };
    const Row rows[] = {
        {"three values of Vector.<*>", vectorOf(nullptr, three), three},
        {"two values replace them", vectorOf(nullptr, two), two},
        {"an empty vector empties", vectorOf(toplevel->objectClass, {}), {}},
        {"the three again", vectorOf(toplevel->objectClass, three), three},
        {"null empties", nullptr, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        player->setObjectVector(row.source);
        EXPECT_EQ(elements(player->keptObjectVector()), row.expected);
        EXPECT_EQ(flagSet(), !row.expected.empty());
        ObjectVectorObject* copy = player->copyObjectVector();
        if (row.expected.empty()) {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        held.emplace_back(copy);
        EXPECT_NE(copy, player->keptObjectVector());
        EXPECT_NE(copy, row.source);
        EXPECT_EQ(elements(copy), row.expected);
        // The copy is the caller's: changing it leaves the kept vector.
        copy->setLength(0);
        EXPECT_EQ(elements(player->keptObjectVector()), row.expected);
    }
    // One kept vector served every row, a Vector.<Object> of the root
    // movie's toplevel.
    ObjectVectorObject* kept = player->keptObjectVector();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->traits(), vectorOf(toplevel->objectClass, {})->traits());
}

// Giving the kept vector back keeps its elements (emptying it first would
// let go of the very elements to store).
TEST_F(KeptObjectVectorTest, TheKeptVectorGivenBackKeepsItsElements)
{
    startRoot();
    const std::vector<Atom> three = threeValues();
    player->setObjectVector(vectorOf(nullptr, three));
    ObjectVectorObject* kept = player->keptObjectVector();
    ASSERT_NE(kept, nullptr);
    globals.setFlag(CoreGlobals::kFlagObjectVectorKept, false);
    player->setObjectVector(kept);
    EXPECT_EQ(player->keptObjectVector(), kept);
    EXPECT_EQ(elements(kept), three);
    EXPECT_TRUE(flagSet());
}

// A copy request makes the missing kept vector only when the platform's
// display states have bit 2; a new kept vector is empty, so the copy is
// still null.
TEST_F(KeptObjectVectorTest, ACopyRequestMakesTheVectorOnlyWhenBit2IsAllowed)
{
    player.reset();
    auto* states = new VectorStatePlayer(&globals, gc);
    player.reset(states);
    player->createVmCore();
    core = tolvane::PlayerAvmCore::of(player->scriptCore());
    ASSERT_NE(core, nullptr);
    startRoot();
    for (const int allowed : {0, 1, 2, 3, 8}) {
        SCOPED_TRACE(allowed);
        states->allowed = allowed;
        EXPECT_EQ(player->copyObjectVector(), nullptr);
        EXPECT_EQ(player->keptObjectVector(), nullptr);
    }
    states->allowed = 4 | 2;
    EXPECT_EQ(player->copyObjectVector(), nullptr);
    ASSERT_NE(player->keptObjectVector(), nullptr);
    EXPECT_EQ(player->keptObjectVector()->get_length(), 0u);
    EXPECT_FALSE(flagSet());
}

// The kept vector and its elements live through collections while only
// the player holds them.
TEST_F(KeptObjectVectorTest, TheKeptVectorLivesThroughCollections)
{
    startRoot();
    {
        ObjectVectorObject* source = tolvane::VectorClass::of(toplevel)->newVector(nullptr, 0);
        Krgc::RCPtr<ObjectVectorObject*> hold(source);
        for (int i = 0; i < 100; ++i) {
            const Atom text = tolvane::pointerToAtom(
                core->newStringFromUtf8CString(std::to_string(i).c_str()), tolvane::kStringType);
            source->setUintProperty(source->get_length(), text);
        }
        player->setObjectVector(source);
    }
    gc->collect();
    gc->collect();
    ObjectVectorObject* kept = player->keptObjectVector();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->get_length(), 100u);
    for (uint32_t i = 0; i < 100; i += 33) {
        SCOPED_TRACE(i);
        EXPECT_EQ(core->atomToNumber(kept->getUintProperty(i)), static_cast<double>(i));
    }
}

}  // namespace kept_object_vector_test
