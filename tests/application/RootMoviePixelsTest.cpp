// The embedded movie drawn by the software renderer: the bytes of rootMovieSection() loaded as
// the root movie of a headless core player with the application's block, the main timeline
// sent to each screen, and the frame drawn into a 480 x 320 memory canvas. Every probe of
// probes.json for that screen has exactly its colour. With ZINTH_APPLICATION_DUMP_DIR set, each
// screen is written there as a PNG.
#include "tests/application/ProbeFile.h"

#include "application/RootMovie.h"
#include "app.ids.h"
#include "api/display/MovieClipObject.h"
#include "player/display/list/DisplayList.h"
#include "player/swf/ScriptPlayer.h"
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
            const uint32_t seen = canvas.canvas()->pixel32(p.x, p.y);
            if (seen != p.argb && ++wrong <= 8)
                ADD_FAILURE() << "(" << p.x << ", " << p.y << ") of " << (p.owner.empty() ? "the screen" : p.owner)
                              << ": " << hex(seen) << ", not " << hex(p.argb);
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace application_test
