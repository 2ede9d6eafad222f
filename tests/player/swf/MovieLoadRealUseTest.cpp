// A movie loaded the way the URL stream loads one: an ActionScript 3
// compressed root movie of three frames (a shape, a sprite, placements,
// labels, scenes, script blocks and symbol bindings) announced with its
// total, pushed in random blocks, ended and completed, with the real
// security-context table. Frame 0 shows before the last block, the
// notifications come in the load's order, and every script block reaches
// the VM once, intact, with its frame. The same movie loaded through a
// Loader tells the Loader its total, each block and the completion.
#include "player/classic/model/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/CharacterDictionary.h"
#include "tests/player/swf/SwfTest.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfTags.h"
#include "tests/support/swfplayer/FakeTransport.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace swftest;
using Bytes = std::vector<uint8_t>;

Bytes readGenerated(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

constexpr char kUrl[] = "http://host.example/game.swf";

// The movie and what its frames hand to the VM.
struct GameMovie {
    Bytes file;
    Bytes stub;
    Bytes lazyBlock;
    Bytes secondFrameBlock;
    int32_t frames = 0;
};

GameMovie gameMovie() {
    GameMovie game;
    game.stub = readGenerated(ZINTH_SWF_TIMELINE_STUB);
    game.lazyBlock = readGenerated(ZINTH_SWF_TIMELINE_ABC);
    game.secondFrameBlock = game.lazyBlock;
    game.secondFrameBlock.push_back(0x00);  // a different length: told apart

    DefineShape shape;
    shape.id = 1;
    shape.bounds = {0, 400, 0, 400, {}};
    DefineSprite sprite;
    sprite.id = 2;
    sprite.tags = {placeObject(1, 1), showFrame(), showFrame()};
    PlaceObject2 placeShape;
    placeShape.depth = 1;
    placeShape.characterId = 1;
    PlaceObject3 placeHero;
    placeHero.depth = 2;
    placeHero.characterId = 2;
    placeHero.name = "hero";
    placeHero.visible = 1;
    PlaceObject2 moveShape;
    moveShape.depth = 1;
    moveShape.move = true;
    moveShape.matrix = Matrix{};
    moveShape.matrix->translateX = 60;
    const Scene scenes[] = {{0, "Scene 1"}};
    const FrameLabel labels[] = {{0, "intro"}, {2, "outro"}};
    const AssetEntry symbols[] = {{0, "game.MainTimeline"}, {2, "game.Hero"}};

    // Text that compresses poorly, so that the body spans many blocks.
    std::mt19937 random(46);
    std::string noise(6000, ' ');
    for (char& c : noise) {
        c = static_cast<char>('!' + random() % 90);
    }

    SwfMovieBuilder movie;
    movie.version(10);
    movie.add(fileAttributes(kAttrActionScript3))
        .add(setBackgroundColor({0x10, 0x20, 0x30}))
        .add(defineSceneAndFrameLabelData(scenes, labels))
        .add(defineShape(shape))
        .add(defineSprite(sprite))
        .add(doAbc(game.stub))
        .add(doAbc2(kDoAbcLazyInitialize, "timeline", game.lazyBlock))
        .add(symbolClass(symbols))
        .add(frameLabel("intro"))
        .add(placeObject2(placeShape))
        .add(placeObject3(placeHero))
        .add(showFrame());
    movie.add(metadata(noise))
        .add(placeObject2(moveShape))
        .add(doAbc2(0, "second", game.secondFrameBlock))
        .add(showFrame());
    movie.add(frameLabel("outro")).add(removeObject2(2)).add(showFrame()).add(end());
    game.frames = movie.countedFrames();
    game.file = movie.bytes(Compression::Zlib);
    return game;
}

class MovieLoadRealUseTest : public SwfTest {
protected:
    void SetUp() override {
        SwfTest::SetUp();
        security = std::make_unique<FakeSecurityPlayer>(gc);
        player->contexts = &security->securityContextTable();
        player->vmCore = true;
        player->stageLoaderInfo = true;
        view = player->newView();
        view->root = player->newNode();
        player->name(view->opaque(), "view");
    }
    void TearDown() override {
        player->setRootMovie(nullptr);
        destroyAll();
        player->contexts = nullptr;
        security.reset();
        SwfTest::TearDown();
    }
    // The calls in [from, to) in the order made, of the kinds the load
    // notifies.
    std::vector<std::string> notifications(size_t from, size_t to) const {
        static const char* const kinds[] = {"abc ",         "symbol ",      "finish symbols", "root started",
                                            "frame clock",  "layout",       "execute queued", "application content",
                                            "classic event", "root result", "loaderinfo",     "[all-complete]"};
        std::vector<std::string> out;
        for (size_t i = from; i < std::min(to, player->calls.size()); ++i) {
            const std::string& line = player->calls[i];
            for (const char* kind : kinds) {
                if (line.rfind(kind, 0) == 0) {
                    out.push_back(line);
                    break;
                }
            }
        }
        return out;
    }

    std::unique_ptr<FakeSecurityPlayer> security;
    FakeView* view = nullptr;
};

TEST_F(MovieLoadRealUseTest, CompressedScriptMovieThroughTheTransport) {
    const GameMovie game = gameMovie();
    ASSERT_EQ(game.frames, 3);
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        player->calls.clear();
        player->abcBlocks.clear();
        player->started = false;
        ScriptPlayer* m = movie("game");
        m->m_url.set(kUrl, nullptr, false);
        player->setRootMovie(m);
        ScriptThread::attachToPlayer(m, player.get());
        ScriptThread::setDisplayList(m, view->opaque(), false);
        FakeNode* rootNode = player->newNode(view->root);
        player->name(rootNode, "stage root");
        m->setRootNode(rootNode->opaque());

        FakeTransport transport(m);
        transport.announceTotal(static_cast<int32_t>(game.file.size()));
        EXPECT_EQ(m->m_bytesTotal, static_cast<int32_t>(game.file.size()));
        const auto blocks = FakeTransport::randomBlocks(game.file, seed, 1, 300);
        ASSERT_GT(blocks.size(), 10u);
        size_t startedAt = blocks.size();
        int32_t framesAtStart = -2;
        size_t progressEvents = 0;
        transport.push(blocks, [&](size_t i) {
            if (player->started && startedAt == blocks.size()) {
                startedAt = i;
                framesAtStart = m->m_framesLoaded;
            }
            progressEvents = player->callsStartingWith("loaderinfo progress").size();
            EXPECT_EQ(progressEvents, i + 1) << "one progress event per block";
        });
        EXPECT_LT(startedAt, blocks.size() - 1) << "frame 0 shows before the last block";
        EXPECT_GE(framesAtStart, 0);
        EXPECT_LT(framesAtStart, game.frames - 1) << "the last frames had not arrived";

        // The real table gave the movie the ActionScript 3 context of its URL.
        ASSERT_EQ(m->m_isAS3, 1);
        SecurityContext* context = m->m_scriptObject ? m->m_scriptObject->securityContext() : nullptr;
        ASSERT_NE(context, nullptr);
        EXPECT_STREQ(context->urlText(), kUrl);
        EXPECT_TRUE(context->isAS3());

        const size_t beforeEnd = player->calls.size();
        transport.finish(true, 10);
        EXPECT_EQ(m->m_loadComplete, 1);
        EXPECT_EQ(m->m_framesLoaded, 16000) << "complete";
        EXPECT_EQ(m->m_frameCount, game.frames);

        // While loading: the first counted frame's data event; frame 0's
        // blocks in stream order, then its bindings, all before the movie
        // starts; the start; the load event with a later block. (The layout
        // is also refreshed while frame 0 is awaited, and every block has
        // its progress event, counted above.)
        const std::vector<std::string> loadingExpected = {
            "classic event 256 0",
            "abc 24 game run",
            "abc " + std::to_string(game.lazyBlock.size()) + " game lazy",
            "symbol game.MainTimeline main game",
            "symbol game.Hero " + player->nameOf(CharacterDictionary::find(m, 2)) + " game",
            "finish symbols game",
            "root started",
            "frame clock 42",
            "layout view",
            "execute queued",
            "application content stage root",
            "classic event 1 0",
        };
        std::vector<std::string> seen;
        bool started = false;
        for (const std::string& line : notifications(0, beforeEnd)) {
            started = started || line == "root started";
            if (line.rfind("loaderinfo progress", 0) == 0 || (!started && line == "layout view")) {
                continue;
            }
            seen.push_back(line);
        }
        EXPECT_EQ(seen, loadingExpected);
        const std::vector<std::string> atEnd = notifications(beforeEnd, player->calls.size());
        // At the end: the data and load events were sent already; the
        // root's result, then LoaderInfo's "complete", then all-complete.
        const std::vector<std::string> endExpected = {
            std::string("root result ") + kUrl + " ok",
            "loaderinfo complete stage root",
            "[all-complete]",
        };
        EXPECT_EQ(atEnd, endExpected);

        // Frame 0 showed its shape and its sprite; frames 1 and 2 play.
        FakeNode* shown = FakeNode::of(m->m_rootNode);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(TestSwfPlayer::childAt(shown, 1), nullptr);
        ASSERT_NE(TestSwfPlayer::childAt(shown, 2), nullptr);
        EXPECT_EQ(view->background.all, 0xFF102030u);
        m->advanceFrame(1, false);
        EXPECT_EQ(m->m_currentFrame, 1);
        EXPECT_EQ(TestSwfPlayer::childAt(shown, 1)->matrix.tx, 60);
        m->advanceFrame(1, false);
        EXPECT_EQ(m->m_currentFrame, 2);
        EXPECT_EQ(TestSwfPlayer::childAt(shown, 2), nullptr) << "removed in frame 2";
        EXPECT_EQ(m->findFrameLabel("OUTRO", 0, false), 2);
        // The scene data was read with frame 0, against the counted frames.
        ASSERT_NE(m->m_sceneData, nullptr);
        ASSERT_EQ(m->m_sceneData->scenes.size(), 1u);
        EXPECT_EQ(m->m_sceneData->scenes[0].name, "Scene 1");
        EXPECT_EQ(m->m_sceneData->scenes[0].frameCount, game.frames);
        EXPECT_EQ(m->m_sceneData->labels.size(), 2u);
        // Looping back replays frame 0, which hands nothing over again.
        m->advanceFrame(1, false);
        EXPECT_EQ(m->m_currentFrame, 0);

        // Each block reached the VM once, whole, with its frame's flags.
        ASSERT_EQ(player->abcBlocks.size(), 3u);
        EXPECT_EQ(player->abcBlocks[0].bytes, game.stub);
        EXPECT_TRUE(player->abcBlocks[0].execute);
        EXPECT_EQ(player->abcBlocks[1].bytes, game.lazyBlock);
        EXPECT_FALSE(player->abcBlocks[1].execute);
        EXPECT_EQ(player->abcBlocks[2].bytes, game.secondFrameBlock);
        EXPECT_TRUE(player->abcBlocks[2].execute);
        EXPECT_EQ(player->callsStartingWith("symbol ").size(), 2u);
        EXPECT_FALSE(player->quitRequested());

        m->setRootNode(nullptr);
        player->setRootMovie(nullptr);
        destroy(m);
    }
}

