// Timelines and movies from construction to destruction: their first state,
// the destruction order as the player sees it, the timeline's script object,
// clearing a movie (with dependents that get private copies), and a whole
// life of a movie with its external memory accounted back to zero.
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ThreadScriptObject.h"
#include "player/swf/FirstFrameStack.h"
#include "player/swf/PoolStringTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayerHandle.h"
#include "player/swf/SoundStreamState.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/swf/Inflater.h"
#include "tests/player/swf/SwfTest.h"

namespace {

// Tests build timelines and movies through the fixture's helpers, put them into a state by calls
// or direct field writes, then read the outcome from fields, from the player's log of calls or
// from the count of external bytes. Tests that compare the log first clear it or take a mark, so
// calls made during construction don't count. A state flag set on the player, such as stopping or
// destroying, is put back before the test ends, because objects still alive are torn down
// afterwards under that same player.
class TimelineLifecycleTest : public SwfTest {};

TEST_F(TimelineLifecycleTest, NewTimelineIsIdleAndRegistered) {
    ScriptThread* t = timeline("t");
    // The same word is expected of a new movie and after resetTimeline, so a change to the
    // starting flags has to be made in all three tests.
    EXPECT_EQ(t->m_flags, 0x0087);
    EXPECT_EQ(t->m_currentFrame, -1);
    EXPECT_EQ(t->m_abcTagPos, -1);
    EXPECT_EQ(t->m_loadState, 0);
    ASSERT_NE(t->m_script, nullptr) << "a timeline always has a script record";
    EXPECT_EQ(t->m_script->refCount, 1);
    EXPECT_EQ(t->m_script->owner, gc) << "the record is bound to the timeline's collector";
    EXPECT_EQ(t->getBehaviorList(), nullptr);
    EXPECT_EQ(player->timelines(), std::vector<ScriptThread*>{t});
    destroy(t);
    EXPECT_TRUE(player->timelines().empty());
}

TEST_F(TimelineLifecycleTest, FirstFramesWaitingOnTheirStackAreCountedAndForgottenWithTheirTimelines) {
    // Three timelines wait for their first frames (none has a movie: each
    // seek ends at once); the middle one is destroyed while it waits.
    SCharacter self(nullptr, 2, SCharacter::kSprite, 0);
    SCharacter other(nullptr, 3, SCharacter::kSprite, 0);
    ScriptThread* first = timeline("first");
    ScriptThread* gone = timeline("gone");
    ScriptThread* last = timeline("last");
    FirstFrameStack& frames = player->firstFrames();
    frames.push(first, &self);
    frames.push(gone, &other);
    frames.push(last, &self);
    // Two of the three entries name the same character, so the stack is counted by entry and not
    // by character.
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames.showing(&self));
    EXPECT_TRUE(frames.showing(&other));
    EXPECT_TRUE(last->placementWouldNestItself(&self)) << "a tag of it would place it again";
    destroy(gone);
    EXPECT_EQ(frames.size(), 3u) << "the entry stays, without its timeline";
    // To get from three entries to none, the drain has to pass the middle one, whose timeline is
    // already gone. Both surviving timelines must then read -1 as their slot, the value for not
    // waiting.
    frames.drain(0);
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_FALSE(frames.showing(&self));
    EXPECT_FALSE(frames.showing(&other));
    EXPECT_FALSE(last->placementWouldNestItself(&self));
    EXPECT_EQ(first->m_firstFrameSlot, -1);
    EXPECT_EQ(last->m_firstFrameSlot, -1);

    // A timeline that asked to skip its first frame is not pushed; the bit
    // is cleared either way.
    last->m_flags |= ScriptThread::kFlagSkipAdvance;
    // The skip bit works once. This call uses it up and pushes nothing, so the identical call
    // below finds it clear and pushes one entry. The second argument then decides when the frame
    // is shown: true leaves it on the stack, false shows it before returning.
    last->showFirstFrame(&self, true);
    EXPECT_EQ(frames.size(), 0u);
    EXPECT_FALSE(last->m_flags & ScriptThread::kFlagSkipAdvance);
    last->showFirstFrame(&self, true);
    EXPECT_EQ(frames.size(), 1u) << "left to the end of the placing tag";
    frames.drain(0);
    first->showFirstFrame(&other, false);
    EXPECT_EQ(frames.size(), 0u) << "shown before the call returns";
    destroy(first);
    destroy(last);
}

