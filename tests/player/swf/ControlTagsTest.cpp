// The display-list control tags through the dispatch, on the fake player's
// model display list: placing with PlaceObject, removing, tab indices and
// the background colour; and the placement record's defaults.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include "player/foundation/geometry/IContentVersion.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/security/SecurityContext.h"
#include "player/classic/model/ScriptObject.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTagWriter.h"

namespace {

using swftest::SwfTag;

// The tests feed SWF control tags to a movie and compare what reaches the fake player: the logged
// placements, the nodes below the root, and the recorded calls. A fixture's play installs the tags
// through m_runner and calls doTag until it returns non-zero; the display list survives between
// plays, so a later play acts on what an earlier one placed. Malformed tags are judged by the
// out-of-range mark, the quit request and the load state. The small version stub serves the
// placement record's default test, and the ShowFrame tests reuse the same fixture for single tags.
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
        // The version picks the matrix storage, float from version 8 on and fixed before. The
        // values are read through accessors, so the same expectations hold for both forms.
        EXPECT_EQ(matrixIsFloat(&info.matrix), v8);
        EXPECT_EQ(matrixGetA(&info.matrix), 1.0);
        EXPECT_EQ(matrixGetD(&info.matrix), 1.0);
        EXPECT_EQ(matrixGetB(&info.matrix), 0.0);
        EXPECT_EQ(info.matrix.tx, 0);
        const ColorTransform identity{0, 256, 0, 256, 0, 256, 0, 256, 0};
        EXPECT_EQ(info.colorTransform, identity);
        EXPECT_EQ(info.flags, 0u);
        EXPECT_EQ(info.character, nullptr);
        // The default blend mode is 1, which keeps a tag that gives none distinct from one that
        // gives an explicit 0.
        EXPECT_EQ(info.blendMode, 1);
        EXPECT_EQ(info.visible, 1);
        EXPECT_EQ(info.cacheAsBitmap, 0);
        EXPECT_EQ(info.opaqueBackground.all, 0u);
        EXPECT_EQ(info.clipActions, nullptr);
        EXPECT_EQ(info.name.word(), ScriptAtom::kNullWord);
    }
    // Without a version source the record must still be constructible, and it falls back to the
    // fixed-point matrix.
    const PlaceInfo noPlayer(nullptr, ScriptAtom());
    EXPECT_FALSE(matrixIsFloat(&noPlayer.matrix));
}

// Gives the movie a root node to place into and a dictionary holding ids 1 and 2 only. Tests that
// need another character create it, and an id such as 9 counts as unknown.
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
            // The names are what nameOf returns, so tests can compare characters as text.
            player->name(c, "char" + std::to_string(id));
        }
    }

    // Runs the tags through the dispatch until it stops.
    void play(const std::vector<SwfTag>& tags)
    {
        m_runner.install(m, tags);
        // A zero result means more tags may follow. The loop therefore ends at the end of the data
        // and also when a tag leads to a quit, in which case the remaining tags are not run.
        while (m->doTag() == 0) {
        }
    }

    // Lists depths in child order, so a comparison checks the order of the display list as well:
    // placing at 3 and then at 1 has to give {1, 3}.
    std::vector<int32_t> depths() const
    {
        std::vector<int32_t> out;
        for (FakeNode* child : TestSwfPlayer::children(root))
            out.push_back(child->depth);
        return out;
    }

    FakeNode* root = nullptr;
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
    // The tag with the unknown id never reaches the player, and as the last check shows it is no
    // reason to quit either.
    ASSERT_EQ(player->placements.size(), 2u);

    const PlaceInfo& first = player->placements[0];
    EXPECT_EQ(first.flags, 0x06u);
    EXPECT_EQ(first.colorTransform, (ColorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0}));
    // PlaceObject passes no thread, whereas PlaceObject2 passes the timeline that ran the tag.
    EXPECT_EQ(first.thread, nullptr);
    EXPECT_EQ(first.blendMode, 1);
    EXPECT_EQ(first.version, 10);
    EXPECT_EQ(first.name.word(), ScriptAtom::kUndefinedWord) << "PlaceObject's no-name atom";
    FakeNode* at3 = TestSwfPlayer::childAt(root, 3);
    EXPECT_EQ(player->nameOf(at3->character), "char1");
    EXPECT_EQ(at3->matrix.tx, 200);
    EXPECT_EQ(at3->matrix.ty, -40);

    const PlaceInfo& second = player->placements[1];
    // The colour transform adds the bit 0x08 to the flags of the first placement: 0x06 | 0x08 =
    // 0x0E.
    EXPECT_EQ(second.flags, 0x0Eu);
    EXPECT_EQ(second.colorTransform.rMul, 128);
    EXPECT_EQ(second.colorTransform.bAdd, 7);
    EXPECT_EQ(second.colorTransform.aMul, 256) << "a CXFORM without alpha";
    EXPECT_FALSE(player->quitRequested());
}

