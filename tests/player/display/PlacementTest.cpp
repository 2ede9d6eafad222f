// Placement and moves on the real display list, over content versions 5 to
// 11: occupied depths, generated names, a missing character, the node's
// fields and flags from the record, the PlaceObject3 options in their order,
// the script side of placed nodes, the moves' rules and the private copy of a
// movie root.
#include "tests/player/display/DisplayTest.h"

#include "player/display/list/SubDisp.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <functional>

namespace {

// GoogleTest builds a new fixture object for each test. The tests below compare absolute counts,
// such as an instance counter that starts at 0 or a single recorded construct call, so one test's
// placements must not reach the next.
class PlacementTest : public DisplayTest {};

TEST_F(PlacementTest, OccupiedDepthsByVersion) {
    // The list straddles the rule's change between 5 and 6: version 5 lets two children share a
    // depth, the later versions refuse the second. A new parent per version keeps the chains
    // apart.
    for (const int version : {5, 6, 7, 9, 10, 11}) {
        SCOPED_TRACE(version);
        SObject* parent = parentIn(version);
        SCharacter* shape = character(parent, SCharacter::kShape);
        // The order 3, 1, 3 matters. The second node must be linked ahead of the first, so the
        // chain is no longer in order of creation, and the repeated depth 3 then has a lower
        // neighbour to be linked after.
        SObject* first = place(parent, shape, 3);
        ASSERT_NE(first, nullptr);
        SObject* below = place(parent, shape, 1);
        ASSERT_NE(below, nullptr);
        SObject* second = place(parent, shape, 3);
        if (version >= 6) {
            EXPECT_EQ(second, nullptr) << "the depth is taken";
            EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 3}));
            // The first child is the one at depth 1, so its next sibling is whatever holds depth
            // 3. Finding the first node there shows that the refused placement neither replaced
            // nor unlinked it.
            EXPECT_EQ(parent->firstChild->nextSibling.value(), first) << "the existing node stays";
        } else {
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(depths(parent), (std::vector<int32_t>{1, 3, 3}));
            EXPECT_EQ(below->nextSibling.value(), second) << "the new node goes in front";
            // An equal depth is inserted before the node that already holds it. The chain reads 1,
            // the new 3, the old 3, so of two children at one depth the later one comes first.
            EXPECT_EQ(second->nextSibling.value(), first);
        }
        EXPECT_TRUE(parent->flags & SObject::ChildArrayStale);
        EXPECT_EQ(first->parent.value(), parent);
        EXPECT_EQ(first->renderRecord, parent->renderRecord);
        EXPECT_EQ(first->thread.value(), parent->thread.value());
    }
}

TEST_F(PlacementTest, GeneratedNamesPerPlayer) {
    struct Case {
        const char* name;
        int version;
        bool as3;
        uint32_t type;
        bool named;
    };
    const Case cases[] = {
        {"a classic sprite", 7, false, SCharacter::kSprite, true},
        {"a classic shape", 10, false, SCharacter::kShape, false},
        {"a morph shape", 9, false, SCharacter::kMorphShape, false},
        {"an ActionScript 3 shape", 10, true, SCharacter::kShape, true},
        {"a button", 5, false, SCharacter::kButton, true},
        {"edit text of version 5", 5, false, SCharacter::kEditText, false},
        {"edit text of version 6", 6, false, SCharacter::kEditText, true},
        {"a second classic sprite", 11, false, SCharacter::kSprite, true},
    };
    // Follows the player's counter through the rows. Unnamed rows take no number, so the names run
    // instance1 for the first classic sprite, instance2 for the ActionScript 3 shape, instance3
    // for the button, and so on up to instance5.
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObject* parent = parentIn(c.version, c.as3);
        SObject* node = place(parent, character(parent, c.type), 1);
        ASSERT_NE(node, nullptr);
        if (c.named) {
            ++counter;
            EXPECT_EQ(nameText(node), "instance" + std::to_string(counter));
            EXPECT_TRUE(node->flags & SObject::GeneratedName);
        } else {
            EXPECT_EQ(nameText(node), "<none>");
            EXPECT_FALSE(node->flags & SObject::GeneratedName);
        }
    }
    EXPECT_EQ(player->instanceCounter(), counter) << "one counter per player, never reset";

    // A given name is kept; the empty name of PlaceObject2 counts as none.
    SObject* parent = parentIn(8);
    // A placement with a name must not use up a number. The rows end at 5, "hero" leaves the
    // counter there, and the placement with the empty name that follows is therefore instance6,
    // which is counter + 1.
    PlaceInfo named = placing(character(parent, SCharacter::kSprite), 2);
    named.name = player->internName("hero");
    EXPECT_EQ(nameText(DisplayList::placeObject(player.get(), parent, named)), "hero");
    PlaceInfo empty = placing(character(parent, SCharacter::kSprite), 3);
    empty.name = player->emptyName();
    EXPECT_EQ(nameText(DisplayList::placeObject(player.get(), parent, empty)),
              "instance" + std::to_string(counter + 1));
}

