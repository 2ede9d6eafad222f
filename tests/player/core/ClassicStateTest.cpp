// The core player's classic state lines on a played movie: the level root of
// the content that runs and the node upward walks stop at; "_root" and "/"
// paths that stop at a clip locked as its movie's root; the root movie's
// started flag starting the player; start-up variables handed to the root
// movie once; a placed clip's behaviours, display list and queued
// properties; renaming a clip; root name numbers, the code-page flag, the
// default scope object and a font character's text-services record.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace classic_state_test {

constexpr int32_t kBoardDepth = 3;

// A CLIPACTIONS record with one onClipEvent(load) whose actions are only the
// end action.
std::vector<uint8_t> loadClipActions()
{
    return {0, 0,           // reserved
            1, 0, 0, 0,     // all event flags: load
            1, 0, 0, 0,     // the record's event flags: load
            1, 0, 0, 0,     // its action bytes
            0,              // end action
            0, 0, 0, 0};    // end of the records
}

// The root movie: the empty sprite placed at depth 3 as "board", with the
// clip actions when given.
std::vector<uint8_t> boardMovie(bool withClipActions)
{
    swftest::PlaceObject2 place;
    place.depth = kBoardDepth;
    place.name = "board";
    if (withClipActions)
        place.clipActions = loadClipActions();
    return coreplayer_test::movieWithPlacedClip(place);
}

class ClassicStateTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/root.swf", 8);
        other = player->securityContextTable().contextForUrl("http://192.0.2.7/other.swf", 8);
        ASSERT_NE(own, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(own, other);
    }
    void TearDown() override
    {
        player->setActiveSecurityContext(nullptr);
        player->setExecutingSecurityContext(nullptr);
        CoreTest::TearDown();
    }

    void loadBoardMovie(bool withClipActions = false)
    {
        root = coreplayer_test::loadRootMovie(player.get(), boardMovie(withClipActions));
        ASSERT_NE(root, nullptr);
        coreplayer_test::tickOneFrame(player.get(), clock);
        ScriptObject* object = player->ensureTimelineScriptObject(root);
        ASSERT_NE(object, nullptr);
        object->setSecurityContext(own);
        ASSERT_NE(board(), nullptr);
        ASSERT_NE(boardTimeline(), nullptr);
        if (ScriptObject* clip = player->ensureTimelineScriptObject(boardTimeline()))
            clip->setSecurityContext(own);
    }
    SObject* board()
    {
        SObject* top = root ? root->rootNode() : nullptr;
        for (SObject* c = top ? top->firstChild.value() : nullptr; c; c = c->nextSibling.value()) {
            if (c->depth == kBoardDepth)
                return c;
        }
        return nullptr;
    }
    ScriptThread* boardTimeline() { return board() ? board()->thread.value() : nullptr; }
    SObject* stageRoot() { return player->mainDisplayList()->getRootNode(); }
    std::string pathOf(ScriptThread* t)
    {
        char* path = player->buildTargetPath(t, '.');
        std::string text = path ? path : "";
        Krgc::systemFreeIfSet(path);
        return text;
    }
    std::string textOf(ScriptAtom atom)
    {
        char* text = atom.toNewCString();
        std::string s = text ? text : "";
        Krgc::systemFreeIfSet(text);
        return s;
    }

    SecurityContext* own = nullptr;
    SecurityContext* other = nullptr;
    ScriptPlayer* root = nullptr;
};

