// Quit, levels, shutdown and destruction, and the media thread on the
// monotonic clock: it paces ticks the test's main loop runs, stops with the
// player, and a thread held past the stop's time-out never reaches the
// destroyed player.
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/ChildAtDepth.h"

#include "player/core/tick/MediaTiming.h"
#include "player/classic/natives/ExternalCallback.h"
#include "player/classic/natives/ExternalInterfaceGlobalData.h"
#include "player/core/globals/SettingsManager.h"
#include "player/core/script/StrictModeManager.h"
#include "player/classic/model/EditTextTable.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/security/PolicyFile.h"
#include "player/security/PolicyFileManager.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes headless players through quit requests, level changes, unloading, shutdown and
// destruction, and checks what is left after each. The ShutdownTest cases call the tick themselves
// on a test clock, while in the MediaThreadTest cases a real thread asks for ticks and the test's
// thread runs them. Several tests put the same content through unloadAll and shutdown in turn,
// since the first leaves a player that can be used again and the second does not. The globals
// count the living players, and the fixture's own player is part of that count until a test resets
// it.
class ShutdownTest : public CoreTest {};

TEST_F(ShutdownTest, ContentThatAsksToQuitSendsOneQuitCommand)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    // The request comes before the first tick, so the frame that would otherwise fall due in that
    // tick must not run.
    player->requestQuit();
    // Each pass moves the clock by one whole frame period, so a frame would be due every time.
    // Five passes also show that the command goes out once and not once per tick.
    for (int i = 0; i < 5; ++i) {
        clock.advanceMilliseconds(10);
        CorePlayer::tick(player.get(), true);
    }
    EXPECT_EQ(player->hostCommands, (std::vector<std::string>{"QXCommand:quit"}));
    EXPECT_TRUE(player->checkQuit());
    EXPECT_EQ(player->rootMovie(), nullptr) << "everything was unloaded";
    EXPECT_FALSE(player->m_started);
    EXPECT_EQ(player->count("enterFrame"), 0) << "no frame ran after the request";
}

TEST_F(ShutdownTest, TheQuitCheckWaitsForTheIntervalTimers)
{
    rootWithPeriod(10);
    player->requestQuit();
    // The flag is set by hand in place of a running timer pass. While it is set, checkQuit answers
    // false and sends nothing, although a quit has been requested.
    player->m_inIntervalRun = true;
    EXPECT_FALSE(player->checkQuit());
    EXPECT_TRUE(player->hostCommands.empty());
    player->m_inIntervalRun = false;
    // The core's own exit: the request stands, nothing is sent.
    player->requestExit();
    // The answer is true as it is for a content quit, but here no command is sent and the root
    // movie stays loaded.
    EXPECT_TRUE(player->checkQuit());
    EXPECT_TRUE(player->hostCommands.empty());
    EXPECT_NE(player->rootMovie(), nullptr);
}

TEST_F(ShutdownTest, LevelsAreFoundOpenedAndRefused)
{
    ScriptPlayer* root = rootWithPeriod(10);
    EXPECT_EQ(player->findMovieByLevel(0), root);
    EXPECT_EQ(player->findMovieByLevel(3), nullptr);
    // The last argument says whether a missing level may be made. With false, level 0 is still
    // found because the root exists, while the two levels that are not open give null.
    EXPECT_EQ(player->openLevel(player->mainDisplayList(), 0, true, false), root);
    EXPECT_EQ(player->openLevel(player->mainDisplayList(), 0x7EFFFFFD, true, false), nullptr);
    EXPECT_EQ(player->openLevel(player->mainDisplayList(), 5, true, false), nullptr);

    // Levels made on request join the chain in level order.
    ScriptPlayer* five = player->openLevel(player->mainDisplayList(), 5, true, true);
    // Level 2 is opened after level 5 and must still be linked between the root and level 5, so
    // the chain follows the level numbers and not the order of opening.
    ScriptPlayer* two = player->openLevel(player->mainDisplayList(), 2, true, true);
    ScriptPlayer* internal = player->openLevel(player->mainDisplayList(), 0x7EFFFFFD, true, true);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(five->m_isLevelMovie, 1);
    EXPECT_EQ(root->m_nextLevelMovie, two);
    EXPECT_EQ(two->m_nextLevelMovie, five);
    EXPECT_EQ(five->m_nextLevelMovie, internal);
    EXPECT_EQ(player->openLevel(player->mainDisplayList(), 5, true, true), five) << "an open level is found";
    EXPECT_EQ(player->findMovieByLevel(2), two);

    // Taking a level out of the middle joins its neighbours: the chain root, 2, 5 becomes root, 5,
    // and the levels after the gap stay open.
    player->unloadLevel(two);
    EXPECT_EQ(player->findMovieByLevel(2), nullptr);
    EXPECT_EQ(root->m_nextLevelMovie, five);
    EXPECT_EQ(player->findMovieByLevel(5), five);

    // A null argument unloads the root and the levels with it. After that even a request that may
    // make a level gives null.
    player->unloadLevel(nullptr);
    EXPECT_EQ(player->rootMovie(), nullptr);
    EXPECT_EQ(player->findMovieByLevel(0), nullptr);
    EXPECT_EQ(player->findMovieByLevel(5), nullptr);
    EXPECT_EQ(player->openLevel(player->mainDisplayList(), 3, true, true), nullptr) << "no levels without a root";
}