TEST_F(PlacementTest, AMissingCharacterAsksToQuit) {
    SObject* parent = parentIn(10);
    PlaceInfo info = placing(nullptr, 1);
    // Checked before the call as well, so that the true answer afterwards can come only from the
    // placement without a character.
    EXPECT_FALSE(player->quitRequested());
    EXPECT_EQ(DisplayList::placeObject(player.get(), parent, info), nullptr);
    EXPECT_TRUE(player->quitRequested());
    EXPECT_EQ(parent->firstChild.value(), nullptr);
}

TEST_F(PlacementTest, TheNodeTakesTheRecord) {
    SObject* parent = parentIn(8);
    SCharacter* shape = character(parent, SCharacter::kShape);
    // This character flag is what the node's OwnsCharacter bit is expected to follow. It also
    // moves the duty to free the character, which is why the shape has to leave the fixture's list
    // once it is placed.
    shape->m_flags = SCharacter::kFlagOwnedByNode;
    // DefineScalingGrid's RECT: 5-bit field size 8, then 0, 100, 0, 50.
    const uint8_t grid[] = {0x40, 0x03, 0x20, 0x01, 0x90};
    shape->m_scale9Grid = grid;
    shape->m_scale9GridLength = sizeof grid;
    PlaceInfo info = placing(shape, 4);
    // The bits are added to those that placing() has set, not assigned over them. A field such as
    // clipDepth counts only with its bit: the same value 9 is taken here and ignored further down,
    // where kHasClipDepth is absent.
    info.flags |= PlaceInfo::kPlacedByScript | PlaceInfo::kHasClipDepth | PlaceInfo::kHasRatio;
    info.timelineDetached = 1;
    info.isolatedRoot = 1;
    info.matrix.tx = 200;
    info.ratio = 300;
    info.clipDepth = 9;
    info.blendMode = 3;
    info.colorTransform.aMul = 128;
    info.colorTransform.flags = 1;
    SObject* node = DisplayList::placeObject(player.get(), parent, info);
    ASSERT_NE(node, nullptr);
    // The record's owned character goes with the node: it is not freed twice.
    characters.erase(std::find(characters.begin(), characters.end(), shape));
    EXPECT_EQ(node->kind, SCharacter::kShape);
    EXPECT_EQ(node->depth, 4);
    EXPECT_EQ(node->matrix.tx, 200);
    const uint32_t expected = SObject::PlacedByScript | SObject::TimelineDetached | SObject::IsolatedRoot |
                              SObject::Visible | SObject::OwnsCharacter | SObject::Changed;
    // The whole flag word is compared, with ChildChanged alone left out, so an unexpected extra
    // bit fails too. GeneratedName is absent from the expected set because a classic shape gets no
    // generated name.
    EXPECT_EQ(node->flags & ~SObject::ChildChanged, expected);
    EXPECT_EQ(node->ext().ratio, 300);
    EXPECT_EQ(node->ext().clipDepth, 9);
    EXPECT_EQ(node->ext().blendMode, 3);
    EXPECT_EQ(node->ext().colorTransform.aMul, 128);
    EXPECT_EQ(node->ext().scale9Grid, (SRECT{0, 100, 0, 50}));
    EXPECT_EQ(node->xScalePercent, 100.0);
    EXPECT_EQ(node->getFocusRect(), -1);

    // Without 0x40 the clip depth is 0; a cut-short grid is none.
    shape->m_scale9GridLength = 2;
    // Made by hand and added to the fixture's list, because this character lacks the owned-by-node
    // flag and its node does not take it over.
    auto* plain = new SCharacter(parent->thread->m_movie, 2, SCharacter::kShape, 0);
    characters.push_back(plain);
    plain->m_scale9Grid = grid;
    // Two of the grid's five bytes end inside the rectangle. The reader must stop at the given
    // length and report no grid, even though the remaining bytes do lie in memory behind the
    // pointer.
    plain->m_scale9GridLength = 2;
    PlaceInfo noClip = placing(plain, 5);
    noClip.clipDepth = 9;
    SObject* other = DisplayList::placeObject(player.get(), parent, noClip);
    EXPECT_EQ(other->ext().clipDepth, 0);
    // This fails if the ignored clip depth or the cut grid were written to the node after all,
    // since a value that differs from the defaults needs a record of the node's own.
    EXPECT_FALSE(other->hasPrivateExtension()) << "all defaults: the shared record";
}

