// The MovieClip natives over a root movie loaded into a headless player:
// frames, labels and scene names through gotoAndStop, scene-relative reads,
// addFrameScript's argument rule, and the display object's frame-script
// operations answering through the clip's own table.
#include "api/display/MovieClipObject.h"
#include "tests/library/api/EventClassesFixture.h"

#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfCorruption.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolvane {
namespace movieclip_natives_test {

// Builds small SWF movies tag by tag in memory, loads them as a root movie and checks what the
// clip's natives answer. The fixture's load leaves the timeline stopped on frame index 0 with a
// MovieClipObject bound to the root node, and points the shared movie member at the newest
// timeline. Tests then act through the clip and compare its answers with the player's own fields.
// The two sides count differently: movie->m_currentFrame is a zero-based index over the whole
// timeline, while the clip's currentFrame starts at 1 within the current scene.
constexpr int32_t kMovieClipClassId = 437;

// Eight frames; scene "Intro" holds frames 0-3 and "Main" 4-7; label "a"
// on frame index 1 and "b" on 5.
std::vector<uint8_t> scenedMovie(bool withScenes)
{
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.version(10);
    // Without this tag the movie has no scene data, and its labels come only from the FrameLabel
    // tags below. Those repeat the same names on the same frames, so "a" and "b" resolve alike in
    // both variants.
    if (withScenes) {
        const Scene scenes[] = {{0, "Intro"}, {4, "Main"}};
        const FrameLabel labels[] = {{1, "a"}, {5, "b"}};
        movie.add(defineSceneAndFrameLabelData(scenes, labels));
    }
    // ShowFrame closes a frame, so a label has to be added before the ShowFrame of its own frame.
    // Added after it, "a" would land on index 2 instead of 1.
    for (int frame = 0; frame < 8; ++frame) {
        if (frame == 1)
            movie.add(frameLabel("a"));
        if (frame == 5)
            movie.add(frameLabel("b"));
        movie.add(showFrame());
    }
    movie.add(end());
    return movie.bytes();
}

// The bytes live in a member because loadRootMovie gets only a span over them; a local buffer
// would be gone once load returned. A further load in the same test replaces both the bytes and
// movie, so read timeline state through movie after the load it belongs to.
class MovieClipNatives : public EventClassesFixture {
protected:
    // The clip over a root movie standing still on frame index 0.
    MovieClipObject* load(bool withScenes) { return load(scenedMovie(withScenes)); }
    // The same over a movie of these bytes, of which the first pushed have
    // arrived (all of them by default).
    MovieClipObject* load(std::vector<uint8_t> bytes, size_t pushed = SIZE_MAX)
    {
        m_bytes = std::move(bytes);
        // The min turns the SIZE_MAX default into the full size, since first() must not be asked
        // for more bytes than the span holds.
        movie = coreplayer_test::loadRootMovie(player.get(),
                                               std::span<const uint8_t>(m_bytes).first(std::min(pushed, m_bytes.size())));
        // Movies loaded one after another in a test get layers 0, 1, 2 and so on. GoogleTest makes
        // a new fixture object per test, so the count starts again at 0.
        movie->m_layer = m_loads++;
        // The tick comes before the seek, so whatever frame it leaves the timeline on, the seek
        // and stopPlaying bring it back to a standstill on index 0.
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(movie->seekFrame(0, true), 0);
        movie->stopPlaying();
        SObject* root = movie->rootNode();
        EXPECT_NE(root, nullptr);
        // A clip already attached to the root is reused. Otherwise one is created from its class
        // and linked both ways: the clip must know its node, and the node must know its script
        // object.
        if (auto* existing = dynamic_cast<MovieClipObject*>(root->getScriptObject()))
            return keep(existing);
        ClassClosure* cls = toplevel->resolveClassById(kMovieClipClassId);
        auto* clip = keep(static_cast<MovieClipObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr())));
        clip->setNode(root);
        root->setScriptObject(clip);
        return clip;
    }
    std::string sceneName(MovieClipObject* clip) { return printed(read(clip->get_currentScene(), "name")); }

    // The optional keeps a null name apart from an empty one, which a plain string could not do.
    struct Label {
        std::optional<std::string> name;  // none: a null name
        int32_t frame;
    };
    // The FrameLabels of an Array as (name, frame) records.
    std::vector<Label> labelsOf(ArrayObject* labels)
    {
        // A null array gives an empty list, just as an array without labels does.
        std::vector<Label> out;
        if (!labels)
            return out;
        for (uint32_t i = 0; i < labels->getLength(); ++i) {
            ScriptObject* label = atomToObject(labels->getUintProperty(i));
            const Atom name = read(label, "name");
            // A null name can come back as either the null string atom or the null object atom, so
            // both count as no name.
            const bool none = name == kNullStringAtom || name == kNullObjectAtom;
            out.push_back({none ? std::nullopt : std::optional<std::string>(printed(name)),
                           core->atomToInt32(read(label, "frame"))});
        }
        return out;
    }

    ScriptPlayer* movie = nullptr;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_loads = 0;
};

