// Trace output, the queued-action step, the script movie scope and the
// normalisation of classic load targets.
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/core/script/StrictModeManager.h"
#include "player/display/actions/ActionList.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace trace_actions_test {

// These tests drive a headless core player through trace output, the queued-action step, nested
// script scopes and load-target names. The fixture swaps the base fixture's player for one that
// records what the debugger is told and runs CorePlayer's own action step. newMovie makes bare
// movies, which a test then installs as root, active or next level by hand. Player state carries
// on from step to step within a test, so the order of the calls matters, and each test that
// installs a root movie takes it out again before it ends.
class TracingPlayer : public coreplayer_test::HeadlessCorePlayer {
public:
    using HeadlessCorePlayer::HeadlessCorePlayer;
    void debuggerTraceLine(const char* text) override { debuggerLines.emplace_back(text); }
    // The qualified call bypasses any override in HeadlessCorePlayer, so doActions(1) below
    // exercises the step of CorePlayer itself.
    void doActions(int flag) override { CorePlayer::doActions(flag); }
    std::vector<std::string> debuggerLines;
};

class TraceAndActionsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The player built by CoreTest::SetUp is destroyed before its replacement is constructed
        // on the same globals and collector, so the two never exist together.
        player.reset();
        tracing = new TracingPlayer(&globals, gc);
        player.reset(tracing);
        ASSERT_TRUE(player->enteredRuntime());
    }
    // Attaches the movie to the player and gives it a layer, but installs it nowhere: until the
    // test calls setRootMovie, setActiveMovie or links m_nextLevelMovie, the player's lookups have
    // no reason to find it.
    ScriptPlayer* newMovie(int32_t layer)
    {
        auto* movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        movie->m_layer = layer;
        return movie;
    }
    // A second, non-owning pointer to the object held by player, typed so that debuggerLines can
    // be reached. It is valid only while player holds that object.
    TracingPlayer* tracing = nullptr;
};

TEST_F(TraceAndActionsTest, TraceLinesReachStandardErrorOnlyWhenSwitchedOn)
{
    struct Case {
        bool flag;
        int32_t value;
        const char* text;
        std::string written;
    };
    // Either switch is enough: the flag alone, or a nonzero value alone. The two empty-text rows
    // separate "off" from "an empty line": off writes nothing, on still writes the newline.
    const Case cases[] = {
        {false, 0, "quiet", ""},
        {true, 0, "by flag", "by flag\n"},
        {false, 3, "by value", "by value\n"},
        {false, 0, "", ""},
        {true, 0, "", "\n"},
    };
    for (const Case& c : cases) {
        globals.setTraceOutputFlag(c.flag);
        globals.setTraceOutputValue(c.value);
        tracing->debuggerLines.clear();
        ::testing::internal::CaptureStderr();
        player->traceOutput(c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.written) << c.text;
        // The list was cleared for this case, so equality with a one-element vector means exactly
        // one call, with the text as given and without the newline that standard error gets. This
        // holds for the rows with output off too.
        EXPECT_EQ(tracing->debuggerLines, std::vector<std::string>{c.text}) << "the debugger hears every line";
    }
    // The switches sit in globals, not in the player, so they are put back by hand.
    globals.setTraceOutputFlag(false);
    globals.setTraceOutputValue(0);
}

// This platform's action manager never runs classic actions: every call
// empties the four lists, whatever the player's action flags say.
TEST_F(TraceAndActionsTest, DoActionsEmptiesTheFourLists)
{
    SecurityContext* context = player->securityContextTable().contextForUrl("http://one.test/a.swf", 8);
    ScriptPlayer* movie = newMovie(0);
    player->setRootMovie(movie);
    ScriptObject* object = player->ensureTimelineScriptObject(movie);
    ASSERT_NE(object, nullptr);
    object->setSecurityContext(context);
    static const uint8_t kActions[] = {0};
    struct Case {
        bool enabled;
        bool blocked;
        bool deferred;
    };
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        // One entry goes into each list on every pass. The count of exactly 1 also proves that the
        // pass before left nothing behind: a surviving entry would make it 2.
        for (int i = 0; i < DisplayPlayer::kActionLists; ++i) {
            player->actionList(i)->queueAction(player.get(), kActions, 0, movie, ActionListEntry::kActionBlock,
                                               context, nullptr, 1);
            ASSERT_EQ(player->actionList(i)->count(), 1u) << i;
        }
        player->m_actionsEnabled = c.enabled;
        player->m_actionsBlocked = c.blocked;
        player->m_actionsDeferred = c.deferred;
        player->doActions(1);
        for (int i = 0; i < DisplayPlayer::kActionLists; ++i)
            EXPECT_EQ(player->actionList(i)->count(), 0u) << i;
    }
    player->m_actionsEnabled = player->m_actionsBlocked = player->m_actionsDeferred = false;
    player->setRootMovie(nullptr);
}