TEST_F(PlacementTest, PlaceObject3OptionsByVersion) {
    struct Case {
        int version;
        uint32_t mode;
        bool opaque;
        bool visibility;
    };
    // cacheAsBitmap on, an opaque background, filters, invisible.
    const Case cases[] = {
        {9, 0x10, false, false},
        {10, 0x10, false, false},
        {11, 0x16, true, true},
    };
    // The filter list is just an int behind a cast pointer. It works because the test's player
    // handles the list and reports the number back as the surface's filters, so real filter code
    // must never be given this pointer.
    int filters = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The player's root version and the parent's content version move together here, so this
        // test does not tell which of the two the option rules consult. The move test sets them
        // apart.
        player->rootVersion = c.version;
        SObject* parent = parentIn(c.version);
        PlaceInfo info = placing(character(parent, SCharacter::kShape), 1);
        info.flags |= PlaceInfo::kHasCacheAsBitmap | PlaceInfo::kHasOpaqueBackground | PlaceInfo::kHasFilterList |
                      PlaceInfo::kHasVisible;
        info.cacheAsBitmap = 1;
        // The top byte 0x80 is not part of the colour that backgroundColor() returns: 0x80112233
        // is expected back as 0x112233.
        info.opaqueBackground = SRGB{0x80112233};
        info.filters = reinterpret_cast<SurfaceFilterList*>(&filters);
        info.visible = 0;
        // Reset for each row, as the nodes of earlier rows still hold their surfaces. The expected
        // 1 then stands for this row's surface alone.
        player->m_surfacesInUse = 0;
        // Remembers how many calls were recorded before the placement. Searching from this mark on
        // keeps the property call of one version from being credited to another.
        const size_t mark = player->calls.size();
        SObject* node = DisplayList::placeObject(player.get(), parent, info);
        ASSERT_NE(node, nullptr);
        coreplayer::Surface* surface = node->ext().cachedSurface;
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->requested.flags, c.mode)
            << "before 11 the filters replace the mode word (cacheAsBitmap dropped)";
        EXPECT_NE(surface->state & coreplayer::Surface::kRefilter, 0u) << "new filters are applied";
        EXPECT_EQ(player->surfaces[surface].filters, 2);
        EXPECT_EQ(surface->requested.backgroundColor(), c.opaque ? 0x112233u : 0xFFu)
            << "a fresh record's background is blue";
        EXPECT_EQ(player->m_surfacesInUse, 1);
        const std::vector<std::string> after(player->calls.begin() + static_cast<std::ptrdiff_t>(mark),
                                             player->calls.end());
        // rfind with position 0 can match only at the start of the line, so this is a test for the
        // prefix "property". The second condition then looks for the recorded arguments anywhere
        // in that line.
        const bool propertySet = std::find_if(after.begin(), after.end(), [](const std::string& line) {
                                     return line.rfind("property", 0) == 0 && line.find(" 7 0") != std::string::npos;
                                 }) != after.end();
        EXPECT_EQ(propertySet, c.visibility) << "visibility only above 10";
        EXPECT_EQ((node->flags & SObject::VisibilitySet) != 0, c.visibility);
        // A count left over from setting the options would keep the surface alive after its node
        // let go of it, so the placement has to give back whatever it took while working.
        EXPECT_EQ(surface->refCount(), 1u) << "the node holds the one count";
    }
}

