// A classic movie that loads a second movie into level 1 over a loopback
// HTTP server, played headless through CorePlayer::tick: the level's movie
// makes its root node at depth 1 of the main display list on its first
// frame and plays its frames there beside the root movie; unloading the
// level stops it for good. A movie loaded as an import source stays a
// definitions-only level: it reads its symbols and shows nothing.
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerUrlQueue.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/coreplayer/LoopbackStreamTransport.h"
#include "tests/support/net/LoopbackHttpServer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace level_load_movie_test {

using coreplayer::URLRequest;

constexpr uint16_t kSquare = 1;
constexpr uint16_t kBar = 2;

// Three frames: a square at depth 1 from the first, a bar at depth 2 on the
// second only (the third removes it).
std::vector<uint8_t> levelMovie()
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.add(swftest::squareShape(kSquare, 10, swftest::FillStyle::solid({20, 200, 20, 255})));
    b.add(swftest::squareShape(kBar, 4, swftest::FillStyle::solid({20, 20, 200, 255})));
    swftest::PlaceObject2 square;
    square.depth = 1;
    square.characterId = kSquare;
    b.add(swftest::placeObject2(square)).add(swftest::showFrame());
    swftest::PlaceObject2 bar;
    bar.depth = 2;
    bar.characterId = kBar;
    b.add(swftest::placeObject2(bar)).add(swftest::showFrame());
    b.add(swftest::removeObject2(2)).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// "frame:depth,depth" of the movie's current frame and the children its
// root node shows.
std::string shown(ScriptPlayer* movie)
{
    std::string text = std::to_string(movie->m_currentFrame) + ":";
    SObject* node = movie->rootNode();
    for (SObject* c = node ? node->firstChild.value() : nullptr; c; c = c->nextSibling)
        text += (text.back() == ':' ? "" : ",") + std::to_string(c->depth);
    return text;
}

class LevelLoadMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(server.isListening());
        const std::vector<uint8_t> bytes = levelMovie();
        server.serve("/level.swf", "application/x-fandruvel-zinth", std::string(bytes.begin(), bytes.end()));
        own = player->securityContextTable().contextForUrl(server.url("/root.swf").c_str(), 8);
        ASSERT_NE(own, nullptr);
        player->setActiveSecurityContext(own);
        player->setStreamTransport(&transport);
        // The ticks run the request pump, as a real player's do.
        player->pumpLoadResults = true;
        root = coreplayer_test::loadRootMovie(player.get(), coreplayer_test::movieWithNamedClip("board"),
                                              server.url("/root.swf").c_str());
        ASSERT_NE(root, nullptr);
        coreplayer_test::tickOneFrame(player.get(), clock);
        ASSERT_NE(root->rootNode(), nullptr);
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }

    // loadMovieNum(url, level) as the classic action queues it: a request
    // whose target names the level, run by the request pump.
    void loadMovieNum(const std::string& url, const char* target)
    {
        auto* request = new URLRequest(player.get());
        request->setUrl(url.c_str());
        request->setTarget(target);
        request->securityContext = own;
        ASSERT_TRUE(player->addURLRequest(request));
        player->CorePlayer::processLoadResults(false);
    }
    // The main display list's top node at the depth, or null.
    SObject* topNodeAt(int32_t depth)
    {
        for (SObject* c = player->mainDisplayList()->getRootNode()->firstChild.value(); c; c = c->nextSibling)
            if (c->depth == depth)
                return c;
        return nullptr;
    }

    LoopbackHttpServer server;
    LoopbackStreamTransport transport;
    SecurityContext* own = nullptr;
    ScriptPlayer* root = nullptr;
};

