// Preloaded movies: the loading flag around the phase, the refusal of
// paths outside the local-trusted sandbox, missing files, query parts; and
// the real use of the globals: a configuration file and a preload movie in
// a temporary folder, a player made by the globals, ten ticks of the
// manual clock, and everything destroyed.
#include "player/core/globals/CoreGlobals.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/display/list/DisplayList.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "tests/player/core/CoreTest.h"
#include "tests/player/core/TempFolder.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace preload_test {

using core_test_files::TempFolder;

// Builds an SWF in memory: one shape placed at depth 1 in the first frame and moved 10 twips
// further right in each later one, so frames = 3 gives x offsets of 0, 10 and 20. The frame
// argument is the count the tests later expect in m_frameCount.
std::vector<uint8_t> oneShapeMovie(int frames)
{
    swftest::SwfMovieBuilder b;
    // The rate is 8.8 fixed point, as in the SWF header: 0x1E00 / 256 = 30 frames per second.
    b.version(9).frameRate(0x1E00);
    swftest::DefineShape shape;
    shape.id = 1;
    shape.bounds = {0, 200, 0, 200, {}};
    shape.shape = {0x00, 0x00, 0x00};
    b.add(swftest::defineShape(shape));
    for (int frame = 0; frame < frames; ++frame) {
        swftest::PlaceObject2 p;
        p.depth = 1;
        // Only the first frame names the character. Later frames set the move flag without an id,
        // which changes the object already at depth 1 instead of placing another.
        if (frame == 0)
            p.characterId = 1;
        else
            p.move = true;
        p.matrix = swftest::Matrix::translation(10 * frame, 0);
        b.add(swftest::placeObject2(p)).add(swftest::showFrame());
    }
    b.add(swftest::end());
    return b.bytes();
}

class PreloadTest : public CoreTest {
protected:
    void writeMovie(const std::string& name, int frames)
    {
        std::vector<uint8_t> bytes = oneShapeMovie(frames);
        // The string is built from an iterator range, so zero bytes inside the movie are kept;
        // building it from a C string would cut the file at the first one.
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    std::string fileUrl(const std::string& name) const { return "file://" + folder.file(name); }
    // Replaces the player's list and runs the preload phase with stderr captured. errors is
    // overwritten on each call, so it holds the messages of the latest run only.
    void preload(std::vector<std::string> paths)
    {
        player->m_preloadList = std::move(paths);
        ::testing::internal::CaptureStderr();
        player->preloadSwfs();
        errors = ::testing::internal::GetCapturedStderr();
    }
    TempFolder folder;
    std::string errors;
};

TEST_F(PreloadTest, AnEmptyListKeepsTheLoadingFlagAsItWas)
{
    ScriptPlayer* root = rootWithPeriod(1000.0 / 30);
    // Both starting values are needed: a call that forced the flag to one fixed value would still
    // pass with the other.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before);
        player->m_loadingPreloads = before;
        preload({});
        EXPECT_EQ(player->m_loadingPreloads, before);
        EXPECT_EQ(player->rootMovie(), root);
        EXPECT_TRUE(player->m_preloadedMovies.empty());
        EXPECT_EQ(errors, "");
    }
}

TEST_F(PreloadTest, PathsAreCheckedRefusedOrReadWithoutTheirQuery)
{
    writeMovie("movie.swf", 2);
    ScriptPlayer* root = rootWithPeriod(1000.0 / 30);
    // listMade tells whether the path adds an entry to m_preloadedMovies, loaded whether that
    // entry's movie got its frames. The missing file separates the two: it adds an entry whose
    // movie has 0 frames and no security context.
    struct Case {
        std::string url;
        std::string message;
        bool listMade;
        bool loaded;
    };
    const Case cases[] = {
            {"http://remote.example/movie.swf", "PreloadSwf paths must be local trusted: http://remote.example/movie.swf\n", false,
             false},
            {fileUrl("missing.swf?x=1"), "PreloadSwf paths did not exist: " + folder.file("missing.swf") + "\n", true, false},
            {fileUrl("movie.swf?version=2"), "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The cases share one player, so entries of earlier cases are still there; the size is
        // compared with the count before this call, not with a fixed number.
        const size_t listsBefore = player->m_preloadedMovies.size();
        preload({c.url});
        EXPECT_EQ(errors, c.message);
        EXPECT_EQ(player->m_preloadedMovies.size(), listsBefore + (c.listMade ? 1 : 0));
        EXPECT_EQ(player->rootMovie(), root) << "the root movie comes back";
        EXPECT_FALSE(player->m_loadingPreloads);
        // A refused path adds no entry, so back() below would be undefined on an empty list or
        // give an earlier case's movie.
        if (!c.listMade)
            continue;
        ScriptPlayer* movie = player->m_preloadedMovies.back()->movie;
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->m_loadFlags, ScriptPlayer::kLoadPreload);
        EXPECT_EQ(movie->m_frameCount, c.loaded ? 2 : 0);
        if (c.loaded) {
            EXPECT_EQ(std::string(movie->m_url.url()).find('?'), std::string::npos);
        }
        // A loaded movie's context carries the preload mark; the player's
        // own root movie's does not.
        SecurityContext* context = tolvane::PlayerAvmCore::movieSecurityContext(movie);
        EXPECT_EQ(context != nullptr, c.loaded);
        if (context) {
            EXPECT_TRUE(context->preloadMark());
        }
        // The root movie is checked only if it has a context.
        if (SecurityContext* rootContext = tolvane::PlayerAvmCore::movieSecurityContext(root)) {
            EXPECT_FALSE(rootContext->preloadMark());
        }
    }
    EXPECT_TRUE(player->m_preloadList.empty()) << "the list is taken";
}