TEST_F(PlacementTest, ScriptSideOfPlacedNodes) {
    // An ActionScript 3 shape is handed to the script core.
    SObject* as3 = parentIn(10, true);
    SObject* shape = place(as3, character(as3, SCharacter::kShape), 1);
    // An assertion that ends the test, because the next line reads element 0 and that would be
    // undefined on an empty queue.
    ASSERT_EQ(player->constructionQueue.size(), 1u);
    EXPECT_EQ(player->constructionQueue[0], shape);

    // Classic edit text from version 6 runs its constructor at once, marked
    // in transition (with its ancestors) only while it runs.
    SObject* classic = parentIn(6);
    player->name(classic, "classic");
    SObject* field = place(classic, character(classic, SCharacter::kEditText), 2);
    ASSERT_NE(field, nullptr);
    EXPECT_NE(field->ext().editText.value(), nullptr);
    EXPECT_TRUE(list->hasTextNodes);
    ASSERT_NE(field->thread.value(), classic->thread.value()) << "a timeline of its own";
    EXPECT_EQ(field->thread->rootNode(), field);
    // The trailing space in the prefix keeps out recorded calls whose first word merely begins
    // with "construct".
    EXPECT_EQ(player->callsStartingWith("construct ").size(), 1u);
    EXPECT_FALSE(field->flags & SObject::InTransition);
    EXPECT_FALSE(classic->flags & SObject::InTransition);
    EXPECT_TRUE(field->flags & SObject::PlacementInitialised);
    // The count of running constructors must be back at 0 after the placement. If it stayed
    // raised, later code would take the player to be still inside a constructor.
    EXPECT_EQ(player->m_constructing, 0);

    // A classic sprite queues an initialise entry; version 5 content nothing.
    ActionList* initialise = player->actionList(DisplayPlayer::kClipInitialiseList);
    SObject* sprite = place(classic, character(classic, SCharacter::kSprite, 3), 3);
    ASSERT_NE(sprite, nullptr);
    // Exactly one entry, although the edit text was placed into the same parent before the sprite:
    // its constructor ran directly and left nothing in this list.
    ASSERT_EQ(initialise->count(), 1u);
    EXPECT_EQ(initialise->head->target.value(), sprite->thread.value());
    EXPECT_EQ(initialise->head->kind, -1);
    EXPECT_EQ(initialise->head->actions, nullptr);
    // The entry has no actions, yet its length is INT32_MAX and not 0. The null pointer is
    // therefore what tells such an entry apart; the length must not be used to read bytes.
    EXPECT_EQ(initialise->head->length, INT32_MAX);
    EXPECT_EQ(sprite->thread->rootNode(), sprite);
    SObject* old = parentIn(5);
    place(old, character(old, SCharacter::kSprite, 4), 1);
    EXPECT_EQ(initialise->count(), 1u);

    // A video node: no frame decoded yet, its own bitmap, the stream attached.
    SObject* video = place(classic, character(classic, SCharacter::kVideo, 5), 4);
    EXPECT_EQ(video->ext().lastVideoFrame, 0xFFFF);
    EXPECT_NE(video->ext().ownedBitmap, nullptr);
    EXPECT_EQ(player->callsStartingWith("attach video").size(), 1u);
}

