// Movies and trees a hostile author makes, in one table: sprites that place
// themselves or each other, chains as deep as a movie can nest sprites or a
// script can nest nodes, a million siblings placed and removed in one frame,
// a deep chain of cached images. Each case runs within a time bound (the CPU
// time of the test's thread, so that a busy machine does not decide it) and
// leaves a tree that plays, draws and hit-tests.
#include "tests/player/display/RenderTest.h"

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SwfPlayer.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <functional>
#include <string>

namespace {

// The bound every case keeps, in CPU seconds of the test's thread. Under
// AddressSanitizer the same work runs 3 to 5 times slower, by how much it
// allocates (measured: 3x for the million siblings and the chain placed by
// script, 4.7x for the chain of distinct sprites, each level of which is a
// timeline, a script object and a queued action; the slowest case took 11 s
// there): the bound grows by kSanitizerSlowdown, the sizes stay the same.
const double kHostileCaseSeconds = 5.0 * testsupport::kSanitizerSlowdown;
// The stage of the cases, the leaves a red square in its corner, and a point
// of the stage beyond the pointer's search distance from the square.
constexpr int32_t kLeafSide = 4;
constexpr int32_t kHostileStage = kLeafSide + DisplayList::kHitSearchDistance + 16;
constexpr int32_t kFarFromTheLeaf = kHostileStage - 2;
// The highest character id a chain uses: ids from 0xFFF0 up are left to the
// player's own pseudo characters, so a movie defines at most this many.
constexpr uint16_t kHighestChainId = 0xFFEF;

swftest::SwfTag placeCharacter(uint16_t depth, uint16_t id)
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    return swftest::placeObject2(p);
}

swftest::SwfTag spriteOf(uint16_t id, std::vector<swftest::SwfTag> tags)
{
    swftest::DefineSprite s;
    s.id = id;
    s.tags = std::move(tags);
    return swftest::defineSprite(s);
}

// A DefineShape3 red square of side kLeafSide pixels at the origin.
swftest::SwfTag redLeafShape(uint16_t id)
{
    swftest::DefineShape shape;
    shape.version = 3;
    shape.id = id;
    shape.bounds = {0, kLeafSide * 20, 0, kLeafSide * 20, {}};
    swftest::ShapeStyles styles;
    styles.fills.push_back(swftest::FillStyle::solid(swftest::Rgba{0xFF, 0, 0, 0xFF}));
    shape.shape = RenderTest::rectangleRecords(0, 0, kLeafSide, kLeafSide, &styles, false, true);
    return swftest::defineShape(shape);
}

// A movie of a version whose definitions come first, then frames frames: the
// first places id at depth 1 of the root.
swftest::SwfMovieBuilder movieOf(uint8_t version, const std::vector<swftest::SwfTag>& definitions, uint16_t placed,
                                 int frames)
{
    swftest::SwfMovieBuilder b;
    b.version(version);
    b.frameRect({0, kHostileStage * 20, 0, kHostileStage * 20, {}});
    for (const swftest::SwfTag& tag : definitions)
        b.add(tag);
    b.add(placeCharacter(1, placed));
    for (int i = 0; i < frames; ++i)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b;
}

// The sprites on the first-child line below node, and the node at its end.
int32_t spriteChain(SObject* node, SObject** end = nullptr)
{
    int32_t levels = 0;
    SObject* n = node->firstChild;
    SObject* last = node;
    while (n && n->kind == SCharacter::kSprite) {
        ++levels;
        last = n;
        n = n->firstChild;
    }
    if (end)
        *end = n ? n : last;
    return levels;
}

class HostileMovieTest : public RenderTest {
public:
    // The table's cases drive the fixture from outside it.
    using DisplayTest::character;
    using DisplayTest::list;
    using DisplayTest::place;
    using DisplayTest::player;

