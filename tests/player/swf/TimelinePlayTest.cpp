// Timelines played the way the player plays them: a 4-frame movie installed
// as the header stage installs it, ticked, looped and sent to a label, with
// the model display list and the DoAction queue checked per step; and
// mutated builder movies played frame by frame with seeks both ways.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfSampleMovies.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "tests/support/swf/SwfTagWriter.h"
#include "tests/support/swfplayer/InstalledMovie.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <random>

namespace {

using swftest::SwfTag;

// Plays SWF timelines on a ScriptPlayer backed by the fake player that SwfTest supplies. SetUp
// makes one view with a root node, and installMovie attaches a movie to it, so what the timeline
// places can be read back as FakeNode children. One test walks a table of steps and compares
// current frame, children and newly queued actions after each. The other mutates a tag list,
// dispatches it tag by tag, then goes on playing the same movie with random seeks while it watches
// the read position and the quit request. Both need installMovie before any tag runs.
class TimelinePlayTest : public SwfTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the view and its root node are made through the
        // player it provides.
        SwfTest::SetUp();
        view = player->newView();
        view->root = player->newNode();
        player->name(view->opaque(), "view");
    }

    // A movie holding the whole file, as the header stage leaves it: the
    // data adopted, the header read, the reader at the first tag.
    ScriptPlayer* installMovie(const swftest::SwfMovieBuilder& builder)
    {
        const std::vector<uint8_t> file = builder.bytes();
        ScriptPlayer* m = movie("movie");
        ScriptThread::attachToPlayer(m, player.get());
        // Movies share the fixture's view, so the mutation test installs one movie after another
        // into the same display list.
        ScriptThread::setDisplayList(m, view->opaque(), false);
        // The start offset and the frame count come from the builder rather than from parsing the
        // header, so they describe exactly the tags that were added.
        swftest::installMovieData(m, file, builder.tagOffsets().front(), builder.countedFrames());
        return m;
    }

    FakeView* view = nullptr;
};

// Puts a marker in the first byte of a DoAction body, so a queued action can be traced back to its
// tag; fuzzMovieTags uses 0x10, 0x11 and 0x12, one per frame.
SwfTag action(uint8_t marker)
{
    const std::vector<uint8_t> bytes{marker, 0};
    return swftest::doAction(bytes);
}

// An empty id leaves characterId unset, which is what a tag that changes an existing placement
// needs; the caller then sets the move flag itself.
swftest::PlaceObject2 place(uint16_t depth, std::optional<uint16_t> id, std::optional<std::string> name = {})
{
    swftest::PlaceObject2 p;
    p.depth = depth;
    p.characterId = id;
    p.name = std::move(name);
    return p;
}

// The rows run in order on one movie and each starts from the state the previous one left, so they
// can't be reordered or run alone.
TEST_F(TimelinePlayTest, AFourFrameMovieTickedLoopedAndSentToALabel)
{
    ScriptPlayer* m = installMovie(swftest::fourFrameMovie());
    ASSERT_EQ(m->m_frameCount, 4);

    using Step = swftest::FourFrameStep;
    // Holds the depth 3 child of the previous row and is null until a row finds one. From then on
    // every row must find that same node, so a loop or seek that rebuilds the sprite fails.
    FakeNode* spriteBNode = nullptr;
    for (const Step& row : swftest::fourFrameSteps()) {
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        // The queue is never cleared, so its size before the step marks where the step's own
        // actions begin: with 5 entries before and 7 after, entries 5 and 6 are compared.
        const size_t queued = player->queuedActions.size();
        if (row.kind == Step::kSeek0) {
            ASSERT_EQ(m->seekFrame(0, false), 0);
            // Characters can be named once frame 0 has run, since its tags put them in the
            // dictionary; the child strings below rely on these names.
            player->name(CharacterDictionary::find(m, 1), "shape");
            player->name(CharacterDictionary::find(m, 2), "sprite");
        } else if (row.kind == Step::kTick) {
            m->advanceFrame(1, false);
        } else {
            m->gotoFrameAndStop(m->findFrameLabel("REMOVE", 0, false));
        }
        EXPECT_EQ(m->m_currentFrame, row.frame);
        std::vector<std::string> children;
        for (FakeNode* child : TestSwfPlayer::children(FakeNode::of(m->m_rootNode))) {
            // A child reads as depth, character, x and name, so an unnamed sprite at depth 3 and x
            // 0 becomes "3 sprite 0 -".
            const std::string name = child->name.isNonEmptyName() ? player->text(child->name) : "-";
            children.push_back(std::to_string(child->depth) + " " + player->nameOf(child->character) + " " +
                               std::to_string(child->matrix.tx) + " " + name);
        }
        EXPECT_EQ(children, row.children);
        std::vector<int> actions;
        for (size_t k = queued; k < player->queuedActions.size(); ++k)
            actions.push_back(player->queuedActions[k].bytes[0]);
        EXPECT_EQ(actions, row.actions);
        FakeNode* b = TestSwfPlayer::childAt(FakeNode::of(m->m_rootNode), 3);
        if (spriteBNode) {
            EXPECT_EQ(b, spriteBNode) << "the sprite at depth 3 keeps its node";
        }
        spriteBNode = b;
    }
    EXPECT_EQ(view->background.all, 0xFF112233u) << "the first colour stays";
    EXPECT_FALSE(player->quitRequested());
    for (const auto& queued : player->queuedActions)
        EXPECT_EQ(queued.target, m);
}

