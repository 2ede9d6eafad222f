// The movie as a user first meets it, headless: the preloader plays on, the intro runs to the
// title, "Decorar" leads to the room choice, a room brings its catalogue, pieces are dragged
// onto the room picture, and "Menu" goes home with the stage cleared. Every screen is drawn by
// the software renderer and checked against probes.json, written as a PNG into the test's
// output folder (ZINTH_APPLICATION_DUMP_DIR, else a folder of the test's temporary directory),
// and two runs give the same PNG bytes.
#include "tests/application/ScreensMovieTest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace application_test {

namespace {

// The places of a group's five pieces as the catalogue brings them.
constexpr PiecePlace kGroupPlaces[] = {{353, 35}, {353, 105}, {353, 175}, {353, 245}, {215, 245}};

std::filesystem::path screenFolder()
{
    if (const char* dir = std::getenv("ZINTH_APPLICATION_DUMP_DIR"))
        return dir;
    return std::filesystem::path(::testing::TempDir()) / "cosvela-screens";
}

}  // namespace

class ScreensRealUse : public ScreensMovieTest {
protected:
    struct Shot {
        std::string name;
        std::vector<uint8_t> png;
    };

    // The screen now, drawn whole, checked against its probes (when it has a screen in
    // probes.json) and kept as a PNG.
    void shoot(const std::string& name, int32_t probeFrame)
    {
        redraw();
        if (probeFrame > 0) {
            for (const std::string& line : wrongProbes(probeFrame))
                ADD_FAILURE() << name << ": " << line;
        }
        shots.push_back({name, png()});
    }