TEST_F(TimelineLifecycleTest, SpritesAndMoviesHaveABehaviorListNamingTheirOwner) {
    auto* sprite = timeline<BehaviorListScriptThread>("sprite");
    ScriptPlayer* m = movie("m");
    for (ScriptThread* t : {static_cast<ScriptThread*>(sprite), static_cast<ScriptThread*>(m)}) {
        auto* list = static_cast<uintptr_t*>(t->getBehaviorList());
        ASSERT_NE(list, nullptr);
        // The stored word is compared with the address of the ScriptThread part, which is what t
        // holds after the casts. Code that fills the word must store that address, whatever the
        // derived type.
        EXPECT_EQ(list[BehaviorListScriptThread::kBehaviorOwnerWord], reinterpret_cast<uintptr_t>(t));
        EXPECT_EQ(list[0], 0u);
    }
}

TEST_F(TimelineLifecycleTest, NewMovieState) {
    ScriptPlayer* m = movie("m");
    EXPECT_EQ(m->m_flags, 0x0087);
    EXPECT_EQ(static_cast<ScriptPlayer*>(m->m_movie), m);
    EXPECT_EQ(m->m_fileLength, -1);
    EXPECT_EQ(m->m_framesLoaded, -1);
    EXPECT_EQ(m->m_importWait, -1);
    EXPECT_EQ(m->m_debugScanPending, 1);
    EXPECT_EQ(m->m_copyData, 1);
    EXPECT_EQ(m->m_loadTarget.atom().word(), ScriptAtom::kUndefinedWord);
    EXPECT_EQ(m->m_script->refCount, 1);
    EXPECT_EQ(m->getVersion(), 10) << "no root node: 10";

    // The odd starting values make a write visible: a failing getStageSize must leave both outputs
    // alone, not set them to zero.
    int32_t width = 123;
    int32_t height = 456;
    EXPECT_FALSE(m->getStageSize(&width, &height));
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 456);

    // Enclosed by a version-5 movie: 0 until the header is read.
    ScriptPlayer* outer = movie("outer");
    outer->m_version = 5;
    FakeNode* node = player->newNode();
    node->holder = outer;
    m->m_rootNode = node->opaque();
    EXPECT_EQ(m->getVersion(), 0);
    // Nothing in m changes between the two checks, so its version has to be worked out from the
    // enclosing movie at each call. An outer version of 5 gives 0 and 6 gives 6; a cached first
    // answer would fail here.
    outer->m_version = 6;
    EXPECT_EQ(m->getVersion(), 6);
    // The link to the fake node was set by hand, so it is taken off again before m is torn down.
    m->m_rootNode = nullptr;
}

// The two kinds that have a predicate must each deny the other's, and the two loaders without one
// must deny both. A new predicate needs the same cross-checks.
TEST_F(TimelineLifecycleTest, LoadersAnswerTheirKind) {
    auto* debugInfo = movie<DebugInfoLoader>("debug");
    auto* netStream = movie<NetStreamFileLoader>("stream");
    auto* application = movie<ApplicationLoader>("app");
    auto* policy = movie<PolicyFileLoader>("policy");
    EXPECT_EQ(debugInfo->m_target, nullptr);
    EXPECT_TRUE(debugInfo->isDebugInfoLoader());
    EXPECT_FALSE(debugInfo->isNetStreamFileLoader());
    EXPECT_TRUE(netStream->isNetStreamFileLoader());
    EXPECT_FALSE(netStream->isDebugInfoLoader());
    for (ScriptPlayer* plain : {static_cast<ScriptPlayer*>(application), static_cast<ScriptPlayer*>(policy)}) {
        EXPECT_FALSE(plain->isDebugInfoLoader());
        EXPECT_FALSE(plain->isNetStreamFileLoader());
        EXPECT_EQ(plain->m_fileLength, -1);
    }
}