TEST_F(ControlTagsTest, APlaceObjectCutInItsIdAsksToQuit)
{
    // The first body holds one byte where the id needs two. The second tag is well formed and
    // would place a character if the dispatch went on.
    play({swftest::makeTag(4, {1}), swftest::placeObject(1, 3)});
    EXPECT_TRUE(m->m_outOfRange);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_TRUE(player->placements.empty()) << "the dispatch stops at the quit";
    EXPECT_EQ(m->m_loadState, ScriptThread::kLoadRefused);
}

TEST_F(ControlTagsTest, RemoveObjectAndRemoveObject2RemoveOneObjectEach)
{
    // Character 2 stands at both 5 and 7, and RemoveObject2 names only a depth, so taking away 5
    // must leave the other instance alone.
    play({swftest::placeObject(1, 3), swftest::placeObject(2, 5), swftest::placeObject(2, 7),
          swftest::removeObject(1, 3), swftest::removeObject2(5)});
    EXPECT_EQ(depths(), std::vector<int32_t>{7});
    EXPECT_EQ(player->callsStartingWith("remove"), (std::vector<std::string>{"remove 3", "remove 5"}));
    play({swftest::removeObject2(9)});
    EXPECT_EQ(depths(), std::vector<int32_t>{7}) << "an empty depth removes nothing";
}

TEST_F(ControlTagsTest, SetTabIndexGivesTheFirstChildAtTheDepth)
{
    // The nodes are made directly, not by tags, so that two of them can share depth 4.
    FakeNode* a = player->newNode(root);
    FakeNode* b = player->newNode(root);
    FakeNode* c = player->newNode(root);
    a->depth = 2;
    b->depth = 4;
    c->depth = 4;
    // Depth 4 matches b and c but only b, the first, receives 17. Depth 8 matches nothing, and the
    // tag is passed over.
    play({swftest::setTabIndex(4, 17), swftest::setTabIndex(8, 3)});
    EXPECT_EQ(a->tabIndex, -1);
    EXPECT_EQ(b->tabIndex, 17);
    EXPECT_EQ(c->tabIndex, -1);
}

TEST_F(ControlTagsTest, TheFirstBackgroundColourStays)
{
    FakeView* view = player->newView();
    // The colour is delivered to the movie's view, so the view has to be attached before the tags
    // run.
    m->m_view = view->opaque();
    play({swftest::setBackgroundColor({0x10, 0x20, 0x30}), swftest::setBackgroundColor({0x40, 0x50, 0x60})});
    // The tag has no alpha; the stored value gets 0xFF on top of the red, green and blue bytes 10,
    // 20 and 30. The second colour would have given 0xFF405060.
    EXPECT_EQ(view->background.all, 0xFF102030u);
    EXPECT_EQ(view->backgroundPriority, 1);
}

