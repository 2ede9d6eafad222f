// The classic model's seam of its player, run over the classic layer's test
// player and over a core player: the movie-clip property indexes, the level
// names and the path separators the classic path walker asks for.
#include "tests/player/core/SeamRigs.h"

#include "player/classic/model/ScriptAtom.h"
#include "tests/support/classic/TestClassicPlayer.h"

#include <gtest/gtest.h>

namespace {

using seam_rigs::SeamTest;

struct StandInClassicRig {
    static constexpr bool kIsCorePlayer = false;
    explicit StandInClassicRig(Krgc::GC* gc) : player(gc) {}
    ClassicPlayer& classic() { return player; }
    TestClassicPlayer player;
};

struct CoreClassicRig : seam_rigs::CoreRigBase {
    using CoreRigBase::CoreRigBase;
    ClassicPlayer& classic() { return player; }
};

template <class Rig>
class ClassicSeamTypedTest : public SeamTest<Rig> {};

using ClassicRigs = ::testing::Types<StandInClassicRig, CoreClassicRig>;
TYPED_TEST_SUITE(ClassicSeamTypedTest, ClassicRigs, seam_rigs::RigNames);

TYPED_TEST(ClassicSeamTypedTest, PropertyIndexesRunFromZeroAndUnknownNamesHaveNone)
{
    ClassicPlayer& classic = this->rig->classic();
    struct Case {
        const char* name;
        int index;
    };
    for (const Case& c : {Case{"_x", 0}, Case{"_target", 11}, Case{"_quality", 19}, Case{"_ymouse", 21},
                          Case{"_foo", -1}, Case{"x", -1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classic.propertyIndexByName(classic.internName(c.name)), c.index);
    }
    // Only names are looked up: a string of the same text has no index.
    EXPECT_EQ(classic.propertyIndexByName(ScriptAtom::string(classic.internName("_x").stringValue())), -1);
}

TYPED_TEST(ClassicSeamTypedTest, LevelNamesGiveTheirNumber)
{
    ClassicPlayer& classic = this->rig->classic();
    struct Case {
        const char* text;
        int32_t level;
    };
    for (const Case& c : {Case{"_level0", 0}, Case{"_level12", 12}, Case{"_levelx", -1}, Case{"_level1x", -1},
                          Case{"level1", -1}, Case{"_root", -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(classic.parseLevelTarget(c.text), c.level);
    }
}

TYPED_TEST(ClassicSeamTypedTest, ThePathSeparatorIsTheLastDotOrColon)
{
    ClassicPlayer& classic = this->rig->classic();
    struct Case {
        const char* path;
        int32_t at;
    };
    for (const Case& c : {Case{"a.b", 1}, Case{"a.b.c", 3}, Case{"a/b:c", 3}, Case{"a:b.c", 3}, Case{"abc", -1}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(classic.findPathSeparator(c.path), c.at);
    }
}

}  // namespace