using Frame = std::variant<int32_t, const char*>;

// Index, scene and relative frame are checked together. From index 0, frame 5 without a scene
// lands on index 4, past the end of Intro, and so reads back as frame 1 of Main. Frame 2 in "Main"
// lands on 4 + 2 - 1 = 5. Scene names match by case: "main" raises the same error as an unknown
// scene.
TEST_F(MovieClipNatives, GotoAndStopTakesNumbersTextsLabelsAndSceneNames)
{
    // An error of 0 means that nothing was raised.
    const struct {
        Frame frame;
        const char* scene;
        int32_t error;
        int32_t index;         // the timeline's frame index afterwards
        int32_t currentFrame;  // scene-relative
        const char* sceneName;
    } rows[] = {
        {5, nullptr, 0, 4, 1, "Main"},
        {"5", nullptr, 0, 4, 1, "Main"},
        {" 5 ", nullptr, 0, 4, 1, "Main"},
        {1, nullptr, 0, 0, 1, "Intro"},
        {"a", nullptr, 0, 1, 2, "Intro"},
        {2, "Main", 0, 5, 2, "Main"},
        {"b", "Main", 0, 5, 2, "Main"},
        {1, "main", 2108, 0, 1, "Intro"},
        {1, "Nowhere", 2108, 0, 1, "Intro"},
    };
    MovieClipObject* clip = load(true);
    for (const auto& row : rows) {
        // Every row starts from index 0, stopped. Otherwise a row would inherit the position of
        // the one before, and the index 0 expected after an error would not show that the failed
        // call left the timeline alone.
        movie->seekFrame(0, true);
        movie->stopPlaying();
        // Numbers are passed as int atoms and texts as string atoms, so "5" and " 5 " exercise the
        // conversion from text to a frame number.
        const Atom frame = std::holds_alternative<int32_t>(row.frame)
                               ? core->intToAtom(std::get<int32_t>(row.frame))
                               : core->newStringFromUtf8CString(std::get<const char*>(row.frame))->toAtom();
        String* scene = row.scene ? core->internConstantCString(row.scene) : nullptr;
        const Raised thrown = raised([&] { clip->gotoAndStop(frame, scene); });
        const std::string label = printed(frame) + " in " + (row.scene ? row.scene : "(current)");
        EXPECT_EQ(thrown.id, row.error) << label;
        if (row.error) {
            EXPECT_EQ(thrown.className, "ArgumentError") << label;
        }
        EXPECT_EQ(movie->m_currentFrame, row.index) << label;
        EXPECT_EQ(clip->get_currentFrame(), row.currentFrame) << label;
        // The total covers the whole timeline and stays 8 in either scene, though each scene has
        // only four frames.
        EXPECT_EQ(clip->get_totalFrames(), 8) << label;
        EXPECT_EQ(sceneName(clip), row.sceneName) << label;
        EXPECT_FALSE(movie->m_flags & ScriptThread::kFlagPlaying) << label;
    }
}

