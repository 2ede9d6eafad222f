// The base fixture of the core player's tests: a page heap and a collector,
// the core globals, a manual clock one second after the elapsed clock's
// start, and a headless core player (deleted before the collector).
#pragma once

#include "player/core/CoreGlobals.h"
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

    CoreGlobals globals;
    ScopedManualClock clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;
};