TEST_F(ShutdownTest, AShutDownPlayerIsNotShutDownTwice)
{
    struct Counting : coreplayer_test::HeadlessCorePlayer {
        using HeadlessCorePlayer::HeadlessCorePlayer;
        // The canvas release serves as a marker that the shutdown's work was done; the override
        // counts and does nothing else.
        void releaseDisplayCanvas() override { ++releases; }
        int releases = 0;
    };
    // The fixture's player goes first, so that the counting player is the only one registered and
    // the count at the end can be zero.
    player.reset();
    auto counting = std::make_unique<Counting>(&globals, gc);
    EXPECT_FALSE(counting->isStopping());
    counting->shutdown();
    // The second call must return without repeating the work, which would raise the release count
    // to 2.
    counting->shutdown();
    EXPECT_EQ(counting->releases, 1);
    EXPECT_TRUE(counting->hasShutDown());
    EXPECT_TRUE(counting->isStopping());
    EXPECT_EQ(counting->mediaTiming(), nullptr) << "the media thread's state went with the shutdown";
    counting.reset();
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(ShutdownTest, TheOwnersNotYetBuiltAreSkipped)
{
    const std::vector<const char*> steps = player->absentShutdownOwners();
    // Copying the names into strings makes the comparison go by text and not by pointer. Comparing
    // whole vectors also fixes the order and the full set, so an owner that comes to be built with
    // the player has to leave this list.
    const std::vector<std::string> absent(steps.begin(), steps.end());
    EXPECT_EQ(absent, (std::vector<std::string>{"network detector", "external-interface data", "shader job manager",
                                                "debugger connection",
                                                "camera manager", "microphone manager",
                                                "net connections", "file-reference manager",
                                                "local-connection managers", "sound mixer channels",
                                                "URL stream queue"}));
}

// The owners the player has: unloading empties them and keeps them, a
// shutdown releases them, and the player is destroyed cleanly after either.
TEST_F(ShutdownTest, TheOwnersThePlayerHasAreReleasedByUnloadAndShutdown)
{
    struct Case {
        const char* name;
        bool shutDown;
    };
    const Case cases[] = {{"unload", false}, {"shutdown", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This player stands beside the fixture's own, which is why one player is still counted
        // after it is destroyed.
        auto owner = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        ASSERT_TRUE(owner->enteredRuntime());
        ExternalInterfaceGlobalData* external = owner->getExternalInterfaceData();
        ASSERT_NE(external, nullptr);
        external->push(new ExternalCallbackAS2(owner.get(), "hostCall", nullptr, nullptr, nullptr));
        ASSERT_NE(owner->settingsManager(), nullptr);
        // Asking for the cache fills it, so that the hasCache check after the unload tells a
        // dropped cache from one that was never there.
        ASSERT_NE(owner->settingsManager()->access().getCache(), nullptr);
        const std::vector<const char*> before = owner->absentShutdownOwners();
        const std::vector<std::string> absentBefore(before.begin(), before.end());
        for (const char* present : {"external-interface data", "settings manager", "interval timers"})
            EXPECT_EQ(std::count(absentBefore.begin(), absentBefore.end(), present), 0) << present;

        if (c.shutDown)
            owner->shutdown();
        else
            owner->unloadAll(false);

        EXPECT_EQ(external->callbacks, nullptr) << "the host's callbacks are gone";
        if (c.shutDown) {
            EXPECT_EQ(owner->settingsManager(), nullptr) << "the settings manager is released";
            // The list of absent owners is worked out again after the shutdown: the settings
            // manager, missing from it before, must now appear exactly once.
            const std::vector<const char*> after = owner->absentShutdownOwners();
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [](const char* step) { return std::string(step) == "settings manager"; }),
                      1);
        } else {
            // Unloading keeps the manager and drops just its cache, where a shutdown lets go of
            // the manager itself.
            ASSERT_NE(owner->settingsManager(), nullptr) << "an unloaded player stays usable";
            EXPECT_FALSE(owner->settingsManager()->access().hasCache()) << "the settings are read again";
        }
        owner.reset();
        EXPECT_EQ(globals.playerCount(), 1u);
    }
}