TEST_F(TimelineLifecycleTest, DestroyedActiveOrExecutingMovieFallsBackToTheRoot) {
    ScriptPlayer* root = movie("root");
    ScriptPlayer* active = movie("active");
    ScriptPlayer* executing = movie("executing");
    player->setRootMovie(root);
    player->setActiveMovie(active);
    player->setExecutingMovie(executing);
    // Each role falls back by itself. With the active movie gone, the executing one must still be
    // in place, and it moves to the root only when its own movie is destroyed.
    destroy(active);
    EXPECT_EQ(player->activeMovie(), root);
    EXPECT_EQ(player->executingMovie(), executing);
    destroy(executing);
    EXPECT_EQ(player->executingMovie(), root);
}

TEST_F(TimelineLifecycleTest, DestructionOrderAsThePlayerSeesIt) {
    player->mixer = true;
    ScriptPlayer* root = movie("root");
    player->setRootMovie(root);
    ScriptThread* t = timeline("t", root);
    // These addresses are made up and must not be dereferenced. They serve as identities, and
    // name() gives each the text under which the log shows it.
    t->m_attached[0] = reinterpret_cast<void*>(0xA0);
    t->m_attached[1] = reinterpret_cast<void*>(0xA1);
    player->name(t->m_attached[0], "a0");
    player->name(t->m_attached[1], "a1");
    // Asking for the lists is what creates them. Without this call there would be nothing to
    // destroy, and the "destroy action lists" entry expected below would be absent.
    ASSERT_NE(t->getActionLists(), nullptr);
    EXPECT_EQ(t->getActionLists(), t->getActionLists()) << "made once";

    size_t mark = player->calls.size();
    destroy(t);
    // The whole sequence is compared, so order counts as much as content: channels move to the
    // root movie first, attached objects go from the highest slot down (a1 before a0), and the
    // action lists go after the purge. The repoint and lock entries depend on the mixer being on,
    // the release entries on the two filled slots.
    EXPECT_EQ(callsSince(mark), (std::vector<std::string>{"repoint t root", "release attached a1 t",
                                                          "release attached a0 t", "mixer lock", "purge t",
                                                          "destroy action lists", "callbacks t"}));
    EXPECT_EQ(player->liveActionLists, 0);

    // The root movie's channels go to no timeline.
    mark = player->calls.size();
    destroy(root);
    const std::vector<std::string> after = callsSince(mark);
    EXPECT_NE(std::find(after.begin(), after.end(), "repoint root null"), after.end());
    // Destroying a movie also runs the timeline's part of the destruction, yet the mixer is to be
    // locked once for the whole of it.
    EXPECT_EQ(std::count(after.begin(), after.end(), "mixer lock"), 1);
    EXPECT_EQ(player->rootMovie(), nullptr);
}

// A movie keeps no transport of its own: the player's stream list owns the
// streams, each of which names its movie, so a movie's destruction deletes
// none and starts with its own teardown.
template <class T>
constexpr bool kMovieHoldsATransport = requires(T* movie) { movie->m_urlStream; };
// Nor does the player offer to delete one for it.
template <class T>
constexpr bool kServicesDeleteATransport = requires(T* services) { services->deleteUrlStream(nullptr); };

TEST_F(TimelineLifecycleTest, AMovieOwnsNoTransportAndDeletesNone) {
    // Inside a template, a requires-expression that names a missing member is simply false instead
    // of a compile error. The test therefore builds while the member is absent, and fails if
    // someone adds it.
    EXPECT_FALSE(kMovieHoldsATransport<ScriptPlayer>) << "no field a destructor would read and nothing writes";
    ScriptPlayer* m = movie("m");
    player->calls.clear();
    destroy(m);
    ASSERT_FALSE(player->calls.empty());
    EXPECT_FALSE(kServicesDeleteATransport<SwfPlayerServices>);
    // C++ runs a derived destructor's body before its base's, so the entry logged by the
    // timeline's part has to come after those of the movie's own teardown.
    EXPECT_EQ(player->calls.back(), "callbacks m") << "the timeline's part ends the destruction";
    const std::vector<std::string> gone = player->callsStartingWith("debugger gone");
    EXPECT_EQ(gone, std::vector<std::string>{"debugger gone m"});
}

