// A movie whose tag processing stopped (its load state non-zero) has its
// characters drawn no more in software, while those of other movies draw.
#include "tests/player/display/DrawTest.h"

#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/TagCodes.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The test places a solid red square under a movie and paints it twice in each row, first with the
// row's load state and then with the state back at 0. The first picture shows whether that state
// blocks drawing, and the second that nothing lasting was done to the node.
constexpr swftest::Rgba kSolidRed{255, 0, 0, 255};

class StoppedMovieDrawTest : public DrawTest {};

TEST_F(StoppedMovieDrawTest, AStoppedMoviesShapesPaintNothing) {
    struct Row {
        const char* name;
        int16_t loadState;
        bool painted;
    };
    const Row rows[] = {
        {"playing", 0, true},
        {"refused", ScriptThread::kLoadRefused, false},
        {"bad header", ScriptThread::kLoadBadHeader, false},
        {"out of memory", ScriptThread::kLoadNoMemory, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        raster_test::MemoryCanvas* c = canvas();
        SObject* parent = parentIn(10);
        ScriptPlayer* movie = parent->thread.value()->m_movie;
        SCharacter* square = characterOver(movie, SCharacter::kShape, swftag::kDefineShape3,
                                           swftest::filledRectangleShape(3, swftest::FillStyle::solid(kSolidRed), 80, 80));
        SObject* node = place(parent, square, 1);
        node->matrix = translation(20, 20);
        // Set only after the square is placed, so the row tests painting alone and not the
        // creation or placing of characters.
        movie->m_loadState = row.loadState;
        paint(node);
        EXPECT_EQ(picture(c, kRed).find('#') != std::string::npos, row.painted);
        EXPECT_EQ(node->edgeCache != nullptr, row.painted) << "no edges are built for a stopped movie";
        // Once the movie plays again the node is drawn.
        movie->m_loadState = 0;
        paint(node);
        const std::string painted = picture(c, kRed);
        // A pixel is 20 twips, so the 80 by 80 square covers 4 by 4 pixels, which gives 16 marks.
        EXPECT_EQ(std::count(painted.begin(), painted.end(), '#'), 16) << painted;
    }
}

}  // namespace