// A movie whose first frame places a square at depth 1.
std::vector<uint8_t> oneSquareMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(9);
    b.add(swftest::squareShape(1, 10, swftest::FillStyle::solid({255, 0, 0, 255})));
    b.add(swftest::placeObject(1, 1));
    b.add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

// Shutdown takes apart what content left behind: the four action lists and
// both argument stacks (their arrays leave the
// collector's roots). Ticks, a collection and the destruction that follow
// touch none of it (run under asan).
TEST_F(ShutdownTest, ShutdownTakesApartTheActionListsAndTheStacks)
{
    const std::vector<uint8_t> file = oneSquareMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    // The square and the action lists are checked before the shutdown, because the null checks
    // after it would prove nothing if they had never existed.
    ASSERT_NE(childAtDepth(movie->rootNode(), 1), nullptr);
    SObject* root = player->mainDisplayList()->getRootNode();
    ASSERT_NE(root->firstChild.value(), nullptr);
    for (int i = 0; i < DisplayPlayer::kActionLists; ++i)
        ASSERT_NE(player->actionList(i), nullptr) << i;

    ActionScriptStack second(gc);
    player->m_secondScriptStack = &second;
    ActionScriptStack* stacks[] = {&player->argumentStack(), &second};
    for (ActionScriptStack* stack : stacks) {
        // Pushing 200 atoms makes each stack allocate its array, which the assertion after the
        // loop confirms. A stack that had stayed empty would pass the later checks without any
        // work by the shutdown.
        for (int32_t n = 1; n <= 200; ++n)
            stack->push(ScriptAtom::integer(n));
        ASSERT_NE(stack->m_atoms, nullptr);
    }

    player->shutdown();

    for (int i = 0; i < DisplayPlayer::kActionLists; ++i)
        EXPECT_EQ(player->actionList(i), nullptr) << "action list " << i;
    EXPECT_EQ(player->currentActionContext(), nullptr);
    // An emptied stack must still answer calls: with no array and a count of zero, pop gives
    // undefined and reads nothing.
    for (ActionScriptStack* stack : stacks) {
        EXPECT_EQ(stack->m_atoms, nullptr);
        EXPECT_EQ(stack->m_iCount, 0);
        EXPECT_EQ(stack->m_iAllocSize, 0);
        EXPECT_TRUE(stack->pop().isUndefined());
    }

    for (int i = 0; i < 3; ++i) {
        clock.advanceMilliseconds(10);
        CorePlayer::tick(player.get(), true);
    }
    // The action lists are null by now, so queueing an action has to cope with having no list to
    // put it in.
    player->queueTimelineAction(movie, 0);
    gc->collect();
    // The second stack belongs to this test and not to the player, so the player's pointer to it
    // is cleared before the player is destroyed.
    player->m_secondScriptStack = nullptr;
    player.reset();
    EXPECT_EQ(globals.playerCount(), 0u);
}

