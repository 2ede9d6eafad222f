// Random use of the title, the room choice and the four rooms: seeded sessions of taps on the
// screens' buttons and anywhere, drags of pieces and of nothing, presses released elsewhere,
// and idle ticks. "Jugar" (the memory game) is left out. After every gesture: no uncaught
// script error, the timeline on one of these screens, only the document on the stage outside
// the rooms, and exactly one release listener on the stage per piece on it.
//
// 20 sessions of 300 ticks each; ZINTH_MONKEY_TICKS sets the ticks of a session (RunLength.h;
// 3000 for the long run).
#include "tests/application/RunLength.h"
#include "tests/application/ScreensMovieTest.h"

#include <algorithm>
#include <random>

namespace application_test {

namespace {

constexpr int kSessions = 20;

}  // namespace

class ScreensMonkey : public ScreensMovieTest {
protected:
    // A number in [0, n).
    int32_t pick(int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); }

    // A random point of the stage, off "Jugar" on the title.
    void randomPoint(int32_t* x, int32_t* y)
    {
        const Target* jugar = target(kTitleFrame, "bjugar");
        do {
            *x = pick(probes.width);
            *y = pick(probes.height);
        } while (frame() == kTitleFrame && jugar && *x >= jugar->box[0] - 1 && *x <= jugar->box[2] + 1 &&
                 *y >= jugar->box[1] - 1 && *y <= jugar->box[3] + 1);
    }

    // One gesture; the ticks it took.
    int gesture()
    {
        const int32_t kind = pick(100);
        int32_t x = 0, y = 0;
        if (kind < 40) {
            // A button of the screen.
            const Screen* screen = probes.screen(frame());
            std::vector<const Target*> buttons;
            if (screen) {
                for (const auto& [name, t] : screen->targets) {
                    if (name != "bjugar")
                        buttons.push_back(&t);
                }
            }
            if (buttons.empty())
                return idle();
            const Target* t = buttons[static_cast<size_t>(pick(static_cast<int32_t>(buttons.size())))];
            tap(t->tapX, t->tapY);
            return 1;
        }
        if (kind < 55) {
            randomPoint(&x, &y);
            tap(x, y);
            return 1;
        }
        if (kind < 80) {
            // A drag, from a piece's picture when there are pieces.
            const std::vector<PiecePlace> places = piecePlaces();
            if (!places.empty() && pick(4) != 0) {
                const PiecePlace& p = places[static_cast<size_t>(pick(static_cast<int32_t>(places.size())))];
                x = static_cast<int32_t>(p.x) + 29;
                y = static_cast<int32_t>(p.y) + 29;
            } else {
                randomPoint(&x, &y);
            }
            int32_t toX = 0, toY = 0;
            randomPoint(&toX, &toY);
            drag(x, y, toX, toY);
            return 4;
        }
        if (kind < 90) {
            // A press released elsewhere.
            randomPoint(&x, &y);
            deliver(CorePlayer::kMouseMove, x, y);
            deliver(CorePlayer::kMouseDown, x, y);
            randomPoint(&x, &y);
            deliver(CorePlayer::kMouseMove, x, y);
            deliver(CorePlayer::kMouseUp, x, y);
            tick();
            return 1;
        }
        return idle();
    }
    int idle()
    {
        const int ticks = 1 + pick(3);
        tick(ticks);
        return ticks;
    }

    // The bounds every gesture keeps; false (with failures added) when one is broken.
    bool withinBounds(uint32_t seed, int tickNumber)
    {
        const std::string where = "seed " + std::to_string(seed) + ", tick " + std::to_string(tickNumber);
        const int32_t f = frame();
        const bool known = f == kTitleFrame || f == kRoomChoiceFrame || (f >= kFirstRoomFrame && f < kFirstRoomFrame + 4);
        EXPECT_TRUE(known) << where << ": frame " << f;
        EXPECT_EQ(trace->text, "") << where;
        const int32_t children = stageChildren();
        if (f == kTitleFrame || f == kRoomChoiceFrame) {
            EXPECT_EQ(children, 1) << where;
        }
        EXPECT_EQ(stageListeners("mouseUp"), static_cast<uint32_t>(children - 1)) << where;
        return known && trace->text.empty() && !HasFailure();
    }

    std::mt19937 rng;
};

TEST_F(ScreensMonkey, SeededSessionsOfTapsAndDragsKeepTheScreensAndTheStageInBounds)
{
    const int ticks = monkeyTicksPerSession();
    int roomsSeen = 0;
    int piecesSeen = 0;
    for (uint32_t seed = 1; seed <= kSessions; ++seed) {
        if (seed > 1) {
            TearDown();
            SetUp();
        }
        rng.seed(seed);
        ASSERT_EQ(playToTitle(), 299) << "seed " << seed;
        int spent = 0;
        while (spent < ticks) {
            spent += gesture();
            if (frame() >= kFirstRoomFrame)
                ++roomsSeen;
            piecesSeen = std::max(piecesSeen, stageChildren() - 1);
            ASSERT_TRUE(withinBounds(seed, spent));
        }
    }
    // The sessions reached the rooms and brought pieces: the gestures did what they are for.
    EXPECT_GT(roomsSeen, 0);
    EXPECT_GE(piecesSeen, 5);
}

}  // namespace application_test
