// Real use of the script timeout: a movie made with the test movie builder
// whose library sprite is bound by its SymbolClass tag to a Sprite subclass
// of its DoABC block, whose script initialiser loops for ever, and whose
// ScriptLimits tag sets a 2 s limit. Played headless on the manual clock:
// the watchdog thread stops the loop with one 1502, the class finds its
// sprite, and the player goes on ticking.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coreloop.ids.h"

#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/SymbolClassTable.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/core/script/ScriptTimeoutWatchdog.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/player/core/loopapp/LoopingHook.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/vmcore/CapturedStream.h"
#include "vm/abc/AbcLoader.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace looping_movie_test {

constexpr uint16_t kSpinnerSpriteId = 7;
// The longest real time the test waits for the watchdog thread.
constexpr int kWatchdogWaitMs = 10000;
// A loop that is not stopped within this many passes ends the test.
constexpr int kMostPasses = 10;

std::vector<uint8_t> loopingStub()
{
    return coreplayer_test::fileBytes(ZINTH_CORELOOP_STUB);
}

// Two frames: the first defines the sprite, runs the block and binds the
// sprite to Spinner; the second shows nothing new, so the movie plays on.
std::vector<uint8_t> loopingMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(0x1800);
    b.add(swftest::fileAttributes());
    b.add(swftest::scriptLimits(1000, 2));
    swftest::DefineSprite sprite;
    sprite.id = kSpinnerSpriteId;
    sprite.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(sprite));
    b.add(swftest::doAbc2(0, "coreloop", stub));
    const swftest::AssetEntry bindings[] = {{kSpinnerSpriteId, "Spinner"}};
    b.add(swftest::symbolClass(bindings));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class LoopingMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    LoopingMovieTest() : BlockMovieTest(&tolvane::aot::coreloop::kAbcInfo) {}

    void SetUp() override
    {
        BlockMovieTest::SetUp();
        tolvane::aot::coreloop::loopPasses = 0;
    }
    void TearDown() override
    {
        tolvane::aot::coreloop::loopPassHook = nullptr;
        BlockMovieTest::TearDown();
    }
};

TEST_F(LoopingMovieTest, ALoopingScriptIsStoppedOnceByA1502AfterItsLimitAndThePlayerTicksOn)
{
    const std::vector<uint8_t> stub = loopingStub();
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    ASSERT_TRUE(core->scriptTimer().waitForChecks(1, kWatchdogWaitMs));
    // Each pass of the loop lets one watch period go by and waits for the
    // watchdog thread's check at the new reading; a loop that runs on past
    // the limit ends with a raise of its own (no error id).
    tolvane::aot::coreloop::loopPassHook = [&] {
        if (tolvane::aot::coreloop::loopPasses > kMostPasses)
            core->throwAtom(tolvane::kNullObjectAtom);
        // The check at the present reading first: one noted after the move
        // would count for the new reading.
        const int now = getElapsedMilliseconds();
        ASSERT_TRUE(core->scriptTimer().waitForCheckAt(now, kWatchdogWaitMs));
        clock.advanceMilliseconds(tolvane::ScriptTimerBlock::kWatchPeriodMs);
        ASSERT_TRUE(core->scriptTimer().waitForCheckAt(now + tolvane::ScriptTimerBlock::kWatchPeriodMs,
                                                       kWatchdogWaitMs));
    };

    ScriptPlayer* movie = nullptr;
    const int started = getElapsedMilliseconds();
    movie = coreplayer_test::loadRootMovie(player.get(), loopingMovie(stub));
    ASSERT_NE(movie, nullptr);
    coreplayer_test::tickOneFrame(player.get(), clock);
    const int passes = tolvane::aot::coreloop::loopPasses;
    ASSERT_GT(passes, 0) << "the block's script ran" << trace->text;
    ASSERT_LE(passes, kMostPasses) << trace->text;
    const int stoppedAfter = passes * tolvane::ScriptTimerBlock::kWatchPeriodMs;
    EXPECT_GT(stoppedAfter, 2000);
    EXPECT_LE(stoppedAfter, 2000 + tolvane::ScriptTimerBlock::kWatchPeriodMs);
    EXPECT_GE(elapsedMillisecondsBetween(started, getElapsedMilliseconds()), stoppedAfter);
    EXPECT_EQ(occurrences(trace->text, "Error #1502"), 1u) << trace->text;
    EXPECT_EQ(occurrences(trace->text, "Error #1503"), 0u) << trace->text;
    // The script is over: the timer is idle and no request is pending.
    EXPECT_FALSE(core->scriptTimer().armed());
    EXPECT_EQ(core->interruptReason, 0u);

    // The SymbolClass tag bound the library sprite to the class.
    tolvane::PlayerToplevel* toplevel = player->toplevelForMovie(movie) ? core->toplevelForMovie(movie) : nullptr;
    ASSERT_NE(toplevel, nullptr);
    SCharacter* sprite = CharacterDictionary::find(movie, kSpinnerSpriteId);
    ASSERT_NE(sprite, nullptr);
    tolvane::ClassClosure* spinner = toplevel->classForCharacter(sprite);
    ASSERT_NE(spinner, nullptr) << trace->text;
    tolvane::StringBuffer className(core);
    className.writeString(spinner->ivtable()->traits->name());
    EXPECT_STREQ(className.c_str(), "Spinner");
    tolvane::Traits* traits = spinner->ivtable()->traits;
    EXPECT_EQ(toplevel->findLibrarySymbolForClass(traits, SCharacter::kSprite), sprite);
    auto* table = static_cast<tolvane::SymbolClassTable*>(movie->m_classTable);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->characterForClass(traits, SCharacter::kSprite), sprite);

    // The player goes on: frames advance, the block does not run again and
    // no further timeout is reported however long it plays.
    const int32_t frameBefore = movie->m_currentFrame;
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_NE(movie->m_currentFrame, frameBefore);
    clock.advanceMilliseconds(5000);
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(tolvane::aot::coreloop::loopPasses, passes);
    EXPECT_EQ(occurrences(trace->text, "Error #1502"), 1u) << trace->text;
    EXPECT_EQ(occurrences(trace->text, "Error #1503"), 0u) << trace->text;
}

}  // namespace looping_movie_test