// Every tag helper the timeline reads, in three frames.
std::vector<SwfTag> fuzzMovieTags()
{
    // Definitions use the ids 1 to 9 once each, with 7 for the binary data and 9 for the JPEG
    // bits, so the placements below refer to known characters until a mutation changes them.
    swftest::DefineShape shape;
    shape.id = 1;
    shape.version = 4;
    swftest::DefineMorphShape morph;
    morph.id = 2;
    morph.version = 2;
    swftest::DefineSprite sprite;
    sprite.id = 3;
    // The sprite's own timeline places shape 1, so the shape has to be defined earlier in the
    // list.
    sprite.tags = {swftest::placeObject(1, 1), swftest::showFrame()};
    swftest::DefineButton2 button;
    button.id = 4;
    swftest::DefineBitsLossless bitmap;
    bitmap.id = 5;
    bitmap.pixels = {0xFF, 1, 2, 3};
    swftest::DefineVideoStream video;
    video.id = 6;
    video.numFrames = 2;
    // The same six bytes serve as JPEG tables, image, binary, sound and video data, so the JPEG
    // payloads are not real images even before a mutation.
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5, 6};
    const std::array<swftest::ButtonSound, 4> sounds{};
    swftest::DefineSound sound;
    sound.id = 8;
    sound.format = swftest::kSoundPcmLittleEndian;
    sound.data = bytes;
    const swftest::ClipActionRecord press{0x1, {}, {0}};
    swftest::PlaceObject2 withActions = place(4, 3, "clip");
    withActions.ratio = 5;
    withActions.clipDepth = 9;
    withActions.clipActions = swftest::clipActions(std::span(&press, 1));
    swftest::PlaceObject3 image;
    image.depth = 5;
    image.characterId = 5;
    image.hasImage = true;
    image.filters = std::vector<uint8_t>{1, 1, 0, 0, 4, 0, 0, 0, 4, 0, 1};
    image.blendMode = 3;
    image.visible = 1;
    image.opaqueBackground = swftest::Rgba{1, 2, 3, 4};
    swftest::PlaceObject3 named;
    named.depth = 6;
    named.className = "Hero";
    named.characterId = 1;
    swftest::Rect grid;
    grid.xmax = 100;
    grid.ymax = 50;
    // Without a character id and with the move flag set, this changes what the first frame placed
    // at depth 1.
    swftest::PlaceObject2 move = place(1, {});
    move.move = true;
    move.colorTransform = swftest::ColorTransform{};
    // Order matters: definitions come before the placements that use them, and each showFrame
    // closes a frame. The second frame moves depth 1 and clears depth 2; the third clears depths 4
    // and 1.
    return {
        swftest::setBackgroundColor({1, 2, 3}), swftest::jpegTables(bytes), swftest::defineShape(shape),
        swftest::defineMorphShape(morph), swftest::defineSprite(sprite), swftest::defineButton2(button),
        swftest::defineButtonSound(4, sounds), swftest::defineButtonCxform(4, swftest::ColorTransform{}),
        swftest::defineBitsLossless(bitmap), swftest::defineBits(9, bytes), swftest::defineVideoStream(video),
        swftest::defineBinaryData(7, bytes), swftest::defineScalingGrid(1, grid), swftest::defineSound(sound),
        swftest::frameLabel("one"), swftest::placeObject(1, 1), swftest::placeObject2(place(2, 3, "a")),
        swftest::placeObject2(withActions), swftest::placeObject3(image), swftest::placeObject3(named),
        swftest::placeBitmap(5, 7, grid), swftest::videoFrame(6, 0, bytes), action(0x10), swftest::showFrame(),
        swftest::placeObject2(move), swftest::setTabIndex(1, 3), swftest::removeObject(3, 2),
        swftest::videoFrame(6, 1, bytes), swftest::frameLabel("two"), action(0x11), swftest::showFrame(),
        swftest::removeObject2(4), swftest::removeObject2(1), action(0x12), swftest::showFrame(), swftest::end()};
}