TEST_F(TraceAndActionsTest, NestedScopesRestoreInReverseOrder)
{
    ScriptPlayer* root = newMovie(0);
    ScriptPlayer* first = newMovie(1);
    ScriptPlayer* second = newMovie(2);
    ScriptPlayer* third = newMovie(3);
    player->setRootMovie(root);
    player->setActiveMovie(first);
    player->setExecutingMovie(first);
    // A recognisable value to start from. Unlike the two movies, it is not put back when the
    // scopes end: the test expects -1 afterwards, not 7.
    player->m_scopeVersion = 7;
    {
        StrictModeManager outer;
        outer.enter(player.get(), second);
        EXPECT_EQ(player->activeMovie(), second);
        EXPECT_EQ(player->executingMovie(), second);
        {
            // The inner scope saves second, which the outer one installed. Its destructor runs at
            // the closing brace, before the outer one's, so the player steps back from third to
            // second and then to first.
            StrictModeManager inner;
            inner.enter(player.get(), third);
            EXPECT_EQ(player->activeMovie(), third);
            EXPECT_EQ(player->executingMovie(), third);
        }
        EXPECT_EQ(player->activeMovie(), second);
        EXPECT_EQ(player->executingMovie(), second);
    }
    EXPECT_EQ(player->activeMovie(), first);
    EXPECT_EQ(player->executingMovie(), first);
    EXPECT_EQ(player->m_scopeVersion, -1);

    // The saved active movie goes while the scope is entered: the root
    // movie becomes active, and the executing movie reads as none.
    {
        StrictModeManager scope;
        scope.enter(player.get(), second);
        player->setActiveMovie(second);
        player->setExecutingMovie(second);
        // At this point first is what the scope saved on entry, while the player's current
        // pointers name second. Restoring the saved pointer blindly would leave the player with a
        // deleted movie.
        delete first;
    }
    EXPECT_EQ(player->activeMovie(), root);
    EXPECT_EQ(player->executingMovie(), nullptr);
    player->setActiveMovie(nullptr);
    player->setRootMovie(nullptr);
}

// The player enters a scope of its own when it is made: script runs for no
// movie until a scope installs one, and scopes entered later restore that.
TEST_F(TraceAndActionsTest, ThePlayerEntersItsOwnScopeWhenMade)
{
    EXPECT_TRUE(player->strictModeManager().entered());
    EXPECT_EQ(player->activeMovie(), nullptr);
    EXPECT_EQ(player->executingMovie(), nullptr);
    ScriptPlayer* movie = newMovie(0);
    {
        StrictModeManager scope;
        scope.enter(player.get(), movie);
        EXPECT_EQ(player->activeMovie(), movie);
    }
    EXPECT_EQ(player->activeMovie(), nullptr);
    EXPECT_TRUE(player->strictModeManager().entered()) << "an inner scope does not end the player's";
    // Deleted only after the scope that installed it has ended and the active movie is null again.
    delete movie;
}