    // The player's tick for every timeline under root: each one whose node
    // it is advances a frame.
    void tick(SObject* root)
    {
        std::vector<SObject*> pending{root};
        std::vector<ScriptThread*> timelines;
        while (!pending.empty()) {
            SObject* n = pending.back();
            pending.pop_back();
            ScriptThread* own = n->thread.value();
            if (own && own->rootNode() == n)
                timelines.push_back(own);
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                pending.push_back(c);
        }
        for (ScriptThread* timeline : timelines)
            timeline->advanceFrame(1, false);
    }
    // A built movie as the player's root movie on the stage, at its first
    // frame.
    ScriptPlayer* start(const swftest::SwfMovieBuilder& builder)
    {
        ScriptPlayer* m = installRootMovie(builder);
        attach(kHostileStage, kHostileStage);
        EXPECT_EQ(m->seekFrame(0, false), 0);
        return m;
    }
    // Plays the movie's frames after the first: the tree below its root
    // answers check after every tick.
    void play(ScriptPlayer* m, int frames, const std::function<void(SObject*)>& check)
    {
        check(m->rootNode());
        for (int frame = 1; frame < frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame + 1));
            tick(m->rootNode());
            EXPECT_EQ(m->m_currentFrame, frame);
            check(m->rootNode());
        }
        EXPECT_EQ(player->firstFrames().size(), 0u) << "no first frame is left waiting";
        EXPECT_FALSE(player->quitRequested());
    }
    // The screen shows the red leaf, and the pointer finds it there and
    // nothing outside it.
    void expectLeafShownAndHit(SObject* leaf)
    {
        list->updateScreen();
        EXPECT_EQ(target()->pixel32(1, 1), kRed) << "the leaf is drawn";
        EXPECT_EQ(target()->pixel32(kLeafSide + 2, kLeafSide + 2), kWhite) << "and nothing beside it";
        EXPECT_EQ(list->hitTest(SPOINT{1, 1}, 0), leaf);
        EXPECT_EQ(list->hitTestShape(SPOINT{1, 1}), leaf);
        list->setNeedsRedraw();
        EXPECT_EQ(list->hitTest(SPOINT{kFarFromTheLeaf, kFarFromTheLeaf}, 0), nullptr);
        EXPECT_EQ(list->hitTestShape(SPOINT{kFarFromTheLeaf, kFarFromTheLeaf}), nullptr);
    }
    // A chain of depth sprite nodes placed one inside the other under
    // parent (as script places them), the red leaf in the deepest.
    SObject* placedChain(SObject* parent, int32_t depth, SObject** leaf)
    {
        SCharacter* sprite = character(parent, SCharacter::kSprite, 2);
        SObject* n = parent;
        for (int32_t i = 0; i < depth && n; ++i)
            n = place(n, sprite, 1);
        if (n)
            *leaf = rectangle(n, 1, 0, 0, kLeafSide, kLeafSide, kRed);
        return n;
    }
};