TEST_F(LevelLoadMovieTest, AMovieLoadedIntoLevelOneMakesItsRootNodeAndPlaysBesideTheRoot)
{
    loadMovieNum(server.url("/level.swf"), "_level1");
    ScriptPlayer* level = nullptr;
    for (int tick = 0; tick < 8 && !(level && level->rootNode()); ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        level = player->findMovieByLevel(1);
    }
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->rootNode(), nullptr) << "the level made its root node";
    EXPECT_EQ(level->m_frameCount, 3);
    EXPECT_EQ(level->rootNode(), topNodeAt(1)) << "at the level's depth on the main display list";
    EXPECT_EQ(root->rootNode(), topNodeAt(0));
    EXPECT_EQ(level->rootNode()->thread.value(), static_cast<ScriptThread*>(level));

    // The level plays its frames from its first, looping back, tick by
    // tick.
    std::string frames = shown(level);
    for (int tick = 0; tick < 3; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        frames += " " + shown(level);
    }
    EXPECT_EQ(frames, "0:1 1:1,2 2:1 0:1");
    SObject* square = level->rootNode()->firstChild.value();
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->character, CharacterDictionary::find(level, kSquare));

    // Unloading the level (loadMovieNum with no URL) takes its node and
    // stops it: later frames make no root node again.
    loadMovieNum("", "_level1");
    EXPECT_EQ(player->findMovieByLevel(1), nullptr);
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(topNodeAt(1), nullptr);
    EXPECT_EQ(root->rootNode(), topNodeAt(0));
    EXPECT_EQ(transport.started.size(), 1u);
}

// An import source loaded into a new level reads its symbols but neither
// plays nor shows: its main timeline stays before its first frame and no
// node stands at its level.
TEST_F(LevelLoadMovieTest, AnImportSourceLevelReadsItsSymbolsAndShowsNothing)
{
    const int32_t level = player->loadImportSource(server.url("/level.swf").c_str(), nullptr);
    ASSERT_GE(level, 1);
    ScriptPlayer* source = player->findMovieByLevel(level);
    ASSERT_NE(source, nullptr);
    for (int tick = 0; tick < 6 && !source->m_loadComplete; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_TRUE(source->m_loadComplete);
    for (int tick = 0; tick < 3; ++tick)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_NE(CharacterDictionary::find(source, kSquare), nullptr);
    EXPECT_NE(CharacterDictionary::find(source, kBar), nullptr);
    EXPECT_EQ(source->rootNode(), nullptr);
    EXPECT_EQ(source->m_currentFrame, -1);
    EXPECT_EQ(topNodeAt(level), nullptr);
}

}  // namespace level_load_movie_test

namespace level_load_movie_test {

// The root content opened by URL (the way a shell starts a movie from an
// address) is a level-0 movie that plays: its root node appears at depth 0
// once its first frame is in, and its frames follow tick by tick.
class ContentUrlMovieTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ASSERT_TRUE(server.isListening());
        const std::vector<uint8_t> bytes = levelMovie();
        server.serve("/content.swf", "application/x-fandruvel-zinth", std::string(bytes.begin(), bytes.end()));
        player->setStreamTransport(&transport);
        player->pumpLoadResults = true;
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        CoreTest::TearDown();
    }

    LoopbackHttpServer server;
    LoopbackStreamTransport transport;
};

TEST_F(ContentUrlMovieTest, TheContentOpenedByUrlPlaysAsTheRootMovie)
{
    ASSERT_TRUE(player->openContentURL(server.url("/content.swf").c_str(), CorePlayer::kContentURLCodePage, nullptr));
    ScriptPlayer* root = nullptr;
    // Until the root movie has started the ticks run no frame work: the
    // platform delivers the transfer's data as it comes (the request pump
    // here), and the first frame starts the player.
    for (int round = 0; round < 8; ++round) {
        player->CorePlayer::processLoadResults(false);
        root = player->rootMovie();
        if (root && root->rootNode())
            break;
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    EXPECT_TRUE(player->rootMovieStarted());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->rootNode(), nullptr) << "the content made its root node";
    EXPECT_EQ(root, player->findMovieByLevel(0));
    SObject* top = player->mainDisplayList()->getRootNode()->firstChild.value();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top, root->rootNode());
    EXPECT_EQ(top->depth, 0);

    std::string frames = shown(root);
    for (int tick = 0; tick < 3; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        frames += " " + shown(root);
    }
    EXPECT_EQ(frames, "0:1 1:1,2 2:1 0:1");
    EXPECT_EQ(transport.started.size(), 1u);
}

}  // namespace level_load_movie_test
