// A built movie of three frames labelled "a" (frame 1) and "b" (frame 3)
// played headless on the manual clock: its SymbolClass tag names a MovieClip
// document class that traces the frame and label of every "enterFrame",
// reads the timeline child named "kid" in its constructor, and whose frame
// script on frame 2 calls gotoAndStop("b"). The whole run (per tick the
// clip's currentFrame and currentLabel and the lines it traced) is written
// as text and compared with the text the player's rules give: the frame
// loop, the broadcast before the frame script, a navigation asked for inside
// the clip's own frame script waiting until the script returns, and a
// stopped clip staying on its frame.
#include "tests/support/coreplayer/BlockMovieTest.h"

#include "corelabel.ids.h"

#include "api/display/MovieClipObject.h"
#include "player/display/node/SObject.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/swf/SwfShapeTags.h"
#include "vm/abc/AbcLoader.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace label_goto_movie_test {

constexpr int kFrames = 3;
constexpr uint16_t kKidSprite = 1;
// Frame indexes (from 0) of the labels and of the script.
constexpr int kLabelA = 0;
constexpr int kLabelB = 2;
constexpr int kScriptFrame = 1;

std::vector<uint8_t> labelMovie(const std::vector<uint8_t>& stub)
{
    swftest::SwfMovieBuilder b;
    b.version(10).frameRate(30 << 8);
    b.add(swftest::fileAttributes());
    const swftest::Scene scenes[] = {{0, "Scene 1"}};
    const swftest::FrameLabel labels[] = {{kLabelA, "a"}, {kLabelB, "b"}};
    b.add(swftest::defineSceneAndFrameLabelData(scenes, labels));
    b.add(swftest::doAbc2(0, "corelabel", stub));
    const swftest::AssetEntry entries[] = {{0, "Game"}};
    b.add(swftest::symbolClass(entries));
    swftest::DefineSprite kid;
    kid.id = kKidSprite;
    kid.tags.push_back(swftest::showFrame());
    b.add(swftest::defineSprite(kid));
    swftest::PlaceObject2 place;
    place.depth = 1;
    place.characterId = kKidSprite;
    place.name = "kid";
    // Frame 1: the named child and label "a".
    b.add(swftest::placeObject2(place));
    b.add(swftest::frameLabel("a"));
    b.add(swftest::showFrame());
    b.add(swftest::showFrame());
    b.add(swftest::frameLabel("b"));
    b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

// The label of a frame index: the last label at or before it.
std::string labelAt(int frameIndex)
{
    return frameIndex >= kLabelB ? "b" : "a";
}

std::string placeOf(int frameIndex)
{
    return std::to_string(frameIndex + 1) + " " + labelAt(frameIndex);
}

class LabelGotoMovieTest : public coreplayer_test::BlockMovieTest {
protected:
    LabelGotoMovieTest() : BlockMovieTest(&tolvane::aot::corelabel::kAbcInfo) {}

    // "frame <currentFrame> <currentLabel>" as the document object answers,
    // or "no document" before it exists.
    std::string documentPlace(ScriptPlayer* movie)
    {
        SObject* root = movie->rootNode();
        auto* clip = root ? dynamic_cast<tolvane::MovieClipObject*>(root->getScriptObject()) : nullptr;
        if (!clip)
            return "no document";
        tolvane::String* label = clip->get_currentLabel();
        std::string text = "null";
        if (label) {
            tolvane::StringBuffer buffer(core);
            buffer.writeString(label);
            text.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
        }
        return "frame " + std::to_string(clip->get_currentFrame()) + " " + text;
    }
};

TEST_F(LabelGotoMovieTest, TheFrameScriptsGotoAndStopTakesTheClipToLabelBAfterTheScriptReturns)
{
    constexpr int kTicks = 8;
    const std::vector<uint8_t> stub = coreplayer_test::fileBytes(ZINTH_CORELABEL_STUB);
    ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), labelMovie(stub));
    ASSERT_NE(movie, nullptr);

    // The run as text: what loading traced, then per tick the clip's place
    // and the lines traced during the tick.
    const int loadedFrame = movie->m_currentFrame;
    std::ostringstream actual;
    size_t consumed = trace->text.size();
    actual << "load: " << trace->text;
    std::vector<int> frames;
    for (int tick = 0; tick < kTicks; ++tick) {
        coreplayer_test::tickOneFrame(player.get(), clock);
        actual << "tick " << tick << ": " << documentPlace(movie) << "\n" << trace->text.substr(consumed);
        consumed = trace->text.size();
        frames.push_back(movie->m_currentFrame);
    }

    // The same run worked out independently. The document class is constructed on
    // the frame it stands on once that frame's children are placed (while
    // loading plays the first frame, or in the first tick); from then on it
    // hears "enterFrame" each tick after the timeline moved, and the script
    // of frame 2 runs after the broadcast of the tick that entered frame 2.
    // Its gotoAndStop("b") waits for the script to return, so the script
    // sees frame 2 before and after the call; then the clip stands stopped
    // on frame 3.
    const std::string constructedAtLoad = "constructed " + placeOf(std::max(loadedFrame, 0)) + " kid\n";
    bool constructed = actual.str().rfind("load: " + constructedAtLoad, 0) == 0;
    std::ostringstream expected;
    expected << "load: " << (constructed ? constructedAtLoad : "");
    bool stopped = false;
    int frame = loadedFrame;
    for (int tick = 0; tick < kTicks; ++tick) {
        bool moved = false;
        if (!stopped) {
            frame = frame < 0 ? 0 : (frame + 1) % kFrames;
            moved = true;
        }
        std::string lines;
        if (!constructed) {
            lines += "constructed " + placeOf(frame) + " kid\n";
            constructed = true;
        } else {
            lines += "enterFrame " + placeOf(frame) + "\n";
            if (moved && frame == kScriptFrame) {
                lines += "frame2 " + placeOf(frame) + "\n";
                lines += "after " + placeOf(frame) + "\n";
                frame = kLabelB;
                stopped = true;
            }
        }
        expected << "tick " << tick << ": frame " << placeOf(frame) << "\n" << lines;
    }
    RecordProperty("log", actual.str());
    EXPECT_EQ(actual.str(), expected.str());
    // The run went through every step: the child found by the constructor,
    // the frame script once with the navigation waiting for it.
    EXPECT_NE(actual.str().find(" kid\n"), std::string::npos) << actual.str();
    EXPECT_NE(actual.str().find("frame2 2 a\nafter 2 a\n"), std::string::npos) << actual.str();
    // The clip stopped on the frame of label "b" and the navigation left
    // nothing queued.
    EXPECT_EQ(frames.back(), kLabelB);
    EXPECT_EQ(player->frameScriptQueueCount(), 0u);
    EXPECT_EQ(player->constructionQueueCount(), 0u);
}

}  // namespace label_goto_movie_test