TEST_F(PlacementTest, MovesFollowTheirRules) {
    SObject* parent = parentIn(8);
    SCharacter* shape = character(parent, SCharacter::kShape, 1);
    SCharacter* morph = character(parent, SCharacter::kMorphShape, 2);
    SCharacter* sprite = character(parent, SCharacter::kSprite, 3);
    PlaceInfo named = placing(shape, 1);
    named.name = player->internName("kept");
    named.flags |= PlaceInfo::kHasClipDepth;
    named.clipDepth = 4;
    SObject* node = DisplayList::placeObject(player.get(), parent, named);
    ASSERT_NE(node, nullptr);

    // The move carries a different name and a different clip depth, both with their flags set.
    // That they do not arrive is then due to the rules for moves and not to a missing flag.
    PlaceInfo move(player.get(), player->internName("other"));
    move.flags = PlaceInfo::kMove | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform | PlaceInfo::kHasName |
                 PlaceInfo::kHasClipDepth | PlaceInfo::kHasRatio | PlaceInfo::kHasBlendMode;
    move.depth = 1;
    move.matrix.tx = 77;
    move.colorTransform.rAdd = 10;
    move.clipDepth = 12;
    move.ratio = 5;
    move.blendMode = 4;
    // The placement has already set Changed. Without clearing it, the check after the move would
    // pass even if the move marked nothing.
    node->flags &= ~SObject::Changed;
    EXPECT_EQ(DisplayList::modifyObject(player.get(), parent, move), node);
    EXPECT_EQ(node->matrix.tx, 77);
    EXPECT_EQ(node->ext().colorTransform.rAdd, 10);
    EXPECT_EQ(node->ext().ratio, 5);
    EXPECT_EQ(node->ext().blendMode, 4);
    EXPECT_EQ(nameText(node), "kept") << "a move never changes the name";
    EXPECT_EQ(node->ext().clipDepth, 4) << "nor the clip depth";
    EXPECT_TRUE(node->flags & SObject::Changed);

    // Characters: shape to morph shape changes, shape to sprite does not.
    PlaceInfo swap = placing(morph, 1);
    swap.flags |= PlaceInfo::kMove;
    DisplayList::modifyObject(player.get(), parent, swap);
    EXPECT_EQ(node->character, morph);
    EXPECT_EQ(node->kind, SCharacter::kMorphShape);
    // The same record is used again with another character. The refusal is silent, so the test
    // looks at the node, which must still show the morph shape from the previous move.
    swap.character = sprite;
    DisplayList::modifyObject(player.get(), parent, swap);
    EXPECT_EQ(node->character, morph) << "a shape never becomes a sprite";

    // Nothing at the depth, or a node script has touched: no move.
    move.depth = 2;
    EXPECT_EQ(DisplayList::modifyObject(player.get(), parent, move), nullptr);
    // Back to the occupied depth, so the second refusal can come only from TimelineDetached. The
    // new offset 99 differs from the 77 in place, which would reveal a move that was applied in
    // part before being refused.
    move.depth = 1;
    move.matrix.tx = 99;
    node->flags |= SObject::TimelineDetached;
    EXPECT_EQ(DisplayList::modifyObject(player.get(), parent, move), nullptr);
    EXPECT_EQ(node->matrix.tx, 77);

    // A move's filters always replace the mode word; an equal list is not
    // copied again; no list clears the filters.
    node->flags &= ~SObject::TimelineDetached;
    // The root is now at 11, where a placement with cacheAsBitmap and filters keeps more than the
    // filters' bit, while the parent's content stays at 8. The expected 0x10 shows that a move
    // drops cacheAsBitmap even so.
    player->rootVersion = 11;
    int filters = 3;
    PlaceInfo filtered = placing(nullptr, 1);
    // Assigned, not added, so that nothing placing() set for a character remains: this record has
    // none and must leave the node's character alone.
    filtered.flags = PlaceInfo::kMove | PlaceInfo::kHasCacheAsBitmap | PlaceInfo::kHasFilterList;
    filtered.cacheAsBitmap = 1;
    filtered.filters = reinterpret_cast<SurfaceFilterList*>(&filters);
    DisplayList::modifyObject(player.get(), parent, filtered);
    coreplayer::Surface* surface = node->ext().cachedSurface;
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->requested.flags, 0x10u);
    EXPECT_NE(surface->state & coreplayer::Surface::kRefilter, 0u);
    const size_t copies = player->callsStartingWith("copy filters").size();
    // Cleared by hand, as the first move left it set. Only then does the next check show whether
    // repeating the move with the same list asks for filtering again.
    surface->state &= ~coreplayer::Surface::kRefilter;
    DisplayList::modifyObject(player.get(), parent, filtered);
    EXPECT_EQ(player->callsStartingWith("copy filters").size(), copies) << "an equal list is not copied";
    EXPECT_EQ(surface->state & coreplayer::Surface::kRefilter, 0u) << "nor refiltered";
    // A null list together with kHasFilterList is an order to remove the filters. Leaving the flag
    // out would say nothing about them. The test's player reports the removed state as -1.
    filtered.filters = nullptr;
    filtered.flags = PlaceInfo::kMove | PlaceInfo::kHasFilterList;
    DisplayList::modifyObject(player.get(), parent, filtered);
    EXPECT_EQ(player->surfaces[surface].filters, -1);
    EXPECT_EQ(player->callsStartingWith("clear filters").size(), 1u);
}

