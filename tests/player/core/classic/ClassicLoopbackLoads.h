// Loads over loopback HTTP for a classic natives fixture: the platform's
// stream transport is the player's while a test runs, and drive turns the
// run loop, the asynchronous clients and the load queue (and, when asked,
// the player's frames) until a condition holds. At the end the queue is
// cancelled and the finished clients go before the transport does.
#pragma once

#include "host/runloop/RunLoop.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/PlatformStreamTransport.h"
#include "player/foundation/platform/ASyncManager.h"

#include <chrono>
#include <functional>

template <class Base>
class ClassicLoopbackLoads : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        this->player->setStreamTransport(&transport);
    }
    void TearDown() override
    {
        static_cast<CorePlayer&>(*this->player).processLoadResults(true);
        drive([&] {
            this->player->asyncManager()->deleteFinishedClients(this->player.get());
            return true;
        });
        this->player->setStreamTransport(nullptr);
        Base::TearDown();
    }
    // False after 30 s without done.
    bool drive(const std::function<bool()>& done, bool runFrames = false)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            host::RunLoop::main().runOneTurn(2 * host::kNanosecondsPerMillisecond);
            this->player->asyncManager()->pump(ASyncManager::kServicePumpBudgetMs);
            static_cast<CorePlayer&>(*this->player).processLoadResults(false);
            if (runFrames) {
                this->player->m_framesDue = 1;
                this->player->runFrames();
            }
        }
        return true;
    }
    coreplayer::PlatformStreamTransport transport;
};