struct HostileCase {
    const char* name;
    std::function<void(HostileMovieTest&)> run;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileMovieTable : public HostileMovieTest, public ::testing::WithParamInterface<HostileCase> {};

const HostileCase kHostileCases[] = {
    {"ASpriteThatPlacesItself",
     [](HostileMovieTest& t) {
         // Its first frame places it again: that placement is not made, and
         // the movie plays its ten frames.
         ScriptPlayer* m = t.start(movieOf(8, {spriteOf(2, {placeCharacter(1, 2), swftest::showFrame()})}, 2, 10));
         t.play(m, 10, [](SObject* root) {
             SObject* end = nullptr;
             EXPECT_EQ(spriteChain(root, &end), 1);
             EXPECT_EQ(end->firstChild.value(), nullptr);
         });
     }},
    {"TwoSpritesThatPlaceEachOther",
     [](HostileMovieTest& t) {
         ScriptPlayer* m = t.start(movieOf(9,
                                           {spriteOf(2, {placeCharacter(1, 3), swftest::showFrame()}),
                                            spriteOf(3, {placeCharacter(1, 2), swftest::showFrame()})},
                                           2, 10));
         t.play(m, 10, [](SObject* root) {
             SObject* end = nullptr;
             ASSERT_EQ(spriteChain(root, &end), 2);
             EXPECT_EQ(root->firstChild->firstChild->character->m_id, 3) << "the second places nothing";
             EXPECT_EQ(end->firstChild.value(), nullptr);
         });
     }},
    {"ASelfPlacingSpriteThatFansOut",
     [](HostileMovieTest& t) {
         // Eight placements of itself in its first frame: none is made.
         std::vector<swftest::SwfTag> tags;
         for (uint16_t depth = 1; depth <= 8; ++depth)
             tags.push_back(placeCharacter(depth, 2));
         tags.push_back(swftest::showFrame());
         ScriptPlayer* m = t.start(movieOf(8, {spriteOf(2, tags)}, 2, 10));
         t.play(m, 10, [](SObject* root) {
             ASSERT_NE(root->firstChild.value(), nullptr);
             EXPECT_EQ(root->firstChild->firstChild.value(), nullptr);
         });
     }},
    {"AChainOfDistinctSpritesAsDeepAsAMovieDefines",
     [](HostileMovieTest& t) {
         // Sprite i places sprite i + 1; the last one places the red leaf.
         std::vector<swftest::SwfTag> definitions;
         for (uint16_t id = 1; id < kHighestChainId; ++id)
             definitions.push_back(spriteOf(id, {placeCharacter(1, id + 1), swftest::showFrame()}));
         definitions.push_back(redLeafShape(kHighestChainId));
         ScriptPlayer* m = t.start(movieOf(8, definitions, 1, 2));
         SObject* leaf = nullptr;
         t.play(m, 2, [&](SObject* root) {
             EXPECT_EQ(spriteChain(root, &leaf), kHighestChainId - 1) << "every first frame is shown";
             ASSERT_NE(leaf, nullptr);
             EXPECT_EQ(leaf->kind, SCharacter::kShape);
         });
         t.expectLeafShownAndHit(leaf);
     }},
    {"AChainOfAHundredThousandNodesPlacedByScript",
     [](HostileMovieTest& t) {
         ScriptPlayer* m = t.start(movieOf(8, {redLeafShape(1)}, 1, 1));
         SObject* root = m->rootNode();
         DisplayList::removeObject(t.player.get(), root, 1, nullptr);
         SObject* leaf = nullptr;
         ASSERT_NE(t.placedChain(root, 100000, &leaf), nullptr);
         EXPECT_EQ(spriteChain(root), 100000);
         t.expectLeafShownAndHit(leaf);
     }},
    {"AMillionSiblingsPlacedAndRemovedInOneFrame",
     [](HostileMovieTest& t) {
         ScriptPlayer* m = t.start(movieOf(8, {redLeafShape(1)}, 1, 1));
         SObject* root = m->rootNode();
         SCharacter* shape = CharacterDictionary::find(m, 1);
         constexpr int32_t kSiblings = 1000000;
         for (int32_t depth = 2; depth < kSiblings + 2; ++depth)
             ASSERT_NE(t.place(root, shape, depth), nullptr);
         int32_t count = 0;
         for (SObject* c = root->firstChild; c; c = c->nextSibling)
             ++count;
         EXPECT_EQ(count, kSiblings + 1);
         SObject* leaf = root->firstChild;
         for (int32_t depth = 2; depth < kSiblings + 2; ++depth)
             ASSERT_NE(DisplayList::removeObject(t.player.get(), root, depth, nullptr), nullptr);
         EXPECT_EQ(root->firstChild.value(), leaf);
         EXPECT_EQ(leaf->nextSibling.value(), nullptr);
         t.expectLeafShownAndHit(leaf);
     }},
    {"AThousandNestedCachedImages",
     [](HostileMovieTest& t) {
         // Every level draws its subtree into an image of its own, which the
         // level above draws into its image.
         ScriptPlayer* m = t.start(movieOf(10, {redLeafShape(1)}, 1, 1));
         SObject* root = m->rootNode();
         DisplayList::removeObject(t.player.get(), root, 1, nullptr);
         SObject* leaf = nullptr;
         ASSERT_NE(t.placedChain(root, 1000, &leaf), nullptr);
         int32_t cached = 0;
         for (SObject* n = root->firstChild; n && n != leaf; n = n->firstChild) {
             coreplayer::Surface* surface = n->ensureCachedSurface();
             ASSERT_NE(surface, nullptr);
             t.player->setSurfaceMode(surface, coreplayer::Surface::kCacheAsBitmap);
             ++cached;
         }
         EXPECT_EQ(cached, 1000);
         t.expectLeafShownAndHit(leaf);
         EXPECT_GE(root->firstChild->ext().cachedSurface->drawCount, 1) << "drawn through its image";
     }},
};

TEST_P(HostileMovieTable, PlaysDrawsAndHitTestsWithinItsBound)
{
    const double started = testsupport::threadCpuSeconds();
    GetParam().run(*this);
    const double used = testsupport::threadCpuSeconds() - started;
    EXPECT_LT(used, kHostileCaseSeconds) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileMovieTable, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
