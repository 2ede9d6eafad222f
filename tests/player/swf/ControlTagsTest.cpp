// The display-list control tags through the dispatch, on the fake player's
// model display list: placing with PlaceObject, removing, tab indices and
// the background colour; and the placement record's defaults.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include "player/foundation/geometry/IContentVersion.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace {

using swftest::SwfTag;

struct FixedVersion : IContentVersion {
    explicit FixedVersion(bool v8) : v8(v8) {}
    bool isVersion8OrLater() const override { return v8; }
    bool v8;
};

TEST(PlaceInfoTest, DefaultsWhenATagGivesNothing)
{
    for (const bool v8 : {false, true}) {
        const FixedVersion version(v8);
        const PlaceInfo info(&version, ScriptAtom::fromWord(ScriptAtom::kNullWord));
        EXPECT_EQ(matrixIsFloat(&info.mat), v8);
        EXPECT_EQ(matrixGetA(&info.mat), 1.0);
        EXPECT_EQ(matrixGetD(&info.mat), 1.0);
        EXPECT_EQ(matrixGetB(&info.mat), 0.0);
        EXPECT_EQ(info.mat.tx, 0);
        const ColorTransform identity{0, 256, 0, 256, 0, 256, 0, 256, 0};
        EXPECT_EQ(info.cxform, identity);
        EXPECT_EQ(info.flags, 0u);
        EXPECT_EQ(info.character, nullptr);
        EXPECT_EQ(info.blendMode, 1);
        EXPECT_EQ(info.visible, 1);
        EXPECT_EQ(info.cacheAsBitmap, 0);
        EXPECT_EQ(info.opaqueBackground.all, 0u);
        EXPECT_EQ(info.clipActions, nullptr);
        EXPECT_EQ(info.name.word(), ScriptAtom::kNullWord);
    }
    const PlaceInfo noPlayer(nullptr, ScriptAtom());
    EXPECT_FALSE(matrixIsFloat(&noPlayer.mat));
}

class ControlTagsTest : public DefinitionTagsTest {
protected:
    void SetUp() override
    {
        DefinitionTagsTest::SetUp();
        root = player->newNode();
        m->setRootNode(root->opaque());
        for (const uint16_t id : {1, 2}) {
            SCharacter* c = m->createCharacter(id);
            ASSERT_NE(c, nullptr);
            player->name(c, "char" + std::to_string(id));
        }
    }

    // Runs the tags through the dispatch until it stops.
    void play(const std::vector<SwfTag>& tags)
    {
        swftest::SwfTagWriter w;
        for (const SwfTag& tag : tags)
            w.write(tag);
        const std::vector<uint8_t> bytes = w.take();
        blocks.push_back(std::make_unique<uint8_t[]>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), blocks.back().get());
        m->attachData(blocks.back().get(), 0, static_cast<int32_t>(bytes.size()));
        m->m_scriptLength = static_cast<int32_t>(bytes.size());
        while (m->doTag() == 0) {
        }
    }

    std::vector<int32_t> depths() const
    {
        std::vector<int32_t> out;
        for (FakeNode* child : TestSwfPlayer::children(root))
            out.push_back(child->depth);
        return out;
    }

    FakeNode* root = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
};

TEST_F(ControlTagsTest, PlaceObjectWithAndWithoutAColourTransform)
{
    swftest::Matrix moved;
    moved.translateX = 200;
    moved.translateY = -40;
    swftest::ColorTransform half;
    half.redMult = 128;
    half.blueAdd = 7;
    play({swftest::placeObject(1, 3, moved), swftest::placeObject(2, 1, {}, half), swftest::placeObject(9, 5)});
    ASSERT_EQ(depths(), (std::vector<int32_t>{1, 3})) << "the unknown id 9 places nothing";
    ASSERT_EQ(player->placements.size(), 2u);

    const PlaceInfo& first = player->placements[0];
    EXPECT_EQ(first.flags, 0x06u);
    EXPECT_EQ(first.cxform, (ColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0}));
    EXPECT_EQ(first.thread, nullptr);
    EXPECT_EQ(first.blendMode, 1);
    EXPECT_EQ(first.swfVersion, 10);
    EXPECT_EQ(first.name.word(), ScriptAtom::kUndefinedWord) << "PlaceObject's no-name atom";
    FakeNode* at3 = TestSwfPlayer::childAt(root, 3);
    EXPECT_EQ(player->nameOf(at3->character), "char1");
    EXPECT_EQ(at3->matrix.tx, 200);
    EXPECT_EQ(at3->matrix.ty, -40);

    const PlaceInfo& second = player->placements[1];
    EXPECT_EQ(second.flags, 0x0Eu);
    EXPECT_EQ(second.cxform.rMul, 128);
    EXPECT_EQ(second.cxform.bAdd, 7);
    EXPECT_EQ(second.cxform.aMul, 256) << "a CXFORM without alpha";
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(ControlTagsTest, APlaceObjectCutInItsIdAsksToQuit)
{
    play({swftest::makeTag(4, {1}), swftest::placeObject(1, 3)});
    EXPECT_TRUE(m->m_outOfRange);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_TRUE(player->placements.empty()) << "the dispatch stops at the quit";
    EXPECT_EQ(m->m_loadState, ScriptThread::kLoadRefused);
}

TEST_F(ControlTagsTest, RemoveObjectAndRemoveObject2RemoveOneObjectEach)
{
    play({swftest::placeObject(1, 3), swftest::placeObject(2, 5), swftest::placeObject(2, 7),
          swftest::removeObject(1, 3), swftest::removeObject2(5)});
    EXPECT_EQ(depths(), std::vector<int32_t>{7});
    EXPECT_EQ(player->callsStartingWith("remove"), (std::vector<std::string>{"remove 3", "remove 5"}));
    play({swftest::removeObject2(9)});
    EXPECT_EQ(depths(), std::vector<int32_t>{7}) << "an empty depth removes nothing";
}

TEST_F(ControlTagsTest, SetTabIndexGivesTheFirstChildAtTheDepth)
{
    FakeNode* a = player->newNode(root);
    FakeNode* b = player->newNode(root);
    FakeNode* c = player->newNode(root);
    a->depth = 2;
    b->depth = 4;
    c->depth = 4;
    play({swftest::setTabIndex(4, 17), swftest::setTabIndex(8, 3)});
    EXPECT_EQ(a->tabIndex, -1);
    EXPECT_EQ(b->tabIndex, 17);
    EXPECT_EQ(c->tabIndex, -1);
}

TEST_F(ControlTagsTest, TheFirstBackgroundColourStays)
{
    FakeView* view = player->newView();
    m->m_view = view->opaque();
    play({swftest::setBackgroundColor({0x10, 0x20, 0x30}), swftest::setBackgroundColor({0x40, 0x50, 0x60})});
    EXPECT_EQ(view->background.all, 0xFF102030u);
    EXPECT_EQ(view->backgroundPriority, 1);
}

} // namespace