// The rows share one clip and build on each other, so their order matters. The two failing calls
// leave the table empty, the third row sets frame 0, the fourth sets frame 3 and clears frame 0
// with null, and the last clears frame 3 with undefined. Frame numbers here are zero-based, unlike
// those of gotoAndStop.
TEST_F(MovieClipNatives, AddFrameScriptNeedsPairsAndTheFrameScriptOperationsReadTheTable)
{
    MovieClipObject* clip = load(false);
    // Querying through the base type checks that the DisplayObject operations reach the table
    // addFrameScript fills on the clip.
    DisplayObject* asDisplayObject = clip;
    // A plain Object is enough as the script, because the test asks only whether an entry exists
    // and does not tick the player after adding it.
    ScriptObject* script = keep(atomToObject(toplevel->objectClass->construct(0, nullptr)));
    const struct {
        std::vector<Atom> args;
        int32_t error;
        bool frame0;
        bool frame3;
    } rows[] = {
        {{}, 2001, false, false},
        {{core->intToAtom(0)}, 2001, false, false},
        {{core->intToAtom(0), script->toAtom()}, 0, true, false},
        {{core->intToAtom(3), script->toAtom(), core->intToAtom(0), kNullObjectAtom}, 0, false, true},
        {{core->intToAtom(3), kUndefinedAtom}, 0, false, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        const Raised thrown = raised([&] { clip->addFrameScript(row.args.data(), static_cast<uint32_t>(row.args.size())); });
        EXPECT_EQ(thrown.id, row.error) << "row " << i;
        EXPECT_EQ(asDisplayObject->hasFrameScript(0), row.frame0) << "row " << i;
        EXPECT_EQ(asDisplayObject->hasFrameScript(3), row.frame3) << "row " << i;
        // The clip stands on frame 0.
        EXPECT_EQ(asDisplayObject->hasCurrentFrameScript(), row.frame0) << "row " << i;
    }
}

// With no scene data the whole timeline counts as one scene of eight frames, so the clip's frame
// number is simply the index plus 1.
TEST_F(MovieClipNatives, APlainTimelineReadsAsOneSceneAndNavigatesFrameByFrame)
{
    MovieClipObject* clip = load(false);
    EXPECT_EQ(clip->get_currentFrame(), 1);
    EXPECT_EQ(clip->get_totalFrames(), 8);
    ArrayObject* scenes = clip->get_scenes();
    ASSERT_NE(scenes, nullptr);
    EXPECT_EQ(scenes->getLength(), 1u);
    EXPECT_NE(clip->get_scenes(), scenes) << "a new Array per read";
    EXPECT_EQ(printed(read(clip->get_currentScene(), "numFrames")), "8");

    // The step from index 0 to 1 reaches the frame carrying the FrameLabel tag "a", which
    // currentLabel finds without scene data.
    clip->nextFrame();
    EXPECT_EQ(clip->get_currentFrame(), 2);
    EXPECT_EQ(text(clip->get_currentLabel()), "a");
    clip->prevFrame();
    EXPECT_EQ(clip->get_currentFrame(), 1);
    clip->play();
    EXPECT_TRUE(movie->m_flags & ScriptThread::kFlagPlaying);
    clip->stop();
    EXPECT_FALSE(movie->m_flags & ScriptThread::kFlagPlaying);
}


// A movie of tags given per frame: the labels of each frame, then its
// ShowFrame; a damaged tag (a Metadata tag whose length has its top bit set)
// after the frame given, when one is.
std::vector<uint8_t> labelledMovie(const std::vector<std::vector<std::string>>& frames, int badAfterFrame = -1)
{
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.version(10);
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        for (const std::string& name : frames[frame])
            movie.add(frameLabel(name));
        movie.add(showFrame());
        // The damaged tag follows the frame's ShowFrame, so that frame is complete, and later
        // frames are still written behind it. Frames count from 0, so the default of -1 never
        // matches.
        if (static_cast<int>(frame) == badAfterFrame)
            movie.add(withTopBitLength(metadata("z")));
    }
    movie.add(end());
    return movie.bytes();
}

