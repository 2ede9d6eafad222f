// The fixture of the input and focus tests: the core test's collector and
// clock with a recording input player in place of the plain headless one,
// and a tree of named nodes under its main display list's stage.
#pragma once

#include "tests/player/core/CoreTest.h"
#include "tests/support/coreplayer/EditTextStandIn.h"

#include <memory>

class InputTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        player.reset(new coreplayer_test::InputRecordingPlayer(&globals, gc));
        input = static_cast<coreplayer_test::InputRecordingPlayer*>(player.get());
        tree = std::make_unique<coreplayer_test::InputTree>(input, gc);
    }
    void TearDown() override
    {
        tree.reset();
        CoreTest::TearDown();
    }
    // A new empty tree.
    void resetTree()
    {
        tree.reset();
        tree = std::make_unique<coreplayer_test::InputTree>(input, gc);
    }

    coreplayer_test::InputRecordingPlayer* input = nullptr;
    std::unique_ptr<coreplayer_test::InputTree> tree;
};
