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
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tolvane {
namespace movieclip_natives_test {

constexpr int32_t kMovieClipClassId = 437;

// Eight frames; scene "Intro" holds frames 0-3 and "Main" 4-7; label "a"
// on frame index 1 and "b" on 5.
std::vector<uint8_t> scenedMovie(bool withScenes)
{
    using namespace swftest;
    SwfMovieBuilder movie;
    movie.version(10);
    if (withScenes) {
        const Scene scenes[] = {{0, "Intro"}, {4, "Main"}};
        const FrameLabel labels[] = {{1, "a"}, {5, "b"}};
        movie.add(defineSceneAndFrameLabelData(scenes, labels));
    }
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

class MovieClipNatives : public EventClassesFixture {
protected:
    // The clip over a root movie standing still on frame index 0.
    MovieClipObject* load(bool withScenes)
    {
        m_bytes = scenedMovie(withScenes);
        movie = coreplayer_test::loadRootMovie(player.get(), m_bytes);
        movie->m_layer = m_loads++;
        coreplayer_test::tickOneFrame(player.get(), clock);
        EXPECT_EQ(movie->seekFrame(0, true), 0);
        movie->stopPlaying();
        SObject* root = movie->rootNode();
        EXPECT_NE(root, nullptr);
        if (auto* existing = dynamic_cast<MovieClipObject*>(root->getScriptObject()))
            return keep(existing);
        ClassClosure* cls = toplevel->resolveClassById(kMovieClipClassId);
        auto* clip = keep(static_cast<MovieClipObject*>(cls->createInstance(cls->ivtable(), cls->prototypePtr())));
        clip->setNode(root);
        root->setScriptObject(clip);
        return clip;
    }
    std::string sceneName(MovieClipObject* clip) { return printed(read(clip->get_currentScene(), "name")); }

    ScriptPlayer* movie = nullptr;

private:
    std::vector<uint8_t> m_bytes;
    int32_t m_loads = 0;
};

using Frame = std::variant<int32_t, const char*>;

TEST_F(MovieClipNatives, GotoAndStopTakesNumbersTextsLabelsAndSceneNames)
{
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
        movie->seekFrame(0, true);
        movie->stopPlaying();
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
        EXPECT_EQ(clip->get_totalFrames(), 8) << label;
        EXPECT_EQ(sceneName(clip), row.sceneName) << label;
        EXPECT_FALSE(movie->m_flags & ScriptThread::kFlagPlaying) << label;
    }
}

TEST_F(MovieClipNatives, AddFrameScriptNeedsPairsAndTheFrameScriptOperationsReadTheTable)
{
    MovieClipObject* clip = load(false);
    DisplayObject* asDisplayObject = clip;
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

}  // namespace movieclip_natives_test
}  // namespace tolvane
