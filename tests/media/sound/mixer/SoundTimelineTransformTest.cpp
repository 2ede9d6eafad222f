// The transform a channel plays with: its own combined with the player's,
// or the transforms of its timeline's clip and the clips above it (sprites
// and movie roots, not the display root, not other characters) combined
// with the player's, or the player's alone.
#include "tests/media/sound/mixer/MixerFixture.h"

#include "media/sound/mixer/SoundTimelineTransform.h"
#include "player/display/node/SObject.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "vm/gc/GCRoot.h"

namespace soundtest {
namespace {

class SoundTimelineTransformTest : public MixerTest {
protected:
    void SetUp() override
    {
        MixerTest::SetUp();
        swf = std::make_unique<TestSwfPlayer>(gc);
        root = std::make_unique<Krgc::GCRoot>(gc, kept, sizeof kept);
    }
    void TearDown() override
    {
        for (int i = 0; i < count; ++i)
            kept[i] = nullptr;
        root.reset();
        swf.reset();
        MixerTest::TearDown();
    }
    template <class T>
    T* keep(T* object)
    {
        kept[count++] = object;
        return object;
    }
    ScriptThread* timelineWithVolume(int32_t volume)
    {
        ScriptThread* t = keep(new (gc) ScriptThread(swf.get()));
        t->getSoundStreamState()->m_xform.volume = volume;
        return t;
    }
    SObject* node(SObject* parent, int32_t type, ScriptThread* timeline)
    {
        SObject* n = keep(new (gc) SObject());
        n->kind = type;
        n->thread = timeline;
        if (timeline)
            timeline->setRootNode(n);
        if (parent)
            parent->addChild(n);
        return n;
    }

    std::unique_ptr<TestSwfPlayer> swf;
    std::unique_ptr<Krgc::GCRoot> root;
    void* kept[16] = {};
    int count = 0;
};

TEST_F(SoundTimelineTransformTest, TheWalkCombinesSpritesAndMovieRootsBelowTheDisplayRoot)
{
    // display root (type 97, never counted) > movie root 97 (50%) > button 2
    // (its timeline 10%, not counted) > sprite 6 (80%) > the clip 98 (50%).
    ScriptThread* stage = timelineWithVolume(10);
    ScriptThread* movie = timelineWithVolume(50);
    ScriptThread* button = timelineWithVolume(10);
    ScriptThread* sprite = timelineWithVolume(80);
    ScriptThread* clip = timelineWithVolume(50);
    SObject* displayRoot = node(nullptr, 97, stage);
    SObject* movieNode = node(displayRoot, 97, movie);
    SObject* buttonNode = node(movieNode, 2, button);
    SObject* spriteNode = node(buttonNode, 6, sprite);
    node(spriteNode, 98, clip);
    SoundXform t;
    combineTimelineTransforms(clip, &t);
    EXPECT_EQ(t.volume, 50 * 80 / 100 * 50 / 100);
    // A timeline without a node gives its own transform.
    SoundXform alone;
    combineTimelineTransforms(timelineWithVolume(30), &alone);
    EXPECT_EQ(alone.volume, 30);
    // A clip whose state was never made is unchanged.
    ScriptThread* plain = keep(new (gc) ScriptThread(swf.get()));
    node(spriteNode, 6, plain);
    SoundXform inherited;
    combineTimelineTransforms(plain, &inherited);
    EXPECT_EQ(inherited.volume, 50 * 80 / 100);
}

TEST_F(SoundTimelineTransformTest, TheChannelsChoice)
{
    player().transform.volume = 50;
    ScriptThread* clip = timelineWithVolume(40);
    OwnedRecord sound(pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 100000, 10000)), 100000);
    struct Case {
        const char* name;
        bool own;
        bool timeline;
        int16_t expected;
    };
    const Case cases[] = {
        {"the player's alone", false, false, 5000},
        {"the timeline's, then the player's", false, true, 2000},
        {"its own, with the player's", true, true, 3500},
    };
    for (const Case& c : cases) {
        mixer().stopAll();
        mixer().closeOutput();
        device().clearRecording();
        CSoundChannel* channel = harness->channel(&sound.record);
        if (c.timeline)
            channel->transformTimeline = clip;
        if (c.own) {
            SoundXform own;
            own.volume = 70;
            channel->setTransform(own);
        }
        ASSERT_TRUE(play(channel));
        harness->play(3);
        EXPECT_EQ(recorded(2)[0], c.expected) << c.name;
    }
}

}  // namespace
}  // namespace soundtest
