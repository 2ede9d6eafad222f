// The core player's tests that need its virtual-machine core: the core and
// API libraries registered, the core made, and movies whose timeline objects
// carry the security context of a URL.
#pragma once

#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContextTable.h"
#include "tests/player/core/CoreTest.h"

#include <gtest/gtest.h>

class ScriptCoreTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        player->createVmCore();
        core = tolvane::PlayerAvmCore::of(player->scriptCore());
        ASSERT_NE(core, nullptr);
    }

    // A movie whose timeline object has the security context of url.
    ScriptPlayer* movieAt(const char* url)
    {
        auto* movie = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(movie, player.get());
        ScriptObject* object = player->ensureTimelineScriptObject(movie);
        EXPECT_NE(object, nullptr);
        if (object)
            object->setSecurityContext(player->securityContextTableOrNull()->contextForUrl(url, 10));
        return movie;
    }

    tolvane::PlayerAvmCore* core = nullptr;
};