TEST_F(TimelineLifecycleTest, ARegisteredMovieLeavesItsListUnlessThePlayerIsGoing) {
    for (bool going : {false, true}) {
        ScriptPlayer* m = movie("m");
        m->m_registration = reinterpret_cast<void*>(0x4000);
        player->name(m->m_registration, "list");
        // Two rounds differ in this flag alone. While the player is being destroyed, the movie
        // must not touch the list it is registered in; otherwise it must take itself off exactly
        // once.
        player->destroying = going;
        player->calls.clear();
        destroy(m);
        player->destroying = false;
        EXPECT_EQ(player->callsStartingWith("unregister"),
                  going ? std::vector<std::string>{} : std::vector<std::string>{"unregister list m"});
    }
}

TEST_F(TimelineLifecycleTest, WithoutAMixerNoChannelIsRepointed) {
    ScriptThread* t = timeline("t");
    player->calls.clear();
    destroy(t);
    EXPECT_TRUE(player->callsStartingWith("repoint").empty());
    EXPECT_TRUE(player->callsStartingWith("mixer lock").empty());
    // This is the shortest teardown: no mixer, no attached objects and no action lists leave two
    // calls out of the seven that a fully equipped timeline makes.
    EXPECT_EQ(player->calls, (std::vector<std::string>{"purge t", "callbacks t"}));
}

TEST_F(TimelineLifecycleTest, ActionListsAreNullWhenTheyCannotBeMade) {
    player->actionListsPossible = false;
    ScriptThread* t = timeline("t");
    // The failure must not be remembered as the answer, or the second request would return null
    // even though the lists can now be made.
    EXPECT_EQ(t->getActionLists(), nullptr);
    player->actionListsPossible = true;
    EXPECT_NE(t->getActionLists(), nullptr) << "asked again later";
}

TEST_F(TimelineLifecycleTest, HandlesOutliveTheirTimelineAndMovie) {
    ScriptPlayer* m = movie("m");
    ScriptThreadHandle* threadHandle = m->getThreadHandle();
    // The getters add no count for the caller, so the test takes one on each handle. Destruction
    // drops the movie's count, leaving 1, and sets the back pointer to null, so whoever keeps a
    // handle must check that pointer before using it.
    threadHandle->addRef();
    ScriptPlayerHandle* movieHandle = m->getHandle();
    movieHandle->addRef();
    EXPECT_EQ(threadHandle->timeline, m);
    destroy(m);
    EXPECT_EQ(threadHandle->timeline, nullptr);
    EXPECT_EQ(movieHandle->movie, nullptr);
    EXPECT_EQ(threadHandle->refCount, 1);
    EXPECT_EQ(movieHandle->refCount, 1);
    ScriptThreadHandle::release(threadHandle);
    ScriptPlayerHandle::release(movieHandle);
}

TEST_F(TimelineLifecycleTest, ResetTimelineReturnsToTheStateBeforeTheFirstFrame) {
    ScriptThread* t = timeline("t");
    // Held here too, so the dropped record stays to be told apart.
    SharedDataRef* before = t->m_script;
    before->addRef();
    t->m_currentFrame = 7;
    t->m_frameCount = 9;
    t->m_loadState = ScriptThread::kLoadInflateFailed;
    // A plain assignment replaces the whole word, so the reset can't pass by clearing a few bits:
    // it also has to restore the starting bits lost here.
    t->m_flags = ScriptThread::kFlagEnded | ScriptThread::kFlagSkipAdvance | ScriptThread::kFlagSkipping |
                 ScriptThread::kFlagStarted;
    t->m_pos = 40;
    t->getSoundStreamState()->m_mode = 3;
    t->resetTimeline();
    EXPECT_EQ(t->m_currentFrame, -1);
    EXPECT_EQ(t->m_frameCount, 0);
    EXPECT_EQ(t->m_loadState, 0);
    EXPECT_EQ(t->m_pos, 0);
    EXPECT_EQ(t->m_flags, 0x0087);
    // The reset puts the stream state into idle mode but keeps the object, which is why it can
    // still be read through the pointer.
    EXPECT_EQ(t->m_soundStream->m_mode, ScriptThread::kStreamModeIdle);
    ASSERT_NE(t->m_script, nullptr);
    EXPECT_NE(t->m_script, before) << "a fresh record replaces the dropped one";
    EXPECT_EQ(t->m_script->refCount, 1);
    EXPECT_EQ(t->m_script->data, nullptr);
    EXPECT_EQ(before->refCount, 1) << "the timeline's count was dropped";
    SharedDataRef::release(before);
}

