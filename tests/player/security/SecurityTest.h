// The fixture of the sandbox's tests: a collector, the message manager the
// policy sockets list themselves with, and the recording fake player that
// owns the security context table and the policy-file manager.
#pragma once

#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/PlatformSocket.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/security/SecurityDomain.h"
#include "tests/support/security/FakeSecurityPlayer.h"
#include "tests/support/vmcore/CollectorTest.h"

#include <memory>
#include <string>

class SecurityTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        player = std::make_unique<FakeSecurityPlayer>(gc, &messages);
    }

    void TearDown() override
    {
        closeSockets();
        player.reset();
        CollectorTest::TearDown();
    }

    // Closes every socket still listed and deletes it once its work ended.
    void closeSockets();

    SecurityContextTable& table() { return player->securityContextTable(); }

    // A context made for a URL as a loader would (create mode).
    SecurityContext* context(const std::string& url, int version = 10, bool as3 = true, int requested = 1)
    {
        return table().contextForUrlWithOptions(url.c_str(), version, as3, requested, SecurityMovie{}, false, nullptr,
                                                false);
    }

    ASyncManager messages;
    std::unique_ptr<FakeSecurityPlayer> player;
};