// A player that counts the classic focus lookups a focus change makes (the
// kill-focus and set-focus notifications ask for the nodes' objects).
class FocusCountingPlayer final : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    ScriptObject* classicFocusObject(SObject* node) override
    {
        // The base lookup still runs after the count, so a focus change behaves as it does in the
        // plain player.
        ++focusLookups;
        return CorePlayer::classicFocusObject(node);
    }
    int focusLookups = 0;
};

// Unloading takes the focus away through the focus change, with its
// notifications; shutdown (which may run from a destructor) clears it
// without telling anyone. Both leave the list without nodes or focus.
TEST_F(ShutdownTest, ShutdownEmptiesTheDisplayListWithoutFocusNotices)
{
    struct Case {
        const char* name;
        bool shutdown;
        bool notified;
    };
    const Case cases[] = {{"unload", false, true}, {"shutdown", true, false}};
    const std::vector<uint8_t> file = oneSquareMovie();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The raw pointer is kept because the fixture holds the player by its base type, which has
        // no lookup counter. It is valid until the reset at the end of the pass.
        auto* counting = new FocusCountingPlayer(&globals, gc);
        player.reset(counting);
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        DisplayList* list = player->mainDisplayList();
        SObject* root = list->getRootNode();
        ASSERT_NE(root->firstChild.value(), nullptr);
        // The stage itself holds the focus: no removal below it clears it.
        list->focusNode = root;
        // Lookups made while the movie was loading must not count, so the counter starts again
        // just before the step under test.
        counting->focusLookups = 0;

        if (c.shutdown)
            player->shutdown();
        else
            player->unloadAll(false);

        EXPECT_EQ(root->firstChild.value(), nullptr) << "the list's nodes went";
        EXPECT_EQ(list->focusNode.value(), nullptr);
        // Compared as a plain yes or no, since the number of lookups in one focus change is not
        // part of the rule.
        EXPECT_EQ(counting->focusLookups > 0, c.notified);
        player.reset();
    }
}

// Shutdown clears the policy files and the text fields bound to variables;
// unloading clears the bindings and keeps the policy files for the next
// content.
TEST_F(ShutdownTest, ShutdownClearsThePolicyFilesAndTheEditTextTable)
{
    struct Case {
        const char* name;
        bool shutdown;
        bool policyKept;
    };
    const Case cases[] = {{"unload", false, true}, {"shutdown", true, false}};
    // The field is a made-up address used as a token. The binding's callback does nothing and the
    // test just compares the pointer, so nothing on this path may read through it.
    auto* field = reinterpret_cast<RichEdit*>(uintptr_t{0x40});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        rootWithPeriod(10);
        player->editTextTable().addBinding("score", field, nullptr, [](void*, RichEdit*, RichEdit*) {});
        ASSERT_EQ(player->editTextTable().firstRecord("score"), field);
        SecurityDomain* domain = player->securityContextTable().domainForUrl("http://a.example/m.swf");
        auto* policy = new PolicyFile(&player->policyFileManager(), domain, "http://a.example/crossdomain.xml", true);
        player->policyFileManager().addPolicyFile(policy);
        // The new file must be the first in the list, because the checks after the unload or
        // shutdown look at the first entry alone.
        ASSERT_EQ(player->policyFileManager().firstPolicy(), policy);

        if (c.shutdown)
            player->shutdown();
        else
            player->unloadAll(false);

        EXPECT_EQ(player->editTextTable().firstRecord("score"), nullptr);
        // The entry is compared both with the file added and with null: a kept list must start
        // with the very same file and a cleared one must be empty. After a shutdown the old
        // pointer is compared and not read through.
        EXPECT_EQ(player->policyFileManager().firstPolicy() == policy, c.policyKept);
        EXPECT_EQ(player->policyFileManager().firstPolicy() == nullptr, !c.policyKept);
        player.reset();
    }
}