// ---- The timeline's script object

TEST_F(TimelineLifecycleTest, AttachedMovieIsItsOwnRootWithAScriptObject) {
    ScriptPlayer* m = movie("m");
    ScriptThread::attachToPlayer(m, player.get());
    EXPECT_EQ(m->player(), player.get());
    EXPECT_EQ(static_cast<ScriptThread*>(m->m_rootThread), m);
    ScriptObject* obj = m->m_scriptObject;
    ASSERT_NE(obj, nullptr);
    // The object's timeline, its binding and the player's own lookup must all lead to the same
    // pair. If one of them drifted, scripts and the player would be working with different
    // objects.
    EXPECT_EQ(obj->getTimeline(), m);
    EXPECT_EQ(static_cast<ThreadScriptObject*>(obj)->getBinding(), m);
    EXPECT_EQ(player->timelineScriptObject(m), obj);
    ScriptThread::attachToPlayer(m, player.get());
    EXPECT_EQ(static_cast<ScriptObject*>(m->m_scriptObject), obj) << "made at most once";
}

TEST_F(TimelineLifecycleTest, DisplayListBindingMakesTheScriptObjectOnlyWhenItChanges) {
    FakeView* view = player->newView();
    FakeView* other = player->newView();
    ScriptThread* t = timeline("t");

    ScriptThread::setDisplayList(t, view->opaque(), false);
    EXPECT_EQ(t->m_view, view->opaque());
    EXPECT_EQ(t->m_scriptObject, nullptr) << "create clear";
    // The comparison with the current view comes before the create argument is looked at. A
    // timeline bound earlier without create therefore can't gain its object by repeating the call;
    // the view has to change.
    ScriptThread::setDisplayList(t, view->opaque(), true);
    EXPECT_EQ(t->m_scriptObject, nullptr) << "the same view: nothing, even with create";
    ScriptThread::setDisplayList(t, nullptr, true);
    EXPECT_EQ(t->m_view, nullptr);
    EXPECT_EQ(t->m_scriptObject, nullptr) << "a null view makes nothing";
    ScriptThread::setDisplayList(t, other->opaque(), true);
    ASSERT_NE(t->m_scriptObject, nullptr);

    // Destroying the object leaves the timeline without one; binding again
    // with create makes a new one.
    delete static_cast<ScriptObject*>(t->m_scriptObject);
    EXPECT_EQ(t->m_scriptObject, nullptr);
    // This binds view and not other, because other is still the current view and binding it again
    // would do nothing.
    ScriptThread::setDisplayList(t, view->opaque(), true);
    EXPECT_NE(t->m_scriptObject, nullptr);
}

TEST_F(TimelineLifecycleTest, AHandleAtomMakesTheTimelinesScriptObjectWithItsMoviesContext) {
    FakeSecurityContext context;
    ScriptPlayer* m = movie("m");
    ScriptThread::attachToPlayer(m, player.get());
    EXPECT_EQ(m->m_scriptObject->securityContext(), nullptr) << "a movie's context comes with its URL";
    // The context is set by hand because no URL has been loaded. Without it the sprite's context
    // would be compared with null, and the check below could not show that anything was passed on.
    m->m_scriptObject->setSecurityContext(context.opaque());

    ScriptThread* sprite = timeline("sprite", m);
    ASSERT_EQ(sprite->m_scriptObject, nullptr);
    ScriptAtom atom;
    // Storing the timeline in an atom is enough to create its script object, so this call has a
    // lasting side effect on the sprite, which had no object one line earlier.
    atom.setObjectHandle(sprite);
    ScriptObject* made = sprite->m_scriptObject;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTimeline(), sprite);
    EXPECT_EQ(made->securityContext(), context.opaque()) << "the movie's script object's context";
    EXPECT_EQ(atom.toScriptObject(), made);
}