TEST_F(PlacementTest, AMovieRootCopyNeedsAllFrames) {
    SObject* parent = parentIn(8);
    ScriptPlayer* loaded = newMovie(8);
    loaded->m_frameCount = 3;
    // Two of three frames are loaded, which is the case where no copy can be made yet. The node is
    // placed all the same and shares its parent's timeline.
    loaded->m_framesLoaded = 2;
    SCharacter* root = newCharacter(loaded, SCharacter::kLoadedMovie, SCharacter::kIdLoaderContent);
    PlaceInfo info = placing(root, 7);
    info.flags |= PlaceInfo::kMovieRootCopy;
    SObject* loading = DisplayList::placeObject(player.get(), parent, info);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->flags & SObject::LoadedMovieRoot);
    EXPECT_EQ(loading->thread.value(), parent->thread.value()) << "no timeline while frames are loading";

    // With three of three frames the same record now yields a copy. The depth moves on to 8
    // because the first node still holds 7, and version 8 content refuses an occupied depth.
    loaded->m_framesLoaded = 3;
    info.depth = 8;
    SObject* copy = DisplayList::placeObject(player.get(), parent, info);
    ASSERT_NE(copy, nullptr);
    ScriptThread* timeline = copy->thread;
    ASSERT_NE(timeline, parent->thread.value());
    // The timeline must be neither the parent's nor the loaded movie's. Sharing the latter would
    // make the copy and the original play as one.
    ASSERT_NE(timeline, loaded);
    auto* copyMovie = static_cast<ScriptPlayer*>(timeline);
    EXPECT_EQ(copyMovie->m_movie.value(), copyMovie) << "a movie of its own";
    EXPECT_EQ(copyMovie->m_frameCount, 3);
    EXPECT_EQ(timeline->rootNode(), copy);
    EXPECT_EQ(player->callsStartingWith("projection").size(), 2u) << "both get the default projection";

    // Without the flag the movie itself is the timeline.
    PlaceInfo direct = placing(root, 9);
    SObject* shown = DisplayList::placeObject(player.get(), parent, direct);
    EXPECT_EQ(shown->thread.value(), loaded);
}

TEST_F(PlacementTest, BackgroundColourByLevel) {
    // Set so that the redraw can be seen in dirtyCount below.
    list->mainSurface->trackingEnabled = 1;
    list->setBackgroundColor(0xFF102030, 1);
    EXPECT_EQ(list->backgroundColor, 0xFF102030u);
    EXPECT_EQ(list->backgroundLevel, 1);
    EXPECT_GT(list->mainSurface->dirtyCount, 0) << "the whole surface is redrawn";
    // A colour wins only with a level above the stored one: 1 against 1 loses here, 2 against 1
    // wins at the end. The special level -1 skips the comparison and is not stored itself.
    list->setBackgroundColor(0xFF000000, 1);
    EXPECT_EQ(list->backgroundColor, 0xFF102030u) << "the same level does not win";
    list->setBackgroundColor(0xFF000000, -1);
    EXPECT_EQ(list->backgroundColor, 0xFF000000u) << "-1 forces";
    EXPECT_EQ(list->backgroundLevel, 1) << "and keeps the level";
    list->setBackgroundColor(0xFFFFFFFF, 2);
    EXPECT_EQ(list->backgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(list->backgroundLevel, 2);
}

TEST_F(PlacementTest, HitTestCache) {
    // The walk below captures nothing, so what it shares with the test has to be static. Both are
    // set anew in each run, since statics would otherwise carry the old node and count into a
    // repeated run.
    static SObject* s_hit;
    static int s_walks;
    SObject* parent = parentIn(8);
    s_hit = place(parent, character(parent, SCharacter::kShape), 1);
    s_walks = 0;
    // Replaces the tree walk and counts its calls. At x = 5 it reports a direct hit; elsewhere it
    // returns null and fills in just the nearest node, so hitTest has to fall back on that. The
    // expected distance of 40 is what hitTest itself passes.
    list->hitWalk = [](DisplayList*, const SPOINT& point, uint8_t, int32_t distance, SObject** nearest) -> SObject* {
        ++s_walks;
        EXPECT_EQ(distance, 40);
        if (point.x == 5)
            return s_hit;
        *nearest = s_hit;
        return nullptr;
    };
    // Placing the child changed the tree and so invalidated the cache. Clearing the mark by hand
    // does what a render pass would do; without it the second query would walk again.
    list->hitCache.changed = 0;
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 1), s_hit);
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 1), s_hit);
    EXPECT_EQ(s_walks, 1) << "the same query hits the cache";
    EXPECT_EQ(list->hitTest(SPOINT{5, 5}, 2), s_hit);
    EXPECT_EQ(s_walks, 2) << "other flags walk again";
    EXPECT_EQ(list->hitTest(SPOINT{9, 5}, 2), s_hit) << "the nearest node within the distance";
    EXPECT_EQ(list->hitTest(SPOINT{-1, 5}, 2), nullptr) << "outside the surface";
    list->setNeedsRedraw();
    list->hitTest(SPOINT{9, 5}, 2);
    list->hitTest(SPOINT{9, 5}, 2);
    // The count also covers the point outside the surface: two walks before, one for (9, 5), none
    // for (-1, 5), and two after the redraw request, because the repeated query was not answered
    // from the cache.
    EXPECT_EQ(s_walks, 5) << "a changed tree keeps the cache invalid until the next render pass";
    // Removes the walk before the fixture is torn down, as it refers to this test's node.
    list->hitWalk = nullptr;
}


