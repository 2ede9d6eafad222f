// The base fixture of the core player's tests: a page heap and a collector,
// the core globals, a manual clock one second after the elapsed clock's
// start, and a headless core player (deleted before the collector).
#pragma once

#include "player/core/CoreGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/ElapsedClock.h"

#include <memory>

class CoreTest : public tolvane::CollectorTest {
protected:
    static constexpr uint64_t kNanosPerMs = 1000000;

    void SetUp() override
    {
        CollectorTest::SetUp();
        clock.set(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * kNanosPerMs);
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        ASSERT_TRUE(player->enteredRuntime());
    }
    void TearDown() override
    {
        player.reset();
        CollectorTest::TearDown();
    }

    // A started root movie without data whose frame period is periodMs.
    ScriptPlayer* rootWithPeriod(double periodMs)
    {
        auto* movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        player->setRootMovie(movie);
        movie->m_frameInterval = periodMs;
        movie->m_version = 9;
        player->m_started = true;
        return movie;
    }

    CoreGlobals globals;
    ScopedManualClock clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
};
