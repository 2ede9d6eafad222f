// The root movie's frame size reaches the platform's stage view once the
// movie's header is read: in pixels (twips / 20, truncated), once per
// movie, never as a negative size, and only for the root movie.
#include "player/display/list/DisplayList.h"
#include "tests/player/core/CoreTest.h"
#include "player/display/list/DisplayList.h"

#include "player/display/list/DisplayList.h"

#include "tests/support/coreplayer/SizedStageView.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace content_size_test {

using SizeList = std::vector<std::pair<int32_t, int32_t>>;

// Builds the smallest movie these tests need: a header with the given frame, a background colour,
// one shown frame and the end tag. The frame is in twips and in the order xmin, xmax, ymin, ymax,
// and it is all that differs between two results.
std::vector<uint8_t> movieOfFrame(const swftest::Rect& frame)
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRect(frame);
    b.add(swftest::setBackgroundColor({255, 255, 255})).add(swftest::showFrame()).add(swftest::end());
    return b.bytes();
}

class ContentSizeTest : public CoreTest {
protected:
    // The player holds a pointer to stageView, a member of this fixture, so the link is cut before
    // the base class takes the player down. The test for null covers a test that ends without a
    // player.
    void TearDown() override
    {
        if (player)
            player->setStageViewClient(nullptr);
        CoreTest::TearDown();
    }
    coreplayer_test::SizedStageView stageView;
};

TEST_F(ContentSizeTest, TheRootMoviesFrameSizeIsGivenToTheViewInPixels)
{
    struct Case {
        const char* name;
        swftest::Rect frame;
        SizeList given;
    };
    // Each size is the extent divided by 20 with the rest cut off: 11039 / 20 is 551.95 and gives
    // 551. For the offset frame the height is 400 - (-400) = 800 twips, so 40 pixels. The inverted
    // frame has a width of -2000 twips, which becomes 0.
    const Case cases[] = {
        {"550 by 400", {0, 11000, 0, 8000, {}}, {{550, 400}}},
        {"parts of a pixel are cut", {0, 11039, 0, 8019, {}}, {{551, 400}}},
        {"an offset frame gives its extent", {2000, 4000, -400, 400, {}}, {{100, 40}}},
        {"an inverted frame gives no negative size", {4000, 2000, 400, -400, {}}, {{0, 0}}},
        {"an empty frame", {0, 0, 0, 0, {}}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new player, so that its movie is a root movie whose header has not been
        // read yet.
        player.reset(new coreplayer_test::HeadlessCorePlayer(&globals, gc));
        // The view is shared by the rows, so sizes left from the row before would be compared with
        // this row's list.
        stageView.contentSizesGiven.clear();
        // Has to precede the load: the size is given while the header is read, and a view set
        // afterwards would miss it.
        player->setStageViewClient(&stageView);
        const std::vector<uint8_t> file = movieOfFrame(c.frame);
        ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(stageView.contentSizesGiven, c.given);
        player->setStageViewClient(nullptr);
    }
}

// The header arrives in pieces: nothing is told before the frame rectangle
// is whole, it is told once when it is, and later blocks tell nothing more.
TEST_F(ContentSizeTest, TheSizeIsToldOnceWhenTheHeaderHasArrived)
{
    player->setStageViewClient(&stageView);
    const std::vector<uint8_t> file = movieOfFrame({0, 6000, 0, 2000, {}});
    // Sets up the root movie by hand, because the data must arrive in pieces. The movie is made
    // the root and put on the display list before the first byte is pushed, since only a root
    // movie reports its size.
    auto* movie = new (gc) ScriptPlayer(player.get());
    ScriptThread::attachToPlayer(movie, player.get());
    player->setRootMovie(movie);
    ScriptThread::setDisplayList(movie, player->mainDisplayList()->asView(), false);

    const struct Step {
        const char* name;
        // An end offset in the file and not a count: the pushes cover bytes 0 to 8, 8 to 12 and 12
        // to the end.
        size_t upTo;
        // All sizes given so far, as the list is not cleared between the steps.
        SizeList given;
    } steps[] = {
        {"the signature and length only", 8, {}},
        {"part of the rectangle", 12, {}},
        {"the whole file", file.size(), {{300, 100}}},
    };
    size_t pushed = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        movie->pushData(file.data() + pushed, static_cast<int32_t>(step.upTo - pushed));
        pushed = step.upTo;
        EXPECT_EQ(stageView.contentSizesGiven, step.given);
    }
    movie->readMovieHeader();
    EXPECT_EQ(stageView.contentSizesGiven.size(), 1u) << "a header read once is told once";
}

TEST_F(ContentSizeTest, AMovieOtherThanTheRootTellsTheViewNothing)
{
    player->setStageViewClient(&stageView);
    const std::vector<uint8_t> rootFile = movieOfFrame({0, 2000, 0, 2000, {}});
    ASSERT_NE(coreplayer_test::loadRootMovie(player.get(), rootFile), nullptr);
    // Fixes the list before the level is opened, so the same list at the end means that the level
    // added nothing.
    ASSERT_EQ(stageView.contentSizesGiven, (SizeList{{100, 100}}));

    ScriptPlayer* level = player->openLevel(player->mainDisplayList(), 3, false, true);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level, player->rootMovie());
    const std::vector<uint8_t> levelFile = movieOfFrame({0, 8000, 0, 8000, {}});
    level->pushData(levelFile.data(), static_cast<int32_t>(levelFile.size()));
    // Without this the test would also pass if the level's header had never been parsed, and an
    // unchanged list would prove nothing.
    EXPECT_TRUE(level->m_headerRead);
    EXPECT_EQ(stageView.contentSizesGiven, (SizeList{{100, 100}}));
}

// Without a stage view the size goes nowhere and the movie plays on.
TEST_F(ContentSizeTest, WithoutAViewTheHeaderIsReadAllTheSame)
{
    const std::vector<uint8_t> file = movieOfFrame({0, 11000, 0, 8000, {}});
    ScriptPlayer* movie = coreplayer_test::loadRootMovie(player.get(), file);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->m_headerRead);
    // Starts at a value no stage size can have, so an output left unwritten shows up.
    int32_t width = -1;
    int32_t height = -1;
    ASSERT_TRUE(movie->getStageSize(&width, &height));
    EXPECT_EQ(width, 550);
    EXPECT_EQ(height, 400);
}

}  // namespace content_size_test
