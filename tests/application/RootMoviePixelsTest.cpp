// The embedded movie drawn by the software renderer: the bytes of rootMovieSection() loaded as
// the root movie of a headless core player with the application's block, the main timeline
// sent to each screen, and the frame drawn into a 480 x 320 memory canvas. Every probe of
// probes.json for that screen has exactly its colour; on the game's screen the icon and
// selector clips, moved to their places as the game moves them and sent to each frame, show
// each variant's colour (and the selectors' blank) at the pictures' probe point. With
// ZINTH_APPLICATION_DUMP_DIR set, each screen is written there as a PNG.
#include "tests/application/ProbeFile.h"

#include "application/RootMovie.h"
#include "app.ids.h"
#include "api/display/MovieClipObject.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
#include "player/display/node/SObject.h"
#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/vmcore/CatchRaise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace application_test {

class RootMoviePixelsTest : public coreplayer_test::BlockMovieTest {
protected:
    RootMoviePixelsTest() : BlockMovieTest(&tolvane::aot::app::kAbcInfo) {}

    void SetUp() override
    {
        BlockMovieTest::SetUp();
        std::string error;
        ASSERT_TRUE(probes.load(ZINTH_APP_PROBES, &error)) << error;
        ASSERT_TRUE(canvas.attach(player.get(), globals, probes.width, probes.height));
        ASSERT_NO_FATAL_FAILURE(playUntilDocumentRuns(tolvane::aot::app::rootMovieSection(), movie));
        document = dynamic_cast<tolvane::MovieClipObject*>(movie->rootNode()->getScriptObject());
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        canvas.detach();
        BlockMovieTest::TearDown();
    }

    // The main timeline on a frame, stopped there, drawn whole.
    void show(int32_t frame)
    {
        // The frame scripts of the main timeline are not written yet and raise; the screen
        // is what the timeline places.
        tolvane::catchRaise(core, [&] { document->gotoAndStop(core->intToAtom(frame), nullptr); });
        coreplayer_test::tickOneFrame(player.get(), clock);
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
        if (const char* dir = std::getenv("ZINTH_APPLICATION_DUMP_DIR"))
            canvas.canvas()->writePngFrame(std::string(dir) + "/screen-" + std::to_string(frame) + ".png");
    }

    static std::string hex(uint32_t argb)
    {
        std::ostringstream s;
        s << std::hex << std::uppercase << argb;
        return s.str();
    }

    // The clip the main timeline placed under a name, found at the depth probes.json gives it.
    tolvane::MovieClipObject* placedClip(const Screen& screen, const std::string& name)
    {
        const auto target = screen.targets.find(name);
        if (target == screen.targets.end())
            return nullptr;
        for (SObject* child = movie->rootNode()->firstChild; child; child = child->nextSibling) {
            if (child->depth == target->second.depth)
                return dynamic_cast<tolvane::MovieClipObject*>(child->getScriptObject());
        }
        return nullptr;
    }
    void redraw()
    {
        coreplayer_test::tickOneFrame(player.get(), clock);
        canvas.list->invalidateAll();
        canvas.list->updateScreen();
    }

    ProbeFile probes;
    coreplayer_test::MovieCanvas canvas;
    ScriptPlayer* movie = nullptr;
    tolvane::MovieClipObject* document = nullptr;
};

TEST_F(RootMoviePixelsTest, EveryProbeOfTheScreensHasItsColour)
{
    for (const int32_t frame : {300, 301, 302, 306, 307}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Screen* screen = probes.screen(frame);
        ASSERT_NE(screen, nullptr);
        ASSERT_GE(screen->probes.size(), 10u) << "a screen has probes enough to tell it";
        show(frame);
        ASSERT_EQ(movie->m_currentFrame, frame - 1);
        int wrong = 0;
        for (const Probe& p : screen->probes) {
            // Entering the game hides the home button until the answering phase of a turn
            // (the game's own tests check it there).
            if (frame == 306 && p.owner == "inicio")
                continue;
            const uint32_t seen = canvas.canvas()->pixel32(p.x, p.y);
            if (seen != p.argb && ++wrong <= 8)
                ADD_FAILURE() << "(" << p.x << ", " << p.y << ") of " << (p.owner.empty() ? "the screen" : p.owner)
                              << ": " << hex(seen) << ", not " << hex(p.argb);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(RootMoviePixelsTest, TheGamePicturesShowEachVariantAtTheirProbePoint)
{
    // The places of the memory game, where its code moves the icons and selectors.
    constexpr int32_t kPlaces[10][2] = {{9, 50},   {80, 52},  {44, 79},  {19, 118}, {168, 17},
                                        {129, 87}, {112, 172}, {209, 60}, {263, 99}, {390, 54}};
    ASSERT_EQ(probes.variants.size(), 10u);
    const Screen* game = probes.screen(306);
    ASSERT_NE(game, nullptr);
    show(306);
    for (const bool selectorsShown : {false, true}) {
        SCOPED_TRACE(selectorsShown ? "selectors" : "icons");
        std::vector<tolvane::MovieClipObject*> shown;
        for (int place = 1; place <= 10; ++place) {
            const std::string number = std::to_string(place);
            tolvane::MovieClipObject* clip = placedClip(*game, (selectorsShown ? "objeto" : "icono") + number);
            tolvane::MovieClipObject* other = placedClip(*game, (selectorsShown ? "icono" : "objeto") + number);
            ASSERT_NE(clip, nullptr);
            ASSERT_NE(other, nullptr);
            tolvane::catchRaise(core, [&] {
                other->set_y(-250);
                clip->set_y(kPlaces[place - 1][1]);
                clip->set_x(kPlaces[place - 1][0]);
            });
            shown.push_back(clip);
        }
        const int32_t frames = selectorsShown ? 11 : 10;
        for (int32_t frame = 1; frame <= frames; ++frame) {
            for (tolvane::MovieClipObject* clip : shown)
                tolvane::catchRaise(core, [&] { clip->gotoAndStop(core->intToAtom(frame), nullptr); });
            redraw();
            for (int place = 0; place < 10; ++place) {
                ASSERT_EQ(shown[static_cast<size_t>(place)]->get_currentFrame(), frame);
                const VariantPictures& pictures = probes.variants[static_cast<size_t>(place)];
                ASSERT_EQ(pictures.colors.size(), 10u);
                const uint32_t expected = frame == 11 ? pictures.blank : pictures.colors[static_cast<size_t>(frame - 1)];
                const uint32_t seen = canvas.canvas()->pixel32(kPlaces[place][0] + pictures.x,
                                                               kPlaces[place][1] + pictures.y);
                EXPECT_EQ(seen, expected) << "place " << place + 1 << ", frame " << frame << ": " << hex(seen)
                                          << ", not " << hex(expected);
            }
        }
    }
}

}  // namespace application_test