// ---- Clearing

TEST_F(TimelineLifecycleTest, ClearMovieReturnsToTheEmptyState) {
    ScriptPlayer* m = movie("m");
    ScriptThread::attachToPlayer(m, player.get());
    // From here to the call of clearMovie, state is moved away from what the clear should leave,
    // so that the checks after it can fail. A new per-movie field that has to be cleared belongs
    // in both halves.
    m->adoptMovieData(newData(64), 64);
    m->m_fileLength = 64;
    m->m_framesLoaded = 3;
    m->m_flags |= ScriptThread::kFlagEnded;
    m->m_debugScanPending = 0;
    m->setResponseHeaders("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n");
    ASSERT_TRUE(m->m_responseHeaders->hasText());
    m->m_isAS3 = 1;
    m->getCSMTables();
    m->setTextAntiAliasOverride(1);
    m->setTextMaxLevel(7);
    m->getScratchBuffer(10);
    m->m_inflater = new Inflater();
    ScriptObject* obj = m->m_scriptObject;
    obj->setVariable(player->internName("x"), ScriptAtom::integer(1), 0);
    ASSERT_NE(obj->findVariable(player->internName("x")), nullptr);

    m->clearMovie();
    EXPECT_EQ(m->m_fileLength, -1);
    EXPECT_EQ(m->m_framesLoaded, -1);
    ASSERT_NE(m->m_script, nullptr);
    EXPECT_EQ(m->m_script->refCount, 1);
    EXPECT_EQ(m->m_script->data, nullptr);
    EXPECT_EQ(m->m_flags & ScriptThread::kFlagEnded, 0);
    EXPECT_EQ(m->m_responseHeaders, nullptr);
    EXPECT_EQ(m->m_debugScanPending, 1);
    EXPECT_EQ(m->m_isAS3, 0);
    EXPECT_EQ(m->m_csmTables, nullptr);
    EXPECT_EQ(m->m_scratchBuffer, nullptr);
    EXPECT_EQ(m->m_inflater, nullptr) << "ended and freed";
    EXPECT_EQ(m->getTextAntiAliasOverride(), 999);
    EXPECT_EQ(m->getTextMaxLevel(), 4);
    // The object keeps its identity while its variables go, so a pointer to it taken before the
    // clear still refers to this movie's object afterwards.
    EXPECT_EQ(static_cast<ScriptObject*>(m->m_scriptObject), obj) << "emptied, kept";
    EXPECT_EQ(obj->findVariable(player->internName("x")), nullptr);
    EXPECT_EQ(externalSinceStart(), 0) << "the owned block was freed and accounted";
}

TEST_F(TimelineLifecycleTest, ClearingTellsTheDebuggerUnlessTheMovieIsActive) {
    ScriptPlayer* m = movie("m");
    player->calls.clear();
    m->clearMovie();
    EXPECT_EQ(player->callsStartingWith("debugger cleared"), std::vector<std::string>{"debugger cleared m"});
    // The same movie is cleared twice, and being the active one is the sole difference, so the
    // missing second notice can't come from anything else.
    player->setActiveMovie(m);
    player->calls.clear();
    m->clearMovie();
    EXPECT_TRUE(player->callsStartingWith("debugger cleared").empty());
    player->setActiveMovie(nullptr);
}