TEST_F(TraceAndActionsTest, TheMovieForCodeIsTheOneWhoseDataHoldsIt)
{
    ScriptPlayer* root = newMovie(0);
    ScriptPlayer* level = newMovie(1);
    ScriptPlayer* active = newMovie(2);
    player->setRootMovie(root);
    // Only level is chained to root. The movie called active is outside the chain, so the lookup
    // can reach it only through the player's active movie.
    root->m_nextLevelMovie = level;
    // Each movie gets data of its own.
    for (ScriptPlayer* movie : {root, level, active}) {
        // The 64 bytes are never filled in, so the expected results rest on address ranges alone.
        // The test does not free the blocks after handing them to adoptMovieData.
        auto* data = static_cast<uint8_t*>(Krgc::systemAlloc(64));
        movie->adoptMovieData(data, 64);
    }
    player->setActiveMovie(active);
    auto* entry = new (gc, Krgc::GC::kContainsPointers | Krgc::GC::kZero) ActionListEntry();
    // The test's own root keeps the record alive.
    Krgc::GCRoot holder(gc, &entry, sizeof(entry));
    ActionListEntry& record = *entry;
    struct Case {
        const char* name;
        const uint8_t* code;
        uint8_t flag;
        ScriptPlayer* expected;
    };
    // Offsets 0 and 63 are the first and last bytes of a 64-byte block, so both ends count as
    // inside. The "past the end" address lies 65600 bytes from the start and serves only for
    // comparison. The last row repeats the root's code with the flag set, which alone turns a
    // match into null.
    const Case cases[] = {
        {"active movie", active->m_script->data + 10, 0, active},
        {"a level", level->m_script->data + 63, 0, level},
        {"the root", root->m_script->data, 0, root},
        {"past the end", root->m_script->data + 64 + 4096 * 16, 0, nullptr},
        {"no code", nullptr, 0, nullptr},
        {"flagged record", root->m_script->data, 1, nullptr},
    };
    for (const Case& c : cases) {
        record.actions = c.code;
        record.flag = c.flag;
        EXPECT_EQ(StrictModeManager::findMovieForCode(player.get(), &record), c.expected) << c.name;
    }
    // enterForCode installs the movie holding the code as executing.
    {
        StrictModeManager scope;
        record.actions = level->m_script->data + 1;
        record.flag = 0;
        // The movie passed in becomes active, while the executing movie comes from the record's
        // code address. With root passed and code inside level's data, the two differ.
        scope.enterForCode(player.get(), root, &record);
        EXPECT_EQ(player->activeMovie(), root);
        EXPECT_EQ(player->executingMovie(), level);
    }
    EXPECT_EQ(player->activeMovie(), active);
    // The level link and both installed movies are undone, so the player is left without
    // references to this test's movies.
    root->m_nextLevelMovie = nullptr;
    player->setActiveMovie(nullptr);
    player->setRootMovie(nullptr);
}

TEST_F(TraceAndActionsTest, LoadTargetsBecomeLevelsOrPaths)
{
    ScriptPlayer* root = newMovie(0);
    player->setRootMovie(root);
    struct Case {
        const char* target;
        bool fromRoot;
        bool withFlags;
        const char* expected;
        bool variableBitLeft;
    };
    // With flags given, a target that names a level comes back as a level name and loses the
    // variable bit; "nowhere" gives null and keeps it. Without flags, "nowhere" comes back as it
    // was. An empty target with no timeline has nothing to stand for and stays empty.
    const Case cases[] = {
        {"_level3", true, true, "_level3", false},
        {"/", true, true, "_level0", false},
        {"/", false, true, "_level0", false},
        {"nowhere", true, true, nullptr, true},
        // An empty target stands for the given timeline, level 0 here.
        {"", true, true, "_level0", false},
        {"", false, true, "", true},
        {"nowhere", true, false, "nowhere", true},
    };
    for (const Case& c : cases) {
        // Rebuilt for every case, because the call may clear a bit in it. The extra low bit is
        // there to show that only the variable bit is touched.
        uint32_t flags = coreplayer::URLRequest::kTargetIsVariable | 0x1;
        char* result =
            player->normalizeLoadTarget(c.target, c.fromRoot ? root : nullptr, c.withFlags ? &flags : nullptr);
        if (c.expected) {
            ASSERT_NE(result, nullptr) << c.target;
            EXPECT_STREQ(result, c.expected) << c.target;
        } else {
            EXPECT_EQ(result, nullptr) << c.target;
        }
        EXPECT_EQ((flags & coreplayer::URLRequest::kTargetIsVariable) != 0, c.variableBitLeft) << c.target;
        EXPECT_EQ(flags & 0x1, 0x1u) << "other bits stay";
        // The returned text belongs to the caller and is freed with the system allocator. One case
        // returns null, hence the variant that tolerates it.
        Krgc::systemFreeIfSet(result);
    }
    player->setRootMovie(nullptr);
}

}  // namespace trace_actions_test