// The chain below a node, walked, with its depths in order and its last
// child.
struct ChainShape {
    std::vector<int32_t> depths;
    SObject* last = nullptr;
};

// Follows the sibling links themselves and not what the parent remembers of its last child, so it
// can serve as the check on lastChild(). An empty chain gives no depths and a null last.
ChainShape chainOf(SObject* parent) {
    ChainShape shape;
    for (SObject* n = parent->firstChild; n; n = n->nextSibling) {
        shape.depths.push_back(n->depth);
        shape.last = n;
    }
    return shape;
}

TEST_F(PlacementTest, APlacementAboveEveryChildLandsLastAfterAnyChangeToTheChain) {
    // Each change is made to a chain of children at depths 1 to 4 (ActionScript
    // 3 content, so that script moves apply); then a placement above every
    // child must be linked last, whatever the node remembered of its chain.
    struct Change {
        const char* what;
        std::function<void(SObject* parent, SObject* other)> make;
    };
    const Change changes[] = {
        {"none", [](SObject*, SObject*) {}},
        {"the last child removed",
         [this](SObject* parent, SObject*) {
             EXPECT_NE(DisplayList::removeObject(player.get(), parent, 4, nullptr), nullptr);
         }},
        {"the first child removed",
         [this](SObject* parent, SObject*) {
             EXPECT_NE(DisplayList::removeObject(player.get(), parent, 1, nullptr), nullptr);
         }},
        {"the last child swapped with the first",
         [](SObject* parent, SObject*) { DisplayList::swapDepths(parent, 4, parent, 1); }},
        {"the last child swapped into another parent",
         [](SObject* parent, SObject* other) { DisplayList::swapDepths(parent, 4, other, 7); }},
        {"the last child removed by script",
         [this](SObject* parent, SObject*) {
             DisplayList::removeChild(player.get(), parent->lastChild(), false);
         }},
        {"the last child moved to the front by script",
         [this](SObject* parent, SObject*) {
             DisplayList::moveChildToIndex(player.get(), parent->lastChild(), parent, 0, false);
         }},
        {"another parent's child appended by script",
         [this](SObject* parent, SObject* other) {
             SObject* moved = place(other, character(other, SCharacter::kShape), 3);
             // The index 99 lies far beyond the four children, so the child goes to the end. The
             // chain then ends in a node at the script depth, and the placement at depth 100 must
             // still come after it.
             DisplayList::moveChildToIndex(player.get(), moved, parent, 99, false);
         }},
        {"a rebuild that placed the children again",
         [this](SObject* parent, SObject*) {
             // Read before the rebuild begins, while the first child is still there to ask. Three
             // placements then stand against four original children, so the old last child has no
             // counterpart.
             SCharacter* shape = parent->firstChild->character;
             list->beginRebuild(parent);
             for (int32_t depth = 1; depth <= 3; ++depth)
                 place(parent, shape, depth);
             list->endRebuild();
         }},
        {"the children destroyed",
         [](SObject* parent, SObject*) { parent->destroyChildren(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        SObject* parent = parentIn(10, true);
        SObject* other = parentIn(10, true);
        SCharacter* shape = character(parent, SCharacter::kShape);
        for (int32_t depth = 1; depth <= 4; ++depth)
            ASSERT_NE(place(parent, shape, depth), nullptr);
        change.make(parent, other);
        // Counted after the change, since the changes leave chains of different lengths: a removal
        // leaves 3 of the 4 children, an appended child makes 5. Just the one added by the
        // placement matters.
        const size_t before = chainOf(parent).depths.size();
        SObject* top = place(parent, shape, 100);
        ASSERT_NE(top, nullptr);
        const ChainShape after = chainOf(parent);
        EXPECT_EQ(after.last, top);
        EXPECT_EQ(after.depths.size(), before + 1);
        // The parent's own answer must agree with the walked chain. A remembered last child that
        // outlived a removal or a move would show here or as a wrong link above.
        EXPECT_EQ(parent->lastChild(), top);
        // Placed ones go by depth; script moves keep theirs at the script depth.
        std::vector<int32_t> placed;
        for (int32_t depth : after.depths) {
            // Children moved by script share one depth value and stand at the index they were
            // given, so they say nothing about the order by depth and are left out of the check.
            if (depth != DisplayList::ScriptDepth)
                placed.push_back(depth);
        }
        EXPECT_TRUE(std::is_sorted(placed.begin(), placed.end()));
        // And one more below the top still finds its place by depth.
        SObject* middle = place(parent, shape, 50);
        ASSERT_NE(middle, nullptr);
        // Depth 50 lies above the numbered children and below 100, so the node belongs directly
        // before the top one. This catches an insertion that appends without comparing depths.
        EXPECT_EQ(middle->nextSibling.value(), top);
    }
}

TEST_F(PlacementTest, PlacementsAtRisingDepthsCostNoMoreThanAtFallingDepths) {
    // 100,000 shapes each way, the cheaper of two rounds: at rising depths
    // every placement goes after the last child, at falling depths before
    // the first.
    constexpr int32_t kPlacements = 100000;
    // Returns the CPU seconds of the cheaper round; the minimum drops a round slowed by outside
    // load. Rising order places at depths 1 to 100000, falling order at 100000 down to 1, so both
    // end with the same chain.
    auto timed = [&](bool rising) {
        double best = 1e9;
        for (int round = 0; round < 2; ++round) {
            SObject* parent = parentIn(8);
            SCharacter* shape = character(parent, SCharacter::kShape);
            // Started after the parent and the character exist, and read again before the chain is
            // walked, so that the time covers the placements alone.
            const double started = testsupport::threadCpuSeconds();
            for (int32_t i = 0; i < kPlacements; ++i)
                place(parent, shape, rising ? i + 1 : kPlacements - i);
            best = std::min(best, testsupport::threadCpuSeconds() - started);
            const ChainShape chain = chainOf(parent);
            EXPECT_EQ(chain.depths.size(), static_cast<size_t>(kPlacements));
            EXPECT_TRUE(std::is_sorted(chain.depths.begin(), chain.depths.end()));
            // Takes the parent with its 100,000 children out of the root, so that the next round
            // does not run with the nodes of this one still on the list.
            DisplayList::removeObject(player.get(), list->getRootNode(), parent->depth, nullptr);
        }
        return best;
    };
    const double rising = timed(true);
    const double falling = timed(false);
    // Walking the chain for each placement would take about 5,000,000,000 steps in one of the two
    // orders (0 + 1 + ... + 99,999), far beyond a factor of 3. Comparing the orders with each
    // other, both ways, makes the result independent of the machine's speed.
    EXPECT_LT(rising, 3 * falling) << rising << " s rising, " << falling << " s falling";
    EXPECT_LT(falling, 3 * rising) << rising << " s rising, " << falling << " s falling";
}

}  // namespace
