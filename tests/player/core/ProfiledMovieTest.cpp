// A built movie played by a player whose core has debugging support: with
// the player's profiling on, the start of the movie's script is announced
// once by the movie's URL; with it off nothing is recorded although the
// core's profiler exists.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "coreframe.ids.h"

#include "player/core/PlayerProfiler.h"
#include "player/display/list/DisplayList.h"
#include "player/core/Profiler.h"
#include "tests/player/core/frameapp/FrameHook.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace profiled_movie_test {

std::vector<uint8_t> counterMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    b.add(swftest::doAbc2(0, "coreframe", stub));
    const swftest::AssetEntry entries[] = {{0, "Counter"}};
    b.add(swftest::symbolClass(entries));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The records the adapter writes, read back: names defined, name pairs
// (entries and catches), marks (exits) and movie changes.
struct ProfileRecords {
    std::map<uint32_t, std::string> names;
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::pair<std::string, std::string>> catches;
    int exits = 0;
    std::vector<std::string> movies;
    bool wellFormed = true;
};

uint32_t readCodePoint(const std::vector<uint8_t>& b, size_t& at)
{
    const uint8_t lead = b.at(at++);
    int more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t value = more == 0 ? lead : lead & (0x3F >> more);
    while (more-- > 0)
        value = value << 6 | (b.at(at++) & 0x3F);
    return value;
}

ProfileRecords readRecords(const std::vector<uint8_t>& b)
{
    ProfileRecords out;
    size_t at = 0;
    auto readIndex = [&](int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value |= uint32_t{b.at(at++)} << (8 * i);
        return value;
    };
    while (at < b.size()) {
        const uint8_t tag = b[at++];
        if (tag > Profiler::kTagName && tag <= Profiler::kTagName + 4) {
            const uint32_t index = readIndex(tag - Profiler::kTagName);
            std::string name;
            while (b.at(at) != 0)
                name += static_cast<char>(b[at++]);
            ++at;
            out.names[index] = name;
        } else if (tag == Profiler::kTagNamePair || tag == Profiler::kTagNamePairFlush) {
            at += 8;
            const uint32_t first = readCodePoint(b, at);
            const uint32_t second = readCodePoint(b, at);
            auto& list = tag == Profiler::kTagNamePair ? out.entries : out.catches;
            list.emplace_back(out.names[first], out.names[second]);
        } else if (tag == Profiler::kTagMark) {
            at += 8;
            ++out.exits;
        } else if (tag > Profiler::kTagMovieChange && tag <= Profiler::kTagMovieChange + 4) {
            out.movies.push_back(out.names[readIndex(tag - Profiler::kTagMovieChange)]);
        } else {
            out.wellFormed = false;
            break;
        }
    }
    return out;
}

constexpr const char* kMovieUrl = "file:///movies/counter.swf";

class ProfiledMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    ProfiledMovieTest() : BlockMovieTest(&tolvane::aot::coreframe::kAbcInfo) {}
    // The fixture's core again, with debugging support and the player's
    // profiling switched as asked.
    void remakeCore(bool profiling)
    {
        tolvane::aot::coreframe::enterFrameEvents = 0;
        core->setTraceOutput(nullptr);
        player->destroyVmCore();
        player->m_vmCoreDebugSupport = true;
        player->profiler()->mProfilingDataWanted = profiling;
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        core->setTraceOutput(trace);
    }
};

// The counter movie under a URL of its own, played five frames: the bytes
// the profile gained.
std::vector<uint8_t> playCounter(coreplayer_test::HeadlessCorePlayer* player, ScopedManualClock& clock)
{
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_COREFRAME_STUB);
    EXPECT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    const size_t before = player->profiler()->recorder().bytes().size();
    const std::vector<uint8_t> file = counterMovie(stub);
    auto* movie = new (player->m_gc) ScriptPlayer(player);
    ScriptThread::attachToPlayer(movie, player);
    player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);
    movie->m_url.set(kMovieUrl, nullptr, true);
    movie->pushData(file.data(), static_cast<int32_t>(file.size()));
    player->m_newTimelines.add(movie);
    player->m_started = true;
    player->resetFrameClock(false);
    for (int tick = 0; tick < 5; ++tick)
        coreplayer_test::tickOneFrame(player, clock);
    const std::vector<uint8_t>& all = player->profiler()->recorder().bytes();
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

TEST_F(ProfiledMovieTest, WithProfilingOffNothingIsRecorded)
{
    remakeCore(false);
    ASSERT_NE(dynamic_cast<tolvane::PlayerProfiler*>(core->profiler), nullptr) << "the adapter exists";
    EXPECT_TRUE(playCounter(player.get(), clock).empty());
    EXPECT_GT(tolvane::aot::coreframe::enterFrameEvents, 0) << trace->text;
}

TEST_F(ProfiledMovieTest, WithProfilingOnTheMoviesScriptsAreAnnouncedOnce)
{
    remakeCore(true);
    ProfileRecords records = readRecords(playCounter(player.get(), clock));
    ASSERT_TRUE(records.wellFormed);
    EXPECT_GT(tolvane::aot::coreframe::enterFrameEvents, 0) << trace->text;
    EXPECT_EQ(records.movies, (std::vector<std::string>{kMovieUrl})) << "one announcement per movie";
    // The block's bodies are compiled ahead of time and enter no method
    // hooks, so no pair, exit or catch goes with the announcement.
    EXPECT_TRUE(records.entries.empty());
    EXPECT_EQ(records.exits, 0);
    EXPECT_TRUE(records.catches.empty());
}

}  // namespace profiled_movie_test