TEST_F(MovieLoadRealUseTest, LoadedThroughALoader) {
    const GameMovie game = gameMovie();
    SecurityContextTable& table = security->securityContextTable();
    player->loaderContextValue = table.contextForUrl("http://other.example/shell.swf", 10);
    auto* loader = reinterpret_cast<tolvane::LoaderObject*>(0x10AD);
    player->name(loader, "L");
    ScriptPlayer* m = movie("game");
    m->m_url.set(kUrl, nullptr, false);
    m->m_loader = loader;
    ScriptThread::attachToPlayer(m, player.get());
    ScriptThread::setDisplayList(m, view->opaque(), false);
    FakeNode* contentNode = player->newNode(view->root);
    m->setRootNode(contentNode->opaque());

    FakeTransport transport(m);
    transport.announceTotal(static_cast<int32_t>(game.file.size()));
    const auto blocks = FakeTransport::randomBlocks(game.file, 46, 1, 300);
    transport.push(blocks);
    transport.finish(true, 10);
    ASSERT_EQ(m->m_isAS3, 1) << "a movie with a Loader may run ActionScript 3";
    SecurityContext* context = m->m_scriptObject ? m->m_scriptObject->securityContext() : nullptr;
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->urlText(), kUrl);

    // The Loader learns the total, every block's length, its content once,
    // and the completion last.
    std::vector<std::string> expected = {"loader total L " + std::to_string(game.file.size())};
    std::vector<std::string> seen;
    for (const std::string& line : player->calls) {
        if (line.rfind("loader ", 0) == 0 && line.rfind("loader content", 0) != 0) {
            seen.push_back(line);
        }
    }
    for (const auto& block : blocks) {
        expected.push_back("loader progress L " + std::to_string(block.size()));
    }
    expected.push_back("loader complete L");
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(player->callsStartingWith("loader content L game").size(), 1u);
    EXPECT_EQ(player->callsStartingWith("root started").size(), 0u) << "only the root movie starts the player";

    // Played by the player's frame loop, its blocks reach the VM once each.
    for (int step = 0; step < 2 * game.frames; ++step) {
        m->advanceFrame(1, false);
    }
    ASSERT_EQ(player->abcBlocks.size(), 3u);
    EXPECT_EQ(player->abcBlocks[0].bytes, game.stub);
    EXPECT_EQ(player->abcBlocks[1].bytes, game.lazyBlock);
    EXPECT_EQ(player->abcBlocks[2].bytes, game.secondFrameBlock);
    m->setRootNode(nullptr);
    player->loaderContextValue = nullptr;
}

}  // namespace
