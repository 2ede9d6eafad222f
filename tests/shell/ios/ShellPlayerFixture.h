// A platform player of the shell's globals on a fresh collector, with the
// shell's process state (descriptor, utilities) forgotten around it.
#pragma once

#include "player/core/globals/CTGlobals.h"
#include "shell/ios/CTAppDescriptor.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellGlobals.h"
#include "shell/ios/CTUtilities.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <gtest/gtest.h>

#include <memory>

class ShellPlayerFixture : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        CTAppDescriptor::resetShared();
        CTUtilities::resetProcessState();
        globals = std::make_unique<CTShellGlobals>();
        player = static_cast<CTPlayer*>(globals->createPlayer(gc));
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        globals->destroyPlayer(player);
        globals.reset();
        CTAppDescriptor::resetShared();
        CollectorTest::TearDown();
    }

    std::unique_ptr<CTShellGlobals> globals;
    CTPlayer* player = nullptr;
};
