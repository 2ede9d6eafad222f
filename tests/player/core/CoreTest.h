// The base fixture of the core player's tests: a page heap and a collector,
// the core globals, a manual clock one second after the elapsed clock's
// start, and a headless core player (deleted before the collector).
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/classic/HeldAtoms.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/vmcore/CollectorTest.h"
#include "vm/core/ElapsedClock.h"

#include <memory>
#include <vector>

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
        releaseHeld();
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

    // A new classic object held by the test until its end (the outermost
    // context pop reaps objects nothing counts).
    ScriptObject* newHeldObject()
    {
        ScriptObject* object = player->newScriptObject(0);
        holdAtom(ScriptAtom::ofPointer(object, ScriptAtom::kObject));
        return object;
    }

    // A value counted and kept, in a collector root, until releaseHeld (or
    // the test's end).
    ScriptAtom holdAtom(ScriptAtom value)
    {
        m_held.setCollector(gc);
        return m_held.hold(value);
    }
    // The k-th value kept since the last release.
    ScriptAtom heldAtom(size_t k) const { return m_held.at(k); }
    void releaseHeld() { m_held.clear(); }

    CoreGlobals globals;
    ScopedManualClock clock{0};
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> player;

private:
    HeldAtoms m_held;
};
