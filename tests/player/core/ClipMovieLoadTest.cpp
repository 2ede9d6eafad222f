// Movies loaded into named clips through the classic URL request queue: the
// clip keeps its name, depth, placement and path while its content becomes
// the loaded movie, which plays from its first frame; a failed load leaves
// the clip as it was; a second load replaces the first; unloading a
// clip empties it; loads into levels and the unloading of every movie; and
// a load's never-navigate bit no longer makes a policy-file receiver.
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/security/SecurityContextTable.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace clip_movie_load_test {

using coreplayer::PlayerURLStream;
using coreplayer::URLRequest;

constexpr int32_t kClipX = 1200;
constexpr int32_t kClipY = 600;
constexpr int16_t kClipRedMult = 128;

// A movie of the given version and frame count whose first frame places a
// square of side pixels (character 1) at depth 1.
std::vector<uint8_t> squareMovie(int frames, int32_t side)
{
    swftest::SwfMovieBuilder b;
    b.version(8).frameRate(0x1800);
    b.add(swftest::squareShape(1, side, swftest::FillStyle::solid({200, 20, 20, 255})));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = 1;
    b.add(swftest::placeObject2(place));
    for (int i = 0; i < frames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The root movie: an empty sprite placed at depth 3 as "board", moved and
// tinted, over two frames.
std::vector<uint8_t> rootMovie()
{
    swftest::PlaceObject2 place;
    place.depth = 3;
    place.name = "board";
    place.matrix = swftest::Matrix::translation(kClipX, kClipY);
    swftest::ColorTransform tint;
    tint.redMult = kClipRedMult;
    place.colorTransform = tint;
    return coreplayer_test::movieWithPlacedClip(place);
}

// Answers each transfer with the bytes set for its URL; a URL with no bytes
// fails as a missing file would. Transfers stay open while held.
class MovieTransport : public coreplayer::PlayerStreamTransport {
public:
    bool start(PlayerURLStream& stream) override
    {
        started.push_back(stream.urlText());
        return true;
    }
    bool poll(PlayerURLStream& stream) override
    {
        if (hold)
            return false;
        auto found = files.find(stream.urlText());
        stream.success = found != files.end();
        stream.m_httpStatus = stream.success ? 200 : 404;
        if (stream.success)
            stream.received = found->second;
        return true;
    }
    void cancel(PlayerURLStream&) override {}

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> started;
    bool hold = false;
};

class ClipMovieLoadTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        own = player->securityContextTable().contextForUrl("http://127.0.0.1/root.swf", 8);
        ASSERT_NE(own, nullptr);
        player->setActiveSecurityContext(own);
        player->setStreamTransport(&transport);
        root = coreplayer_test::loadRootMovie(player.get(), rootMovie());
        ASSERT_NE(root, nullptr);
        coreplayer_test::tickOneFrame(player.get(), clock);
        if (ScriptObject* object = player->ensureTimelineScriptObject(root))
            object->setSecurityContext(own);
        ASSERT_NE(board(), nullptr);
        nameBoard();
    }
    void TearDown() override
    {
        player->setStreamTransport(nullptr);
        player->setActiveSecurityContext(nullptr);
        CoreTest::TearDown();
    }

    // The node at depth 3 of the root movie.
    SObject* board()
    {
        SObject* top = root->rootNode();
        for (SObject* c = top ? top->firstChild.value() : nullptr; c; c = c->nextSibling.value()) {
            if (c->depth == 3)
                return c;
        }
        return nullptr;
    }
    int nodesAtBoardDepth()
    {
        int count = 0;
        for (SObject* c = root->rootNode()->firstChild.value(); c; c = c->nextSibling.value())
            count += c->depth == 3 ? 1 : 0;
        return count;
    }
    // The movie shown by the board's node, when one stands there.
    ScriptPlayer* boardMovie()
    {
        SObject* node = board();
        ScriptThread* t = node ? node->thread.value() : nullptr;
        return t && static_cast<ScriptThread*>(t->m_movie.value()) == t ? static_cast<ScriptPlayer*>(t) : nullptr;
    }
    std::string nameOf(SObject* node)
    {
        char* text = node->name.atom().toNewCString();
        std::string s = text ? text : "";
        Krgc::systemFreeIfSet(text);
        return s;
    }
    std::string pathOf(ScriptThread* t)
    {
        char* path = player->buildTargetPath(t, '.');
        std::string text = path ? path : "";
        Krgc::systemFreeIfSet(path);
        return text;
    }
    // loadMovie(url, target) as the classic action queues it, run by the
    // next pump: a clip goes as its object, a level and a variable load's
    // target by name.
    void loadMovie(const std::string& url, const char* target, uint32_t flags = 0)
    {
        auto* r = new URLRequest(player.get());
        r->setUrl(url.c_str());
        r->flags = flags;
        r->securityContext = own;
        const bool byName = (flags & URLRequest::kTargetIsVariable) || player->parseLevelTarget(target, false) >= 0;
        if (byName) {
            r->setTarget(target);
        } else {
            nameBoard();
            ScriptThread* clip = player->findTimelineByPath(root, target, nullptr);
            ASSERT_NE(clip, nullptr) << target;
            ScriptObject* object = player->ensureTimelineScriptObject(clip);
            ASSERT_NE(object, nullptr);
            object->setSecurityContext(own);
            r->targetObject = object;
        }
        ASSERT_TRUE(player->addURLRequest(r));
        player->CorePlayer::processLoadResults(false);
    }
    // Paths name a clip through its script object.
    void nameBoard()
    {
        SObject* node = board();
        ScriptThread* clip = node ? node->thread.value() : nullptr;
        if (ScriptObject* object = clip ? player->ensureTimelineScriptObject(clip) : nullptr)
            object->setSecurityContext(own);
    }
    // The same load handed to loadIntoTarget with the target as a path.
    void loadMovieByPath(const std::string& url, const char* path)
    {
        nameBoard();
        RCScriptAtom target;
        target.setCString(player.get(), path, 8);
        player->loadIntoTarget(url.c_str(), target.atom(), nullptr, own);
        player->CorePlayer::processLoadResults(false);
    }
    // The clip's placement as it was first placed.
    void expectBoardPlacement()
    {
        SObject* node = board();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(nameOf(node), "board");
        EXPECT_EQ(node->matrix.tx, kClipX);
        EXPECT_EQ(node->matrix.ty, kClipY);
        EXPECT_EQ(node->ext().colorTransform.rMul, kClipRedMult);
        EXPECT_EQ(nodesAtBoardDepth(), 1);
        nameBoard();
        EXPECT_EQ(player->findTimelineByPath(root, "_root.board", nullptr), node->thread.value());
    }
    // The shape the board's movie shows at depth 1, or null.
    SObject* shownSquare()
    {
        SObject* node = board();
        SObject* child = node ? node->firstChild.value() : nullptr;
        return child && child->character && child->character->m_type == SCharacter::kShape ? child : nullptr;
    }

    SecurityContext* own = nullptr;
    MovieTransport transport;
    ScriptPlayer* root = nullptr;
};

// loadMovie into a named clip: the clip's place shows the loaded movie from
// its first frame under the clip's name, depth, matrix and colour
// transform; its path and the root's paths resolve as before; the movie's
// URL and frame count are its own.
TEST_F(ClipMovieLoadTest, AMovieLoadedIntoANamedClipPlaysInItsPlace)
{
    const std::string url = "http://127.0.0.1/m.swf";
    transport.files[url] = squareMovie(3, 20);
    const struct Row {
        const char* target;
        bool byPath;
    } rows[] = {{"board", false}, {"_level0.board", false}, {"/board", true}, {"_root.board", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        const size_t transfers = transport.started.size();
        if (row.byPath)
            loadMovieByPath(url, row.target);
        else
            loadMovie(url, row.target);
        ASSERT_EQ(transport.started.size(), transfers + 1);
        EXPECT_EQ(transport.started.back(), url);
        ScriptPlayer* loaded = boardMovie();
        ASSERT_NE(loaded, nullptr);
        EXPECT_NE(loaded, root);
        EXPECT_EQ(std::string(loaded->m_url.url()), url);
        EXPECT_EQ(loaded->m_frameCount, 3);
        expectBoardPlacement();
        EXPECT_EQ(pathOf(loaded), "_level0.board");
        EXPECT_EQ(player->findTimelineByPath(loaded, "_root", nullptr), root);
        EXPECT_EQ(player->findMovieByLevel(1), nullptr) << "no level was made for the clip";

        coreplayer_test::tickOneFrame(player.get(), clock);
        SObject* square = shownSquare();
        ASSERT_NE(square, nullptr) << "the loaded movie's first frame ran in the clip";
        EXPECT_EQ(square->character->m_player, loaded);
        EXPECT_EQ(square->character->m_bounds.xmax - square->character->m_bounds.xmin, 20 * 20);
        EXPECT_EQ(loaded->m_currentFrame, 0);
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(loaded->m_currentFrame, 1) << "it plays on";
    }
}

// A load that fails, or whose data is no movie, leaves the clip as it was
// (its own timeline, under its path) and makes no level.
TEST_F(ClipMovieLoadTest, AFailedLoadLeavesTheClipInPlace)
{
    transport.files["http://127.0.0.1/text.swf"] = {'a', '=', '1'};
    transport.files["http://127.0.0.1/short.swf"] = {'F', 'W', 'S', 8};
    for (const char* url : {"http://127.0.0.1/missing.swf", "http://127.0.0.1/text.swf",
                            "http://127.0.0.1/short.swf"}) {
        SCOPED_TRACE(url);
        loadMovie(url, "board");
        coreplayer_test::tickOneFrame(player.get(), clock);
        expectBoardPlacement();
        EXPECT_EQ(boardMovie(), nullptr) << "the clip's own timeline stays";
        EXPECT_EQ(board()->character->m_type, SCharacter::kSprite);
        EXPECT_EQ(board()->firstChild.value(), nullptr);
        EXPECT_EQ(player->findMovieByLevel(1), nullptr);
    }
    // The clip still takes a later movie.
    transport.files["http://127.0.0.1/m.swf"] = squareMovie(2, 10);
    loadMovie("http://127.0.0.1/m.swf", "board");
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_NE(shownSquare(), nullptr);
    EXPECT_EQ(boardMovie()->m_frameCount, 2);
}

// A second load into the clip replaces the first: one after the other, and
// both in flight at once (the first transfer, ending last, delivers to a
// movie that has left the clip and changes nothing).
TEST_F(ClipMovieLoadTest, ASecondLoadIntoTheClipReplacesTheFirst)
{
    transport.files["http://127.0.0.1/a.swf"] = squareMovie(2, 10);
    transport.files["http://127.0.0.1/b.swf"] = squareMovie(5, 30);
    loadMovie("http://127.0.0.1/a.swf", "board");
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_EQ(boardMovie()->m_frameCount, 2);
    loadMovie("http://127.0.0.1/b.swf", "board");
    coreplayer_test::tickOneFrame(player.get(), clock);
    expectBoardPlacement();
    ASSERT_NE(boardMovie(), nullptr);
    EXPECT_EQ(boardMovie()->m_frameCount, 5);
    EXPECT_EQ(std::string(boardMovie()->m_url.url()), "http://127.0.0.1/b.swf");
    ASSERT_NE(shownSquare(), nullptr);
    EXPECT_EQ(shownSquare()->character->m_bounds.xmax - shownSquare()->character->m_bounds.xmin, 30 * 20);

    // Both in flight: the transport holds them until both are open.
    transport.hold = true;
    loadMovie("http://127.0.0.1/a.swf", "board");
    loadMovie("http://127.0.0.1/b.swf", "board");
    ASSERT_NE(player->urlStreamQueue(), nullptr);
    EXPECT_EQ(player->urlStreamQueue()->size(), 2u);
    transport.hold = false;
    player->CorePlayer::processLoadResults(false);
    coreplayer_test::tickOneFrame(player.get(), clock);
    expectBoardPlacement();
    ASSERT_NE(boardMovie(), nullptr);
    EXPECT_EQ(std::string(boardMovie()->m_url.url()), "http://127.0.0.1/b.swf");
    EXPECT_EQ(boardMovie()->m_frameCount, 5);
}

// unloadMovie of a loaded clip (a load of the empty URL) empties it: the
// loaded movie's shape goes, the clip stays under its path.
TEST_F(ClipMovieLoadTest, UnloadingALoadedClipEmptiesIt)
{
    transport.files["http://127.0.0.1/m.swf"] = squareMovie(2, 10);
    loadMovie("http://127.0.0.1/m.swf", "board");
    coreplayer_test::tickOneFrame(player.get(), clock);
    ASSERT_NE(shownSquare(), nullptr);
    ScriptPlayer* loaded = boardMovie();
    const size_t transfers = transport.started.size();
    loadMovie("", "board");
    EXPECT_EQ(transport.started.size(), transfers) << "nothing is fetched for an unload";
    coreplayer_test::tickOneFrame(player.get(), clock);
    expectBoardPlacement();
    EXPECT_EQ(board()->firstChild.value(), nullptr);
    EXPECT_NE(boardMovie(), loaded);
}

// loadMovieNum (a "_level"N target) loads a level of its own on the main
// display list, and a second movie into the level replaces the first;
// unloadAllMovies then takes every level and the root.
TEST_F(ClipMovieLoadTest, LevelLoadsAndUnloadingEveryMovie)
{
    transport.files["http://127.0.0.1/l.swf"] = squareMovie(4, 10);
    loadMovie("http://127.0.0.1/l.swf", "_level2");
    ScriptPlayer* level2 = player->findMovieByLevel(2);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->m_frameCount, 4);
    EXPECT_EQ(std::string(level2->m_url.url()), "http://127.0.0.1/l.swf");
    EXPECT_FALSE(player->m_loadedMovies.contains(level2)) << "a finished level is no longer loading";
    EXPECT_NE(level2->m_view, nullptr) << "shown on the main display list";
    EXPECT_EQ(board()->thread.value()->m_movie.value(), root) << "the clip is untouched";
    // A second movie into the level replaces the first.
    transport.files["http://127.0.0.1/l2.swf"] = squareMovie(6, 10);
    loadMovie("http://127.0.0.1/l2.swf", "_level2");
    ASSERT_NE(player->findMovieByLevel(2), nullptr);
    EXPECT_EQ(player->findMovieByLevel(2)->m_frameCount, 6);
    EXPECT_EQ(std::string(player->findMovieByLevel(2)->m_url.url()), "http://127.0.0.1/l2.swf");

    player->unloadAllMovies();
    EXPECT_EQ(player->rootMovie(), nullptr);
    EXPECT_EQ(player->findMovieByLevel(2), nullptr);
    EXPECT_EQ(player->mainDisplayList()->getRootNode()->firstChild.value(), nullptr);
}

// The never-navigate bit (0x20) of a load is no receiver kind: a variable
// load or a movie load that carries it reaches its target, where it made a
// policy-file receiver before; the policy file's own kind still does.
TEST_F(ClipMovieLoadTest, TheNeverNavigateBitMakesNoPolicyFileReceiver)
{
    transport.files["http://127.0.0.1/vars.txt"] = {'s', 'c', 'o', 'r', 'e', '=', '7'};
    transport.files["http://127.0.0.1/m.swf"] = squareMovie(2, 10);
    loadMovie("http://127.0.0.1/vars.txt", "_level0", URLRequest::kNeverNavigate | URLRequest::kTargetIsVariable);
    RCScriptAtom score;
    score = player->getVariableByCString(root, "score");
    char* text = score.atom().toNewCString();
    EXPECT_STREQ(text, "7");
    Krgc::systemFreeIfSet(text);

    loadMovie("http://127.0.0.1/m.swf", "board", URLRequest::kNeverNavigate);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_NE(shownSquare(), nullptr);

    ScriptPlayer* policy = player->createPolicyFileLoader();
    ScriptPlayer* plain = player->createStreamLoader(0);
    EXPECT_NE(dynamic_cast<PolicyFileLoader*>(policy), nullptr);
    EXPECT_EQ(dynamic_cast<PolicyFileLoader*>(plain), nullptr);
    delete policy;
    delete plain;
}

}  // namespace clip_movie_load_test