// The level root is that of the level whose movie runs in the context (the
// given one, else the executing one, else the active movie's); a context no
// level runs in gives none, or the root movie's root with the fallback; the
// stop node is the level root's parent, else the list's root.
TEST_F(ClassicStateTest, TheLevelRootIsThatOfTheLevelTheContentRunsIn)
{
    loadBoardMovie();
    SecurityContext* stranger = player->securityContextTable().contextForUrl("http://198.51.100.1/x.swf", 8);

    enum Source { kGiven, kExecuting, kActiveMovie };
    const struct Row {
        const char* name;
        Source source;
        SecurityContext* context;
        bool fallback;
        bool withList;
        SObject* root;
        SObject* stop;
    } rows[] = {
        {"level 0's context", kGiven, own, false, true, root->rootNode(), stageRoot()},
        {"a context no level runs in", kGiven, stranger, false, true, nullptr, stageRoot()},
        {"no level, no list", kGiven, stranger, false, false, nullptr, nullptr},
        {"no level, fallback", kGiven, stranger, true, true, root->rootNode(), stageRoot()},
        {"the executing context", kExecuting, own, false, true, root->rootNode(), stageRoot()},
        {"an executing context no level runs in", kExecuting, other, false, true, nullptr, stageRoot()},
        {"the active movie's", kActiveMovie, nullptr, false, true, root->rootNode(), stageRoot()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        player->setExecutingSecurityContext(row.source == kExecuting ? row.context : nullptr);
        player->setActiveMovie(row.source == kActiveMovie ? root : nullptr);
        SObject* found = reinterpret_cast<SObject*>(1);
        SObject* stop = reinterpret_cast<SObject*>(1);
        player->getCurrentRoot(row.withList ? player->mainDisplayList() : nullptr, &found, &stop,
                               row.source == kGiven ? row.context : nullptr, row.fallback);
        EXPECT_EQ(found, row.root);
        EXPECT_EQ(stop, row.stop);
        EXPECT_EQ(player->currentLevelRoot(row.fallback, row.source == kGiven ? row.context : nullptr), row.root);
    }
    player->setExecutingSecurityContext(nullptr);
    player->setActiveMovie(nullptr);

    // A level that goes leaves no record behind.
    player->unloadAll(false);
    EXPECT_EQ(player->currentLevelRoot(false, own), nullptr);
    loadBoardMovie();

    // The classic model's form: the clip's content names level 0.
    SObject* found = nullptr;
    SObject* stop = nullptr;
    player->getCurrentRoot(boardTimeline(), &found, &stop);
    EXPECT_EQ(found, root->rootNode());
    EXPECT_EQ(stop, stageRoot());
}

// "_root" and "/" from a clip: the level's root, unless the clip locks
// itself as its movie's root in content of version 7 or later and the
// player's override is clear.
TEST_F(ClassicStateTest, RootPathsStopAtAClipLockedAsItsOwnRoot)
{
    loadBoardMovie();
    ScriptThread* clip = boardTimeline();
    const struct Row {
        int32_t version;
        bool locked;
        bool override;
        bool clipIsRoot;
    } rows[] = {
        {8, false, false, false}, {8, true, false, true}, {7, true, false, true},
        {6, true, false, false},  {8, true, true, false}, {5, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "version " << row.version << (row.locked ? " locked" : "")
                                        << (row.override ? " override" : ""));
        root->m_version = row.version;
        if (row.locked)
            board()->flags |= SObject::IsolatedRoot;
        else
            board()->flags &= ~SObject::IsolatedRoot;
        player->setLockRootOverride(row.override);
        ScriptThread* expected = row.clipIsRoot ? clip : static_cast<ScriptThread*>(root);
        EXPECT_EQ(player->findTimelineByPath(clip, "_root", nullptr), expected);
        EXPECT_EQ(player->findTimelineByPath(clip, "/", nullptr), expected);
        EXPECT_EQ(player->lockedRootTimelineOf(clip), expected);
        // From the level's own root the lock below is never met.
        EXPECT_EQ(player->findTimelineByPath(root, "_root", nullptr), root);
    }
    player->setLockRootOverride(false);
    board()->flags &= ~SObject::IsolatedRoot;
    root->m_version = 8;

    // The classic path walk starts "/" at the level's root (it climbed to
    // the stage's root, under which no clip is named, before).
    ScriptObject* clipObject = player->ensureTimelineScriptObject(clip);
    ScriptObject* found = player->resolvePath(clipObject, "/board", 0, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getTimeline(), clip);
}

// The root movie's first frame starts the player: its ticks run frames from
// then on; unloading everything clears the flag for the next root movie.
TEST_F(ClassicStateTest, TheRootMoviesFirstFrameStartsThePlayer)
{
    player->m_started = false;
    EXPECT_FALSE(player->rootMovieStarted());
    auto* movie = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(movie, player.get());
    player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);
    const std::vector<uint8_t> file = boardMovie(false);
    movie->pushData(file.data(), static_cast<int32_t>(file.size()));
    player->m_newTimelines.add(movie);
    player->resetFrameClock(false);
    EXPECT_TRUE(player->rootMovieStarted());
    EXPECT_TRUE(player->m_started);
    EXPECT_EQ(movie->m_currentFrame, 0);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(movie->m_currentFrame, 1) << "ticks run frames";

    player->unloadAll(false);
    EXPECT_FALSE(player->rootMovieStarted());
    EXPECT_FALSE(player->m_started);
}

