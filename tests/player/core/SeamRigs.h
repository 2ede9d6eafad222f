// Rigs for the typed seam tests: each holds one implementer of a lower
// layer's seam (the layer's recording stand-in, or a core player) and
// answers the few things a test must set or read outside the seam. A typed
// suite runs every case over both, so the stand-in's answers and the core
// player's stay one contract. A case that needs work a later issue owns is
// skipped for the core player with that owner named.
#pragma once

#include "player/core/globals/CoreGlobals.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace seam_rigs {

// The base of a rig of the core player: the globals and a headless player
// on the test's collector (the player goes first).
class CoreRigBase {
public:
    static constexpr bool kIsCorePlayer = true;
    explicit CoreRigBase(Krgc::GC* gc) : m_gc(gc), player(&globals, gc) {}

    // The content version, through a root movie of that version.
    void setVersion(int version)
    {
        if (!player.rootMovie())
            player.setRootMovie(new (m_gc) ScriptPlayer(&player));
        player.rootMovie()->m_version = static_cast<uint8_t>(version);
    }

private:
    Krgc::GC* m_gc;

public:
    CoreGlobals globals;
    coreplayer_test::HeadlessCorePlayer player;
};

// The fixture of a typed seam suite: a page heap and a collector, then the
// rig made on them (and gone before them).
template <class Rig>
class SeamTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        rig = std::make_unique<Rig>(gc);
    }
    void TearDown() override
    {
        rig.reset();
        CollectorTest::TearDown();
    }
    std::unique_ptr<Rig> rig;
};

// The names the typed suites print for their rigs.
struct RigNames {
    template <class Rig>
    static std::string GetName(int)
    {
        return Rig::kIsCorePlayer ? "CorePlayer" : "StandIn";
    }
};

}  // namespace seam_rigs

// Skips the rest of a case on the core player while the owner named is not
// built; the stand-in still runs it.
#define SKIP_ON_CORE_PLAYER_UNTIL(owner)                                                      \
    do {                                                                                      \
        if (TypeParam::kIsCorePlayer)                                                         \
            GTEST_SKIP() << "the core player answers this line idle until " << (owner);      \
    } while (0)