// Unloading forgets the nodes the pointer was over, pressed and clicked.
TEST_F(ShutdownTest, UnloadingForgetsThePointersNodes)
{
    const std::vector<uint8_t> file = oneSquareMovie();
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    SObject* square = childAtDepth(movie->rootNode(), 1);
    ASSERT_NE(square, nullptr);
    // Pointers to members let one loop fill the four references and another check them, so a
    // reference added to the player needs one more entry here. All four name the square, which the
    // unload removes.
    Krgc::GCWeakRef* CorePlayer::PointerRefs::*const fields[] = {
        &CorePlayer::PointerRefs::m_mouseOverRef, &CorePlayer::PointerRefs::m_mouseDownRef,
        &CorePlayer::PointerRefs::m_lastClickRef, &CorePlayer::PointerRefs::m_rightDownRef};
    for (auto field : fields)
        player->m_pointerRefs.*field = gc->weakRefFor(square);
    // Any value other than zero would do; it makes the reset to zero visible.
    player->m_lastClickTime = 1234;

    player->unloadAll(false);

    for (auto field : fields)
        EXPECT_EQ(player->m_pointerRefs.*field, nullptr);
    EXPECT_EQ(player->m_lastClickTime, 0);
    EXPECT_EQ(player->overNode(), nullptr);
}

// The movies scripts ran for (the root, or a level) are no longer named
// once everything is unloaded, quitting or not.
TEST_F(ShutdownTest, UnloadingForgetsTheMoviesScriptsRanFor)
{
    const std::vector<uint8_t> file = oneSquareMovie();
    struct Case {
        const char* name;
        bool level;
        bool quitting;
    };
    for (const Case& c : {Case{"root, unloaded", false, false}, Case{"level 2, unloaded", true, false},
                          Case{"root, quitting", false, true}}) {
        SCOPED_TRACE(c.name);
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ScriptPlayer* root = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(root, nullptr);
        // In the level case a second movie is made at level 2 and named in place of the root, to
        // show that the unload does not clear the names for the root alone.
        ScriptPlayer* named = c.level ? player->openLevel(player->mainDisplayList(), 2, false, true) : root;
        ASSERT_NE(named, nullptr);
        // Both names are set by hand, as if a script of that movie were running, so that each must
        // be cleared by the unload itself.
        player->setActiveMovie(named);
        player->setExecutingMovie(named);

        player->unloadAll(c.quitting);

        EXPECT_EQ(player->rootMovie(), nullptr);
        EXPECT_EQ(player->activeMovie(), nullptr);
        EXPECT_EQ(player->executingMovie(), nullptr);
    }

    // Inside a script's scope the unload forgets them too (the scope puts
    // back its saved movies when it ends).
    ScriptPlayer* root = coreplayer_test::loadRootMovie(player.get(), file);
    // This is the player of the last case, already unloaded with the quitting argument set, and it
    // still takes a new root movie.
    ASSERT_NE(root, nullptr);
    StrictModeManager scope;
    scope.enter(player.get(), root);
    ASSERT_EQ(player->activeMovie(), root);
    player->unloadAll(false);
    // Checked while the scope is still open, since leaving it writes to the player again.
    EXPECT_EQ(player->activeMovie(), nullptr);
    EXPECT_EQ(player->executingMovie(), nullptr);
    scope.leave();
}

TEST_F(ShutdownTest, AHundredPlayersAreBuiltAndDestroyed)
{
    std::vector<std::unique_ptr<coreplayer_test::HeadlessCorePlayer>> players;
    for (int i = 0; i < 100; ++i) {
        players.push_back(std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc));
        ASSERT_TRUE(players.back()->enteredRuntime());
        // Each player asks for its render allocators, so destroying the hundred also covers
        // players that have used them.
        ASSERT_NE(players.back()->getRenderAllocators(0).runs, nullptr);
    }
    // The hundred players made here and the fixture's own make 101.
    EXPECT_EQ(globals.playerCount(), 101u);
    players.clear();
    EXPECT_EQ(globals.playerCount(), 1u);
    EXPECT_NE(player->getRenderAllocators(1).runs, nullptr) << "the next player that draws makes new allocators";
}

