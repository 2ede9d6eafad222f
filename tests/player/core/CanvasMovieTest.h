// A block movie test whose player draws its main display list into a memory
// canvas of a square stage at every screen step: the fixture of the tests
// that check a played movie's pixels.
#pragma once

#include "tests/support/coreplayer/BlockMovieTest.h"
#include "tests/support/coreplayer/MovieCanvas.h"

#include "player/display/node/SObject.h"
#include "vm/abc/AbcLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace coreplayer_test {

class CanvasMovieTest : public BlockMovieTest {
protected:
    // stubPath: the block's stub file, which the movie's DoABC tag carries.
    CanvasMovieTest(const tolvane::AotAbcInfo* block, const char* stubPath, int32_t stageSide)
        : BlockMovieTest(block), m_stubPath(stubPath), m_stageSide(stageSide)
    {
    }
    void SetUp() override
    {
        BlockMovieTest::SetUp();
        stub = fileBytes(m_stubPath);
        ASSERT_EQ(stub.size(), tolvane::AbcLoader::kStubBytes);
        ASSERT_TRUE(m_canvas.attach(player.get(), globals, m_stageSide, m_stageSide));
    }
    void TearDown() override
    {
        m_canvas.detach();
        BlockMovieTest::TearDown();
    }
    // Ticks until the movie's document class is constructed (the frame work
    // of a tick makes it); false if four ticks pass without it.
    bool tickUntilDocumentClass(ScriptPlayer* movie)
    {
        for (int tick = 0; tick < 4; ++tick) {
            tickOneFrame(player.get(), clock);
            SObject* root = movie->rootNode();
            if (root && root->getScriptObject())
                return true;
        }
        return false;
    }
    raster_test::MemoryCanvas* canvas() { return m_canvas.canvas(); }

    std::vector<uint8_t> stub;
    const int& screens = m_canvas.screens;

private:
    MovieCanvas m_canvas;
    const char* m_stubPath;
    int32_t m_stageSide;
};

}  // namespace coreplayer_test