// The platform's start-up variables reach the root movie's object once and
// are released; a movie loaded later does not get them.
TEST_F(ClassicStateTest, StartupVariablesReachTheRootMovieOnce)
{
    player->setStartupVariables("greeting=hello%20there&count=3");
    ASSERT_NE(player->startupVariables(), nullptr);
    loadBoardMovie();
    EXPECT_EQ(player->startupVariables(), nullptr) << "released once used";
    ScriptObject* object = player->ensureTimelineScriptObject(root);
    ScriptVariable* greeting = object->findVariableByCString("greeting");
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(textOf(greeting->m_value.atom()), "hello there");
    ScriptVariable* count = object->findVariableByCString("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(textOf(count->m_value.atom()), "3");

    // An empty text is none; release with nothing set does nothing.
    player->setStartupVariables(nullptr);
    EXPECT_EQ(player->startupVariables(), nullptr);
    player->releaseStartupVariables();
    EXPECT_EQ(player->startupVariables(), nullptr);
}

// A placed clip: its behaviour list has actions only when the placement
// carried clip actions; its display list is its level record; its queued
// properties are applied (display properties through the player) and then
// gone.
TEST_F(ClassicStateTest, PlacedClipsAnswerTheirBehavioursDisplayListAndQueuedProperties)
{
    for (const bool withActions : {false, true}) {
        SCOPED_TRACE(withActions ? "with clip actions" : "without");
        loadBoardMovie(withActions);
        EXPECT_EQ(player->timelineHasBehaviors(boardTimeline()), withActions);
        EXPECT_FALSE(player->timelineHasBehaviors(root)) << "a movie's main timeline has no behaviour list";
        EXPECT_TRUE(player->timelineHasLevelRecord(boardTimeline()));
        player->unloadAll(false);
        root = nullptr;
    }
    EXPECT_FALSE(player->timelineHasBehaviors(nullptr));
    // A timeline no list shows has no level record.
    auto* loose = new (gc) ScriptThread(player.get());
    EXPECT_FALSE(player->timelineHasLevelRecord(loose));
    EXPECT_FALSE(player->timelineHasLevelRecord(nullptr));

    loadBoardMovie();
    ScriptThread* clip = boardTimeline();
    EXPECT_EQ(player->timelineQueuedProperties(clip), nullptr);
    ScriptObject* init = newHeldObject();
    init->setNumberByCString("_x", 12);
    init->setNumberByCString("score", 40);
    clip->m_queuedProperties = init;
    EXPECT_EQ(player->timelineQueuedProperties(clip), init);
    ScriptObject::flushPendingProperties(clip);
    EXPECT_EQ(board()->matrix.tx, 12 * 20) << "_x went to the node";
    ScriptVariable* score = player->ensureTimelineScriptObject(clip)->findVariableByCString("score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->m_value.atom().numberValue(), 40);
    EXPECT_EQ(player->timelineQueuedProperties(clip), nullptr) << "applied once";
    player->clearTimelineQueuedProperties(nullptr);
}

// "_name": the node takes the name, it is no longer a generated one, paths
// find the clip under it and the cached target path follows.
TEST_F(ClassicStateTest, RenamingAClipMovesItsPaths)
{
    loadBoardMovie();
    ScriptThread* clip = boardTimeline();
    EXPECT_EQ(pathOf(clip), "_level0.board");
    board()->flags |= SObject::GeneratedName;
    RCScriptAtom name;
    name.setCString(player.get(), "piece", 8);
    player->setPropertyByIndex(clip, ClassicPlayer::kPropertyName, name.atom());
    EXPECT_EQ(textOf(board()->name.atom()), "piece");
    EXPECT_EQ(board()->flags & SObject::GeneratedName, 0u);
    EXPECT_EQ(pathOf(clip), "_level0.piece") << "the cached path was dropped";
    EXPECT_EQ(player->findTimelineByPath(root, "piece", nullptr), clip);
    EXPECT_EQ(player->findTimelineByPath(root, "board", nullptr), nullptr);
    player->setNameProperty(nullptr, name.atom());
}

// Root names count from 1 and never wrap.
TEST_F(ClassicStateTest, RootNumbersCountFromOneAndNeverWrap)
{
    EXPECT_EQ(player->nextRootNumber(), 1);
    EXPECT_EQ(player->nextRootNumber(), 2);
    player->m_rootNumber = INT32_MAX - 1;
    EXPECT_EQ(player->nextRootNumber(), INT32_MAX);
    EXPECT_EQ(player->nextRootNumber(), INT32_MAX);

}

// The default scope object is one plain empty object, kept through
// collections, and not the global object.
TEST_F(ClassicStateTest, TheDefaultScopeObjectIsOnePlainObjectKeptThroughCollections)
{
    ScriptObject* scope = player->defaultScopeObject();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(player->defaultScopeObject(), scope);
    EXPECT_NE(scope, player->getGlobalObject(false));
    EXPECT_EQ(scope->findVariableByCString("toString"), nullptr);
    gc->collect();
    gc->collect();
    EXPECT_EQ(player->defaultScopeObject(), scope);
    EXPECT_EQ(scope->findVariableByCString("x"), nullptr);
}

// A font character's text-services record goes with the character's data
// (asan finds it otherwise), and the handle is cleared.
TEST_F(ClassicStateTest, AFontCharactersTextServicesRecordGoesWithIt)
{
    loadBoardMovie();
    auto* font = new SCharacter(root, 40, SCharacter::kFont, 48);
    font->u.font.platformHandle = new SCharacter(nullptr, 0, SCharacter::kFont, 0);
    font->freeData();
    EXPECT_EQ(font->u.font.platformHandle, nullptr);
    // A character of another kind, or none, is left alone.
    player->releaseFontData(nullptr);
    font->freeData();
    delete font;
}

}  // namespace classic_state_test