// A receiver of the player whose shutdown runs out of memory once armed.
class AbortingReceiver final : public NetworkASync {
public:
    // The base class gets the player, which ties the receiver to it; this is how the player's
    // shutdown comes to call the override below.
    AbortingReceiver(CorePlayerServices* player, Krgc::GCHeap* heap) : NetworkASync(player), m_heap(heap) {}
    URLStream* asURLStream() override { return nullptr; }
    NetSocket* asSocket() override { return nullptr; }
    void shutdown() override
    {
        // Counted before the abort, because an abort leaves this function and does not come back
        // to it.
        ++shutdowns;
        if (armed)
            m_heap->abortOutOfMemory();
    }
    bool armed = false;
    int shutdowns = 0;

private:
    Krgc::GCHeap* m_heap;
};

TEST_F(ShutdownTest, ASecondAbortWhileThePlayerIsDestroyedIsCaughtByItsOwnFrame)
{
    rootWithPeriod(10);
    player->resetFrameClock(false);
    // The first abort comes from the frame's actions, inside the tick, and the second from the
    // receiver's shutdown while the player is being destroyed.
    player->onActions = [&] { heap->abortOutOfMemory(); };
    heap->setDestructionGate(1);
    auto* receiver = new AbortingReceiver(player.get(), heap);
    receiver->armed = true;
    clock.advanceMilliseconds(10);
    ::testing::internal::CaptureStdout();
    // This tick returns normally to the test although its actions aborted. It leaves the heap in
    // the aborted state and the player marked for destruction, but the player is not destroyed
    // yet.
    CorePlayer::tick(player.get(), true);
    ASSERT_EQ(heap->status(), Krgc::kMemoryAbort);
    ASSERT_TRUE(player->mustDestroyAfterAbort());

    // The next entry destroys the player; its shutdown aborts again.
    CorePlayer::tick(player.get(), true);
    // One line is printed for each abort: the first from the tick's actions, the second from the
    // shutdown inside the destruction.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: out of memory\nerror: out of memory\n");
    EXPECT_EQ(receiver->shutdowns, 1);
    EXPECT_EQ(Krgc::HeapEntryFrame::current(), nullptr) << "the destruction's frame was popped";
    EXPECT_TRUE(globals.hasPlayer(player.get())) << "the interrupted destruction left the player";
    EXPECT_TRUE(player->isBeingDestroyed());
    EXPECT_FALSE(player->mustDestroyAfterAbort()) << "no second destruction";
    // A further tick on the half-destroyed player must neither start the destruction again nor
    // take the player out of the globals.
    CorePlayer::tick(player.get(), true);
    EXPECT_TRUE(globals.hasPlayer(player.get()));

    // The test releases what the interrupted destruction left.
    receiver->armed = false;
    {
        // The player is destroyed inside a frame of the test's own, so that an abort here would be
        // caught. A true result means the destruction ran to its end, which needs the receiver
        // disarmed first.
        Krgc::HeapEntryFrame frame;
        EXPECT_TRUE(frame.run([&] { player.reset(); }));
    }
    globals.asyncManager().deleteFinishedClients(nullptr);
    EXPECT_EQ(globals.playerCount(), 0u);
}

// A player whose frames the media thread paces, on the monotonic clock.
class MediaThreadTest : public tolvane::CollectorTest {
protected:
    struct Paced : coreplayer_test::HeadlessCorePlayer {
        using HeadlessCorePlayer::HeadlessCorePlayer;
        // The media thread calls this class's hooks: it is stopped before
        // this part of the player goes, as the platform's shutdown does.
        ~Paced() override
        {
            // After an explicit shutdown there is no media timing left, so the destructor adds a
            // shutdown just for a player that has not had one.
            if (mediaTiming())
                shutdown();
        }
        bool useMediaThread() override { return true; }
        // Calls the core version by name, so whatever the headless class does in its place is
        // passed over and the wake time is really updated for the thread.
        void updateWakeTime() override { CorePlayer::updateWakeTime(); }
    };
    void TearDown() override
    {
        // The player is built on the collector that the base fixture looks after, so it has to go
        // before the base tears down.
        player.reset();
        CollectorTest::TearDown();
    }
    // Builds a started player with an empty root movie whose frames last periodMs milliseconds. It
    // does not call startPlaying, so a test can still set hooks on the media timing before the
    // thread runs. A player left from an earlier call is destroyed by the assignment.
    void makePlayer(double periodMs)
    {
        player = std::make_unique<Paced>(&globals, gc);
        auto* movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        player->setRootMovie(movie);
        movie->m_frameInterval = periodMs;
        movie->m_version = 9;
        player->m_started = true;
    }