TEST_F(TimelineLifecycleTest, DependentsGetPrivateCopiesBeforeTheDataIsReleased) {
    ScriptPlayer* loader = movie("loader");
    loader->adoptMovieData(newData(100), 100);
    EXPECT_EQ(externalSinceStart(), 100);
    ScriptPlayer* first = movie("first");
    ScriptPlayer* second = movie("second");
    for (ScriptPlayer* d : {first, second}) {
        d->shareData(*loader, 10, 100);
        // Sharing the data and registering as a dependent are separate steps. Registration is what
        // earns a private copy when the loader clears; a sharer that isn't registered just goes on
        // holding the old block.
        loader->addDataDependent(d);
        d->m_frameLabel = loader->m_script->data + 20;
    }
    // One count belongs to the loader and one to each dependent. The block can be released only
    // when all three have let go.
    ASSERT_EQ(loader->m_script->refCount, 3);
    SharedDataRef* shared = loader->m_script;

    loader->clearMovie();
    for (ScriptPlayer* d : {first, second}) {
        ASSERT_NE(d->m_script, shared);
        EXPECT_EQ(d->m_script->refCount, 1);
        EXPECT_TRUE(d->m_script->owned);
        ASSERT_EQ(d->m_script->held, 100);
        EXPECT_EQ(d->m_script->data[99], 99);
        EXPECT_EQ(d->m_script->data[100], 0) << "a terminating zero";
        // The position is an offset, so 10 means the same byte in the copy. The frame label is a
        // pointer into the shared block and would dangle, so it is set to null instead.
        EXPECT_EQ(d->m_pos, 10) << "the reader stays where it was";
        EXPECT_EQ(d->m_frameLabel, nullptr) << "no pointer into the released block";
        EXPECT_EQ(d->getByte(), 10);
    }
    // The count goes from 100 to 200: plus 100 for each copy, minus 100 for the shared block. The
    // terminating zero after each copy isn't counted, or the sum would be 202.
    EXPECT_EQ(externalSinceStart(), 200) << "two copies, the shared block released";
    EXPECT_TRUE(loader->m_dataDependents.empty()) << "copies depend on nothing";
    EXPECT_EQ(first->m_dataSource, nullptr);
    destroy(second);
    destroy(first);
    EXPECT_EQ(externalSinceStart(), 0);
}

TEST_F(TimelineLifecycleTest, AStoppingPlayerCopiesNothing) {
    ScriptPlayer* loader = movie("loader");
    loader->adoptMovieData(newData(16), 16);
    ScriptPlayer* d = movie("d");
    d->shareData(*loader, 0, 16);
    loader->addDataDependent(d);
    SharedDataRef* shared = loader->m_script;
    player->stopping = true;
    loader->clearMovie();
    player->stopping = false;
    EXPECT_EQ(d->m_script, shared) << "still shared";
    // The loader's count is gone and the dependent's remains, so the 16 bytes stay accounted for
    // until d is destroyed.
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(externalSinceStart(), 16);
    EXPECT_EQ(d->m_dataSource, loader);
    // Since no copy was made, d is still on the loader's list. It has to take itself off while the
    // loader lives, or the list would keep a pointer to a destroyed movie.
    destroy(d);
    EXPECT_TRUE(loader->m_dataDependents.empty()) << "a dependent that goes leaves the list";
}

TEST_F(TimelineLifecycleTest, ThePlayerMayRecycleABlockOnlyThisMovieHolds) {
    ScriptPlayer* m = movie("m");
    m->adoptMovieData(newData(32), 32);
    player->recycles = true;
    m->clearMovie();
    // The player takes the block instead of having it freed, and its 32 bytes must leave the
    // external count all the same. The movie still ends up with a record of its own.
    EXPECT_EQ(player->callsStartingWith("recycle"), std::vector<std::string>{"recycle 32 taken"});
    EXPECT_EQ(externalSinceStart(), 0);
    EXPECT_EQ(m->m_script->refCount, 1);
}

