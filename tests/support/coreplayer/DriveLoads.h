// Runs a core player's loads in a test: turns the main run loop, the
// player's message manager, its request pump and its policy files, as
// frames run them, until the condition holds; false once the limit (scaled
// for the sanitizers) has passed.
#pragma once

#include "host/runloop/RunLoop.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/platform/ASyncManager.h"
#include "player/security/PolicyFileManager.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace coreplayer_test {

inline bool driveLoads(CorePlayer* player, const std::function<bool()>& done, int seconds = 60)
{
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000 * testsupport::kSanitizerSlowdown));
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
        player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
        player->CorePlayer::processLoadResults(false);
        player->policyFileManager().service();
    }
    return true;
}

}  // namespace coreplayer_test