// Globals that make headless players.
class HeadlessGlobals : public CoreGlobals {
public:
    // The new player is tied to these globals and is released through destroyPlayer at the end of
    // the test.
    CorePlayer* newPlayer(Krgc::GC* gc) override { return new coreplayer_test::HeadlessCorePlayer(this, gc); }
};

class GlobalsRealUseTest : public tolvane::CollectorTest {};

TEST_F(GlobalsRealUseTest, APlayerOfTheGlobalsPreloadsAMovieAndPlaysTenTicks)
{
    TempFolder folder;
    // The timeout is written as 20 and read back below as 20000, a factor of 1000. The two
    // settings also differ in having spaces around the equals sign.
    folder.write("krs.cfg", "# administrator\nScriptStuckTimeout = 20\nEnableFileLogging=1\n");
    folder.write("oem.cfg", "ScreenDPI=132\n");
    std::vector<uint8_t> preloadBytes = oneShapeMovie(3);
    folder.write("preload/first.swf", std::string(preloadBytes.begin(), preloadBytes.end()));
    // Microseconds times 1000 plus 1,000,000,000 puts the manual clock one second, in nanoseconds,
    // after the start of the process clock. Being declared before the globals, it also outlives
    // them.
    ScopedManualClock clock(ElapsedClock::process().startMicroseconds() * 1000 + 1000 * uint64_t{1000000});

    HeadlessGlobals globals;
    globals.setResourceFolder(folder.path().c_str());
    // The resource folder and this list are set before createPlayer, because the configuration
    // values and the player's own list are checked right after it.
    globals.preloadList().push_back("file://" + folder.file("preload/first.swf"));
    CorePlayer* player = globals.createPlayer(gc);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(globals.config().scriptStuckTimeout, 20000);
    EXPECT_EQ(globals.config().screenDPI, 132u);
    ASSERT_EQ(player->m_preloadList.size(), 1u) << "the player takes the globals' preload list";

    player->preloadSwfs();
    ASSERT_EQ(player->m_preloadedMovies.size(), 1u);
    EXPECT_EQ(player->m_preloadedMovies[0]->movie->m_frameCount, 3);

    std::vector<uint8_t> rootBytes = oneShapeMovie(2);
    ScriptPlayer* root = coreplayer_test::loadRootMovie(player, rootBytes);
    // Ten ticks are more than the two frames of the root movie, so playback runs past its last
    // frame; the root must still be the same movie afterwards.
    for (int tick = 0; tick < 10; ++tick)
        coreplayer_test::tickOneFrame(player, clock);
    EXPECT_EQ(player->rootMovie(), root);
    EXPECT_EQ(root->m_frameCount, 2);
    player->m_statsStart = 1;
    player->writeStatisticsLine();
    // The statistics file is looked for below the temporary folder given to the globals as their
    // resource folder.
    EXPECT_NE(folder.read("Documents/Logs/playerstats.txt").find("ver=9,mode=cpu,"), std::string::npos);

    // This was the only player made, and the globals must no longer count as built once it is
    // gone. The player pointer is not used after this call.
    globals.destroyPlayer(player);
    EXPECT_FALSE(globals.isBuilt());
}

}  // namespace preload_test