TEST_F(TimelineLifecycleTest, LifecycleRunAccountsEveryByteBack) {
    FakeSecurityContext context;
    player->current = context.opaque();
    // The second round starts from what the first left behind, so bytes that were missed or
    // subtracted twice show up in its sums.
    for (int round = 0; round < 2; ++round) {
        ScriptPlayer* m = movie("m");
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread* sprite = timeline("sprite", m);
        m->adoptMovieData(newData(4096), 4096);
        // The sprite shares the block without being registered as a dependent, so the clear makes
        // no copy for it. That is why 4096 bytes stay counted, and why adopting 1000 more gives
        // 5096.
        sprite->shareData(*m, 0, 4096);
        EXPECT_EQ(externalSinceStart(), 4096);
        m->clearMovie();
        EXPECT_EQ(externalSinceStart(), 4096) << "the sprite still holds the block";
        m->adoptMovieData(newData(1000), 1000);
        EXPECT_EQ(externalSinceStart(), 5096);
        destroy(sprite);
        EXPECT_EQ(externalSinceStart(), 1000);
        destroy(m);
        EXPECT_EQ(externalSinceStart(), 0);
        collect();
    }
    // The context is a local of this test, so the player must drop its pointer before the function
    // returns.
    player->current = nullptr;
}

// ---- Lazy pool strings

TEST_F(TimelineLifecycleTest, PoolStringsAreInternedOnceAndBoundedByThePool) {
    ScriptPlayer* m = movie("m");
    // "alpha\0beta\0" then three bytes without a terminator.
    static const uint8_t pool[] = {'a', 'l', 'p', 'h', 'a', 0, 'b', 'e', 't', 'a', 0, 'x', 'y', 'z'};
    // By index: 0 is "alpha", 1 is "beta" at byte 6, 2 starts at "xyz", 3 is 14 and so equal to
    // the pool's size, 4 is negative, and 5 points into the middle of "alpha". Indexes 2, 3 and 4
    // must be refused.
    const int32_t offsets[] = {0, 6, 11, 14, -1, 3};
    PoolStringTable* table = PoolStringTable::create(gc, pool, sizeof pool, 6, offsets);
    ASSERT_NE(table, nullptr);
    // The table has to stay reachable through the collection further down, after which its entries
    // are read again.
    kept[kKeptSlots - 1] = table;

    ScriptAtom first;
    ASSERT_TRUE(m->getPoolString(table, 0, &first));
    EXPECT_TRUE(first.isStringType());
    EXPECT_EQ(player->text(first), "alpha");
    ScriptAtom again;
    ASSERT_TRUE(m->getPoolString(table, 0, &again));
    EXPECT_EQ(again.word(), first.word()) << "interned once: the same atom";
    EXPECT_EQ(first.word(), player->internCString("alpha", player->currentVersion()).word());
    ScriptAtom suffix;
    // An offset need not be the start of a string. Offset 3 reads 'h', 'a' and then the zero, so
    // strings in the pool may share their tails.
    ASSERT_TRUE(m->getPoolString(table, 5, &suffix));
    EXPECT_EQ(player->text(suffix), "ha");

    struct Refused {
        int32_t index;
        const char* why;
    };
    for (const Refused& r : {Refused{-1, "a negative index"}, Refused{6, "past the table"},
                             Refused{2, "no terminator before the pool's end"},
                             Refused{3, "an offset at the pool's end"}, Refused{4, "a negative offset"}}) {
        // The output starts as an integer, so the check shows that a refusal overwrites it with
        // undefined instead of leaving the old value.
        ScriptAtom out = ScriptAtom::integer(5);
        EXPECT_FALSE(m->getPoolString(table, r.index, &out)) << r.why;
        EXPECT_TRUE(out.isUndefined()) << r.why;
    }

    // An entry holds either an integer offset or the interned string that has replaced it, and its
    // kind tells which. The pass over the table must step over entries it can't resolve and leave
    // their offsets as they are.
    m->internAllPoolStrings(table);
    ScriptAtom beta;
    ASSERT_TRUE(m->getPoolString(table, 1, &beta));
    EXPECT_EQ(table->entries()[1].word(), beta.word()) << "interned in place";
    EXPECT_EQ(table->entries()[2].kind(), ScriptAtom::kInteger) << "a refused entry stays an offset";
    collect();
    EXPECT_EQ(player->text(table->entries()[0]), "alpha") << "the table keeps its strings alive";
    kept[kKeptSlots - 1] = nullptr;
}

}  // namespace