TEST_F(MovieClipNatives, FrameLabelsAreScannedFromTheTagsInOrderAndTheReaderStaysPut)
{
    using Frames = std::vector<std::vector<std::string>>;
    // Expected frames are one-based: a label before the first ShowFrame is on frame 1, one after
    // the third on frame 4. In the damaged row "c" is present in the bytes but lies behind the bad
    // tag, so it is not expected.
    const struct {
        const char* what;
        Frames frames;
        int badAfterFrame;
        std::vector<Label> labels;
    } rows[] = {
        {"before the first and after the third ShowFrame", {{"first"}, {}, {}, {"fourth"}}, -1,
         {{"first", 1}, {"fourth", 4}}},
        {"two in one frame keep their tag order", {{}, {"x", "y"}}, -1, {{"x", 2}, {"y", 2}}},
        {"text that is not UTF-8 names nothing", {{"\xff\xfe"}, {"ok"}}, -1, {{std::nullopt, 1}, {"ok", 2}}},
        {"no label tags", {{}, {}, {}}, -1, {}},
        {"a damaged tag ends the scan, earlier labels stand", {{"a"}, {"b"}, {"c"}}, 1, {{"a", 1}, {"b", 2}}},
    };
    for (const auto& row : rows) {
        MovieClipObject* clip = load(labelledMovie(row.frames, row.badAfterFrame));
        // The scan walks the movie's tags, and these two fields hold the player's own reading
        // position. They are saved after load and compared after the scan, because a moved
        // position would make playback continue from the wrong tag.
        const int32_t pos = movie->m_pos;
        const int32_t tagEnd = movie->m_tagEnd;
        const std::vector<Label> found = labelsOf(clip->scanFrameLabels());
        // The size check must stop the test on a mismatch, since the loop indexes both lists by
        // the same i.
        ASSERT_EQ(found.size(), row.labels.size()) << row.what;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].name, row.labels[i].name) << row.what << " #" << i;
            EXPECT_EQ(found[i].frame, row.labels[i].frame) << row.what << " #" << i;
        }
        EXPECT_EQ(movie->m_pos, pos) << row.what;
        EXPECT_EQ(movie->m_tagEnd, tagEnd) << row.what;
        EXPECT_NE(clip->scanFrameLabels(), clip->scanFrameLabels()) << "a new Array per scan";
        // The compiled currentLabels of a timeline without scene data reads
        // the same scan.
        auto* current = dynamic_cast<ArrayObject*>(atomToObject(read(clip, "currentLabels")));
        EXPECT_EQ(labelsOf(current).size(), row.labels.size()) << row.what;
        EXPECT_FALSE(player->isQuitRequested()) << row.what;
    }
}

TEST_F(MovieClipNatives, AMovieArrivingWithADamagedTagKeepsItsLabelsAndThePlayerTicks)
{
    // Two labelled frames have arrived, then a tag whose length has its top
    // bit set; the rest of the file is still on its way.
    const std::vector<uint8_t> bytes = labelledMovie({{"a"}, {"b"}, {"c"}, {"d"}}, 1);
    // Holding back the last four bytes leaves the movie unfinished, while the damaged tag itself
    // has already been delivered.
    MovieClipObject* clip = load(bytes, bytes.size() - 4);
    EXPECT_FALSE(player->isQuitRequested()) << "the count of arriving frames met the damaged tag";
    EXPECT_EQ(movie->m_framesLoaded, 1) << "two frames counted from -1, none past the damaged tag";
    // Further ticks give the player repeated chances to run into the damaged tag while the movie
    // is still incomplete.
    for (int i = 0; i < 5; ++i)
        coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_FALSE(player->isQuitRequested());
    const std::vector<Label> found = labelsOf(clip->scanFrameLabels());
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "a");
    EXPECT_EQ(found[1].name, "b");
    EXPECT_EQ(found[1].frame, 2);
}

// Scenes starting at frames 0, 10 and 20 of a 36-frame movie, a single scene
// starting at frame 5 of 12, or no scene data.
std::vector<uint8_t> movieOfScenes(std::vector<swftest::Scene> scenes, int frames)
{
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.version(10);
    // An empty list leaves the tag out altogether rather than writing one with zero scenes.
    if (!scenes.empty())
        movie.add(defineSceneAndFrameLabelData(scenes, std::span<const FrameLabel>()));
    for (int frame = 0; frame < frames; ++frame)
        movie.add(showFrame());
    movie.add(end());
    return movie.bytes();
}

// The sampled frames sit on the scene borders: 9 is the last frame of "A" and 10 the first of "B".
// When the only scene starts at 5, frames 0 to 4 lie before it but still answer index 0 and start
// 5.
TEST_F(MovieClipNatives, TheSceneIndexAndStartFollowTheCurrentFrame)
{
    const struct {
        const char* what;
        std::vector<swftest::Scene> scenes;
        int frames;
        std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>> atFrame;  // frame -> (index, start)
    } rows[] = {
        {"three scenes",
         {{0, "A"}, {10, "B"}, {20, "C"}},
         36,
         {{0, {0, 0}}, {9, {0, 0}}, {10, {1, 10}}, {19, {1, 10}}, {20, {2, 20}}, {35, {2, 20}}}},
        {"one scene starting late", {{5, "Only"}}, 12, {{0, {0, 5}}, {4, {0, 5}}, {11, {0, 5}}}},
        {"no scene data", {}, 12, {{0, {0, 0}}, {7, {0, 0}}, {11, {0, 0}}}},
    };
    for (const auto& row : rows) {
        MovieClipObject* clip = load(movieOfScenes(row.scenes, row.frames));
        for (const auto& [frame, expected] : row.atFrame) {
            movie->seekFrame(frame, true);
            movie->stopPlaying();
            // This confirms that the seek landed, so a wrong scene below cannot be blamed on a
            // wrong frame.
            ASSERT_EQ(movie->m_currentFrame, frame) << row.what;
            EXPECT_EQ(clip->currentSceneIndex(), expected.first) << row.what << " at " << frame;
            EXPECT_EQ(clip->currentSceneStartFrame(), expected.second) << row.what << " at " << frame;
        }
        ArrayObject* scenes = clip->get_scenes();
        ASSERT_NE(scenes, nullptr);
        // A movie without scene data still reports one scene, hence the lower bound of 1.
        EXPECT_EQ(scenes->getLength(), std::max<size_t>(row.scenes.size(), 1)) << row.what;
    }
}