    // One session from the loading clip to the title and back home from a furnished room.
    void session()
    {
        ASSERT_NO_FATAL_FAILURE(load());
        ASSERT_EQ(frame(), 1) << "the loading clip stands on frame 1 until the first enterFrame";
        shoot("screen-1", 1);

        // The movie is complete: the first enterFrame plays on, 299 frame steps to the title.
        int steps = 0;
        while (frame() != kTitleFrame && steps < 400) {
            tick();
            ++steps;
        }
        ASSERT_EQ(frame(), kTitleFrame);
        EXPECT_EQ(steps, 299);
        shoot("screen-300", kTitleFrame);

        // The intro text loops beside the buttons while the timeline stays on the title.
        SObject* introText = nullptr;
        for (SObject* child = movie->rootNode()->firstChild; child; child = child->nextSibling) {
            if (child->depth == 3)
                introText = child;
        }
        ASSERT_NE(introText, nullptr);
        auto* text = dynamic_cast<tolvane::MovieClipObject*>(introText->getScriptObject());
        ASSERT_NE(text, nullptr);
        int wraps = 0;
        int32_t last = text->get_currentFrame();
        for (int k = 0; k < 130; ++k) {
            tick();
            const int32_t now = text->get_currentFrame();
            EXPECT_NE(now, last) << "the intro text plays";
            if (now < last) {
                ++wraps;
                EXPECT_EQ(now, 76) << "the loop starts on frame 76";
                EXPECT_EQ(last, 124) << "frame 125 sends the clip back as it is entered";
            }
            last = now;
        }
        EXPECT_GE(wraps, 2) << "a loop of 50 frames, 130 ticks";
        EXPECT_EQ(frame(), kTitleFrame);

        // A press on "Decorar" released elsewhere is no click.
        const Target* decorar = target(kTitleFrame, "empezarjuego");
        ASSERT_NE(decorar, nullptr);
        deliver(CorePlayer::kMouseMove, decorar->tapX, decorar->tapY);
        deliver(CorePlayer::kMouseDown, decorar->tapX, decorar->tapY);
        deliver(CorePlayer::kMouseMove, 100, 100);
        deliver(CorePlayer::kMouseUp, 100, 100);
        tick();
        EXPECT_EQ(frame(), kTitleFrame);

        tapNamed(kTitleFrame, "empezarjuego");
        ASSERT_EQ(frame(), kRoomChoiceFrame);
        shoot("screen-301", kRoomChoiceFrame);

        tapNamed(kRoomChoiceFrame, "boton3");
        ASSERT_EQ(frame(), 304);
        shoot("screen-304", 304);

        // "Armarios": catalogue frames 51 to 55 in the column at the right.
        tapNamed(304, "b31");
        ASSERT_EQ(stageChildren(), 6);
        std::vector<PiecePlace> places = piecePlaces();
        for (size_t k = 0; k < places.size(); ++k) {
            EXPECT_EQ(places[k].x, kGroupPlaces[k].x) << "piece " << k + 1;
            EXPECT_EQ(places[k].y, kGroupPlaces[k].y) << "piece " << k + 1;
        }
        EXPECT_EQ(catalogueFrames(), (std::vector<int32_t>{51, 52, 53, 54, 55}));
        shoot("screen-304-b31", 0);
        for (size_t k = 0; k < places.size(); ++k)
            EXPECT_TRUE(showsCatalogueFrame(places[k], 51 + static_cast<int32_t>(k))) << "piece " << k + 1;

        // Piece 1 dragged by its picture to (100, 100): press, three moves, release.
        const CatalogueProbe& grip = probes.catalogue[50];
        drag(353 + grip.x, 35 + grip.y, 100 + grip.x, 100 + grip.y);
        ASSERT_EQ(stageChildren(), 6);
        EXPECT_EQ(piecePlaces()[0].x, 100);
        EXPECT_EQ(piecePlaces()[0].y, 100);
        tick(3);
        EXPECT_EQ(piecePlaces()[0].x, 100) << "the release ended the drag";
        EXPECT_EQ(piecePlaces()[0].y, 100);
        shoot("screen-304-dragged", 0);
        EXPECT_TRUE(showsCatalogueFrame({100, 100}, 51)) << "the dragged piece is drawn at its new place";

        // "Camas": the moved piece stays, the other four go, five new ones come.
        tapNamed(304, "b32");
        ASSERT_EQ(stageChildren(), 7);
        places = piecePlaces();
        EXPECT_EQ(places[0].x, 100);
        EXPECT_EQ(places[0].y, 100);
        for (size_t k = 1; k < places.size(); ++k) {
            EXPECT_EQ(places[k].x, kGroupPlaces[k - 1].x) << "piece " << k;
            EXPECT_EQ(places[k].y, kGroupPlaces[k - 1].y) << "piece " << k;
        }
        EXPECT_EQ(catalogueFrames(), (std::vector<int32_t>{51, 56, 57, 58, 59, 60}));
        shoot("screen-304-b32", 0);
        for (size_t k = 1; k < places.size(); ++k)
            EXPECT_TRUE(showsCatalogueFrame(places[k], 55 + static_cast<int32_t>(k))) << "piece " << k;

        // "Menu": the title, the document alone on the stage.
        tapNamed(304, "inicio");
        EXPECT_EQ(frame(), kTitleFrame);
        EXPECT_EQ(stageChildren(), 1);
        EXPECT_EQ(stageListeners("mouseUp"), 0u);
        shoot("screen-300-home", kTitleFrame);
        EXPECT_EQ(trace->text, "");
    }

    std::vector<Shot> shots;
};

TEST_F(ScreensRealUse, TheMovieGoesFromLoadingToAFurnishedRoomAndHomeTheSameWayTwice)
{
    session();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Shot> first = std::move(shots);
    shots.clear();
    TearDown();
    SetUp();
    session();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(shots.size(), first.size());

    const std::filesystem::path folder = screenFolder();
    std::filesystem::create_directories(folder);
    for (size_t k = 0; k < shots.size(); ++k) {
        EXPECT_EQ(shots[k].png, first[k].png) << shots[k].name << " differs between two runs";
        std::ofstream out(folder / (shots[k].name + ".png"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(shots[k].png.data()), static_cast<std::streamsize>(shots[k].png.size()));
        EXPECT_TRUE(out.flush()) << shots[k].name;
    }
    // The pieces changed the screen: the room with pieces is not the bare room.
    EXPECT_NE(first[4].png, first[5].png);
}

}  // namespace application_test