// The iterations of the timeline mutation run: 300, or
// ZINTH_SWF_TIMELINE_FUZZ_ITERATIONS for a longer run.
uint64_t timelineFuzzIterations()
{
    // Text without leading digits gives 0 from strtoull, and the mutation loop then runs no
    // iterations.
    if (const char* text = std::getenv("ZINTH_SWF_TIMELINE_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 300;
}

TEST_F(TimelinePlayTest, MutatedMoviesPlayedFrameByFrameWithSeeks)
{
    // The fixed seed repeats the same run every time. The generator carries over between
    // iterations, so reproducing iteration 120 means running the 120 before it as well.
    std::mt19937 random(4512);
    const uint64_t iterations = timelineFuzzIterations();
    for (uint64_t iteration = 0; iteration < iterations; ++iteration) {
        std::vector<SwfTag> tags = fuzzMovieTags();
        // Tags are mutated before the builder lays out the file, so the offsets and frame count
        // passed to installMovie belong to the mutated movie.
        mutateTags(&tags, &random, 3);
        swftest::SwfMovieBuilder builder;
        builder.add(tags);
        // A quit request left by the previous iteration would satisfy the out-of-range checks
        // below without proving anything.
        player->setQuitRequested(false);
        ScriptPlayer* m = installMovie(builder);
        if (random() % 2)
            m->m_isAS3 = 1;

        // Tag by tag: every dispatched tag leaves the reader at its end, and
        // a read outside a tag always ends in a quit request.
        int32_t result = 0;
        for (int k = 0; k < 200 && (result == 0 || result == ScriptThread::kLoadRefused); ++k) {
            // Sampled before the call because doTag may itself end the movie; a movie that had
            // already ended is not held to the tag-end rule.
            const bool ended = (m->m_flags & ScriptThread::kFlagEnded) != 0;
            result = m->doTag();
            if (!ended && result != ScriptThread::kTagWait && result != ScriptThread::kTagBadHeader) {
                ASSERT_EQ(m->m_pos, m->m_tagEnd) << "iteration " << iteration;
            }
            if (m->m_outOfRange) {
                ASSERT_TRUE(player->quitRequested()) << "iteration " << iteration;
            }
            if (result == ScriptThread::kLoadRefused)
                break;
        }

        // Played: ticks, seeks both ways, go-tos and label scans.
        player->setQuitRequested(false);
        // The first pass may leave an error state behind, so it is cleared. The read position is
        // not rewound: play goes on from where the tag loop stopped.
        m->m_loadState = 0;
        m->m_outOfRange = false;
        for (int step = 0; step < 12; ++step) {
            switch (random() % 5) {
            case 0:
            case 1:
                m->advanceFrame(1, false);
                break;
            case 2:
                // Targets run from 0 to 3, while the unmutated movie has frames 0 to 2, so some
                // seeks go past the end.
                m->seekFrame(static_cast<int32_t>(random() % 4), true);
                break;
            case 3:
                // The cast comes before the subtraction, so the target is a signed value from -1
                // to 3 and covers a frame before the first.
                m->gotoFrameAndStop(static_cast<int32_t>(random() % 5) - 1);
                m->play(true);
                break;
            default:
                // The results are ignored; what counts is that label scans keep the reader within
                // the checks below.
                m->findFrameLabel("two", 0, false);
                m->getFrameLabel(static_cast<int32_t>(random() % 3));
                break;
            }
            if (m->m_outOfRange) {
                ASSERT_TRUE(player->quitRequested()) << "iteration " << iteration;
            }
            // Equality is allowed, because the reader may rest just past the last byte.
            ASSERT_LE(m->m_pos, m->m_scriptLength) << "iteration " << iteration;
        }
        // The movie goes first, so a filter list or JPEG table still counted afterwards has
        // outlived it, and the leak shows in the iteration that caused it.
        destroy(m);
        EXPECT_EQ(player->liveFilterLists, 0);
        EXPECT_EQ(player->liveJpegTables, 0);
    }
}

} // namespace