    // Declared before the player so that it outlives it: members are destroyed in reverse order,
    // and the player is registered with the globals.
    CoreGlobals globals;
    std::unique_ptr<Paced> player;
};

TEST_F(MediaThreadTest, TheThreadPacesTicksAndStopsWithThePlayer)
{
    makePlayer(5);
    ASSERT_NE(player->startPlaying(), nullptr);
    // The limit of 20 seconds keeps a thread that never asks for a tick from hanging the test; the
    // count then falls short of 10 and the test fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ticks = 0;
    while (ticks < 10 && std::chrono::steady_clock::now() < deadline) {
        // The tick runs here, on the test's thread, and the call answers true when there was one
        // to run. Otherwise the loop sleeps for a millisecond and asks again.
        if (player->runRequestedTick())
            ++ticks;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_GE(player->m_framesRun, 1);
    // Each tick run gives one end signal, so ten ticks give exactly ten. The number of frames has
    // just a lower bound, as real time decides which ticks find a frame due.
    EXPECT_EQ(player->m_frameEndSignals, 10);
    player->shutdown();
    EXPECT_TRUE(player->mediaThreadJoined());
}

TEST_F(MediaThreadTest, PlayersAreDestroyedWhileTheirMediaThreadsRun)
{
    // Run by hand under the thread sanitizer with --gtest_repeat for more.
    for (int i = 0; i < 20; ++i) {
        makePlayer(1);
        ASSERT_NE(player->startPlaying(), nullptr);
        ASSERT_NE(player->mediaTiming(), nullptr);
        // The result is ignored on purpose: the destruction that follows must work whether or not
        // the thread had asked for a tick yet.
        player->runRequestedTick();
        // There is no explicit shutdown here, so the destructor of Paced is what stops the running
        // thread.
        player.reset();
    }
    EXPECT_EQ(globals.playerCount(), 0u);
}

TEST_F(MediaThreadTest, AThreadHeldPastTheTimeOutNeverReachesTheDestroyedPlayer)
{
    // Two seconds of the player's clock pass in a fortieth of the time.
    ScopedFastClock fast(40);
    makePlayer(5);
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    bool released = false;
    int waits = 0;
    // The hook runs on the media thread and is set before startPlaying, so the thread cannot pass
    // its first wait without it.
    player->mediaTiming()->beforeWait = [&] {
        std::unique_lock<std::mutex> hold(lock);
        // Only the first wait is held. Later ones return at once, so the thread can finish after
        // its release.
        if (++waits != 1)
            return;
        arrived = true;
        changed.notify_all();
        // The wait gives up the lock while it sleeps, which lets the test's thread see the arrival
        // and later set the release.
        changed.wait(hold, [&] { return released; });
    };
    // A weak pointer watches the shared state without keeping it alive, so it expires once the
    // player and the thread have both let go.
    std::weak_ptr<MediaTiming> shared = player->sharedMediaTiming();
    ASSERT_NE(player->startPlaying(), nullptr);
    {
        std::unique_lock<std::mutex> hold(lock);
        // The shutdown must not start before the thread is held in the hook, or the thread could
        // stop in time and be joined.
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return arrived; }));
    }
    // The thread cannot answer, so the shutdown uses up its time-out: two seconds on a clock
    // running 40 times as fast are about 50 milliseconds of real time.
    player->shutdown();
    // Read before the reset, since the player that knows the answer is gone after it.
    const bool joined = player->mediaThreadJoined();
    player.reset();
    EXPECT_FALSE(joined) << "the thread was held past the time-out";
    EXPECT_FALSE(shared.expired()) << "the thread still holds the shared state";
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the same lock the waiting thread holds when it tests the flag, so the wake-up
        // cannot fall between its test and its sleep.
        released = true;
    }
    changed.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waiting here also keeps the mutex and the condition variable alive while the thread leaves
    // the hook, which refers to these locals.
    while (!shared.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(shared.expired()) << "the released thread ended and let go of the state";
}

}  // namespace
