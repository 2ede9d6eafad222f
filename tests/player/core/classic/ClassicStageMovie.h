// The classic natives' fixture with the root movie shown on a 400-pixel
// stage drawn into memory on the main display list: focus, hit tests and
// the view's input handlers need the surface.
#pragma once

#include "player/display/list/DisplayList.h"
#include "tests/player/core/ClassicNativesMovie.h"
#include "tests/player/core/MemoryStage.h"

#include <gtest/gtest.h>

class ClassicStageMovieTest : public ClassicNativesMovieTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicNativesMovieTest::SetUp());
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        stage.attach(list, 400);
        list->refreshTree();
    }
    void TearDown() override
    {
        stage.detach();
        ClassicNativesMovieTest::TearDown();
    }

    DisplayList* list = nullptr;
    coreplayer_test::MemoryStage stage;
};