TEST_F(ControlTagsTest, PlaceObject2MovesAndReplaces)
{
    swftest::PlaceObject2 place;
    place.depth = 4;
    place.characterId = 1;
    place.name = "hero";
    place.ratio = 300;
    place.clipDepth = 9;
    swftest::ColorTransform tint;
    tint.alphaMult = 128;
    place.colorTransform = tint;
    // Both later tags address the object already at depth 4. One adds only a matrix, the other
    // only a new character, so each change can be seen by itself.
    const auto moveAt4 = [] {
        swftest::PlaceObject2 move;
        move.move = true;
        move.depth = 4;
        return move;
    };
    swftest::PlaceObject2 move = moveAt4();
    move.matrix = swftest::Matrix{};
    move.matrix->translateX = 60;
    swftest::PlaceObject2 replace = moveAt4();
    replace.characterId = 2;
    play({swftest::placeObject2(place), swftest::placeObject2(move)});

    ASSERT_EQ(player->placements.size(), 2u);
    const PlaceInfo& placed = player->placements[0];
    EXPECT_EQ(placed.thread, m);
    EXPECT_EQ(placed.version, 10);
    EXPECT_EQ(placed.blendMode, 1);
    EXPECT_EQ(placed.visible, 1);
    // A null character is how a move tells the display list to keep what is there; the node is
    // still char1 afterwards.
    EXPECT_EQ(player->placements[1].character, nullptr) << "a move without a character";
    EXPECT_EQ(player->callsStartingWith("move"), std::vector<std::string>{"move 4 null"});
    FakeNode* node = TestSwfPlayer::childAt(root, 4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(player->nameOf(node->character), "char1");
    // Name, ratio, clip depth and colour come from the first tag. The move does not mention them,
    // so they must survive it.
    EXPECT_EQ(player->text(node->name), "hero");
    EXPECT_EQ(node->ratio, 300);
    EXPECT_EQ(node->clipDepth, 9);
    EXPECT_EQ(node->cxform.aMul, 128);
    EXPECT_EQ(node->matrix.tx, 60) << "the move changed the matrix";
    EXPECT_EQ(node->placedBy, m);

    play({swftest::placeObject2(replace)});
    EXPECT_EQ(player->nameOf(TestSwfPlayer::childAt(root, 4)->character), "char2");
    // Replacing swaps the character at the same depth and does not add a second child.
    EXPECT_EQ(depths(), std::vector<int32_t>{4});
    EXPECT_FALSE(player->quitRequested());
}

// A PlaceObject2 whose name runs to the very end of the data, without its
// zero: the scan stays inside the tag (the block is sized exactly).
TEST_F(ControlTagsTest, AnUnterminatedNameAtTheEndPlacesNothingAndQuits)
{
    // The flags announce a character and a name, so depth 4, id 1 and the letters are read, and
    // then the body ends where the zero byte is due.
    play({swftest::makeTag(26, {0x22, 4, 0, 1, 0, 'a', 'b', 'c'})});
    EXPECT_TRUE(player->placements.empty());
    EXPECT_TRUE(m->m_outOfRange);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(m->m_loadState, ScriptThread::kLoadRefused);
}

TEST_F(ControlTagsTest, PlaceObject2FieldsOutsideTheTag)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool places;
    };
    // A missing ratio or clip depth reads as 0 and the object is still placed, but a missing id or
    // clip actions beyond the end stop the placement. All four cases ask to quit.
    const Case cases[] = {
        // Flags, depth 4, id 1, then what the flags announce.
        {"ratio cut short: read as 0", {0x12, 4, 0, 1, 0, 7}, true},
        {"clip depth missing", {0x42, 4, 0, 1, 0}, true},
        {"clip actions after a ratio past the end", {0x92, 4, 0, 1, 0}, false},
        {"id cut short", {0x02, 4, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log, the quit request, the out-of-range mark and the load state outlast a play. They
        // are reset so that one case's failure is not taken for the next one's.
        player->placements.clear();
        player->setQuitRequested(false);
        m->m_outOfRange = false;
        m->m_loadState = 0;
        play({swftest::makeTag(26, c.body)});
        EXPECT_EQ(player->placements.size(), c.places ? 1u : 0u);
        EXPECT_TRUE(player->quitRequested());
        if (c.places) {
            // The single byte 7 of the short ratio is dropped and not used as its low half.
            EXPECT_EQ(player->placements[0].ratio, 0);
            EXPECT_EQ(player->placements[0].clipDepth, 0);
        }
        play({swftest::removeObject2(4)});
    }
}

TEST_F(ControlTagsTest, ClipActionsAreKeptForClassicMoviesOnly)
{
    const swftest::ClipActionRecord press{0x1, {}, {0}};
    const std::vector<uint8_t> actions = swftest::clipActions(std::span(&press, 1));
    swftest::PlaceObject2 place;
    place.depth = 2;
    place.characterId = 1;
    place.clipActions = actions;
    for (const bool as3 : {false, true}) {
        SCOPED_TRACE(as3 ? "ActionScript 3" : "classic");
        // This gives the movie the script object that the next statement dereferences, so the two
        // cannot be swapped.
        ScriptThread::attachToPlayer(m, player.get());
        m->m_scriptObject->setSecurityContext(
            new (gc) SecurityContext(nullptr, nullptr, UrlResolution(), 10, as3, false, nullptr, nullptr));
        player->placements.clear();
        // Removing the object frees depth 2 for the second round. The placement log keeps its
        // entry, so it can still be examined.
        play({swftest::placeObject2(place), swftest::removeObject2(2)});
        ASSERT_EQ(player->placements.size(), 1u);
        const PlaceInfo& info = player->placements[0];
        // An ActionScript 3 movie still places the object and does not quit; just the actions are
        // left out. The kind is taken here from the security context, as the test does not touch
        // m_isAS3.
        if (as3) {
            EXPECT_EQ(info.clipActions, nullptr);
            EXPECT_EQ(info.clipActionsLength, 0);
        } else {
            ASSERT_NE(info.clipActions, nullptr);
            EXPECT_EQ(info.clipActionsLength, static_cast<int32_t>(actions.size()));
            EXPECT_TRUE(std::equal(actions.begin(), actions.end(), info.clipActions));
            // The actions are not copied: the pointer lies inside the installed block, and the
            // position is its distance from the block's start.
            EXPECT_EQ(info.clipActionsPosition, static_cast<int32_t>(info.clipActions - m_runner.blocks.back().get()));
        }
        EXPECT_FALSE(player->quitRequested());
    }
}

TEST_F(ControlTagsTest, PlaceObject3BlendVisibleCacheAndBackground)
{
    struct Case {
        const char* what;
        // An empty optional leaves the field out of the tag, which is different from writing 0. A
        // missing blend byte gives 1, a blend byte of 0 gives 0.
        std::optional<uint8_t> blend, visible, cache;
        std::optional<swftest::Rgba> background;
        uint8_t wantBlend, wantVisible, wantCache;
        uint32_t wantBackground;
    };
    const Case cases[] = {
        {"nothing given", {}, {}, {}, {}, 1, 1, 0, 0},
        {"blend byte 0 stays 0", 0, {}, {}, {}, 0, 1, 0, 0},
        {"blend 3, hidden, cached", 3, 0, 1, {}, 3, 0, 1, 0},
        {"opaque background", {}, {}, {}, swftest::Rgba{1, 2, 3, 4}, 1, 1, 0, 0x04010203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swftest::PlaceObject3 place;
        place.depth = 6;
        place.characterId = 2;
        place.blendMode = c.blend;
        place.visible = c.visible;
        place.cacheAsBitmap = c.cache;
        place.opaqueBackground = c.background;
        player->placements.clear();
        play({swftest::placeObject3(place), swftest::removeObject2(6)});
        ASSERT_EQ(player->placements.size(), 1u);
        const PlaceInfo& info = player->placements[0];
        EXPECT_EQ(info.blendMode, c.wantBlend);
        EXPECT_EQ(info.visible, c.wantVisible);
        EXPECT_EQ(info.cacheAsBitmap, c.wantCache);
        // Alpha goes into the top byte, so red 1, green 2, blue 3 and alpha 4 become 0x04010203.
        EXPECT_EQ(info.opaqueBackground.all, c.wantBackground);
        EXPECT_FALSE(player->quitRequested());
    }
}

TEST_F(ControlTagsTest, AShortOpaqueBackgroundPlacesNothingAndQuits)
{
    // PlaceObject3: HasCharacter, then HasOpaqueBackground with 3 bytes.
    play({swftest::makeTag(70, {0x02, 0x40, 6, 0, 1, 0, 1, 2, 3})});
    // An RGBA colour takes four bytes and the tag has three left. Unlike a short ratio, this drops
    // the whole placement.
    EXPECT_TRUE(player->placements.empty());
    EXPECT_TRUE(player->quitRequested());
}

TEST_F(ControlTagsTest, PlaceObject3FiltersAreReadAndFreed)
{
    swftest::PlaceObject3 place;
    place.depth = 6;
    place.characterId = 2;
    place.filters = std::vector<uint8_t>{1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 1};
    // The blend mode comes after the filter list in the tag, so reading too many or too few filter
    // bytes would change it.
    place.blendMode = 5;
    play({swftest::placeObject3(place)});
    ASSERT_EQ(player->placements.size(), 1u);
    // The logged pointer shows only that a list was passed. The list itself is already freed, as
    // the live count of 0 confirms, so the pointer must not be followed.
    EXPECT_NE(player->placements[0].filters, nullptr);
    EXPECT_EQ(player->placements[0].blendMode, 5) << "the fields after the filters line up";
    EXPECT_EQ(player->liveFilterLists, 0);
    EXPECT_EQ(player->callsStartingWith("filters"), std::vector<std::string>{"filters 1"});
}

TEST_F(ControlTagsTest, PlaceObject3WithAnImage)
{
    SCharacter* bitmap = m->createCharacter(7);
    ASSERT_NE(bitmap, nullptr);
    bitmap->m_type = SCharacter::kBitmap;
    player->name(bitmap, "bitmap");
    swftest::PlaceObject3 shape;
    shape.hasImage = true;
    shape.depth = 3;
    shape.characterId = 1;
    // The two tags differ only in the id, so the character's type alone decides whether the image
    // placement succeeds.
    swftest::PlaceObject3 image = shape;
    image.characterId = 7;
    play({swftest::placeObject3(shape)});
    EXPECT_TRUE(player->placements.empty()) << "a shape is not an image";
    play({swftest::placeObject3(image)});
    ASSERT_EQ(depths(), std::vector<int32_t>{3});
    // The node shows a new record wrapped around the bitmap, not the dictionary's character 7. It
    // belongs to the node, hence the ownership flag.
    const SCharacter* record = TestSwfPlayer::childAt(root, 3)->character;
    EXPECT_EQ(record->m_id, SCharacter::kIdPlacedBitmap);
    EXPECT_EQ(record->m_type, SCharacter::kBitmapObject);
    EXPECT_EQ(record->m_tagCode, SCharacter::kTagCodeScript);
    EXPECT_TRUE(record->m_flags & SCharacter::kFlagOwnedByNode);
    EXPECT_NE(record->u.bitmapObject.userLink, nullptr);
    EXPECT_EQ(player->callsStartingWith("bitmap link"), std::vector<std::string>{"bitmap link bitmap null bitmap"});
    // An occupied depth: the record is not taken and is freed here.
    play({swftest::placeObject3(image)});
    // The second record had already been given its bitmap link, so throwing the record away must
    // destroy that link too, exactly once.
    EXPECT_EQ(player->callsStartingWith("destroy link").size(), 1u);
}

TEST_F(ControlTagsTest, ClassNamesResolveInActionScript3MoviesOnly)
{
    player->classCharacters["Hero"] = m->createCharacter(5);
    player->name(player->classCharacters["Hero"], "hero class");
    swftest::PlaceObject3 named;
    named.depth = 2;
    named.className = "Hero";
    swftest::PlaceObject3 unbound = named;
    unbound.className = "Nobody";
    unbound.depth = 3;
    m->m_isAS3 = 1;
    // Both names are looked up, but only the bound one yields a character; a failed lookup leaves
    // depth 3 empty.
    play({swftest::placeObject3(named), swftest::placeObject3(unbound)});
    EXPECT_EQ(depths(), std::vector<int32_t>{2});
    EXPECT_EQ(player->nameOf(TestSwfPlayer::childAt(root, 2)->character), "hero class");
    EXPECT_EQ(player->callsStartingWith("class"), (std::vector<std::string>{"class Hero", "class Nobody"}));

    // A classic movie reads no class name: the id follows the depth.
    m->m_isAS3 = 0;
    swftest::PlaceObject3 classic;
    classic.depth = 9;
    // The flags are set by hand so that the tag claims a class name while its body has none. A
    // reader that looked for the string would take the id bytes for it.
    classic.flags = static_cast<uint16_t>(swftest::kPlaceHasClassName | swftest::kPlaceHasCharacter);
    classic.characterId = 1;
    play({swftest::placeObject3(classic)});
    EXPECT_EQ(player->callsStartingWith("class").size(), 2u) << "no lookup";
    EXPECT_EQ(player->nameOf(TestSwfPlayer::childAt(root, 9)->character), "char1");
}

} // namespace

namespace {

// ShowFrame on a timeline: runs one ShowFrame tag through the dispatch.
class ShowFrameTest : public ControlTagsTest {
protected:
    // Runs doTag exactly once, where play would go on to the end of the data. The zero result
    // shows that the dispatch could continue after the frame.
    void showOn(ScriptThread* t)
    {
        m_runner.install(t, {swftest::showFrame()});
        EXPECT_EQ(t->doTag(), 0);
    }
};

TEST_F(ShowFrameTest, ActionScript3TimelinesJoinTheScriptCoreLists)
{
    // An invented address that serves as an identity only; nothing may dereference it.
    auto* object = reinterpret_cast<tolvane::ScriptObject*>(0x5C01);
    struct Case {
        const char* what;
        bool mainTimeline, hasObject, frameScript, skipping, vmCore;
        bool awaits, pending;
    };
    const Case cases[] = {
        {"main timeline without a display object", true, false, false, false, true, true, true},
        {"main timeline with a frame script", true, true, true, false, true, false, true},
        {"main timeline without a frame script", true, true, false, false, true, false, false},
        {"sprite without a display object", false, false, false, false, true, false, false},
        {"sprite with a frame script", false, true, true, false, true, false, true},
        {"skipping", true, false, false, true, true, false, false},
        {"no script core", true, false, false, false, false, false, false},
    };
    m->m_isAS3 = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The main-timeline cases all reuse the movie, while every other case gets a new timeline
        // below it.
        ScriptThread* t = c.mainTimeline ? static_cast<ScriptThread*>(m) : timeline("sprite", m);
        FakeNode* node = player->newNode();
        t->setRootNode(node->opaque());
        node->scriptObject = c.hasObject ? object : nullptr;
        // The player's list holds the object once or not at all, which is how a display object is
        // given a frame script or denied one.
        player->withFrameScript.assign(c.frameScript ? 1 : 0, object);
        player->vmCore = c.vmCore;
        player->awaitingConstruction.clear();
        player->pendingFrameScripts.clear();
        t->m_flags = static_cast<uint16_t>(c.skipping ? ScriptThread::kFlagSkipping : 0);
        // The movie keeps its frame number from case to case, so the advance is measured against
        // the value just before the tag. It happens in every case, even when skipping.
        const int32_t before = t->m_currentFrame;
        showOn(t);
        EXPECT_EQ(t->m_currentFrame, before + 1);
        // Only a main timeline that has no display object yet waits for construction. It also
        // joins the pending list, whereas one that has its object joins that list only if there is
        // a frame script.
        EXPECT_EQ(player->awaitingConstruction, c.awaits ? std::vector<FakeNode*>{node} : std::vector<FakeNode*>{});
        // The node is marked exactly when it joins the construction list.
        EXPECT_EQ(node->nodeFlags, c.awaits ? 0x40000000u : 0u);
        EXPECT_EQ(player->pendingFrameScripts, c.pending ? std::vector<FakeNode*>{node} : std::vector<FakeNode*>{});
    }
}

TEST_F(ShowFrameTest, AClassicMovieShownByALoaderAnnouncesItsContentOnce)
{
    auto* loader = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
    player->name(loader, "loader");
    player->name(root, "root");
    m->m_loader = loader;
    ScriptThread* sprite = timeline("sprite", m);
    sprite->setRootNode(player->newNode()->opaque());
    // The sprite runs first, while nothing has been announced yet, so its silence is due to its
    // not being the main timeline.
    showOn(sprite);
    EXPECT_TRUE(player->callsStartingWith("loader").empty()) << "only the main timeline announces";
    showOn(m);
    // The second frame must not repeat the message; m_contentAnnounced holds that state.
    showOn(m);
    EXPECT_EQ(player->callsStartingWith("loader"), std::vector<std::string>{"loader content loader root"});
    EXPECT_EQ(m->m_contentAnnounced, 1);

    ScriptPlayer* as3 = movie("as3");
    as3->m_movie = as3;
    as3->m_isAS3 = 1;
    as3->m_loader = loader;
    showOn(as3);
    // The count is still 1 from the classic movie, so this timeline added no call although it has
    // the same loader.
    EXPECT_EQ(player->callsStartingWith("loader").size(), 1u) << "an ActionScript 3 movie hands itself over";
}

} // namespace