// The movie has no FrameLabel tags, so labels can come only from the scene data. That data holds
// timeline indexes, while currentLabels counts within the scene: "middle" at index 3 in "Two",
// which starts at 2, reads as 3 - 2 + 1 = 2.
TEST_F(MovieClipNatives, ThreeScenesWithLabelsAnswerScenesCurrentSceneAndCurrentLabels)
{
    using namespace swftest;
    const Scene sceneList[] = {{0, "One"}, {2, "Two"}, {4, "Three"}};
    const FrameLabel labelList[] = {{0, "start"}, {3, "middle"}, {4, "late"}, {5, "last"}};
    SwfMovieBuilder builder;
    builder.version(10);
    builder.add(defineSceneAndFrameLabelData(sceneList, labelList));
    for (int frame = 0; frame < 6; ++frame)
        builder.add(showFrame());
    builder.add(end());
    MovieClipObject* clip = load(builder.bytes());

    ArrayObject* scenes = clip->get_scenes();
    ASSERT_NE(scenes, nullptr);
    ASSERT_EQ(scenes->getLength(), 3u);
    const char* names[] = {"One", "Two", "Three"};
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(printed(read(atomToObject(scenes->getUintProperty(i)), "name")), names[i]);
    const struct {
        int32_t frame;
        const char* scene;
        std::vector<Label> labels;  // frames within the scene
    } rows[] = {
        {0, "One", {{"start", 1}}},
        {3, "Two", {{"middle", 2}}},
        {5, "Three", {{"late", 1}, {"last", 2}}},
    };
    // Frame 5 must list "late" from index 4 as well as "last", which shows that currentLabels
    // covers the whole scene and not just the current frame.
    for (const auto& row : rows) {
        movie->seekFrame(row.frame, true);
        movie->stopPlaying();
        EXPECT_EQ(sceneName(clip), row.scene) << row.frame;
        auto* current = dynamic_cast<ArrayObject*>(atomToObject(read(clip, "currentLabels")));
        const std::vector<Label> found = labelsOf(current);
        ASSERT_EQ(found.size(), row.labels.size()) << row.frame;
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].name, row.labels[i].name) << row.frame;
            EXPECT_EQ(found[i].frame, row.labels[i].frame) << row.frame;
        }
    }
}

// A null node gives the same defaults as a node with nothing set: enabled true, trackAsMenu false.
TEST_F(MovieClipNatives, EnabledAndTrackAsMenuOfANodeDefaultUntilSet)
{
    EXPECT_TRUE(getNodeEnabled(nullptr));
    EXPECT_FALSE(getNodeTrackAsMenu(nullptr));
    MovieClipObject* clip = load(false);
    SObject* node = clip->node();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(getNodeEnabled(node)) << "no enabled value yet";
    EXPECT_FALSE(getNodeTrackAsMenu(node)) << "a clip node has no button flag";
    // Both values are set to the opposite of their defaults, so a read that ignored the stored
    // value would fail. They are set on the clip and read through the node as well as the clip.
    clip->set_enabled(false);
    clip->set_trackAsMenu(true);
    EXPECT_FALSE(getNodeEnabled(node));
    EXPECT_TRUE(getNodeTrackAsMenu(node));
    EXPECT_FALSE(clip->get_enabled());
    EXPECT_TRUE(clip->get_trackAsMenu());
}

}  // namespace movieclip_natives_test
}  // namespace tolvane
